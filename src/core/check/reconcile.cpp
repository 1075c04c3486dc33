#include "check/reconcile.h"

#include "base/work_progress.h"
#include "tables/display_text.h"
#include "tables/document_tables.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <array>
#include <cmath>

namespace Reconcile {

const QList<DeclarationTotal> &declarationTotals()
{
    // "Łączna wysokość podstawy opodatkowania. Suma kwot z P_10, P_11, P_13, …" and
    // "Łączna wysokość podatku należnego. Suma kwot z P_16, … pomniejszona o kwotę z P_35, P_36 i P_360"
    static const QList<DeclarationTotal> totals = {
        {37, {10, 11, 13, 15, 17, 19, 21, 22, 23, 25, 27, 29, 31}, {}},
        {38, {16, 18, 20, 24, 26, 28, 30, 32, 33, 34}, {35, 36, 360}},
    };
    return totals;
}

QString matchKey(QStringView number)
{
    QString key;
    key.reserve(number.size());
    for (QChar c : number)
        if (!c.isSpace())
            key += c;
    return key.toCaseFolded();
}

QString buyerKey(QStringView number)
{
    QString key;
    for (QChar c : number)
        if (c.isLetterOrNumber())
            key += c.toUpper();
    if (key == u"BRAK")
        return QString();
    // a leading country prefix ("PL", "DE") is left out
    if (key.size() > 2 && key.at(0).isLetter() && key.at(1).isLetter() && key.at(0).unicode() < 128 &&
        key.at(1).unicode() < 128)
        key.remove(0, 2);
    return key;
}

bool euCountry(QStringView code)
{
    static const QStringList members = {
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"), QStringLiteral("CZ"),
        QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("EL"), QStringLiteral("GR"),
        QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("HR"), QStringLiteral("HU"),
        QStringLiteral("IE"), QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"),
        QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SE"),
        QStringLiteral("SI"), QStringLiteral("SK"), QStringLiteral("XI")};
    return members.contains(code.trimmed().toString().toUpper());
}

namespace {

// An amount in the user's words, as the grids write it: "1 400,00".
QString shownMoney(qint64 grosze)
{
    return DisplayText::number(double(grosze) / 100.0, 2, true, DisplayText::polish());
}

// An amount in the file's form ("1400.00"), as the findings keep it for the JSON report.
QString money(qint64 grosze)
{
    const qint64 a = grosze < 0 ? -grosze : grosze;
    return QStringLiteral("%1%2.%3")
        .arg(grosze < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QChar(u'0'));
}

QString dayText(qint64 day)
{
    return day ? QDate::fromJulianDay(day).toString(Qt::ISODate) : QString();
}

qint64 grosze(double value)
{
    return std::llround(value * 100.0);
}

// A sum of amounts past what a qint64 of grosze holds: the reconciliation stops and says so.
struct SumOutOfRange
{
};

// sum += value, or SumOutOfRange
void addTo(qint64 &sum, qint64 value)
{
    if (__builtin_add_overflow(sum, value, &sum))
        throw SumOutOfRange();
}

// A KSeF number as compared: upper case, without its dashes (the schema lets the one between
// the two six-character groups out).
QString ksefKey(QStringView number)
{
    QString key;
    key.reserve(number.size());
    for (QChar c : number)
        if (c != u'-' && !c.isSpace())
            key += c.toUpper();
    return key;
}

// A buyer number's leading country prefix ("DE" of "DE123456789"), or empty.
QString countryPrefix(QStringView number)
{
    QString letters;
    for (QChar c : number) {
        if (c.isSpace() || c == u'-')
            continue;
        if (!c.isLetter() || c.unicode() >= 128)
            break;
        letters += c.toUpper();
        if (letters.size() > 2)
            break;
    }
    return letters.size() == 2 && letters != u"BR" ? letters : QString(); // "brak" is no country
}

// Half away from zero, to whole złoty.
qint64 zloty(qint64 grosze)
{
    return grosze >= 0 ? (grosze + 50) / 100 : -((-grosze + 50) / 100);
}

int k(int number)
{
    return VatRegister::amountIndex(number);
}

// A compared figure: the register's fields it sums and what the invoice gives for them.
enum Group
{
    G10,
    G11,
    G12,
    G13, // K_13, and K_22 for a buyer from outside the EU
    G15,
    G16,
    G17,
    G18,
    G19,
    G20,
    G21,
    GroupCount
};
struct GroupDef
{
    int fields[2];
    bool tax;
    const char *what;
    const char *invoiceField; // the invoice's field it is compared with
};
const GroupDef kGroups[GroupCount] = {
    {{10, 0}, false, "sprzedaż zwolniona (P_13_7)", "P_13_7"},
    {{11, 0}, false, "poza terytorium kraju (P_13_5)", "P_13_5"},
    {{12, 0}, false, "usługi z art. 100 ust. 1 pkt 4 (P_13_5, odwrotne obciążenie w UE)", "P_13_5"},
    {{13, 22}, false, "stawka 0 % (P_13_6)", "P_13_6"},
    {{15, 0}, false, "podstawa 5 % (P_13_3)", "P_13_3"},
    {{16, 0}, true, "podatek 5 % (P_14_3)", "P_14_3"},
    {{17, 0}, false, "podstawa 7 % albo 8 % (P_13_2)", "P_13_2"},
    {{18, 0}, true, "podatek 7 % albo 8 % (P_14_2)", "P_14_2"},
    {{19, 0}, false, "podstawa 22 % albo 23 % (P_13_1)", "P_13_1"},
    {{20, 0}, true, "podatek 22 % albo 23 % (P_14_1)", "P_14_1"},
    {{21, 0}, false, "wewnątrzwspólnotowa dostawa, 0 % (P_13_6)", "P_13_6"},
};

// The invoice's field a register's field of a row is compared with.
QString invoiceFieldOf(const QString &registerField)
{
    static const std::pair<const char *, const char *> kFields[] = {
        {"DataWystawienia", "P_1"},     {"DataSprzedazy", "P_6"}, {"NrKontrahenta", "P_5B"},
        {"KodKrajuNadaniaTIN", "P_5A"}, {"NrKSeF", "NrKSeF"},     {"TypDokumentu", "RodzajFaktury"},
    };
    for (const auto &[theirs, ours] : kFields)
        if (registerField == QLatin1String(theirs))
            return QString::fromLatin1(ours);
    return QString();
}

// What an invoice gives for a group: exact, estimated (the net in PLN of an invoice in another
// currency, from its tax), or unknown.
struct Expected
{
    enum class Kind : quint8
    {
        Exact,
        Estimated,
        Unknown
    };
    qint64 grosze = 0;
    Kind kind = Kind::Exact;
};

struct InvoiceFields
{
    int number, kind, currency, issued, sold, country, buyer, reverse, travel, margin, total, ksef;
    int net[8], tax[8], taxPln[8]; // by rate 1 … 7 (P_13_x, P_14_x, P_14_xW)
};

class Reconciler
{
public:
    Reconciler(const DocumentTables &tables, const VatRegister &reg, WorkProgress *progress)
        : fak(tables.invoices), reg(reg), progress(progress), m_periodFirst(reg.periodFirst()),
          m_periodLast(reg.periodLast())
    {
        auto f = [this](const char *name) { return fak.fieldIndex(QString::fromLatin1(name)); };
        fields.number = f("P_2A");
        fields.kind = f("RodzajFaktury");
        fields.currency = f("KodWaluty");
        fields.issued = f("P_1");
        fields.sold = f("P_6");
        fields.country = f("P_5A");
        fields.buyer = f("P_5B");
        fields.reverse = f("P_18");
        fields.travel = f("P_106E_2");
        fields.margin = f("P_106E_3");
        fields.total = f("P_15");
        fields.ksef = f("NrKSeF");
        for (int x = 1; x <= 7; ++x) {
            fields.net[x] = f(QStringLiteral("P_13_%1").arg(x).toLatin1().constData());
            fields.tax[x] = x <= 5 ? f(QStringLiteral("P_14_%1").arg(x).toLatin1().constData()) : -1;
            fields.taxPln[x] = x <= 4 ? f(QStringLiteral("P_14_%1W").arg(x).toLatin1().constData()) : -1;
        }
    }

