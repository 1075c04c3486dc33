/*
 * Tests the reconciliation of the workspace's invoices with a JPK_V7 VAT register file. A fixture
 * imports the invoices from JSON into a Workspace built on a TempHome and a RecordingPort, and
 * reads the register that agrees with them as a baseline. Most tests copy that baseline, plant one
 * byte-level change, write it to the temp home, and run reconcileWithRegister. They then match
 * lastCheck() findings by code, field, invoice and level. Other tests call readVatRegister,
 * Reconcile::run and the parsing helpers directly, compare the declaration totals with the bundled
 * schema, and write reports, including one stopped by the user.
 */
#include "app/workspace.h"
#include "check/check_report.h"
#include "check/reconcile.h"
#include "check/vat_register.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The trailing slash lets the test data file names be appended directly.
const QString kData = QStringLiteral(TAVRIX_TEST_DATA "/jpk_v7/");

// " a0=\"0\" a1=\"1\" …"
QByteArray attributes(int count)
{
    QByteArray a;
    for (int i = 0; i < count; ++i)
        a += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    return a;
}

// A file that cannot be opened yields an empty array rather than an error, so callers check
// isEmpty(); an empty array is also the "empty file" refusal case.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The invoices of uzgodnienie_faktury.json against the register that agrees with them, or one
// with a discrepancy planted in it.
class Reconciliation : public ::testing::Test
{
protected:
    // importJson must succeed before any reconcile call, and `correct` is the baseline that each
    // test copies before changing it; both are asserted so a missing data file stops the test
    // here.
    void SetUp() override
    {
        ws.start({}, home.path());
        ASSERT_TRUE(ws.importJson(kData + QStringLiteral("uzgodnienie_faktury.json")));
        correct = readAll(kData + QStringLiteral("uzgodnienie_ewidencja.xml"));
        ASSERT_FALSE(correct.isEmpty());
    }
    // Every call writes the same file name, so each run replaces the register of the one before.
    // The returned reference is ws.lastCheck(), which the next reconcile overwrites, so read it
    // before calling again. EXPECT is used because gtest's ASSERT macros only work in functions
    // returning void.
    const CheckResult &reconcile(const QByteArray &register_)
    {
        home.write(QStringLiteral("ewidencja.xml"), register_);
        const Result<> done = ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml")));
        EXPECT_TRUE(done) << done.reason().toStdString();
        return ws.lastCheck();
    }
    // Joins the findings' texts one per line, for failure messages that show everything the check
    // reported.
    static QString listed(const CheckResult &result)
    {
        QString text;
        for (const Finding &f : result.findings)
            text += f.text() + u'\n';
        return text;
    }

    // The declaration order matters: port comes before ws, so it is built before the Workspace
    // that takes its address and destroyed after it.
    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
    QByteArray correct;
};

// The agreeing register must still mark the result as a reconciliation, while producing no
// finding.
TEST_F(Reconciliation, TheRegisterThatAgreesGivesNoFinding)
{
    // a correction, a margin invoice, euro, several rates, reverse charge in the EU, exempt,
    // intra-EU 0 %, export, domestic 0 %, an advance, FP, a consumer ("brak"), OFF, a number
    // differing in case and spaces, and RO, WEW and DI rows that are no invoices
    const CheckResult &result = reconcile(correct);
    EXPECT_TRUE(result.reconciliation);
    EXPECT_TRUE(result.findings.isEmpty()) << listed(result).toStdString();
}

