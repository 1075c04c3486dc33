/*
 * Drives the whole KSeF e-invoice import through a Workspace in a temporary home. Sample and
 * public e-invoice files, or altered copies of the ordinary FA(3) sample, are written to its in
 * folder or packed into a ZIP and imported, and the invoice, line, order and header values are
 * read back from the document tables and the controls. Most tests then generate a JPK_FA(4) file
 * from what came in and validate it against the schema. The closing message recorded by the
 * RecordingPort is checked too: counts of imported and skipped files, unmapped paths, and reasons.
 */
#include "app/json_exchange.h"
#include "app/workspace.h"
#include "base/controls.h"
#include "ksef/ksef_mapping.h"
#include "ksef/polish_address.h"
#include "support/recording_port.h"
#include "support/shipped_schemas.h"
#include "support/temp_home.h"
#include "tables/document_tables.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

namespace {

using Msg = RecordingPort::Message;

// Returns empty bytes for a missing or unreadable file, so callers that need content check for
// emptiness themselves.
QByteArray sample(const char *name)
{
    QFile f(QStringLiteral(TAVRIX_TEST_DATA "/ksef/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An e-invoice somebody else wrote (tests/data/ksef/public, see its PROVENANCE.txt).
QByteArray written(const char *name)
{
    // Public files are read through sample from the public/ subfolder; an unknown name yields
    // empty bytes, and the expectation names the file.
    const QByteArray path = QByteArray("public/") + QByteArray(name);
    const QByteArray xml = sample(path.constData());
    EXPECT_FALSE(xml.isEmpty()) << name;
    return xml;
}

// The ordinary FA(3) invoice with one piece of it replaced.
QByteArray variant(const QByteArray &from, const QByteArray &to, const char *base = "fa3_vat.xml")
{
    // The expectation fails when from is no longer in the sample, so a stale pattern shows up
    // instead of leaving the file unchanged and testing nothing new.
    QByteArray xml = sample(base);
    EXPECT_TRUE(xml.contains(from)) << from.toStdString();
    return xml.replace(from, to);
}

class Ksef : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts the workspace with no arguments in the temporary home. The schemas folder is
        // linked in, the JPK_FA(4) schema is copied beside the generated files, and in/ is where
        // every test puts its input.
        ws.start({}, home.path());
        QFile::link(QStringLiteral(TAVRIX_SCHEMAS ""), home.file(QStringLiteral("schemas")));
        QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                    home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
        QDir(home.path()).mkdir(QStringLiteral("in"));
    }
    Controls &c() { return ws.controls(); }
    DocumentTables &t() { return ws.tables(); }
    // Without a name this is the in folder itself, which importKsef then reads as a whole.
    QString in(const QString &name = QString()) const { return home.file(QStringLiteral("in/") + name); }
    void put(const QString &name, const QByteArray &bytes) const { home.write(QStringLiteral("in/") + name, bytes); }
    void putSamples() const
    {
        // The four samples: an ordinary FA(3) invoice, a correction, an advance invoice and an
        // FA(2) invoice.
        for (const char *name : {"fa3_vat.xml", "fa3_kor.xml", "fa3_zal.xml", "fa2_vat.xml"})
            put(QString::fromLatin1(name), sample(name));
    }
    // The stored row of an invoice by its number, -1 when absent.
    int invoiceRow(const QString &number)
    {
        // A linear scan of the stored rows; the first row whose P_2A equals the number is
        // returned.
        const int p2a = t().invoices.fieldIndex(QStringLiteral("P_2A"));
        for (int r = 0; r < t().invoices.storedCount(); ++r)
            if (t().invoices.stringAt(r, p2a) == number)
                return r;
        return -1;
    }
    QVariant fak(const QString &number, const char *field)
    {
        // An absent invoice gives an invalid QVariant, which compares equal to an expected
        // QVariant(), so tests that expect an empty field first assert that the invoice was
        // imported.
        const int row = invoiceRow(number);
        return row < 0 ? QVariant() : t().invoices.valueAt(row, t().invoices.fieldIndex(QString::fromLatin1(field)));
    }
    QVariant line(const QString &number, int k, const char *field)
    {
        // k counts the invoice's lines in the order rowsWithKey returns them; past the last line
        // an invalid QVariant comes back.
        const auto &rows = t().invoiceLines.rowsWithKey(number);
        return k < int(rows.size())
                   ? t().invoiceLines.valueAt(rows[size_t(k)], t().invoiceLines.fieldIndex(QString::fromLatin1(field)))
                   : QVariant();
    }
    // Imports one e-invoice file and returns the closing message.
    QString importOne(const QByteArray &xml, bool validate = true)
    {
        // The file name is always the same, so each call overwrites the previous file. The
        // messages are cleared first so that the last one is this import's closing message, or an
        // empty string when no message came.
        put(QStringLiteral("one.xml"), xml);
        port.messages.clear();
        ws.importKsef(in(QStringLiteral("one.xml")), validate);
        return port.messages.isEmpty() ? QString() : port.messages.last().text;
    }

    // Empty tables and an empty header, as a new user starts.
    void startAfresh()
    {
        // Lines, orders and invoices are emptied together, so the next import meets no invoice
        // number left from an earlier case.
        for (DocumentTable *table : {&t().invoiceLines, &t().orderLines, &t().orders, &t().invoices})
            table->empty();
        // Every header field is cleared: date controls, recognised by the _Date suffix of their
        // key, to zeroDate(), and the rest to empty text. The header is then filled only from what
        // the next import brings.
        for (const QString &field : Controls::headerFieldNames()) {
            const QString key = Controls::headerControlKey(field);
            if (key.endsWith(QStringLiteral("_Date")))
                c().setDate(key, zeroDate());
            else
                c().setText(key, QString());
        }
    }
    // The net sums of an invoice's lines by the JPK_FA(4) field of their rate.
    QHash<QString, double> lineNetByRate(const QString &number)
    {
        // The current and the older rate of each group go to the same field, 23 and 22 to P_13_1
        // and 8 and 7 to P_13_2; a rate not in the table sums under an empty key.
        static const QHash<QString, QString> field = {
            {QStringLiteral("23"), QStringLiteral("P_13_1")}, {QStringLiteral("22"), QStringLiteral("P_13_1")},
            {QStringLiteral("8"), QStringLiteral("P_13_2")},  {QStringLiteral("7"), QStringLiteral("P_13_2")},
            {QStringLiteral("5"), QStringLiteral("P_13_3")},  {QStringLiteral("oo"), QStringLiteral("P_13_4")},
            {QStringLiteral("np"), QStringLiteral("P_13_5")}, {QStringLiteral("0"), QStringLiteral("P_13_6")},
            {QStringLiteral("zw"), QStringLiteral("P_13_7")}};
        QHash<QString, double> sums;
        const DocumentTable &poz = t().invoiceLines;
        // For example, two lines at rate 8 with P_11 of -200 and 160 add up to -40 under P_13_2.
        for (int row : poz.rowsWithKey(number))
            sums[field.value(poz.stringAt(row, poz.fieldIndex(QStringLiteral("P_12"))))] +=
                poz.floatAt(row, poz.fieldIndex(QStringLiteral("P_11")));
        return sums;
    }
    // A correction's lines add up to its net amounts, rate by rate.
    void expectLinesSumToTheNetAmounts(const QString &number)
    {
        const QHash<QString, double> sums = lineNetByRate(number);
        // The ASSERT stops a test whose invoice has no lines, since an empty sum would otherwise
        // pass with nothing compared.
        ASSERT_FALSE(sums.isEmpty()) << number.toStdString();
        // Each sum must come within 0.005 of the invoice's own field, half of the smallest
        // two-decimal step.
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            EXPECT_NEAR(it.value(), fak(number, it.key().toLatin1().constData()).toDouble(), 0.005)
                << number.toStdString() << " " << it.key().toStdString();
    }
    // The header parts an e-invoice does not carry, the period around the invoices; the file
    // generated and checked against the JPK_FA(4) schema. The validation's message.
    bool generateAndValidate(const QDate &from, const QDate &to, QString *message)
    {
        c().setDate(QStringLiteral("ed_DataOd_Date"), from);
        c().setDate(QStringLiteral("ed_DataDo_Date"), to);
        // Only empty header texts are filled, so what the import put in the header stays and is
        // what the generated file carries.
        for (const auto &[key, value] : {std::pair{"ed_KodUrzedu_Text", "1471"},
                                         {"ed_Wojewodztwo_Text", "mazowieckie"},
                                         {"ed_Powiat_Text", "Warszawa"},
                                         {"ed_Gmina_Text", "Warszawa"},
                                         {"ed_NrDomu_Text", "1"},
                                         {"ed_Miejscowosc_Text", "Warszawa"},
                                         {"ed_KodPocztowy_Text", "00-001"}})
            if (c().text(QString::fromLatin1(key)).isEmpty())
                c().setText(QString::fromLatin1(key), QString::fromUtf8(value));
        const QString file = home.file(QStringLiteral("JPK_public.xml"));
        // The old file is removed first, so the file validated is always the one this call
        // generated.
        QFile::remove(file);
        c().setText(QStringLiteral("fn_JPK_Text"), file);
        // When generation fails, the last message is its reason and no validation runs.
        if (!ws.generateJpk()) {
            *message = port.messages.last().text;
            return false;
        }
        const bool valid = ws.validateFile(file);
        *message = port.messages.last().text;
        return valid;
    }

    // port is declared before ws because ws takes its address; ws is destroyed first, before port
    // and home.
    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
};

// One folder import of the four samples stores 4 invoices with 6 lines between them and fills the
// header from the first invoice's seller. The result passes the JPK_FA(4) schema once the header
// parts that e-invoices lack are set.
TEST_F(Ksef, TheSamplesGoEndToEndToAValidJpkFile)
{
    putSamples();
    ASSERT_TRUE(ws.importKsef(in()));
    EXPECT_EQ(t().invoices.storedCount(), 4);
    EXPECT_EQ(t().invoiceLines.storedCount(), 6);
    // the header took the seller of the first invoice
    EXPECT_EQ(c().text(QStringLiteral("ed_NIP_Text")), QStringLiteral("5261040828"));
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Hurtownia Mazowsze Sp. z o.o."));
    EXPECT_EQ(c().text(QStringLiteral("ed_Ulica_Text")), QStringLiteral("Marszałkowska"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrDomu_Text")), QStringLiteral("12"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrLokalu_Text")), QStringLiteral("3"));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodPocztowy_Text")), QStringLiteral("00-001"));
    EXPECT_EQ(c().text(QStringLiteral("ed_Miejscowosc_Text")), QStringLiteral("Warszawa"));

    // the ordinary invoice
    const QString fv = QStringLiteral("FV/12/03/2026");
    EXPECT_EQ(fak(fv, "RodzajFaktury").toString(), QStringLiteral("VAT"));
    EXPECT_EQ(fak(fv, "P_1").toDate(), QDate(2026, 3, 2));
    EXPECT_EQ(fak(fv, "P_3A").toString(), QStringLiteral("Restauracja \"Pod Lipami\" Sp. z o.o."));
    EXPECT_EQ(fak(fv, "P_3B").toString(), QStringLiteral("Rynek 3, 97-200 Tomaszów Mazowiecki"));
    EXPECT_EQ(fak(fv, "P_3D").toString(), QStringLiteral("ul. Marszałkowska 12/3, 00-001 Warszawa"));
    EXPECT_EQ(fak(fv, "P_13_1").toDouble(), 1000.0);
    EXPECT_EQ(fak(fv, "P_14_2").toDouble(), 16.0);
    EXPECT_EQ(fak(fv, "P_15").toDouble(), 1446.0);
    EXPECT_EQ(fak(fv, "P_16"), QVariant(false));
    EXPECT_EQ(fak(fv, "P_19"), QVariant(false));
    EXPECT_EQ(fak(fv, "P_106E_3"), QVariant(false));
    EXPECT_EQ(line(fv, 1, "P_7").toString(), QStringLiteral("Mąka pszenna typ 650, 25 kg"));
    EXPECT_EQ(line(fv, 1, "P_8B").toDouble(), 2.5);
    EXPECT_EQ(line(fv, 1, "P_12").toString(), QStringLiteral("8"));
    // the correction
    const QString kor = QStringLiteral("KOR/3/03/2026");
    EXPECT_EQ(fak(kor, "RodzajFaktury").toString(), QStringLiteral("KOREKTA"));
    EXPECT_EQ(fak(kor, "PrzyczynaKorekty").toString(), QStringLiteral("Błędna ilość towaru"));
    EXPECT_EQ(fak(kor, "NrFaKorygowanej").toString(), fv);
    // the line as it stood before the correction goes in as its storno, the corrected line as it is
    EXPECT_EQ(line(kor, 0, "P_8B").toDouble(), -2.5);
    EXPECT_EQ(line(kor, 0, "P_9A").toDouble(), 80.0);
    EXPECT_EQ(line(kor, 0, "P_11").toDouble(), -200.0);
    EXPECT_EQ(line(kor, 1, "P_11").toDouble(), 160.0);
    // the advance invoice and its order
    const QString zal = QStringLiteral("ZAL/1/03/2026");
    EXPECT_EQ(fak(zal, "RodzajFaktury").toString(), QStringLiteral("ZAL"));
    // The advance invoice's order becomes one row of orders, keyed by the invoice number in P_2AZ,
    // with one order line.
    ASSERT_EQ(t().orders.storedCount(), 1);
    EXPECT_EQ(t().orders.stringAt(0, t().orders.fieldIndex(QStringLiteral("P_2AZ"))), zal);
    EXPECT_EQ(t().orders.floatAt(0, t().orders.fieldIndex(QStringLiteral("WartoscZamowienia"))), 12300.0);
    ASSERT_EQ(t().orderLines.storedCount(), 1);
    EXPECT_EQ(t().orderLines.stringAt(0, t().orderLines.fieldIndex(QStringLiteral("P_7Z"))),
              QStringLiteral("Zabudowa kuchenna"));
    EXPECT_EQ(t().orderLines.floatAt(0, t().orderLines.fieldIndex(QStringLiteral("P_11VatZ"))), 2300.0);

    // the closing message counts what had no field, by name
    const QString message = port.messages.at(0).text;
    EXPECT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 4"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Podmiot2/JST: 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Fa/TypKorekty: 1"))) << message.toStdString();

    // generated and validated with the period, office and address parts e-invoices do not carry
    c().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2025, 12, 1));
    c().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2026, 3, 31));
    for (const auto &[key, value] : {std::pair{"ed_KodUrzedu_Text", "1471"},
                                     {"ed_Wojewodztwo_Text", "mazowieckie"},
                                     {"ed_Powiat_Text", "Warszawa"},
                                     {"ed_Gmina_Text", "Warszawa"}})
        c().setText(QString::fromLatin1(key), QString::fromUtf8(value));
    c().setText(QStringLiteral("fn_JPK_Text"), home.file(QStringLiteral("JPK_KSeF.xml")));
    // Generation must succeed before validation means anything; the last message is printed on
    // either failure.
    ASSERT_TRUE(ws.generateJpk()) << port.messages.last().text.toStdString();
    EXPECT_TRUE(ws.validateFile(home.file(QStringLiteral("JPK_KSeF.xml")))) << port.messages.last().text.toStdString();
    const QByteArray jpk = home.read(QStringLiteral("JPK_KSeF.xml"));
    // The raw file must show the correction kind and the advance order's number, not merely pass
    // the schema.
    EXPECT_TRUE(jpk.contains("<RodzajFaktury>KOREKTA</RodzajFaktury>"));
    EXPECT_TRUE(jpk.contains("<P_2AZ>ZAL/1/03/2026</P_2AZ>"));
}