    CheckResult run(const QString &source)
    {
        CheckResult result;
        result.source = source;
        result.reconciliation = true;
        m_findings = &result.findings;
        indexRegister();
        const int invoices = fak.storedCount();
        if (progress) {
            progress->progressUnit(QStringLiteral("faktur"));
            progress->progressShow(0, invoices);
        }
        std::vector<bool> rowMatched(reg.rows.size(), false);
        std::vector<bool> rowOfMargin(reg.rows.size(), false);
        pairRepeatedNumbers();
        for (int row = 0; row < invoices; ++row) {
            if (progress && (row & 0x3FF) == 0) {
                progress->progressPosition(row);
                progress->pump();
            }
            compareInvoice(row, rowMatched, rowOfMargin);
        }
        if (progress)
            progress->progressHide();
        unmatchedRows(rowMatched);
        sumsByRate(rowMatched, rowOfMargin);
        notCompared();
        control();
        declaration();
        return result;
    }

private:
    bool isTrue(int row, int field) const { return !fak.isNullAt(row, field) && fak.valueAt(row, field).toBool(); }
    qint64 amount(int row, int field) const { return field < 0 ? 0 : grosze(fak.floatAt(row, field)); }

    void indexRegister()
    {
        m_next.assign(reg.rows.size(), -1);
        m_first.reserve(qsizetype(reg.rows.size()));
        for (int r = int(reg.rows.size()) - 1; r >= 0; --r) {
            const QString key = matchKey(reg.text(reg.rows[size_t(r)].number));
            auto it = m_first.find(key);
            if (it != m_first.end())
                m_next[size_t(r)] = it.value();
            m_first.insert(key, r);
        }
    }