TEST_F(Reconciliation, EachPlantedDiscrepancyIsFound)
{
    // `from` must occur in the agreeing register. The finding sought must match code, field and
    // invoice all three; an empty invoice means a finding about the register as a whole.
    struct Case
    {
        const char *what;
        const char *from; // in the register that agrees
        const char *to;
        const char *code;
        const char *field;
        const char *invoice; // the finding's number ("" for the register as a whole)
    };
    // Several rows share one change because a single edit yields several findings. For example,
    // K_20 going from 230.00 to 231.00 gives U04 on the invoice, U13 on the PodatekNalezny control
    // sum and U14 on P_20 of the declaration; each row checks one of them.
    const Case cases[] = {
        {"an invoice recorded under another number", "<DowodSprzedazy>ZAL/1/02/2026<", "<DowodSprzedazy>ZAL/9/02/2026<",
         "U01", "DowodSprzedazy", "ZAL/1/02/2026"},
        {"the same: the row has no invoice", "<DowodSprzedazy>ZAL/1/02/2026<", "<DowodSprzedazy>ZAL/9/02/2026<", "U02",
         "DowodSprzedazy", "ZAL/9/02/2026"},
        {"a net a grosz off", "<K_19>1000.00<", "<K_19>1000.01<", "U03", "K_19", "FV/1/02/2026"},
        {"the sums by rate follow", "<K_19>1000.00<", "<K_19>1000.01<", "U12", "K_19", ""},
        {"a tax off", "<K_20>230.00<", "<K_20>231.00<", "U04", "K_20", "FV/1/02/2026"},
        {"the control sum follows the tax", "<K_20>230.00<", "<K_20>231.00<", "U13", "PodatekNalezny", ""},
        {"the declaration follows the tax", "<K_20>230.00<", "<K_20>231.00<", "U14", "P_20", ""},
        {"another date of issue", "<DataWystawienia>2026-02-03<", "<DataWystawienia>2026-02-05<", "U05",
         "DataWystawienia", "FV/1/02/2026"},
        {"another date of sale", "<DataSprzedazy>2026-02-02<", "<DataSprzedazy>2026-02-03<", "U06", "DataSprzedazy",
         "FV/1/02/2026"},
        {"another buyer", "<NrKontrahenta>7010012345<", "<NrKontrahenta>7010012346<", "U07", "NrKontrahenta",
         "KOR/1/02/2026"},
        {"another country of the buyer", "<KodKrajuNadaniaTIN>CZ<", "<KodKrajuNadaniaTIN>SK<", "U07",
         "KodKrajuNadaniaTIN", "WDT/1/02/2026"},
        {"another KSeF number", "<NrKSeF>5261040828-20260203-0A1B2C-3D4E5F-AB<",
         "<NrKSeF>5261040828-20260203-0A1B2C-3D4E5F-AC<", "U08", "NrKSeF", "FV/1/02/2026"},
        {"a KSeF number on a row whose invoice has none: unknown, said once, not compared",
         "2026-02-04</DataWystawienia>\n      <BFK>1</BFK>",
         "2026-02-04</DataWystawienia><NrKSeF>5261040828-20260204-0A1B2C-3D4E5F-AB</NrKSeF>", "U08", "NrKSeF", ""},
        {"BFK for an invoice with a KSeF number", "<OFF>1</OFF>", "<BFK>1</BFK>", "U09", "NrKSeF", "FV/3/02/2026"},
        {"an invoice recorded as WEW", "<DowodSprzedazy>WEW/1/02/2026<", "<DowodSprzedazy>ZW/1/02/2026<", "U10",
         "TypDokumentu", "ZW/1/02/2026"},
        {"another margin sale", "<SprzedazVAT_Marza>5000.00<", "<SprzedazVAT_Marza>4999.00<", "U11",
         "SprzedazVAT_Marza", "MAR/1/02/2026"},
        {"the count of rows", "<LiczbaWierszySprzedazy>17<", "<LiczbaWierszySprzedazy>16<", "U13",
         "LiczbaWierszySprzedazy", ""},
        {"a declaration total that does not add up", "<P_37>18427<", "<P_37>18428<", "U14", "P_37", ""},
        {"a net in euro beyond a złoty off", "<K_19>4300.40<", "<K_19>4302.00<", "U03", "K_19", "EUR/1/02/2026"},
        {"an intra-EU supply recorded as domestic 0 %", "<K_21>2000.00</K_21>", "<K_13>2000.00</K_13>", "U03", "K_21",
         "WDT/1/02/2026"},
        {"the EU service without K_12", "<K_12>5000.00</K_12>", "", "U03", "K_12", "US/1/02/2026"},
    };
    for (const Case &c : cases) {
        QByteArray planted = correct;
        // Without this assertion a snippet missing from the data file would leave the register
        // unchanged, and the failure would point at the reconciliation instead of at the data.
        ASSERT_TRUE(planted.contains(c.from)) << c.what;
        planted.replace(c.from, c.to);
        const CheckResult &result = reconcile(planted);
        bool found = false;
        // found accumulates over all findings, so any one matching finding is enough, whatever
        // else is reported.
        for (const Finding &f : result.findings)
            found = found || (f.code == QLatin1String(c.code) && f.field == QLatin1String(c.field) &&
                              f.invoice == QString::fromUtf8(c.invoice));
        EXPECT_TRUE(found) << c.what << "\n" << listed(result).toStdString();
        // Besides the exact finding, the result's counters must register at least one error or
        // warning.
        EXPECT_GT(result.errors() + result.warnings(), 0) << c.what;
    }
}