// The FA(2) sample and the ordinary FA(3) sample describe the same sale. Every invoice field
// except the dates P_1 and P_6 and the number P_2A must come out equal, and so must the first two
// lines, field by field.
TEST_F(Ksef, TheFa2InvoiceEqualsItsFa3Twin)
{
    putSamples();
    ASSERT_TRUE(ws.importKsef(in()));
    const QString fa2 = QStringLiteral("FV/40/12/2025");
    const QString fa3 = QStringLiteral("FV/12/03/2026");
    const QStringList differ = {QStringLiteral("P_1"), QStringLiteral("P_2A"), QStringLiteral("P_6")};
    const int r2 = invoiceRow(fa2);
    const int r3 = invoiceRow(fa3);
    ASSERT_GE(r2, 0);
    ASSERT_GE(r3, 0);
    for (int f = 0; f < t().invoices.fieldCount(); ++f) {
        const QString name = t().invoices.fields().at(f).name;
        if (!differ.contains(name)) {
            EXPECT_EQ(t().invoices.valueAt(r2, f), t().invoices.valueAt(r3, f)) << name.toStdString();
        }
    }
    // Both invoices must have the same number of lines before the first two are compared.
    ASSERT_EQ(t().invoiceLines.rowsWithKey(fa2).size(), t().invoiceLines.rowsWithKey(fa3).size());
    for (int k = 0; k < 2; ++k)
        for (const char *field : {"P_7", "P_8A", "P_8B", "P_9A", "P_11", "P_12"})
            EXPECT_EQ(line(fa2, k, field), line(fa3, k, field)) << field;
}