    void add(Finding::Level level, const char *code, const QString &kind, int record, const QString &number,
             const QString &field, const QString &message, const QString &invoiceValue = QString(),
             const QString &registerValue = QString(), bool compared = false, const QString &description = QString())
    {
        Finding f;
        f.level = level;
        f.code = QString::fromLatin1(code);
        f.kind = kind;
        f.record = record;
        f.invoice = number;
        f.field = field;
        f.description = description;
        f.value = invoiceValue;
        f.registerValue = registerValue;
        f.compared = compared;
        f.message = message;
        m_findings->append(std::move(f));
    }

    // What the invoice gives for each group.
    std::array<Expected, GroupCount> expected(int row) const
    {
        std::array<Expected, GroupCount> e{};
        const QString currency = fak.textAt(row, fields.currency).view().trimmed().toString().toUpper();
        const bool pln = currency.isEmpty() || currency == u"PLN";
        const QString country = fak.textAt(row, fields.country).view().trimmed().toString().toUpper();
        const bool eu = euCountry(country);
        auto net = [&](int x) {
            Expected v;
            const qint64 n = amount(row, fields.net[x]);
            if (pln || n == 0) {
                v.grosze = n;
                return v;
            }
            // the register is in PLN; JPK_FA(4) holds only the tax in PLN: the net follows the
            // tax's rate of exchange
            const qint64 tax = x <= 4 ? amount(row, fields.tax[x]) : 0;
            const qint64 taxPln = x <= 4 ? amount(row, fields.taxPln[x]) : 0;
            if (tax == 0) {
                v.kind = Expected::Kind::Unknown;
                return v;
            }
            v.grosze = std::llround(double(n) * double(taxPln) / double(tax));
            v.kind = Expected::Kind::Estimated;
            return v;
        };
        auto tax = [&](int x) {
            Expected v;
            v.grosze = amount(row, pln ? fields.tax[x] : fields.taxPln[x]);
            return v;
        };
        e[G19] = net(1);
        e[G20] = tax(1);
        e[G17] = net(2);
        e[G18] = tax(2);
        e[G15] = net(3);
        e[G16] = tax(3);
        e[G10] = net(7);
        e[G11] = net(5);
        e[G12] = isTrue(row, fields.reverse) && eu ? net(5) : Expected{};
        const Expected zero = net(6);
        (eu ? e[G21] : e[G13]) = zero;
        return e;
    }
    // The 0 % of an invoice whose buyer is not of another EU country (P_5A takes only EU codes,
    // so an export has none) may stand in K_13 or, as an export, in K_22.
    bool zeroRateMayBeExport(int row) const
    {
        const QString country = fak.textAt(row, fields.country).view().trimmed().toString().toUpper();
        return !euCountry(country);
    }

    qint64 registerGroup(const VatRegister::Row &r, int g, bool withExport) const
    {
        qint64 sum = reg.amount(r, k(kGroups[g].fields[0]));
        if (kGroups[g].fields[1] && withExport)
            addTo(sum, reg.amount(r, k(kGroups[g].fields[1])));
        return sum;
    }
    static QString groupName(int g, bool withExport)
    {
        return withExport && kGroups[g].fields[1] ? QString::fromLatin1(kZeroRateAbroad)
                                                  : QStringLiteral("K_%1").arg(kGroups[g].fields[0]);
    }

    // Whether an invoice belongs to the register's month: issued or sold in it (any, when the
    // register names no month).
    bool inPeriod(int row) const
    {
        if (m_periodFirst == 0)
            return true;
        const qint64 issued = fak.dayAt(row, fields.issued);
        const qint64 sold = fak.isNullAt(row, fields.sold) ? 0 : fak.dayAt(row, fields.sold);
        return (issued >= m_periodFirst && issued <= m_periodLast) || (sold >= m_periodFirst && sold <= m_periodLast);
    }