// One planted tax difference must reach both report formats with the invoice's value and the
// register's value side by side.
TEST_F(Reconciliation, TheReportGivesBothValues)
{
    QByteArray planted = correct;
    planted.replace("<K_20>230.00<", "<K_20>231.00<");
    reconcile(planted);
    ASSERT_TRUE(ws.writeCheckReport(home.file(QStringLiteral("r.json"))));
    const QJsonArray findings = QJsonDocument::fromJson(home.read(QStringLiteral("r.json")))
                                    .object()
                                    .value(QStringLiteral("ustalenia"))
                                    .toArray();
    // seen guards against a report without any U04 entry, where the loop would check nothing and
    // pass.
    bool seen = false;
    for (const QJsonValue &v : findings) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("kod")).toString() != u"U04")
            continue;
        seen = true;
        EXPECT_EQ(o.value(QStringLiteral("faktura")).toString(), QStringLiteral("FV/1/02/2026"));
        EXPECT_EQ(o.value(QStringLiteral("pole")).toString(), QStringLiteral("K_20"));
        EXPECT_EQ(o.value(QStringLiteral("jpk_fa")).toString(), QStringLiteral("230.00"));
        EXPECT_EQ(o.value(QStringLiteral("jpk_v7")).toString(), QStringLiteral("231.00"));
        EXPECT_EQ(o.value(QStringLiteral("poziom")).toString(), QStringLiteral("błąd"));
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(ws.writeCheckReport(home.file(QStringLiteral("r.html"))));
    // the page shows amounts as the grids write them; the JSON keeps the file's form
    EXPECT_TRUE(home.read(QStringLiteral("r.html")).contains("<td class=\"n\">230,00</td><td class=\"n\">231,00</td>"));
    EXPECT_TRUE(home.read(QStringLiteral("r.html")).contains("podatek różny: w fakturze 230,00, w ewidencji 231,00"));
}

// These go straight to readVatRegister, below the workspace. Each must be refused, and the reason
// must contain the given fragment, so a refusal for the wrong cause fails.
TEST_F(Reconciliation, WhatIsNoRegisterIsRefusedWithItsReason)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *says;
    };
    const Case cases[] = {
        {"a JPK_FA file", readAll(QStringLiteral(TAVRIX_TEST_DATA "/round_trip.json")), "błąd wczytania pliku XML"},
        {"another root", "<Faktura/>", "jest dokumentem <Faktura> bez przestrzeni nazw"},
        {"a JPK without a namespace", "<JPK><Naglowek/></JPK>", "a z fakturami uzgadnia się plik JPK_V7M(3)"},
        {"a JPK_V7 without the form code", "<JPK xmlns=\"http://crd.gov.pl/wzor/2025/12/19/14090/\"><Naglowek/></JPK>",
         "nie jest plikiem JPK_V7M ani JPK_V7K"},
        {"a JPK_FA(4) file", readAll(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml")),
         "jest dokumentem JPK_FA(4) (przestrzeń nazw http://jpk.mf.gov.pl/wzor/2022/02/17/02171/)"},
        {"another namespace", QByteArray(correct).replace("2025/12/19/14090/", "2025/12/19/99999/"),
         "o przestrzeni nazw http://crd.gov.pl/wzor/2025/12/19/99999/ (struktura nieznana programowi)"},
        {"an empty file", QByteArray(), "plik jest pusty"},
        {"an amount of 17 digits", QByteArray(correct).replace("<K_19>1000.00<", "<K_19>92233720368547759<"),
         "ma więcej niż 16 cyfr przed przecinkiem"},
        {"a declaration amount with grosze", QByteArray(correct).replace("<P_19>6627<", "<P_19>6627.99<"),
         "P_19 „6627.99” nie jest kwotą w pełnych złotych"},
        {"a row number that is no number", QByteArray(correct).replace("<LpSprzedazy>1<", "<LpSprzedazy>abc<"),
         "LpSprzedazy „abc” nie jest liczbą naturalną"},
        {"a count of rows in another notation",
         QByteArray(correct).replace("<LiczbaWierszySprzedazy>17<", "<LiczbaWierszySprzedazy>9e0<"),
         "LiczbaWierszySprzedazy „9e0” nie jest liczbą naturalną"},
        {"a field twice in a row",
         QByteArray(correct).replace("<K_20>230.00</K_20>", "<K_20>230.00</K_20><K_20>1</K_20>"),
         "pole K_20 występuje w wierszu więcej niż raz"},
        {"a tag of 300 attributes",
         QByteArray(correct).replace("<Ewidencja>", QByteArray("<Ewidencja " + attributes(300) + ">")), "atrybut"},
        {"a cut file", correct.left(correct.size() / 2), "błąd wczytania pliku XML"},
        {"an amount that is no number", QByteArray(correct).replace("<K_19>1000.00<", "<K_19>tysiąc<"),
         "nie jest liczbą"},
        {"entities", "<!DOCTYPE JPK [<!ENTITY a \"b\">]><JPK/>", "DTD"},
    };
    // Every case overwrites the same file, and the assertion stops at the first input that is read
    // without refusal.
    for (const Case &c : cases) {
        home.write(QStringLiteral("zly.xml"), c.bytes);
        const Result<VatRegister> reg = readVatRegister(home.file(QStringLiteral("zly.xml")));
        ASSERT_FALSE(reg) << c.what;
        EXPECT_TRUE(reg.reason().contains(QString::fromUtf8(c.says))) << c.what << ": " << reg.reason().toStdString();
    }
}

