#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

class WorkProgress;

// The sales side of a VAT register and declaration (JPK_V7M, JPK_V7K): every SprzedazWiersz
// with what is compared with the invoices, SprzedazCtrl, and the declaration's
// PozycjeSzczegolowe. Amounts are kept in grosze, texts as UTF-8 in one buffer: a register of a
// million rows stays small.
struct VatRegister
{
    // The register's amount fields K_10 … K_36 and K_360, by their index here.
    static constexpr int kAmountFields = 28;
    static int amountIndex(int number); // 10 → 0 … 36 → 26, 360 → 27; -1 for another number
    static int amountNumber(int index);
    static QString amountName(int index) { return QStringLiteral("K_%1").arg(amountNumber(index)); }

    // The KSeF marker of a row: its number, or OFF, BFK, DI (older structures have none).
    enum class Marker : quint8
    {
        None,
        Ksef,
        Off,
        Bfk,
        Di
    };
    // TypDokumentu: RO and WEW are no invoices; FP rows count in neither the control sum nor
    // the declaration.
    enum class Type : quint8
    {
        None,
        Ro,
        Wew,
        Fp
    };
    struct Text
    {
        quint32 offset = 0;
        quint32 size = 0;
    };
    struct Amount
    {
        quint8 field; // amountIndex
        qint64 grosze;
    };
    struct Row
    {
        qint64 lp = 0;
        int fileLine = 0;
        qint64 issued = 0; // DataWystawienia, Julian day; 0 when missing
        qint64 sold = 0;   // DataSprzedazy; 0 when missing
        Text number;       // DowodSprzedazy
        Text buyer;        // NrKontrahenta
        Text country;      // KodKrajuNadaniaTIN
        Text ksef;         // NrKSeF
        Marker marker = Marker::None;
        Type type = Type::None;
        bool hasMargin = false;
        qint64 margin = 0; // SprzedazVAT_Marza
        quint32 firstAmount = 0;
        quint8 amountCount = 0;
    };

    QString structure; // kodSystemowy of KodFormularza: "JPK_V7M (3)", "JPK_V7K (3)"
    int year = 0;      // Naglowek/Rok and Miesiac: the month the register covers
    int month = 0;
    // The register's period as Julian days (both 0 when the header gives none).
    qint64 periodFirst() const;
    qint64 periodLast() const;
    std::vector<Row> rows;
    std::vector<Amount> amounts;
    QByteArray texts;
    bool hasControl = false;
    qint64 controlRows = 0;
    qint64 controlTax = 0; // PodatekNalezny, grosze
    bool hasDeclaration = false;
    std::map<int, qint64> declaration; // P_10 … P_69 by number: whole złoty

    bool quarterly() const { return structure.startsWith(QStringLiteral("JPK_V7K")); }
    QString text(Text t) const { return QString::fromUtf8(texts.constData() + t.offset, t.size); }
    QByteArray bytes(Text t) const { return QByteArray(texts.constData() + t.offset, t.size); }
    qint64 amount(const Row &row, int field) const; // 0 when the row has none
};

// Reads the register from a JPK_V7 file of any size as a stream; the progress shows KiB read
// and "Przerwij" stops it. Fails with the reason in Polish for a file that cannot be read, is
// no well-formed XML, or is no JPK_V7 file.
Result<VatRegister> readVatRegister(const QString &path, WorkProgress *progress = nullptr);

// The digits an amount of the register may have before its point: the schema's 18 with 2 after
// it, which is also what an amount in grosze holds.
constexpr int kAmountIntegerDigits = 16;
// "1234.56", "-0.5", "12" in grosze; false for anything else (more than two decimals, no digits,
// more than kAmountIntegerDigits before the point).
bool parseGrosze(const char *text, qsizetype size, qint64 *grosze);
// Whether an amount fails only for having more digits before its point than the schema allows.
bool amountTooLong(const char *text, qsizetype size);