    // Each invoice's first register row of its number; where two invoices share a number (FV/1
    // of 2025 and of 2026), each row goes to the invoice of its date of issue, else to the one
    // of the register's month, else to the first.
    void pairRepeatedNumbers()
    {
        const int invoices = fak.storedCount();
        m_keyRow.assign(size_t(invoices), -1);
        m_owner.assign(reg.rows.size(), -1);
        QHash<int, int> firstInvoice;              // a number's first register row → its first invoice
        QHash<int, std::vector<int>> sharedNumber; // … → every invoice of it, when more than one
        for (int row = 0; row < invoices; ++row) {
            if (progress && (row & 0xFFFF) == 0)
                progress->pump();
            const auto first = m_first.constFind(matchKey(fak.textAt(row, fields.number)));
            if (first == m_first.cend())
                continue;
            m_keyRow[size_t(row)] = first.value();
            const auto seen = firstInvoice.constFind(first.value());
            if (seen == firstInvoice.cend()) {
                firstInvoice.insert(first.value(), row);
                continue;
            }
            std::vector<int> &all = sharedNumber[first.value()];
            if (all.empty())
                all.push_back(seen.value());
            all.push_back(row);
        }
        for (auto it = sharedNumber.cbegin(); it != sharedNumber.cend(); ++it) {
            const std::vector<int> &all = it.value();
            for (int r = it.key(); r >= 0; r = m_next[size_t(r)]) {
                const qint64 issued = reg.rows[size_t(r)].issued;
                int owner = -1;
                for (int invoice : all)
                    if (owner < 0 && fak.dayAt(invoice, fields.issued) == issued)
                        owner = invoice;
                for (int invoice : all)
                    if (owner < 0 && inPeriod(invoice))
                        owner = invoice;
                m_owner[size_t(r)] = owner < 0 ? all.front() : owner;
            }
        }
    }