TEST(VatRegisterFile, TheMinistrysExampleIsRead)
{
    // The example from the ministry must be read as one row of type FP with the KSeF marker, a
    // control section counting that row, and a monthly declaration with P_37 equal to 0.
    const Result<VatRegister> reg = readVatRegister(kData + QStringLiteral("jpk-v7m3-official-person.xml"));
    ASSERT_TRUE(reg) << reg.reason().toStdString();
    EXPECT_EQ(reg->structure, QStringLiteral("JPK_V7M (3)"));
    ASSERT_EQ(reg->rows.size(), 1u);
    const VatRegister::Row &row = reg->rows.front();
    EXPECT_EQ(row.type, VatRegister::Type::Fp);
    EXPECT_EQ(row.marker, VatRegister::Marker::Ksef);
    EXPECT_EQ(reg->text(row.ksef), QStringLiteral("1010000000-20200101-000000000000-00"));
    EXPECT_EQ(reg->text(row.number), QStringLiteral("a"));
    EXPECT_EQ(row.amountCount, 28); // K_10 … K_36 and K_360, all present
    EXPECT_TRUE(row.hasMargin);
    EXPECT_TRUE(reg->hasControl);
    EXPECT_EQ(reg->controlRows, 1);
    EXPECT_TRUE(reg->hasDeclaration);
    EXPECT_EQ(reg->declaration.at(37), 0);
    EXPECT_FALSE(reg->quarterly());

    // against no invoices: its one row has none, and its sums and declaration agree
    DocumentTables tables;
    // Reconcile::run returns the CheckResult itself, while the workspace path stores it in
    // lastCheck().
    const Result<CheckResult> reconciled = Reconcile::run(tables, *reg, QStringLiteral("przykład"));
    ASSERT_TRUE(reconciled);
    const CheckResult &result = *reconciled;
    ASSERT_EQ(result.findings.size(), 1);
    EXPECT_EQ(result.findings.first().code, QStringLiteral("U02"));
}