TEST_F(Ksef, EachBuyerIdentifierGoesToItsFields)
{
    // Anchoring on the NIP followed by the buyer's name changes only the buyer's identifier and
    // leaves the seller's NIP untouched.
    const QByteArray nip = "<NIP>7732204596</NIP>";
    struct Case
    {
        const char *what;
        QByteArray identification;
        QVariant prefix;
        QVariant number;
    };
    const Case cases[] = {
        {"Polish NIP", nip, QVariant(), QStringLiteral("7732204596")},
        {"EU VAT number", "<KodUE>DE</KodUE><NrVatUE>811907980</NrVatUE>", QStringLiteral("DE"),
         QStringLiteral("811907980")},
        {"other identifier", "<KodKraju>US</KodKraju><NrID>98-7654321</NrID>", QVariant(),
         QStringLiteral("98-7654321")},
        {"none", "<BrakID>1</BrakID>", QVariant(), QVariant()},
    };
    int n = 0;
    for (const Case &k : cases) {
        // Each case gets its own invoice number, so the earlier cases' invoices do not make it a
        // duplicate.
        const QString number = QStringLiteral("FV/ID/%1").arg(++n);
        QByteArray xml = variant(nip + "\n      <Nazwa>Restauracja", k.identification + "\n      <Nazwa>Restauracja");
        xml.replace("<P_2>FV/12/03/2026</P_2>", QByteArray("<P_2>" + number.toUtf8() + "</P_2>"));
        const QString message = importOne(xml);
        ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << k.what << message.toStdString();
        // A Polish NIP leaves P_5A empty; an EU VAT number puts its country code in P_5A; an
        // identifier from another country brings only the number; BrakID leaves both fields empty.
        EXPECT_EQ(fak(number, "P_5A"), k.prefix) << k.what;
        EXPECT_EQ(fak(number, "P_5B"), k.number) << k.what;
    }
}

TEST_F(Ksef, RateCodesBecomeTheJpkRates)
{
    // The FA(3) zero-rate variants all become "0" and both np variants become "np"; the other
    // codes pass through unchanged.
    const std::pair<const char *, const char *> cases[] = {{"23", "23"},   {"8", "8"},     {"5", "5"},   {"0 KR", "0"},
                                                           {"0 WDT", "0"}, {"0 EX", "0"},  {"zw", "zw"}, {"oo", "oo"},
                                                           {"np I", "np"}, {"np II", "np"}};
    int n = 0;
    for (const auto &[code, rate] : cases) {
        const QString number = QStringLiteral("FV/R/%1").arg(++n);
        QByteArray xml = variant("<P_12>8</P_12>", QByteArray("<P_12>" + QByteArray(code) + "</P_12>"));
        xml.replace("<P_2>FV/12/03/2026</P_2>", QByteArray("<P_2>" + number.toUtf8() + "</P_2>"));
        importOne(xml);
        EXPECT_EQ(line(number, 1, "P_12").toString(), QString::fromLatin1(rate)) << code;
    }
    // the FA(2) codes are the JPK's own
    EXPECT_EQ(KsefMapping::rate("np"), "np");
}

TEST_F(Ksef, AmountsWithoutAJpkFieldOfTheirOwnAddUpIntoTheirCounterpart)
{
    // P_13_6_1 to P_13_6_3, 10 + 20 + 30, give P_13_6 = 60; P_13_8 + P_13_9 = 1 + 2 give P_13_5 =
    // 3; P_13_10 = 100 goes to P_13_4; P_13_7 = 7 keeps its own field; P_13_11 has no counterpart
    // and is only counted.
    const QByteArray amounts = "<P_13_6_1>10.00</P_13_6_1><P_13_6_2>20.00</P_13_6_2><P_13_6_3>30.00</P_13_6_3>"
                               "<P_13_7>7.00</P_13_7><P_13_8>1.00</P_13_8><P_13_9>2.00</P_13_9>"
                               "<P_13_10>100.00</P_13_10><P_13_11>5.00</P_13_11>\n    <P_15>";
    // Validation is off here, so the test covers only how the amounts are mapped.
    const QString message = importOne(variant("<P_15>", amounts), false);
    const QString fv = QStringLiteral("FV/12/03/2026");
    EXPECT_EQ(fak(fv, "P_13_6").toDouble(), 60.0);
    EXPECT_EQ(fak(fv, "P_13_7").toDouble(), 7.0);
    EXPECT_EQ(fak(fv, "P_13_5").toDouble(), 3.0);
    EXPECT_EQ(fak(fv, "P_13_4").toDouble(), 100.0);
    EXPECT_TRUE(message.contains(QStringLiteral("Fa/P_13_11: 1"))) << message.toStdString();
}

TEST_F(Ksef, AnnotationsAndKindsFollowTheJpk)
{
    // Each replacement swaps a negative annotation for its positive form: an exemption with its
    // legal basis, a new means of transport with its details, the margin scheme, and ROZ instead
    // of VAT.
    const QByteArray exempt = "<Zwolnienie>\n        <P_19>1</P_19>\n        <P_19A>art. 43 ust. 1 pkt 37</P_19A>";
    const QByteArray vehicle = "<NoweSrodkiTransportu><P_22>1</P_22><P_42_5>2</P_42_5><NowySrodekTransportu>"
                               "<P_22A>2026-01-15</P_22A><P_NrWierszaNST>1</P_NrWierszaNST><P_22B>1200</P_22B>"
                               "</NowySrodekTransportu></NoweSrodkiTransportu>";
    QByteArray xml = variant("<Zwolnienie>\n        <P_19N>1</P_19N>", exempt);
    xml.replace("<NoweSrodkiTransportu>\n        <P_22N>1</P_22N>\n      </NoweSrodkiTransportu>", vehicle);
    xml.replace("<P_PMarzyN>1</P_PMarzyN>", "<P_PMarzy>1</P_PMarzy><P_PMarzy_3_2>1</P_PMarzy_3_2>");
    xml.replace("<RodzajFaktury>VAT</RodzajFaktury>", "<RodzajFaktury>ROZ</RodzajFaktury>");
    // Two advance invoices inserted before the first line end up in one field, joined with ", ".
    xml.insert(xml.indexOf("<FaWiersz>"), "<FakturaZaliczkowa><NrFaZaliczkowej>ZAL/1/03/2026</NrFaZaliczkowej>"
                                          "</FakturaZaliczkowa><FakturaZaliczkowa><NrFaZaliczkowej>ZAL/2/03/2026"
                                          "</NrFaZaliczkowej></FakturaZaliczkowa>");
    importOne(xml, false);
    const QString fv = QStringLiteral("FV/12/03/2026");
    EXPECT_EQ(fak(fv, "P_19"), QVariant(true));
    EXPECT_EQ(fak(fv, "P_19A").toString(), QStringLiteral("art. 43 ust. 1 pkt 37"));
    EXPECT_EQ(fak(fv, "P_22"), QVariant(true));
    EXPECT_EQ(fak(fv, "P_22A").toDate(), QDate(2026, 1, 15));
    EXPECT_EQ(fak(fv, "P_22B").toString(), QStringLiteral("1200"));
    EXPECT_EQ(fak(fv, "P_106E_3"), QVariant(true));
    EXPECT_EQ(fak(fv, "P_106E_3A").toString(), QStringLiteral("procedura marży - dzieła sztuki"));
    EXPECT_EQ(fak(fv, "RodzajFaktury").toString(), QStringLiteral("VAT"));
    EXPECT_EQ(fak(fv, "NrFaZaliczkowej").toString(), QStringLiteral("ZAL/1/03/2026, ZAL/2/03/2026"));

    // Each FA(3) kind maps to one of three JPK kinds: the correction forms to KOREKTA, ZAL to ZAL,
    // and the rest to VAT.
    const std::pair<const char *, const char *> kinds[] = {
        {"VAT", "VAT"},         {"UPR", "VAT"},         {"ROZ", "VAT"}, {"KOR", "KOREKTA"},
        {"KOR_ZAL", "KOREKTA"}, {"KOR_ROZ", "KOREKTA"}, {"ZAL", "ZAL"}};
    for (const auto &[fa, jpk] : kinds)
        EXPECT_EQ(KsefMapping::kind(fa), jpk) << fa;
}