    void compareInvoice(int row, std::vector<bool> &rowMatched, std::vector<bool> &rowOfMargin)
    {
        const QString number = fak.stringAt(row, fields.number);
        const int record = row + 1;
        const bool margin = isTrue(row, fields.travel) || isTrue(row, fields.margin);
        const bool exportAllowed = zeroRateMayBeExport(row);
        const std::array<Expected, GroupCount> e = expected(row);
        // the invoice side of the sums by rate; a net in another currency the register agrees
        // with (within its złoty) counts as the register has it, so that the sums stay exact
        auto addToSums = [&](const std::array<qint64, GroupCount> *agreed) {
            if (margin)
                return;
            for (int g = 0; g < GroupCount; ++g) {
                InvoiceSum &s = m_invoiceSums[g];
                const bool estimated = e[g].kind == Expected::Kind::Estimated;
                if (estimated && agreed && std::llabs((*agreed)[g] - e[g].grosze) <= 100) {
                    addTo(s.grosze, (*agreed)[g]);
                    continue;
                }
                addTo(s.grosze, e[g].grosze);
                s.estimated += estimated ? 1 : 0;
                s.unknown += e[g].kind == Expected::Kind::Unknown ? 1 : 0;
            }
        };
        const qint64 issued = fak.dayAt(row, fields.issued);
        // an amount in another currency without its tax in PLN (0 %, zw., np.) cannot be compared
        if (!margin)
            for (int g = 0; g < GroupCount; ++g)
                if (e[g].kind == Expected::Kind::Unknown) {
                    if (m_uncomparable++ == 0)
                        m_firstUncomparable = number;
                    break;
                }
        int rowsOfInvoice = 0;
        for (int r = m_keyRow[size_t(row)]; r >= 0; r = m_next[size_t(r)])
            rowsOfInvoice += m_owner[size_t(r)] < 0 || m_owner[size_t(r)] == row ? 1 : 0;
        if (rowsOfInvoice == 0) {
            if (!inPeriod(row)) {
                // an invoice of another month is not in this month's register, and not in its sums
                add(Finding::Level::Warning, "U15", QStringLiteral("Faktura"), record, number, QStringLiteral("P_1"),
                    QStringLiteral("faktura spoza okresu ewidencji (%1): wystawiona %2, w ewidencji jej nie ma — nie "
                                   "porównano")
                        .arg(QStringLiteral("%1-%2").arg(reg.year).arg(reg.month, 2, 10, QChar(u'0')), dayText(issued)),
                    dayText(issued), QString(), true);
                m_findings->last().invoiceField = QStringLiteral("P_1");
                return;
            }
            addToSums(nullptr);
            add(Finding::Level::Error, "U01", QStringLiteral("Faktura"), record, number,
                QStringLiteral("DowodSprzedazy"), QStringLiteral("faktura bez wiersza w ewidencji"), number, QString(),
                true);
            m_findings->last().invoiceField = QStringLiteral("P_2A");
            return;
        }
        std::array<qint64, GroupCount> sums{};
        bool hasMargin = false;
        qint64 marginSum = 0;
        const qint64 sold = fak.isNullAt(row, fields.sold) ? 0 : fak.dayAt(row, fields.sold);
        // the invoice's KSeF number: a number, a marker of an invoice outside KSeF (OFF, BFK, DI),
        // or unknown (empty: a JPK_FA file has none, an export may not give it)
        const QString ksefText = fak.textAt(row, fields.ksef).view().trimmed().toString().toUpper();
        const bool ksefOutside = ksefText == u"OFF" || ksefText == u"BFK" || ksefText == u"DI";
        const QString ksef = ksefOutside ? QString() : ksefKey(ksefText);
        bool ksefUnknownCounted = false;
        const QString buyer = buyerKey(fak.textAt(row, fields.buyer));
        const QString buyerPrefix = countryPrefix(fak.textAt(row, fields.buyer));
        const QString country = fak.textAt(row, fields.country).view().trimmed().toString().toUpper();
        for (int r = m_keyRow[size_t(row)]; r >= 0; r = m_next[size_t(r)]) {
            if (m_owner[size_t(r)] >= 0 && m_owner[size_t(r)] != row)
                continue; // the row of another invoice of the same number
            const VatRegister::Row &line = reg.rows[size_t(r)];
            rowMatched[size_t(r)] = true;
            rowOfMargin[size_t(r)] = margin;
            const QString lp = QString::number(line.lp);
            auto finding = [&](Finding::Level level, const char *code, const QString &field, const QString &message,
                               const QString &ours, const QString &theirs) {
                add(level, code, QStringLiteral("Faktura"), record, number, field,
                    QStringLiteral("%1 (wiersz ewidencji %2)").arg(message, lp), ours, theirs, true);
                m_findings->last().invoiceField = invoiceFieldOf(field);
            };
            for (int g = 0; g < GroupCount; ++g)
                addTo(sums[g], registerGroup(line, g, exportAllowed));
            hasMargin = hasMargin || line.hasMargin;
            addTo(marginSum, line.margin);
            if (line.type == VatRegister::Type::Ro || line.type == VatRegister::Type::Wew)
                finding(Finding::Level::Error, "U10", QStringLiteral("TypDokumentu"),
                        QStringLiteral("rodzaj dowodu niezgodny: faktura zapisana w ewidencji jako %1")
                            .arg(line.type == VatRegister::Type::Ro ? QStringLiteral("RO") : QStringLiteral("WEW")),
                        QStringLiteral("faktura"),
                        line.type == VatRegister::Type::Ro ? QStringLiteral("RO") : QStringLiteral("WEW"));
            if (line.issued != issued)
                finding(Finding::Level::Error, "U05", QStringLiteral("DataWystawienia"),
                        QStringLiteral("data wystawienia różna"), dayText(issued), dayText(line.issued));
            // the date of sale: the invoice's own when it has one apart from the date of issue;
            // otherwise the register may leave it out or repeat the date of issue
            const bool ownSaleDate = sold != 0 && sold != issued;
            if (ownSaleDate ? line.sold != sold : (line.sold != 0 && line.sold != issued))
                finding(Finding::Level::Warning, "U06", QStringLiteral("DataSprzedazy"),
                        QStringLiteral("data sprzedaży różna"), dayText(ownSaleDate ? sold : 0), dayText(line.sold));
            const QString theirBuyer = buyerKey(reg.text(line.buyer));
            const QString theirPrefix = countryPrefix(reg.text(line.buyer));
            if (theirBuyer != buyer)
                finding(Finding::Level::Error, "U07", QStringLiteral("NrKontrahenta"), QStringLiteral("nabywca różny"),
                        fak.stringAt(row, fields.buyer), reg.text(line.buyer));
            else if (!buyerPrefix.isEmpty() && !theirPrefix.isEmpty() && buyerPrefix != theirPrefix)
                finding(Finding::Level::Error, "U07", QStringLiteral("NrKontrahenta"),
                        QStringLiteral("kraj nabywcy różny (prefiks numeru %1 i %2)").arg(buyerPrefix, theirPrefix),
                        fak.stringAt(row, fields.buyer), reg.text(line.buyer));
            const QString theirCountry = reg.text(line.country).trimmed().toUpper();
            if (!country.isEmpty() && !theirCountry.isEmpty() && country != theirCountry)
                finding(Finding::Level::Error, "U07", QStringLiteral("KodKrajuNadaniaTIN"),
                        QStringLiteral("kraj nabywcy różny"), country, theirCountry);
            const QString theirKsef = reg.text(line.ksef).trimmed().toUpper();
            switch (line.marker) {
            case VatRegister::Marker::Ksef:
                if (ksefText.isEmpty()) {
                    // an unknown number is not compared: counted, and said once for all
                    if (!std::exchange(ksefUnknownCounted, true))
                        ++m_unknownKsef;
                } else if (ksefOutside) {
                    finding(Finding::Level::Error, "U08", QStringLiteral("NrKSeF"),
                            QStringLiteral("numer KSeF różny: faktura wystawiona poza KSeF (%1), a wiersz ewidencji "
                                           "ma numer KSeF")
                                .arg(ksefText),
                            ksefText, theirKsef);
                } else if (ksefKey(theirKsef) != ksef) {
                    finding(Finding::Level::Error, "U08", QStringLiteral("NrKSeF"), QStringLiteral("numer KSeF różny"),
                            ksefText, theirKsef);
                }
                break;
            case VatRegister::Marker::Off:
                break; // the number may come after the register was filed
            case VatRegister::Marker::Bfk:
            case VatRegister::Marker::Di:
            case VatRegister::Marker::None:
                if (!ksefText.isEmpty() && !ksefOutside)
                    finding(Finding::Level::Error, "U09", QStringLiteral("NrKSeF"),
                            QStringLiteral("brak numeru KSeF: faktura ma numer KSeF, a wiersz ewidencji %1")
                                .arg(line.marker == VatRegister::Marker::Bfk  ? QStringLiteral("ma oznaczenie BFK")
                                     : line.marker == VatRegister::Marker::Di ? QStringLiteral("ma oznaczenie DI")
                                                                              : QStringLiteral("nie ma numeru")),
                            ksefText,
                            line.marker == VatRegister::Marker::Bfk  ? QStringLiteral("BFK")
                            : line.marker == VatRegister::Marker::Di ? QStringLiteral("DI")
                                                                     : QString());
                break;
            }
        }
        auto amountFinding = [&](const char *code, const QString &field, const QString &message, qint64 ours,
                                 qint64 theirs, const QString &description, const QString &invoiceField) {
            add(Finding::Level::Error, code, QStringLiteral("Faktura"), record, number, field,
                QStringLiteral("%1: w fakturze %2, w ewidencji %3").arg(message, shownMoney(ours), shownMoney(theirs)),
                money(ours), money(theirs), true, description);
            m_findings->last().invoiceField = invoiceField;
        };
        addToSums(&sums);
        if (margin) {
            // of a margin invoice only the gross value is known to both
            const QString currency = fak.textAt(row, fields.currency).view().trimmed().toString().toUpper();
            const bool pln = currency.isEmpty() || currency == u"PLN";
            const qint64 total = amount(row, fields.total);
            if (pln && marginSum != total)
                amountFinding("U11", QStringLiteral("SprzedazVAT_Marza"), QStringLiteral("marża różna"), total,
                              marginSum, QStringLiteral("sprzedaż brutto w procedurze marży (P_15)"),
                              QStringLiteral("P_15"));
            return;
        }
        for (int g = 0; g < GroupCount; ++g) {
            if (e[g].kind == Expected::Kind::Unknown)
                continue;
            const qint64 tolerance = e[g].kind == Expected::Kind::Estimated ? 100 : 0;
            if (std::llabs(sums[g] - e[g].grosze) <= tolerance)
                continue;
            const bool tax = kGroups[g].tax;
            // the tax of an invoice in another currency was compared in PLN (P_14_xW)
            const QString currency = fak.textAt(row, fields.currency).view().trimmed().toString().toUpper();
            const bool pln = currency.isEmpty() || currency == u"PLN";
            const QString invoiceField =
                QString::fromLatin1(kGroups[g].invoiceField) + (tax && !pln ? QStringLiteral("W") : QString());
            amountFinding(tax ? "U04" : "U03", groupName(g, exportAllowed),
                          tax ? QStringLiteral("podatek różny") : QStringLiteral("podstawa opodatkowania różna"),
                          e[g].grosze, sums[g], QString::fromUtf8(kGroups[g].what), invoiceField);
        }
    }