// For each declaration total, the P_ numbers in the schema's documentation must equal the total's
// added and taken lists, in the same order.
TEST(VatRegisterFile, TheDeclarationTotalsAreTheOnesTheSchemaNames)
{
    // the annotations of P_37 and P_38 in the schema the program has with it
    const QString schema = QString::fromUtf8(
        readAll(QStringLiteral(TAVRIX_SCHEMAS "/jpk_v7/crd.gov.pl/wzor/2025/12/19/14090/schemat.xsd")));
    ASSERT_FALSE(schema.isEmpty());
    for (const Reconcile::DeclarationTotal &t : Reconcile::declarationTotals()) {
        // The closing quote after the number keeps P_3 from matching P_37. The lazy match picks
        // the first documentation element after that declaration.
        const QRegularExpression annotation(
            QStringLiteral(R"(name="P_%1".*?<xsd:documentation>(.*?)</xsd:documentation>)").arg(t.total),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = annotation.match(schema);
        ASSERT_TRUE(m.hasMatch()) << t.total;
        const QString text = m.captured(1);
        // Numbers before the word "pomniejszona" count as added and numbers after it as taken. For
        // a text like "P_10 + P_11 pomniejszona o P_12" that gives added {10, 11} and taken {12};
        // without the word, less is -1 and every number is added.
        const qsizetype less = text.indexOf(QStringLiteral("pomniejszona"));
        QList<int> added, taken;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral(R"(P_(\d+))")).globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch p = it.next();
            (less >= 0 && p.capturedStart() > less ? taken : added) << p.captured(1).toInt();
        }
        EXPECT_EQ(added, t.added) << text.toStdString();
        EXPECT_EQ(taken, t.taken) << text.toStdString();
    }
}

// Checks the parsing helpers: amounts into grosze, keys for matching invoice numbers and buyers,
// and the EU country test.
TEST(VatRegisterFile, AmountsNumbersAndBuyers)
{
    struct Amount
    {
        const char *text;
        bool ok;
        qint64 grosze;
    };
    // parseGrosze takes a pointer and a length, returns whether the text is an amount, and writes
    // grosze to g. "12" gives 1200, ".5" gives 50 and " 7.10 " gives 710 with its spaces ignored.
    // Three decimals, a comma, an empty text and a lone minus are refused.
    const Amount amounts[] = {{"1234.56", true, 123456}, {"-0.5", true, -50}, {"12", true, 1200},
                              {" 7.10 ", true, 710},     {"1.234", false, 0}, {"", false, 0},
                              {"1,5", false, 0},         {".5", true, 50},    {"-", false, 0}};
    for (const Amount &a : amounts) {
        qint64 g = 0;
        EXPECT_EQ(parseGrosze(a.text, qsizetype(strlen(a.text)), &g), a.ok) << a.text;
        // g is compared only for accepted texts; on refusal its value is left unchecked.
        if (a.ok)
            EXPECT_EQ(g, a.grosze) << a.text;
    }
    // matchKey ignores case and spaces, yet the year part still tells two numbers apart.
    EXPECT_EQ(Reconcile::matchKey(u"fv/5/ 02/2026"), Reconcile::matchKey(u"FV/5/02/2026"));
    EXPECT_NE(Reconcile::matchKey(u"FV/5/02/2026"), Reconcile::matchKey(u"FV/5/02/2025"));
    // buyerKey drops the PL prefix, dashes and spaces, gives an empty key for "brak", and drops a
    // foreign prefix so DE123456789 keys the same as the bare digits.
    EXPECT_EQ(Reconcile::buyerKey(u"PL 526-104-08-28"), QStringLiteral("5261040828"));
    EXPECT_EQ(Reconcile::buyerKey(u"brak"), QString());
    EXPECT_EQ(Reconcile::buyerKey(u"DE123456789"), Reconcile::buyerKey(u"123456789"));
    // euCountry ignores case and does not count PL.
    EXPECT_TRUE(Reconcile::euCountry(u"de"));
    EXPECT_FALSE(Reconcile::euCountry(u"PL"));
    EXPECT_FALSE(Reconcile::euCountry(u"US"));
}

} // namespace

