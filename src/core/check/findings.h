#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <vector>

// What "Kontrola" finds: each finding names its check, its level, the record (the invoice
// and, for a line, its number among the invoice's lines) and the field, with a message in
// plain Polish.
struct Finding
{
    enum class Level
    {
        Error,
        Warning
    }; // błąd, ostrzeżenie
    Level level = Level::Error;
    QString code;        // "K01" … "K11", "XSD" for a schema error, "U01" … "U14" for the register's
    QString kind;        // "Faktura", "FakturaWiersz", "Zamowienie", "ZamowienieWiersz", "Naglowek";
                         // "Ewidencja", "SprzedazCtrl", "Deklaracja" for a VAT register
    int record = 0;      // the record's number in its table (or file), from 1; 0 for the header
    QString invoice;     // P_2A, or P_2B / P_2AZ for lines and orders
    int line = 0;        // the line's number among its invoice's (order's) lines, from 1; 0 for none
    QString field;       // the element or field
    QString description; // what the field is, from the schema's documentation ("stawka podatku")
    QString value;
    QString message;  // the reason, in plain Polish
    int fileLine = 0; // for a schema error, its line in the file
    // Of the reconciliation with a VAT register: the value in the register (`value` is the
    // invoices'), and that the finding compares the two.
    QString registerValue;
    bool compared = false;
    // The invoice's own field the register's field was compared with (K_20 → P_14_1): where
    // the window shows the finding.
    QString invoiceField;

    static QString levelText(Level level)
    {
        return level == Level::Error ? QStringLiteral("błąd") : QStringLiteral("ostrzeżenie");
    }
    // "Faktura FV/12/08/2023, pole P_12 (stawka podatku) w wierszu 3"
    QString where() const;
    // "K05 błąd: Faktura FV/1, pole P_15: …" as the command line prints it
    QString text() const;
    // A value as the user reads it: an amount ("1400.00", as the JSON report keeps it) as the
    // grids write it ("1 400,00"), anything else as it is.
    static QString shownValue(const QString &value);
};
// Its texts and numbers move as bytes: a list of a million findings grows without copying each.
Q_DECLARE_TYPEINFO(Finding, Q_RELOCATABLE_TYPE);

// The figures compared with the VAT register: per rate, the net and the tax (and the tax in
// PLN for other currencies), for each kind of invoice and each currency, with the counts.
// Amounts are kept in grosze: sums of a million invoices stay exact.
struct RateTotals
{
    qint64 net = 0;
    qint64 tax = 0;
    qint64 taxPln = 0; // P_14_xW of invoices in other currencies, P_14_x of those in PLN
};

struct Totals
{
    static QStringList rates()
    {
        return {QStringLiteral("23/22%"),      QStringLiteral("8/7%"), QStringLiteral("5%"), QStringLiteral("4/3%, oo"),
                QStringLiteral("poza krajem"), QStringLiteral("0%"),   QStringLiteral("zw")};
    }
    static QStringList kinds() { return {QStringLiteral("VAT"), QStringLiteral("KOREKTA"), QStringLiteral("ZAL")}; }
    // One kind of invoice in one currency.
    struct Group
    {
        QString kind;
        QString currency;
        int count = 0;
        std::map<QString, RateTotals> byRate;
    };
    std::vector<Group> groups; // by kind, then PLN, then the other currencies by code
    const Group *find(const QString &kind, const QString &currency) const
    {
        for (const Group &g : groups)
            if (g.kind == kind && g.currency == currency)
                return &g;
        return nullptr;
    }
    int count(const QString &kind) const
    {
        int n = 0;
        for (const Group &g : groups)
            n += g.kind == kind ? g.count : 0;
        return n;
    }
};

// The last findings and totals, as the report writes them.
struct CheckResult
{
    QString source;              // "dane" (the tables) or the checked file (the VAT register reconciled with)
    bool reconciliation = false; // the tables against a VAT register
    QList<Finding> findings;
    Totals totals;
    bool hasTotals = false;
    quint64 dataRevision = 0; // the data's revision when they were checked
    int errorCount = -1;      // counted as the findings were made (-1: count them when asked)
    int errors() const;
    int warnings() const;
    // Findings of the tables' data (a check of them, or a reconciliation), not of a file alone:
    // a change of the data makes them old.
    bool isOfTheData() const { return hasTotals || reconciliation; }
};