    void unmatchedRows(const std::vector<bool> &rowMatched)
    {
        for (size_t r = 0; r < reg.rows.size(); ++r) {
            const VatRegister::Row &line = reg.rows[r];
            if (rowMatched[r] || line.type == VatRegister::Type::Ro || line.type == VatRegister::Type::Wew ||
                line.marker == VatRegister::Marker::Di)
                continue;
            add(Finding::Level::Error, "U02", QStringLiteral("Ewidencja"), int(line.lp), reg.text(line.number),
                QStringLiteral("DowodSprzedazy"),
                QStringLiteral("wiersz ewidencji bez faktury (wiersz %1, linia pliku %2)")
                    .arg(line.lp)
                    .arg(line.fileLine),
                QString(), reg.text(line.number), true);
        }
    }

    // Each figure summed over the register's invoice rows against the same over the invoices.
    void sumsByRate(const std::vector<bool> &rowMatched, const std::vector<bool> &rowOfMargin)
    {
        std::array<qint64, GroupCount> registerSums{};
        for (size_t r = 0; r < reg.rows.size(); ++r) {
            const VatRegister::Row &line = reg.rows[r];
            const bool invoice = line.type != VatRegister::Type::Ro && line.type != VatRegister::Type::Wew &&
                                 (line.marker != VatRegister::Marker::Di || rowMatched[r]);
            if (!invoice || rowOfMargin[r])
                continue;
            for (int g = 0; g < GroupCount; ++g)
                addTo(registerSums[g], registerGroup(line, g, true));
        }
        for (int g = 0; g < GroupCount; ++g) {
            const InvoiceSum &s = m_invoiceSums[g];
            if (s.unknown > 0)
                continue; // a net in another currency without its tax: no sum in PLN to compare
            if (std::llabs(registerSums[g] - s.grosze) <= 100 * s.estimated)
                continue;
            const QString name = groupName(g, true);
            add(Finding::Level::Error, "U12", QStringLiteral("Ewidencja"), 0, QString(), name,
                QStringLiteral("sumy wg stawek różne: %1 w fakturach %2, w ewidencji %3")
                    .arg(name, shownMoney(s.grosze), shownMoney(registerSums[g])),
                money(s.grosze), money(registerSums[g]), true, QString::fromUtf8(kGroups[g].what));
        }
    }