namespace {

// Verdicts an accountant can sign: no false alarm on correct records (an export at 0 %, a number
// KSeF does not know yet, two invoices of one number from different years), and what differs
// named where it stands.
TEST(ReconciliationVerdicts, CorrectRecordsGiveNoFalseAlarmAndDifferencesAreNamed)
{
    const QByteArray correct = readAll(kData + QStringLiteral("uzgodnienie_ewidencja.xml"));
    // A finding counts only when its code, field, invoice and level all match.
    struct Expect
    {
        const char *code;
        const char *field;
        const char *invoice;
        Finding::Level level;
    };
    // tables may be left empty, since it is tested before the call. file is called
    // unconditionally, so cases that keep the register pass noChange.
    struct Case
    {
        const char *what;
        std::function<void(DocumentTable &)> tables; // what changes in the invoices
        std::function<void(QByteArray &)> file;      // and in the register
        std::vector<Expect> found;                   // each one there
        bool nothingElse;                            // and no other finding
    };
    // Returns a change that sets the field on every stored invoice with that P_2A; a number no row
    // carries changes nothing.
    const auto setOn = [](const char *number, const char *field, const QVariant &value) {
        return [=](DocumentTable &fak) {
            for (int r = 0; r < fak.storedCount(); ++r)
                if (fak.stringAt(r, fak.fieldIndex(QStringLiteral("P_2A"))) == QLatin1String(number)) {
                    // stringAt takes a stored-row index, and moveTo takes a position, hence the
                    // conversion through positionOfStoredRow.
                    fak.moveTo(fak.positionOfStoredRow(r));
                    fak.setValue(QString::fromLatin1(field), value);
                    // ASSERT is allowed here because the inner lambda returns void.
                    ASSERT_TRUE(fak.post());
                }
        };
    };
    const auto noChange = [](QByteArray &) {};
    const Case cases[] = {
        {"an export at 0 %: no P_5A (it takes only EU codes), recorded in K_22",
         setOn("EXP/1/02/2026", "P_5A", {}),
         noChange,
         {},
         true},
        {"every KSeF number unknown (as after loading a JPK_FA file): said once, not compared",
         [](DocumentTable &fak) {
             for (int r = 0; r < fak.storedCount(); ++r) {
                 fak.moveTo(r);
                 fak.setValue(QStringLiteral("NrKSeF"), QVariant());
                 ASSERT_TRUE(fak.post());
             }
         },
         noChange,
         {{"U08", "NrKSeF", "", Finding::Level::Warning}},
         true},
        {"an invoice known to be issued outside KSeF whose row has a number",
         setOn("FV/1/02/2026", "NrKSeF", QStringLiteral("BFK")),
         noChange,
         {{"U08", "NrKSeF", "FV/1/02/2026", Finding::Level::Error}},
         true},
        {"a KSeF number written without the optional middle dash",
         {},
         [](QByteArray &b) { b.replace("0A1B2C-3D4E5F-AB", "0A1B2C3D4E5F-AB"); },
         {},
         true},
        {"the buyer's number with another country prefix",
         setOn("US/1/02/2026", "P_5B", QStringLiteral("DE123456789")),
         [](QByteArray &b) {
             b.replace("<KodKrajuNadaniaTIN>DE</KodKrajuNadaniaTIN>\n      <NrKontrahenta>DE123456789<",
                       "<NrKontrahenta>FR123456789<");
         },
         {{"U07", "NrKontrahenta", "US/1/02/2026", Finding::Level::Error}},
         true},
        {"an optional P_37 left out is absent, not 0",
         {},
         [](QByteArray &b) { b.replace("<P_37>18427</P_37>", ""); },
         {{"U14", "P_37", "", Finding::Level::Error}},
         true},
        {"a 0 % sale in euro cannot be compared: said once",
         setOn("EUR/1/02/2026", "P_13_6", 100.0),
         noChange,
         {{"U16", "K_10", "", Finding::Level::Warning}},
         false},
        {"a field name the schema does not write is no K_19",
         {},
         [](QByteArray &b) { b.replace("<K_19>1000.00</K_19>", "<K_4294967309>1000.00</K_4294967309>"); },
         {{"U03", "K_19", "FV/1/02/2026", Finding::Level::Error}},
         false},
    };
    // Each case gets its own home, port and workspace, so edits to the invoice table do not carry
    // into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        RecordingPort port;
        port.defaultAnswer = true;
        Workspace ws(&port);
        ws.start({}, home.path());
        ASSERT_TRUE(ws.importJson(kData + QStringLiteral("uzgodnienie_faktury.json")));
        if (c.tables)
            c.tables(ws.tables().invoices);
        QByteArray bytes = correct;
        // The register is edited on a copy, so the baseline stays intact for the later cases.
        c.file(bytes);
        home.write(QStringLiteral("ewidencja.xml"), bytes);
        ASSERT_TRUE(ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml"))));
        const QList<Finding> &findings = ws.lastCheck().findings;
        QString listed;
        for (const Finding &f : findings)
            listed += f.text() + u'\n';
        // Each expected finding is looked for by value, in any order among the findings.
        for (const Expect &e : c.found) {
            const bool there = std::any_of(findings.begin(), findings.end(), [&](const Finding &f) {
                return f.code == QLatin1String(e.code) && f.field == QLatin1String(e.field) &&
                       f.invoice == QLatin1String(e.invoice) && f.level == e.level;
            });
            EXPECT_TRUE(there) << e.code << " " << e.field << " " << e.invoice << "\n" << listed.toStdString();
        }
        // With nothingElse, the count must equal the expected list's size, which rules out any
        // extra finding.
        if (c.nothingElse)
            EXPECT_EQ(findings.size(), qsizetype(c.found.size())) << listed.toStdString();
    }
}

// Two invoices of one number, of 2025 and of 2026, against the register of February 2026: each
// row goes to the invoice of its date, and the other one is said to be of another period.
TEST_F(Reconciliation, ARepeatedNumberIsPairedByItsDateAndAnInvoiceOfAnotherPeriodIsSaidAsSuch)
{
    // Appends a second invoice carrying FV/1/02/2026, dated a year earlier than the register's
    // period, with a net of 50.00, a tax of 11.50 and a gross of 61.50.
    DocumentTable &fak = ws.tables().invoices;
    fak.append();
    fak.setValue(QStringLiteral("KodWaluty"), QStringLiteral("PLN"));
    fak.setValue(QStringLiteral("P_1"), QDate(2025, 2, 3));
    fak.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/1/02/2026"));
    fak.setValue(QStringLiteral("RodzajFaktury"), QStringLiteral("VAT"));
    fak.setValue(QStringLiteral("P_13_1"), 50.0);
    fak.setValue(QStringLiteral("P_14_1"), 11.5);
    fak.setValue(QStringLiteral("P_15"), 61.5);
    ASSERT_TRUE(fak.post());
    home.write(QStringLiteral("ewidencja.xml"), correct);
    ASSERT_TRUE(ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml"))));
    const QList<Finding> &findings = ws.lastCheck().findings;
    QString listed;
    for (const Finding &f : findings)
        listed += f.text() + u'\n';
    // The one finding must be U15, a warning on the appended invoice: its row is paired by date
    // with the invoice inside the register's month.
    ASSERT_EQ(findings.size(), 1) << listed.toStdString();
    EXPECT_EQ(findings.first().code, QStringLiteral("U15"));
    EXPECT_EQ(findings.first().record, fak.storedCount()) << "the invoice of 2025";
    EXPECT_EQ(findings.first().level, Finding::Level::Warning);
    EXPECT_TRUE(findings.first().message.contains(QStringLiteral("spoza okresu ewidencji (2026-02)")));

    // in the register's month, an invoice without a row is U01 as before
    fak.moveTo(fak.storedCount() - 1);
    // The appended invoice is moved into the register's month under a number no row carries, so it
    // becomes an ordinary invoice without a row.
    fak.setValue(QStringLiteral("P_1"), QDate(2026, 2, 27));
    fak.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/99/02/2026"));
    ASSERT_TRUE(fak.post());
    ASSERT_TRUE(ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml"))));
    ASSERT_FALSE(ws.lastCheck().findings.isEmpty());
    // U01 is expected as the first finding, before anything else reported.
    EXPECT_EQ(ws.lastCheck().findings.first().code, QStringLiteral("U01"));
}

// Sums past what the program counts exactly stop the reconciliation with a word, never wrap.
TEST_F(Reconciliation, SumsBeyondTheirRangeAreRefusedNotWrapped)
{
    // Each row holds K_10 of 9999999999999999.99, about 10^18 grosze. Ten of them make about
    // 10^19, past the qint64 maximum of about 9.22 × 10^18.
    QByteArray bytes = correct;
    // ten rows of the largest exempt sale the schema allows: their sum passes a qint64 of grosze
    QByteArray rows;
    // Row numbers start at 100, away from those the register already uses, and each row has its
    // own document number.
    for (int i = 0; i < 10; ++i)
        rows += "<SprzedazWiersz><LpSprzedazy>" + QByteArray::number(100 + i) + "</LpSprzedazy><DowodSprzedazy>X/" +
                QByteArray::number(i) + "</DowodSprzedazy><K_10>9999999999999999.99</K_10></SprzedazWiersz>\n";
    // replace acts on every occurrence of the tag; the new rows go before the control section,
    // inside the sales part.
    bytes.replace("<SprzedazCtrl>", QByteArray(rows + "<SprzedazCtrl>"));
    home.write(QStringLiteral("ewidencja.xml"), bytes);
    const Result<> done = ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml")));
    // The run must fail as a whole, and its reason must say the sums are out of range, instead of
    // any finding resting on a wrapped total.
    ASSERT_FALSE(done) << "no wrapped sum reaches a finding";
    EXPECT_TRUE(done.reason().contains(QStringLiteral("przekraczają zakres"))) << done.reason().toStdString();
}

} // namespace

namespace {

// The invoices loaded back from a JPK_FA file (which has no KSeF numbers) against the register
// that agrees with them: no number is taken for one issued outside KSeF, and the report says
// once how many could not be compared.
TEST_F(Reconciliation, InvoicesLoadedFromAJpkFaFileGiveNoFalseU08)
{
    // Writes a JPK_FA file under the name held by the fn_JPK_Text control, then loads it back,
    // replacing the invoices with ones that have no KSeF numbers.
    port.defaultAnswer = true;
    ws.controls().setText(QStringLiteral("fn_JPK_Text"), home.file(QStringLiteral("JPK_FA.xml")));
    ASSERT_TRUE(ws.generateJpk());
    ASSERT_TRUE(ws.loadJpk(ws.lastWrittenFile()));
    const int ksef = ws.tables().invoices.fieldIndex(QStringLiteral("NrKSeF"));
    // Every reloaded row must have a null NrKSeF, otherwise the test would not exercise invoices
    // without numbers.
    for (int r = 0; r < ws.tables().invoices.storedCount(); ++r)
        ASSERT_TRUE(ws.tables().invoices.isNullAt(r, ksef)) << "a JPK_FA file has no KSeF numbers";
    home.write(QStringLiteral("ewidencja.xml"), correct);
    ASSERT_TRUE(ws.reconcileWithRegister(home.file(QStringLiteral("ewidencja.xml"))));
    QString listed;
    for (const Finding &f : ws.lastCheck().findings)
        listed += f.text() + u'\n';
    // No errors are allowed: the one finding must be a U08 warning whose message ends with the
    // count of invoices that could not be compared.
    EXPECT_EQ(ws.lastCheck().errors(), 0) << listed.toStdString();
    ASSERT_EQ(ws.lastCheck().findings.size(), 1) << listed.toStdString();
    const Finding &said = ws.lastCheck().findings.first();
    EXPECT_EQ(said.code, QStringLiteral("U08"));
    EXPECT_EQ(said.level, Finding::Level::Warning);
    EXPECT_TRUE(said.message.endsWith(QStringLiteral(": 2"))) << said.message.toStdString();
}

} // namespace

namespace {

// A report is a command of its own: "Przerwij" or Ctrl+C stops its writing, the old file stays.
TEST_F(Reconciliation, WritingAReportStopsWhenTheUserAsksAndKeepsTheOldFile)
{
    // A tax difference is planted first, so the report has content to write and the later file can
    // be told from the old one.
    QByteArray planted = correct;
    planted.replace("<K_20>230.00<", "<K_20>231.00<");
    reconcile(planted);
    home.write(QStringLiteral("r.json"), "stary raport");
    // Every time the workspace processes events while writing, the hook requests a cancel. The
    // hook is cleared at once afterwards so the next write can run to the end.
    port.onProcessEvents = [this] { port.requestCancel(); };
    const Result<> written = ws.writeCheckReport(home.file(QStringLiteral("r.json")));
    port.onProcessEvents = nullptr;
    EXPECT_FALSE(written);
    // The stopped write must leave the previous file byte for byte, and its last message must name
    // the command that was stopped.
    EXPECT_EQ(home.read(QStringLiteral("r.json")), QByteArray("stary raport"));
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Przerwano: Zapisz raport."));
    // With the hook gone, the same write succeeds and the file holds the register's value from the
    // planted difference.
    EXPECT_TRUE(ws.writeCheckReport(home.file(QStringLiteral("r.json"))));
    EXPECT_TRUE(home.read(QStringLiteral("r.json")).contains("\"jpk_v7\":\"231.00\""));
}

} // namespace