TEST_F(Ksef, SkippedFilesAreCountedAndNamed)
{
    // 10 files are read, the 4 samples and 6 added ones. 6 are skipped: 1 for another seller,
    // whose number is never stored; 3 as faulty (a schema error, a file cut short, a DTD); and 2
    // that are not e-invoices (a JPK file and a text file).
    putSamples();
    // another seller, a schema error, a file that is no XML, a hostile one, another XML, not .xml
    put(QStringLiteral("other.xml"),
        variant("<NIP>5261040828</NIP>", "<NIP>1132853869</NIP>").replace("FV/12/03/2026", "FV/OTHER"));
    put(QStringLiteral("bad_rate.xml"),
        variant("<P_12>8</P_12>", "<P_12>24</P_12>").replace("FV/12/03/2026", "FV/BAD"));
    put(QStringLiteral("broken.xml"), sample("fa3_vat.xml").left(500));
    put(QStringLiteral("entities.xml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE Faktura [<!ENTITY a \"aaaa\">]>\n"
                                        "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">&a;</Faktura>");
    put(QStringLiteral("jpk.xml"), "<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\"/>");
    put(QStringLiteral("notes.txt"), "not an invoice");
    // The header's NIP, written with dashes, still matches the samples' seller, so only the other
    // seller's file is refused.
    c().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("526-104-08-28"));
    ASSERT_TRUE(ws.importKsef(in()));
    EXPECT_EQ(t().invoices.storedCount(), 4);
    EXPECT_EQ(invoiceRow(QStringLiteral("FV/OTHER")), -1);
    const QString message = port.messages.last().text;
    EXPECT_TRUE(message.contains(QStringLiteral("Wczytano plików: 10"))) << message.toStdString();
    EXPECT_TRUE(message.contains(
        QStringLiteral("Pominięto: 6 (inny sprzedawca: 1, już w tabeli: 0, błędne: 3, nie e-faktury: 2)")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("bad_rate.xml: wiersz"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("entities.xml: Plik zawiera deklaracje DTD"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("broken.xml: wiersz"))) << message.toStdString();

    // the same folder again adds nothing
    port.messages.clear();
    // The second pass refuses all 4 invoices as already in the table and stores nothing new.
    ASSERT_TRUE(ws.importKsef(in()));
    EXPECT_EQ(t().invoices.storedCount(), 4);
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("już w tabeli: 4")))
        << port.messages.last().text.toStdString();
    // each skipped one named: the duplicates by file and number, the other documents by file
    const QString again = port.messages.last().text;
    EXPECT_TRUE(again.contains(QStringLiteral("fa3_vat.xml (FV/12/03/2026)"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("Pliki, które nie są e-fakturami:"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("notes.txt"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("jpk.xml"))) << again.toStdString();
}

TEST_F(Ksef, NothingReadableIsAFailure)
{
    // A folder holding only a document that is no e-invoice stores nothing and counts as one
    // failure; a path that does not exist also fails.
    put(QStringLiteral("jpk.xml"), "<JPK/>");
    EXPECT_FALSE(ws.importKsef(in()));
    EXPECT_EQ(port.failureCount(), 1);
    EXPECT_EQ(t().invoices.storedCount(), 0);
    EXPECT_FALSE(ws.importKsef(home.file(QStringLiteral("nowhere"))));
}

TEST_F(Ksef, APackageIsReadFromInsideAndAFolderOnlyAsDeepAsAsked)
{
    // a package with the samples in a folder of its own, and a text file
    const QString package = home.file(QStringLiteral("paczka.zip"));
    int error = 0;
    // ZIP_TRUNCATE gives a fresh archive; buffer sources added with no free flag must stay valid
    // until zip_close, which is why keep holds the bytes until then.
    zip_t *archive = zip_open(QFile::encodeName(package).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<QByteArray> keep;
    for (const char *name : {"fa3_vat.xml", "fa3_kor.xml", "fa3_zal.xml", "fa2_vat.xml"})
        keep.push_back(sample(name));
    keep.push_back("README");
    const char *names[] = {"faktury/fa3_vat.xml", "faktury/fa3_kor.xml", "faktury/fa3_zal.xml", "faktury/fa2_vat.xml",
                           "README.txt"};
    // The folder entry is added before the files inside it; README.txt at the top level is the one
    // file counted as no e-invoice.
    zip_dir_add(archive, "faktury", ZIP_FL_ENC_UTF_8);
    for (size_t i = 0; i < keep.size(); ++i) {
        zip_source_t *source = zip_source_buffer(archive, keep[i].constData(), zip_uint64_t(keep[i].size()), 0);
        ASSERT_GE(zip_file_add(archive, names[i], source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    ASSERT_TRUE(ws.importKsef(package));
    EXPECT_EQ(t().invoices.storedCount(), 4);
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("nie e-faktury: 1")))
        << port.messages.last().text.toStdString();

    // a folder: its subfolder only when asked
    ws.tables().invoiceLines.empty();
    ws.tables().invoices.empty();
    QDir(in()).mkdir(QStringLiteral("marzec"));
    put(QStringLiteral("fa3_vat.xml"), sample("fa3_vat.xml"));
    put(QStringLiteral("marzec/fa3_kor.xml"), sample("fa3_kor.xml"));
    // Without the third argument only in/ itself is read, giving 1 invoice; with it, marzec/ adds
    // the correction, giving 2.
    ASSERT_TRUE(ws.importKsef(in()));
    EXPECT_EQ(t().invoices.storedCount(), 1);
    ASSERT_TRUE(ws.importKsef(in(), true, true));
    EXPECT_EQ(t().invoices.storedCount(), 2);
}

TEST_F(Ksef, ABrokenPackageIsNamedWithItsFault)
{
    // a package of 600 invoices stored as they are (not deflated), larger than one read of it,
    // so that a byte of one can be damaged where it lies
    constexpr int kFiles = 600;
    const QString good = home.file(QStringLiteral("dobra.zip"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(good).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<QByteArray> invoices;
    for (int k = 0; k < kFiles; ++k)
        invoices.push_back(
            sample("fa3_vat.xml").replace("FV/12/03/2026", QByteArray("FV/" + QByteArray::number(k) + "/03/2026")));
    for (int k = 0; k < kFiles; ++k) {
        const QByteArray &bytes = invoices[size_t(k)];
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const QByteArray name = QByteArray::number(k) + ".xml";
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    const QByteArray package = home.read(QStringLiteral("dobra.zip"));
    ASSERT_GT(package.size(), 1 << 20);
    QByteArray damaged = package;
    // at points at the 'F' of the 500th invoice's number and at + 3 at its '5'. Turning that '5'
    // into '4' changes only the content of 500.xml, whose stored CRC then no longer matches.
    const qsizetype at = damaged.indexOf("FV/500/03/2026");
    ASSERT_GT(at, 0);
    damaged[at + 3] = '4';

    struct Case
    {
        const char *what;
        QByteArray bytes;
        int imported; // -1: the package cannot be opened at all
        QString said;
    };
    // -1 means nothing could be imported, and the message names the package path. read is true
    // only when all 600 come in, so only the sound package succeeds; the damaged one stores 599
    // and names 500.xml with its CRC fault.
    const Case cases[] = {
        {"an empty file", QByteArray(), -1, QStringLiteral("to nie jest archiwum ZIP")},
        {"a text named .zip", "to nie jest paczka\n", -1, QStringLiteral("to nie jest archiwum ZIP")},
        {"a package cut short", package.left(package.size() / 2), -1,
         QStringLiteral("archiwum ZIP kończy się przedwcześnie (niepełne pobranie?)")},
        {"a damaged file inside", damaged, kFiles - 1,
         QStringLiteral("500.xml: suma kontrolna (CRC) pliku w archiwum się nie zgadza – archiwum jest uszkodzone")},
        {"a sound package", package, kFiles, QString()},
    };
    for (const Case &k : cases) {
        // Each case starts empty, so the counts belong to this package alone.
        startAfresh();
        home.write(QStringLiteral("paczka.zip"), k.bytes);
        port.messages.clear();
        const bool read = ws.importKsef(home.file(QStringLiteral("paczka.zip")), false);
        ASSERT_FALSE(port.messages.isEmpty()) << k.what;
        const QString message = port.messages.last().text;
        EXPECT_EQ(read, k.imported == kFiles) << k.what << ": " << message.toStdString();
        EXPECT_EQ(t().invoices.storedCount(), std::max(0, k.imported)) << k.what;
        EXPECT_TRUE(message.contains(k.said)) << k.what << ": " << message.toStdString();
        if (k.imported < 0)
            EXPECT_TRUE(message.contains(home.file(QStringLiteral("paczka.zip")))) << k.what;
        if (k.imported == kFiles - 1) // what to do with a damaged package is said too
            EXPECT_TRUE(message.contains(QStringLiteral("pobierz uszkodzoną paczkę jeszcze raz")))
                << message.toStdString();
    }
}

// The files are read on two threads and go into the tables in their order: the tables, the
// header and the closing message are those of one thread, file for file (duplicates, refused
// files and other documents included).
TEST_F(Ksef, TwoThreadsGiveWhatOneThreadGives)
{
    const char *samples[] = {"fa3_vat.xml", "fa3_kor.xml", "fa3_zal.xml", "fa2_vat.xml"};
    static const QRegularExpression number(QStringLiteral("<P_2>[^<]*</P_2>"));
    // 150 numbered files cycle through the four samples. k % 5 == 4 gives DUP/(k/20), so files 4,
    // 9, 14 and 19 all become DUP/0: the first of them in order is stored and the other three are
    // duplicates. k % 17 == 3 cuts a file in half, and k % 23 == 5 replaces it with another
    // document.
    for (int k = 0; k < 150; ++k) {
        QString xml = QString::fromUtf8(sample(samples[k % 4]));
        // every fifth file repeats a number met before: which one is the duplicate depends on the order
        const QString own = k % 5 == 4 ? QStringLiteral("DUP/%1").arg(k / 20) : QStringLiteral("NR/%1").arg(k);
        xml.replace(number, QStringLiteral("<P_2>%1</P_2>").arg(own));
        if (k % 17 == 3)
            xml.truncate(xml.size() / 2); // cut short: refused with its line
        if (k % 23 == 5)
            xml = QStringLiteral("<inny>dokument</inny>");
        // Three-digit zero-padded names make the name order match the numeric order of k.
        put(QStringLiteral("%1.xml").arg(k, 3, 10, QChar(u'0')), xml.toUtf8());
    }
    // and e-invoices somebody else wrote, of other sellers and kinds, among them
    for (const QString &name :
         QDir(QStringLiteral(TAVRIX_TEST_DATA "/ksef/public")).entryList({QStringLiteral("*.xml")}))
        put(QStringLiteral("050_") + name, written(name.toLatin1().constData()));
    struct Run
    {
        QByteArray tables;
        QString message;
    };
    // Imports once with the thread count taken from TAVRIX_THREADS, then exports the tables to
    // JSON and keeps the closing message. The variable is unset right after the import so that it
    // does not reach later imports.
    auto importWith = [&](const char *threads) {
        qputenv("TAVRIX_THREADS", threads);
        startAfresh();
        t().resetCounters(); // the orders numbered from 1 again
        port.messages.clear();
        ws.importKsef(in());
        qunsetenv("TAVRIX_THREADS");
        const QString out = home.file(QStringLiteral("tabele.json"));
        const Result<> written = JsonExchange::exportFile(ws, out);
        EXPECT_TRUE(written) << written.reason().toStdString();
        QFile f(out);
        return Run{f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(),
                   port.messages.isEmpty() ? QString() : port.messages.last().text};
    };
    const Run one = importWith("1");
    const Run two = importWith("2");
    EXPECT_GT(t().invoices.storedCount(), 90);
    EXPECT_TRUE(one.message.contains(QStringLiteral("już w tabeli: "))) << one.message.toStdString();
    EXPECT_EQ(one.message.toStdString(), two.message.toStdString());
    // Byte-equal exports mean the same rows in the same order, including which copy of each DUP
    // number was kept.
    EXPECT_TRUE(one.tables == two.tables) << "the tables differ between one thread and two";
}

// "Przerwij" and a failure while the helper thread prepares files: the command stops, the helper
// is waited for, and the tables are as they were.
TEST_F(Ksef, AStopWhileTheHelperWorksLeavesTheTablesAsTheyWere)
{
    static const QRegularExpression number(QStringLiteral("<P_2>[^<]*</P_2>"));
    // 400 copies of the ordinary invoice, numbered NR/0 to NR/399, give the import enough files to
    // reach the 100th pass of events.
    for (int k = 0; k < 400; ++k) {
        QString xml = QString::fromUtf8(sample("fa3_vat.xml"));
        xml.replace(number, QStringLiteral("<P_2>NR/%1</P_2>").arg(k));
        put(QStringLiteral("%1.xml").arg(k, 3, 10, QChar(u'0')), xml.toUtf8());
    }
    struct Case
    {
        const char *what;
        std::function<void()> during; // at the 100th time the import lets events run
        QString message;
    };
    const Case cases[] = {
        {"Przerwij", [&] { port.requestCancel(); },
         QStringLiteral("Przerwano: Importuj e-faktury (KSeF). Tabele pozostały bez zmian.")},
        {"out of memory", [] { throw std::bad_alloc(); },
         QStringLiteral(
             "Importuj e-faktury (KSeF): za mało pamięci, polecenie przerwano. Tabele pozostały bez zmian.")},
    };
    qputenv("TAVRIX_THREADS", "2");
    for (const Case &cs : cases) {
        startAfresh();
        port.messages.clear();
        int calls = 0;
        // The hook counts the import's event passes and acts once, at the 100th; the check after
        // the import shows that the import got that far.
        port.onProcessEvents = [&] {
            if (++calls == 100)
                cs.during();
        };
        // A cancel and a bad_alloc thrown from the hook must each end the import with false, no
        // stored rows and exactly the expected closing message.
        EXPECT_FALSE(ws.importKsef(in(), false)) << cs.what;
        port.onProcessEvents = nullptr;
        EXPECT_GE(calls, 100) << cs.what;
        EXPECT_EQ(t().invoices.storedCount(), 0) << cs.what;
        EXPECT_EQ(t().invoiceLines.storedCount(), 0) << cs.what;
        ASSERT_FALSE(port.messages.isEmpty()) << cs.what;
        EXPECT_EQ(port.messages.last().text.toStdString(), cs.message.toStdString()) << cs.what;
    }
    qunsetenv("TAVRIX_THREADS");
    // and the next import runs as ever
    startAfresh();
    EXPECT_TRUE(ws.importKsef(in(), false));
    EXPECT_EQ(t().invoices.storedCount(), 400);
}

TEST_F(Ksef, ExamplesOthersWroteGoToTheValuesTheirAnnotationsGive)
{
    QString message;
    // the tax authority's FA(2) example 11: an advance invoice corrected; its order lines come
    // as "before" and "after" pairs, and the order's value does not change
    startAfresh();
    message = importOne(written("fa2_przyklad_11_kor_zal.xml"));
    ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << message.toStdString();
    const QString korZal = QStringLiteral("FK2022/03/5");
    EXPECT_EQ(fak(korZal, "RodzajFaktury").toString(), QStringLiteral("KOREKTA"));
    EXPECT_EQ(fak(korZal, "NrFaKorygowanej").toString(), QStringLiteral("FZ2022/02/150"));
    EXPECT_EQ(fak(korZal, "P_13_1").toDouble(), -15993.6);
    EXPECT_EQ(fak(korZal, "P_14_2").toDouble(), 1457.19);
    const DocumentTable &zpoz = t().orderLines;
    ASSERT_EQ(zpoz.storedCount(), 4);
    const int net = zpoz.fieldIndex(QStringLiteral("P_11NettoZ")), vat = zpoz.fieldIndex(QStringLiteral("P_11VatZ"));
    // Row 0 is the storno of one unit at 300000: -1 × 300000 gives -300000 net, with -69000 VAT at
    // 23%. All four rows sum to zero, so rows 1 to 3 add back the 369000 gross that row 0 removes.
    EXPECT_EQ(zpoz.floatAt(0, net), -300000.0); // the order line before the correction, as its storno
    EXPECT_EQ(zpoz.floatAt(0, vat), -69000.0);
    EXPECT_EQ(zpoz.floatAt(0, zpoz.fieldIndex(QStringLiteral("P_8BZ"))), -1.0);
    EXPECT_EQ(zpoz.floatAt(0, zpoz.fieldIndex(QStringLiteral("P_9AZ"))), 300000.0);
    EXPECT_EQ(zpoz.floatAt(1, net), 341666.67);
    double orderChange = 0;
    for (int row = 0; row < zpoz.storedCount(); ++row)
        orderChange += zpoz.floatAt(row, net) + zpoz.floatAt(row, vat);
    EXPECT_NEAR(orderChange, 0.0, 0.005); // the rate changed, the order's value did not
    EXPECT_EQ(zpoz.stringAt(0, zpoz.fieldIndex(QStringLiteral("P_7Z"))),
              QStringLiteral("mieszkanie 50m^2mieszkanie 50m^2mieszkanie 50m^2mieszkanie 50m^2"));
    // The header address comes from the seller's address lines, split into street, house, flat and
    // town.
    EXPECT_EQ(c().text(QStringLiteral("ed_Ulica_Text")), QStringLiteral("Sadowa"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrDomu_Text")), QStringLiteral("1"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrLokalu_Text")), QStringLiteral("3"));
    EXPECT_EQ(c().text(QStringLiteral("ed_Miejscowosc_Text")), QStringLiteral("Kraków"));
    // a file of line-less invoices cannot pass the schema: said before it is written
    EXPECT_FALSE(generateAndValidate(QDate(2022, 3, 1), QDate(2022, 3, 31), &message));
    // Every recorded message is searched, not only the last one, because the reason is given
    // before generation ends.
    EXPECT_TRUE(std::any_of(port.messages.cbegin(), port.messages.cend(), [](const Msg &m) {
        return m.text.contains(QStringLiteral("żadna z 1 faktur nie ma wierszy (FakturaWiersz)"));
    }));

    // a correction with a "before" line, six-decimal quantities and a line date; the file breaks
    // the FA(3) schema elsewhere (a payment term), so it is refused with the reason unless the
    // check is off
    startAfresh();
    message = importOne(written("fa3_korekta_przed_po.xml"));
    // With validation on, the refusal names the file and the line of the schema error.
    EXPECT_TRUE(message.contains(QStringLiteral("one.xml: wiersz 141"))) << message.toStdString();
    EXPECT_EQ(t().invoices.storedCount(), 0);
    // With validation off, the same file comes in: the "before" line as a storno and the "after"
    // line as it stands.
    message = importOne(written("fa3_korekta_przed_po.xml"), false);
    const QString kor = QStringLiteral("29903413");
    EXPECT_EQ(line(kor, 0, "P_8B").toDouble(), -400.5);
    EXPECT_EQ(line(kor, 0, "P_11").toDouble(), -30000.6);
    EXPECT_EQ(line(kor, 0, "P_11A").toDouble(), -10000.0);
    EXPECT_EQ(line(kor, 0, "P_9A").toDouble(), 200.0);
    EXPECT_EQ(line(kor, 1, "P_11").toDouble(), 30000.6);
    expectLinesSumToTheNetAmounts(kor);
    EXPECT_EQ(fak(kor, "P_5A").toString(), QStringLiteral("PL"));
    EXPECT_EQ(fak(kor, "P_5B").toString(), QStringLiteral("1234560670"));
    EXPECT_EQ(fak(kor, "P_6").toDate(), QDate(2023, 10, 23)); // the invoice's own date; the line's is counted
    EXPECT_TRUE(message.contains(QStringLiteral("Fa/FaWiersz/P_6A: 1"))) << message.toStdString();
    EXPECT_TRUE(generateAndValidate(QDate(2023, 10, 1), QDate(2023, 10, 31), &message)) << message.toStdString();
    const QByteArray jpk = home.read(QStringLiteral("JPK_public.xml"));
    // The six-decimal quantity -400.5 is written to the JPK as "-400.50".
    EXPECT_TRUE(jpk.contains("<P_8B>-400.50</P_8B>")) << jpk.constData();

    // an exchange-rate correction of an EUR invoice: the line before and after, in euro
    startAfresh();
    // The EUR correction keeps its amounts in euro, -800 then 800 on the lines, and P_14_1W holds
    // 0.66.
    importOne(written("fa3_korekta_kursu_eur.xml"), false);
    const QString eur = QStringLiteral("001/01/26/K");
    EXPECT_EQ(fak(eur, "KodWaluty").toString(), QStringLiteral("EUR"));
    EXPECT_EQ(fak(eur, "P_14_1W").toDouble(), 0.66);
    EXPECT_EQ(fak(eur, "PrzyczynaKorekty").toString(), QStringLiteral("Błędny kurs."));
    EXPECT_EQ(line(eur, 0, "P_11").toDouble(), -800.0);
    EXPECT_EQ(line(eur, 1, "P_11").toDouble(), 800.0);
    expectLinesSumToTheNetAmounts(eur);
    // one address line holding all of it
    EXPECT_EQ(c().text(QStringLiteral("ed_Ulica_Text")), QStringLiteral("Test-Wilcza"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrDomu_Text")), QStringLiteral("1"));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodPocztowy_Text")), QStringLiteral("33-300"));
    EXPECT_EQ(c().text(QStringLiteral("ed_Miejscowosc_Text")), QStringLiteral("Nowy Sącz"));
    EXPECT_TRUE(generateAndValidate(QDate(2026, 2, 1), QDate(2026, 2, 28), &message)) << message.toStdString();

    // an invoice issued by a tax representative
    startAfresh();
    message = importOne(written("fa3_przedstawiciel_podatkowy.xml"));
    const QString rep = QStringLiteral("FV/1/02/2026");
    // A tax representative fills P_21 with its name, address and NIP and leaves P_20 false; its
    // element is mapped, so it is not counted as unknown.
    EXPECT_EQ(fak(rep, "P_21"), QVariant(true));
    EXPECT_EQ(fak(rep, "P_21A").toString(), QStringLiteral("Upoważniona Sp. k."));
    EXPECT_EQ(fak(rep, "P_21B").toString(), QStringLiteral("ul. Autoryzacyjna 3, 00-003 Warszawa"));
    EXPECT_EQ(fak(rep, "P_21C").toString(), QStringLiteral("3333333333"));
    EXPECT_FALSE(fak(rep, "P_20").toBool());
    EXPECT_FALSE(message.contains(QStringLiteral("PodmiotUpowazniony"))) << message.toStdString();
    EXPECT_EQ(c().text(QStringLiteral("ed_Ulica_Text")), QStringLiteral("Przykładowa"));
    EXPECT_EQ(c().text(QStringLiteral("ed_NrDomu_Text")), QStringLiteral("1"));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodPocztowy_Text")), QStringLiteral("00-001"));
    EXPECT_EQ(c().text(QStringLiteral("ed_Miejscowosc_Text")), QStringLiteral("Warszawa"));
    // the closing message asks for exactly what the header still lacks
    EXPECT_TRUE(
        message.contains(QStringLiteral("uzupełnij: kod urzędu, okres od, okres do, województwo, powiat, gmina.")))
        << message.toStdString();
    EXPECT_TRUE(generateAndValidate(QDate(2026, 2, 1), QDate(2026, 2, 28), &message)) << message.toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("JPK_public.xml")).contains("<P_21>true</P_21>"));

    // a final invoice after two advance invoices: one by its own number, one by its KSeF number
    startAfresh();
    // One advance invoice is referenced by its KSeF number, which stays as it is because no
    // imported file carries it; the other by its own number.
    importOne(written("fa3_rozliczeniowa.xml"));
    EXPECT_EQ(fak(QStringLiteral("abc/test/1234"), "NrFaZaliczkowej").toString(),
              QStringLiteral("5451824119-20251202-0100A0E87267-21, ABC/TEST/DEF"));
    EXPECT_TRUE(generateAndValidate(QDate(2025, 12, 1), QDate(2025, 12, 31), &message)) << message.toStdString();
}

TEST_F(Ksef, TheAdvanceInvoiceMetUnderItsKsefNameGivesItsOwnNumber)
{
    // a package downloaded from KSeF names each file by its KSeF number
    put(QStringLiteral("5451824119-20251202-0100A0E87267-21.xml"),
        variant("<P_2>FV/12/03/2026</P_2>", "<P_2>ZAL/7/2025</P_2>")
            .replace("<NIP>5261040828</NIP>", "<NIP>5451824119</NIP>")
            .replace("<RodzajFaktury>VAT</RodzajFaktury>", "<RodzajFaktury>ZAL</RodzajFaktury>"));
    put(QStringLiteral("rozliczeniowa.xml"), written("fa3_rozliczeniowa.xml"));
    ASSERT_TRUE(ws.importKsef(in()));
    EXPECT_EQ(fak(QStringLiteral("abc/test/1234"), "NrFaZaliczkowej").toString(),
              QStringLiteral("ZAL/7/2025, ABC/TEST/DEF"));
}

TEST_F(Ksef, AnnotationsTheJpkNamesComeThroughWhole)
{
    const QString fv = QStringLiteral("FV/12/03/2026");
    struct Case
    {
        const char *what;
        QByteArray from, to;
        std::function<void()> check;
    };
    // The 7 characters of "Usługa " plus 300 "ą" make 307, past the 256 a line name keeps. The
    // first 256 are kept, and the message names the invoice, the field and the start of the text.
    const QString longName = QStringLiteral("Usługa ") + QStringLiteral("ą").repeated(300);
    const Case cases[] = {
        {"reverse charge without its tax", "<P_15>", "<P_13_10>500.00</P_13_10>\n    <P_15>",
         [&] {
             // Reverse charge puts the net in P_13_4 and stores P_14_4 as 0.0 rather than leaving
             // it empty.
             EXPECT_EQ(fak(fv, "P_13_4").toDouble(), 500.0);
             EXPECT_EQ(fak(fv, "P_14_4"), QVariant(0.0));
         }},
        {"OSS: its tax and rate", "<P_15>", "<P_13_5>100.00</P_13_5>\n    <P_14_5>13.50</P_14_5>\n    <P_15>",
         [&] {
             EXPECT_EQ(fak(fv, "P_13_5").toDouble(), 100.0);
             EXPECT_EQ(fak(fv, "P_14_5").toDouble(), 13.5);
         }},
        {"a period instead of a date of sale", "<P_6>2026-03-01</P_6>",
         "<OkresFa><P_6_Od>2026-02-01</P_6_Od><P_6_Do>2026-02-28</P_6_Do></OkresFa>",
         [&] { EXPECT_EQ(fak(fv, "P_6").toDate(), QDate(2026, 2, 28)); }},
        {"no date of sale at all", "<P_6>2026-03-01</P_6>", "", [&] { EXPECT_TRUE(fak(fv, "P_6").isNull()); }},
        {"a quantity of three decimals", "<P_8B>2.5</P_8B>", "<P_8B>2.561</P_8B>",
         [&] { EXPECT_EQ(line(fv, 1, "P_8B").toDouble(), 2.561); }},
        {"a bailiff", "<Fa>",
         "<PodmiotUpowazniony><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>Komornik Sądowy Jan Nowak"
         "</Nazwa></DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>ul. Sądowa 2</AdresL1>"
         "<AdresL2>00-950 Warszawa</AdresL2></Adres><RolaPU>2</RolaPU></PodmiotUpowazniony>\n  <Fa>",
         [&] {
             EXPECT_EQ(fak(fv, "P_20"), QVariant(true));
             EXPECT_EQ(fak(fv, "P_20A").toString(), QStringLiteral("Komornik Sądowy Jan Nowak"));
             EXPECT_EQ(fak(fv, "P_20B").toString(), QStringLiteral("ul. Sądowa 2, 00-950 Warszawa"));
             EXPECT_TRUE(fak(fv, "P_21C").isNull());
         }},
        {"a line name longer than the JPK allows", "<P_7>Olej rzepakowy 5 l</P_7>",
         QByteArray("<P_7>") + longName.toUtf8() + "</P_7>",
         [&] { EXPECT_EQ(line(fv, 0, "P_7").toString(), longName.left(256)); }},
    };
    for (const Case &k : cases) {
        startAfresh();
        const QString message = importOne(variant(k.from, k.to));
        ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << k.what << message.toStdString();
        k.check();
        QString validation;
        EXPECT_TRUE(generateAndValidate(QDate(2026, 2, 1), QDate(2026, 3, 31), &validation))
            << k.what << ": " << validation.toStdString();
        const QByteArray jpk = home.read(QStringLiteral("JPK_public.xml"));
        // The extra checks for two cases are chosen by the start of their description.
        if (QByteArray(k.what).startsWith("a quantity")) {
            EXPECT_TRUE(jpk.contains("<P_8B>2.561</P_8B>")) << k.what;
        }
        if (QByteArray(k.what).startsWith("a line name")) {
            EXPECT_TRUE(message.contains(QStringLiteral("FV/12/03/2026, P_7: „Usługa ąąą"))) << message.toStdString();
        }
    }

    // an OSS line's rate is a number with its decimals, and texts the schema allows stay whole
    startAfresh();
    // One import covers three cases: an OSS rate with decimals on a line, a correction of two
    // invoices whose numbers are joined, and a period text that is kept whole with no shortening
    // message.
    QByteArray xml = variant("<P_12>23</P_12>", "<P_12>23</P_12>\n      <P_12_XII>13.5</P_12_XII>");
    xml.replace("<RodzajFaktury>VAT</RodzajFaktury>",
                "<RodzajFaktury>KOR</RodzajFaktury><PrzyczynaKorekty>rabat za pierwsze półrocze 2026</PrzyczynaKorekty>"
                "<DaneFaKorygowanej><DataWystFaKorygowanej>2026-01-10</DataWystFaKorygowanej><NrFaKorygowanej>"
                "FV2026/01/0001</NrFaKorygowanej><NrKSeFN>1</NrKSeFN></DaneFaKorygowanej><DaneFaKorygowanej>"
                "<DataWystFaKorygowanej>2026-02-10</DataWystFaKorygowanej><NrFaKorygowanej>FV2026/02/0002"
                "</NrFaKorygowanej><NrKSeFN>1</NrKSeFN></DaneFaKorygowanej>"
                "<OkresFaKorygowanej>pierwsze półrocze 2026</OkresFaKorygowanej>");
    const QString message = importOne(xml);
    ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << message.toStdString();
    EXPECT_EQ(line(fv, 0, "P_12_XII"), QVariant(13.5));
    EXPECT_EQ(fak(fv, "OkresFaKorygowanej").toString(), QStringLiteral("pierwsze półrocze 2026"));
    EXPECT_EQ(fak(fv, "NrFaKorygowanej").toString(), QStringLiteral("FV2026/01/0001, FV2026/02/0002"));
    EXPECT_FALSE(message.contains(QStringLiteral("Skrócono"))) << message.toStdString();
    QString validation;
    EXPECT_TRUE(generateAndValidate(QDate(2026, 3, 1), QDate(2026, 3, 31), &validation)) << validation.toStdString();
    // The OSS rate 13.5 is written with two decimals in the JPK.
    EXPECT_TRUE(home.read(QStringLiteral("JPK_public.xml")).contains("<P_12_XII>13.50</P_12_XII>"));
}

TEST_F(Ksef, TextsOfEveryCharacterClassReachTheJpkFileAsTheirOwnBytes)
{
    // CJK, an emoji with a skin tone (beyond the 16-bit plane), combining marks and a ligature,
    // Polish letters; no-break spaces around a text are white space like any other
    const QByteArray cjk = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA Sp. z o.o.";
    const QByteArray emoji = "Tort \xF0\x9F\x8E\x82\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const QByteArray marks = "Cafe\xCC\x81 a\xCC\xA8 \xEF\xAC\x81 \xC3\x9F \xCE\xA9 \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
    const QByteArray nbsp = "\xC2\xA0";
    QByteArray xml = variant("<Nazwa>Restauracja \"Pod Lipami\" Sp. z o.o.</Nazwa>", "<Nazwa>" + cjk + "</Nazwa>");
    xml.replace("<P_7>Olej rzepakowy 5 l</P_7>", QByteArray("<P_7>" + nbsp + emoji + nbsp + " </P_7>"));
    xml.replace("<P_7>Mąka pszenna typ 650, 25 kg</P_7>", QByteArray("<P_7>\n  " + marks + "\n</P_7>"));
    xml.replace("<AdresL1>Rynek 3</AdresL1>", QByteArray("<AdresL1>" + marks + "</AdresL1>"));
    const QString message = importOne(xml);
    ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << message.toStdString();
    const QString fv = QStringLiteral("FV/12/03/2026");
    // The texts arrive unchanged, while surrounding no-break spaces, ordinary spaces, newlines and
    // indentation are trimmed off.
    EXPECT_EQ(fak(fv, "P_3A").toString(), QString::fromUtf8(cjk));
    EXPECT_EQ(fak(fv, "P_3B").toString(), QString::fromUtf8(marks + ", 97-200 Tomaszów Mazowiecki"));
    EXPECT_EQ(line(fv, 0, "P_7").toString(), QString::fromUtf8(emoji));
    EXPECT_EQ(line(fv, 1, "P_7").toString(), QString::fromUtf8(marks));
    QString validation;
    EXPECT_TRUE(generateAndValidate(QDate(2026, 3, 1), QDate(2026, 3, 31), &validation)) << validation.toStdString();
    const QByteArray jpk = home.read(QStringLiteral("JPK_public.xml"));
    // The output is compared as bytes, so any change of encoding or normalisation fails the check.
    for (const QByteArray &element :
         {QByteArray("<P_3A>" + cjk + "</P_3A>"), QByteArray("<P_7>" + emoji + "</P_7>"),
          QByteArray("<P_7>" + marks + "</P_7>"), QByteArray("<P_3B>" + marks + ", 97-200")})
        EXPECT_TRUE(jpk.contains(element)) << element.toStdString();
}

TEST_F(Ksef, ValuesWithoutAFieldAreCountedUnderTheirWholePath)
{
    // what the mapping does not know, at any depth and in a line, and values that are not what
    // their element holds: each counted under its path, the rest of the invoice imported
    struct Case
    {
        const char *what;
        QByteArray from, to;
        QStringList said; // in the closing message
    };
    const Case cases[] = {
        {"an element under elements the mapping does not know",
         "<RodzajFaktury>",
         "<Rozliczenie><Obciazenia><Kwota>10.00</Kwota><Powod>kara</Powod></Obciazenia>"
         "<Obciazenia><Kwota>5.00</Kwota><Powod>kara</Powod></Obciazenia></Rozliczenie><RodzajFaktury>",
         {QStringLiteral("Fa/Rozliczenie/Obciazenia/Kwota: 2"), QStringLiteral("Fa/Rozliczenie/Obciazenia/Powod: 2")}},
        {"an element of a line",
         "<P_8A>szt.</P_8A>",
         "<P_8A>szt.</P_8A><Indeks>OL-5</Indeks><GTU>GTU_01</GTU>",
         {QStringLiteral("Fa/FaWiersz/Indeks: 1"), QStringLiteral("Fa/FaWiersz/GTU: 1")}},
        {"an element of an order line",
         "<RodzajFaktury>",
         "<Zamowienie><WartoscZamowienia>100.00</WartoscZamowienia><ZamowienieWiersz><NrWierszaZam>1</NrWierszaZam>"
         "<P_7Z>Olej</P_7Z><IndeksZ>OL-5</IndeksZ></ZamowienieWiersz></Zamowienie><RodzajFaktury>",
         {QStringLiteral("Fa/Zamowienie/ZamowienieWiersz/IndeksZ: 1")}},
        {"an amount that is no number",
         "<P_13_1>1000.00</P_13_1>",
         "<P_13_1>1000,00</P_13_1>",
         {QStringLiteral("Fa/P_13_1 (nie liczba): 1")}},
        {"a date that is no date",
         "<P_6>2026-03-01</P_6>",
         "<P_6>2026-02-30</P_6>",
         {QStringLiteral("Fa/P_6 (nie data): 1")}},
        {"a line's amount that is no number",
         "<P_9A>50.00</P_9A>",
         "<P_9A>50 zł</P_9A>",
         {QStringLiteral("P_9A (nie liczba): 1")}},
    };
    for (const Case &k : cases) {
        startAfresh();
        // Validation is off so that the odd values reach the mapping. Each path's count must stand
        // on its own line of the message, after CR LF and two spaces.
        const QString message = importOne(variant(k.from, k.to), false);
        ASSERT_TRUE(message.contains(QStringLiteral("Zaimportowano faktur: 1"))) << k.what << message.toStdString();
        for (const QString &said : k.said)
            EXPECT_TRUE(message.contains(QStringLiteral("\r\n  ") + said)) << k.what << ": " << message.toStdString();
    }
    // the amount that was no number left its field empty; the rest came in
    EXPECT_FALSE(line(QStringLiteral("FV/12/03/2026"), 0, "P_9A").isValid());
    EXPECT_EQ(line(QStringLiteral("FV/12/03/2026"), 0, "P_11").toDouble(), 1000.0);
}

TEST_F(Ksef, TheLinesCommonDateIsTheDateOfSale)
{
    // With P_6 removed, both lines carry the same P_6A, which becomes the invoice's date of sale.
    QByteArray xml = variant("<P_6>2026-03-01</P_6>", "");
    xml.replace("<NrWierszaFa>1</NrWierszaFa>", "<NrWierszaFa>1</NrWierszaFa><P_6A>2026-02-27</P_6A>");
    xml.replace("<NrWierszaFa>2</NrWierszaFa>", "<NrWierszaFa>2</NrWierszaFa><P_6A>2026-02-27</P_6A>");
    importOne(xml);
    EXPECT_EQ(fak(QStringLiteral("FV/12/03/2026"), "P_6").toDate(), QDate(2026, 2, 27));
    // lines of different dates give none, and say so
    startAfresh();
    xml.replace("<NrWierszaFa>2</NrWierszaFa><P_6A>2026-02-27", "<NrWierszaFa>2</NrWierszaFa><P_6A>2026-02-28");
    const QString message = importOne(xml);
    EXPECT_TRUE(fak(QStringLiteral("FV/12/03/2026"), "P_6").isNull());
    EXPECT_TRUE(message.contains(QStringLiteral("Fa/FaWiersz/P_6A: 2"))) << message.toStdString();
}

TEST_F(Ksef, ACheckAskedForThatCannotRunFailsTheImport)
{
    // With away in scope and the schemas link removed, the import that was asked to validate
    // fails, stores nothing and says that it cannot check.
    ShippedSchemasAway away;
    QFile::remove(home.file(QStringLiteral("schemas")));
    put(QStringLiteral("fa3_vat.xml"), sample("fa3_vat.xml"));
    EXPECT_FALSE(ws.importKsef(in()));
    EXPECT_EQ(t().invoices.storedCount(), 0);
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("nie można sprawdzić ze schemą")))
        << port.messages.last().text.toStdString();
    // asked not to check, it goes in and the message says the files were not checked
    EXPECT_TRUE(ws.importKsef(in(), false));
    EXPECT_EQ(t().invoices.storedCount(), 1);
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("nie były sprawdzane ze schemą")))
        << port.messages.last().text.toStdString();
}

TEST_F(Ksef, AFileOrFolderThatCannotBeReadIsNamedAndFailsTheStep)
{
    put(QStringLiteral("a_ok.xml"), sample("fa3_vat.xml"));
    // a link whose file is gone cannot be read by anyone, the superuser included
    QFile::link(in(QStringLiteral("gone.xml")), in(QStringLiteral("b_link.xml")));
    const bool root = geteuid() == 0; // the superuser reads what permissions close
    if (!root) {
        put(QStringLiteral("c_closed.xml"), sample("fa3_kor.xml"));
        QDir(in()).mkdir(QStringLiteral("zamkniety"));
        put(QStringLiteral("zamkniety/d.xml"), sample("fa3_zal.xml"));
        QFile::setPermissions(in(QStringLiteral("c_closed.xml")), QFileDevice::Permissions());
        QFile::setPermissions(in(QStringLiteral("zamkniety")), QFileDevice::Permissions());
    }
    const bool ok = ws.importKsef(in(), true, true);
    // Permissions are restored right after the import and before any expectation, so the temporary
    // home stays readable afterwards.
    if (!root) {
        QFile::setPermissions(in(QStringLiteral("zamkniety")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(in(QStringLiteral("c_closed.xml")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(t().invoices.storedCount(), 1); // what could be read went in
    const QString message = port.messages.last().text;
    EXPECT_TRUE(message.contains(QStringLiteral("b_link.xml: "))) << message.toStdString();
    // As superuser only the dangling link cannot be read, giving 1; otherwise the link, the closed
    // file and the closed folder give 3. The readable a_ok.xml still goes in, yet the step returns
    // false.
    EXPECT_TRUE(message.contains(QStringLiteral("Nie dało się odczytać: %1").arg(root ? 1 : 3)))
        << message.toStdString();
    if (!root) {
        EXPECT_TRUE(message.contains(QStringLiteral("c_closed.xml: brak prawa do odczytu pliku")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("zamkniety: brak prawa do odczytu folderu")))
            << message.toStdString();
    }
}

TEST(PolishAddressParts, CommonFormsComeApart)
{
    struct Case
    {
        QStringList lines;
        PolishAddress expected;
    };
    // "ul." is dropped while "al." and "pl." stay in the street name; "m.", "lok." and "/"
    // introduce the flat; a postal code of the form NN-NNN may come before or after the street,
    // with its town. A word after the house number is not taken as a town, and a postal form other
    // than NN-NNN leaves code and town empty.
    const Case cases[] = {
        {{QStringLiteral("ul. Kwiatowa 1 m. 2"), QStringLiteral("00-001 Warszawa")},
         {QStringLiteral("Kwiatowa"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("00-001"),
          QStringLiteral("Warszawa")}},
        {{QStringLiteral("ul. Marszałkowska 12/3"), QStringLiteral("00-001 Warszawa")},
         {QStringLiteral("Marszałkowska"), QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("00-001"),
          QStringLiteral("Warszawa")}},
        {{QStringLiteral("al. Jerozolimskie 123A lok. 4"), QStringLiteral("02-017 Warszawa")},
         {QStringLiteral("al. Jerozolimskie"), QStringLiteral("123A"), QStringLiteral("4"), QStringLiteral("02-017"),
          QStringLiteral("Warszawa")}},
        {{QStringLiteral("pl. Bankowy 2")},
         {QStringLiteral("pl. Bankowy"), QStringLiteral("2"), QString(), QString(), QString()}},
        {{QStringLiteral("ul. X 5, 00-950 Warszawa")},
         {QStringLiteral("X"), QStringLiteral("5"), QString(), QStringLiteral("00-950"), QStringLiteral("Warszawa")}},
        {{QStringLiteral("00-950 Warszawa, ul. 3 Maja 5/7")},
         {QStringLiteral("3 Maja"), QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("00-950"),
          QStringLiteral("Warszawa")}},
        {{QStringLiteral("Rynek 3"), QStringLiteral("97-200 Tomaszów Mazowiecki")},
         {QStringLiteral("Rynek"), QStringLiteral("3"), QString(), QStringLiteral("97-200"),
          QStringLiteral("Tomaszów Mazowiecki")}},
        {{QStringLiteral("ul. Kwiatowa 1 Mazowiecka")},
         {QStringLiteral("Kwiatowa"), QStringLiteral("1"), QString(), QString(), QString()}},
        {{QStringLiteral("TEST 167"), QStringLiteral("2132 TS TEST")},
         {QStringLiteral("TEST"), QStringLiteral("167"), QString(), QString(), QString()}},
    };
    for (const Case &k : cases) {
        const PolishAddress a = parsePolishAddress(k.lines);
        const std::string what = k.lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(a.street, k.expected.street) << what;
        EXPECT_EQ(a.house, k.expected.house) << what;
        EXPECT_EQ(a.flat, k.expected.flat) << what;
        EXPECT_EQ(a.postalCode, k.expected.postalCode) << what;
        EXPECT_EQ(a.town, k.expected.town) << what;
    }
}

// Every row of KsefMapping must appear in the mapping document as a Markdown table row of the
// backticked path, the table name and the backticked field; a row with no field shows an em dash.
TEST(KsefMappingDocument, ListsEveryRowOfTheTable)
{
    QFile doc(QStringLiteral(TAVRIX_TEST_DATA "/../../docs/ksef-mapping.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    for (const KsefMapping::Row &row : KsefMapping::rows()) {
        const QString field =
            *row.field ? QStringLiteral("`%1`").arg(QString::fromLatin1(row.field)) : QStringLiteral("—");
        const QString cells =
            QStringLiteral("| `%1` | %2 | %3 |").arg(QString::fromLatin1(row.path), tableName(row.table), field);
        EXPECT_TRUE(text.contains(cells)) << cells.toStdString();
    }
}

} // namespace