    // What could not be compared, said once for all the invoices it concerns.
    void notCompared()
    {
        const QLocale polish(QLocale::Polish, QLocale::Poland);
        if (m_unknownKsef > 0)
            add(Finding::Level::Warning, "U08", QStringLiteral("Ewidencja"), 0, QString(), QStringLiteral("NrKSeF"),
                QStringLiteral("numerów KSeF nie porównano: faktur bez numeru KSeF w tabelach (numer nieznany, np. "
                               "po wczytaniu pliku JPK_FA albo bez pola NrKSeF w imporcie), których wiersze ewidencji "
                               "mają numer KSeF: %1")
                    .arg(polish.toString(m_unknownKsef)),
                QString(), QString(), true);
        if (m_uncomparable > 0)
            add(Finding::Level::Warning, "U16", QStringLiteral("Ewidencja"), 0, QString(), QStringLiteral("K_10"),
                QStringLiteral("nie porównano kwot bez podatku w złotych (0 %, zw., np.) faktur w walucie obcej: "
                               "JPK_FA nie podaje ich w złotych; faktur: %1 (pierwsza: %2)")
                    .arg(polish.toString(m_uncomparable), m_firstUncomparable),
                QString(), QString(), true);
    }

    // Σ of the register's fields over the rows that are not FP, each field once over the rows.
    qint64 registerTotal(int number)
    {
        if (!m_totalsMade) {
            for (const VatRegister::Row &line : reg.rows) {
                if (line.type == VatRegister::Type::Fp)
                    continue;
                for (quint32 i = line.firstAmount; i < line.firstAmount + line.amountCount; ++i)
                    addTo(m_nonFpTotals[reg.amounts[i].field], reg.amounts[i].grosze);
            }
            m_totalsMade = true;
        }
        return m_nonFpTotals[size_t(k(number))];
    }

    void control()
    {
        if (!reg.hasControl) {
            add(Finding::Level::Error, "U13", QStringLiteral("SprzedazCtrl"), 0, QString(),
                QStringLiteral("SprzedazCtrl"),
                QStringLiteral("SprzedazCtrl niezgodny: brak sumy kontrolnej ewidencji sprzedaży"));
            return;
        }
        const qint64 rows = qint64(reg.rows.size());
        if (reg.controlRows != rows)
            add(Finding::Level::Error, "U13", QStringLiteral("SprzedazCtrl"), 0, QString(),
                QStringLiteral("LiczbaWierszySprzedazy"),
                QStringLiteral("SprzedazCtrl niezgodny: podano %1 wierszy, w ewidencji jest %2")
                    .arg(reg.controlRows)
                    .arg(rows),
                QString::number(rows), QString::number(reg.controlRows), true);
        qint64 tax = 0;
        for (int n : {16, 18, 20, 24, 26, 28, 30, 32, 33, 34})
            addTo(tax, registerTotal(n));
        for (int n : {35, 36, 360})
            addTo(tax, -registerTotal(n));
        if (reg.controlTax != tax)
            add(Finding::Level::Error, "U13", QStringLiteral("SprzedazCtrl"), 0, QString(),
                QStringLiteral("PodatekNalezny"),
                QStringLiteral("SprzedazCtrl niezgodny: PodatekNalezny %1, a z wierszy (bez FP) wynika %2")
                    .arg(shownMoney(reg.controlTax), shownMoney(tax)),
                money(tax), money(reg.controlTax), true);
    }

    void declaration()
    {
        // a quarterly file's declaration covers the quarter, not one month's register
        if (!reg.hasDeclaration || reg.quarterly())
            return;
        // an optional position left out is absent: it agrees only with nothing to declare
        auto declared = [this](int n) { return reg.declaration.count(n) ? reg.declaration.at(n) : 0; };
        auto stated = [this](int n) {
            return reg.declaration.count(n) ? QStringLiteral("P_%1 = %2").arg(n).arg(reg.declaration.at(n))
                                            : QStringLiteral("P_%1 nie ma w deklaracji").arg(n);
        };
        auto shown = [this](int n) {
            return reg.declaration.count(n) ? QString::number(reg.declaration.at(n)) : QStringLiteral("brak");
        };
        QList<int> positions;
        for (int n = 10; n <= 36; ++n)
            positions << n;
        positions << 360;
        for (int n : positions) {
            const qint64 fromRows = zloty(registerTotal(n));
            if (fromRows == declared(n))
                continue;
            add(Finding::Level::Error, "U14", QStringLiteral("Deklaracja"), 0, QString(), QStringLiteral("P_%1").arg(n),
                QStringLiteral("deklaracja niezgodna z ewidencją: %1, a suma K_%2 z ewidencji (bez FP) w "
                               "pełnych złotych to %3")
                    .arg(stated(n))
                    .arg(n)
                    .arg(fromRows),
                QString::number(fromRows), shown(n), true);
        }
        for (const DeclarationTotal &t : declarationTotals()) {
            qint64 sum = 0;
            for (int n : t.added)
                addTo(sum, declared(n));
            for (int n : t.taken)
                addTo(sum, -declared(n));
            if (sum == declared(t.total) && (reg.declaration.count(t.total) || sum == 0))
                continue;
            add(Finding::Level::Error, "U14", QStringLiteral("Deklaracja"), 0, QString(),
                QStringLiteral("P_%1").arg(t.total),
                QStringLiteral("deklaracja niezgodna: %1, a suma pozycji, które sumuje, to %2")
                    .arg(stated(t.total))
                    .arg(sum),
                QString::number(sum), shown(t.total), true);
        }
    }

    struct InvoiceSum
    {
        qint64 grosze = 0;
        int estimated = 0;
        int unknown = 0;
    };

    const DocumentTable &fak;
    const VatRegister &reg;
    WorkProgress *progress;
    InvoiceFields fields{};
    QHash<QString, int> m_first;                // the first row of each number
    std::vector<int> m_next;                    // the next row of the same number, -1 for none
    std::vector<int> m_keyRow;                  // each invoice's first row of its number, -1 for none
    std::vector<int> m_owner;                   // the invoice a row belongs to, -1: every invoice of its number
    qint64 m_periodFirst = 0, m_periodLast = 0; // the register's month, Julian days
    int m_unknownKsef = 0;                      // invoices without a KSeF number whose rows have one
    int m_uncomparable = 0;                     // invoices in another currency with amounts not compared
    QString m_firstUncomparable;
    std::array<InvoiceSum, GroupCount> m_invoiceSums{};
    std::array<qint64, VatRegister::kAmountFields> m_nonFpTotals{};
    bool m_totalsMade = false;
    QList<Finding> *m_findings = nullptr;
};

} // namespace

Result<CheckResult> run(const DocumentTables &tables, const VatRegister &reg, const QString &source,
                        WorkProgress *progress)
{
    try {
        return Reconciler(tables, reg, progress).run(source);
    } catch (const SumOutOfRange &) {
        return Failure(QStringLiteral("%1: sumy kwot przekraczają zakres, który program liczy dokładnie (%2 zł); "
                                      "nie uzgodniono")
                           .arg(source, QStringLiteral("92 233 720 368 547 758,07")),
                       ErrorCode::Damaged);
    }
}

} // namespace Reconcile
