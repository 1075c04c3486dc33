/*
 * Tests the data checks and what they report. The Kontrola fixture sets a period and a taxpayer
 * header through the workspace controls. Its helpers append invoices, lines, orders and order
 * lines with DocumentTable's append, setValue and post, then checkData runs the checks over the
 * tables. Most cases are compared as "code level kind field" strings. Further tests cover the
 * per-kind, per-currency and per-rate totals, the JSON and HTML reports, the NIP checksum, schema
 * validation of files through checkFile with its Polish reasons, and the control-sum check K12.
 */
#include "app/workspace.h"
#include "check/check_report.h"
#include "check/data_checks.h"
#include "check/schema_findings.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A month with one correct invoice and its line; each case puts in one fault.
class Kontrola : public ::testing::Test
{
public:
    // start must come before the controls are touched. The loop in EachFaultGivesExactlyItsFinding
    // calls SetUp again for each case, so this also puts back header fields a previous case
    // changed.
    void SetUp() override
    {
        ws.start({}, home.path());
        Controls &c = ws.controls();
        c.setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        c.setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
        // Pairs of control name and text. All header fields are filled so that no case gets an
        // empty-field finding it did not ask for.
        const char *header[][2] = {{"ed_KodUrzedu_Text", "1471"},          {"ed_NIP_Text", "5261040828"},
                                   {"ed_PelnaNazwa_Text", "Hurtownia"},    {"ed_KodKraju_Text", "PL"},
                                   {"ed_Wojewodztwo_Text", "mazowieckie"}, {"ed_Powiat_Text", "Warszawa"},
                                   {"ed_Gmina_Text", "Warszawa"},          {"ed_NrDomu_Text", "12"},
                                   {"ed_Miejscowosc_Text", "Warszawa"},    {"ed_KodPocztowy_Text", "00-001"}};
        for (const auto &h : header)
            c.setText(QString::fromLatin1(h[0]), QString::fromLatin1(h[1]));
    }
    DocumentTable &fak() { return ws.tables().invoices; }
    // The base values make a correct invoice: net 100 at 23% gives tax 23, and 100 + 23 = 123 in
    // P_15. The changes are applied after the base, so they override it, and a QVariant() change
    // clears a base field.
    void invoice(const QString &number, std::initializer_list<std::pair<const char *, QVariant>> changes = {})
    {
        fak().append();
        const std::pair<const char *, QVariant> base[] = {{"P_2A", number},
                                                          {"P_1", QDate(2023, 8, 2)},
                                                          {"P_3C", QStringLiteral("Hurtownia")},
                                                          {"P_3D", QStringLiteral("ul. Długa 1, 00-001 Warszawa")},
                                                          {"P_4B", QStringLiteral("5261040828")},
                                                          {"P_5B", QStringLiteral("1132853869")},
                                                          {"P_13_1", 100.0},
                                                          {"P_14_1", 23.0},
                                                          {"P_15", 123.0},
                                                          {"RodzajFaktury", QStringLiteral("VAT")},
                                                          {"KodWaluty", QStringLiteral("PLN")}};
        for (const auto &[field, value] : base)
            fak().setValue(QString::fromLatin1(field), value);
        for (const auto &[field, value] : changes)
            fak().setValue(QString::fromLatin1(field), value);
        fak().post();
    }
    // The defaults match the base invoice: 2 × 50 = 100 net at rate "23".
    void line(const QString &number, double quantity = 2, double price = 50, double net = 100, const char *rate = "23")
    {
        DocumentTable &poz = ws.tables().invoiceLines;
        poz.append();
        poz.setValue(QStringLiteral("P_2B"), number);
        poz.setValue(QStringLiteral("P_8B"), quantity);
        poz.setValue(QStringLiteral("P_9A"), price);
        poz.setValue(QStringLiteral("P_11"), net);
        poz.setValue(QStringLiteral("P_12"), QString::fromLatin1(rate));
        poz.post();
    }
    // Sets only the invoice number and the given fields. Quantity, price and rate get no defaults
    // here.
    void lineWith(const QString &number, std::initializer_list<std::pair<const char *, QVariant>> fields)
    {
        DocumentTable &poz = ws.tables().invoiceLines;
        poz.append();
        poz.setValue(QStringLiteral("P_2B"), number);
        for (const auto &[field, value] : fields)
            poz.setValue(QString::fromLatin1(field), value);
        poz.post();
    }
    // An order is tied to its invoice only through the number in P_2AZ. The value stays empty
    // unless given.
    void order(const QString &number, const QVariant &value = QVariant())
    {
        DocumentTable &zam = ws.tables().orders;
        zam.append();
        zam.setValue(QStringLiteral("P_2AZ"), number);
        zam.setValue(QStringLiteral("WartoscZamowienia"), value);
        zam.post();
    }
    // A line of the order just added (or of none).
    void orderLine(double net, double vat, bool ofTheLastOrder = true)
    {
        DocumentTable &zpoz = ws.tables().orderLines;
        zpoz.append();
        if (!ofTheLastOrder)
            zpoz.setValue(QStringLiteral("idx_zal"), QVariant());
        zpoz.setValue(QStringLiteral("P_11NettoZ"), net);
        zpoz.setValue(QStringLiteral("P_11VatZ"), vat);
        zpoz.post();
    }

    // port is declared before ws, which keeps &port, so the port is built first and destroyed
    // last.
    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
};

// Every case starts from emptied tables, so the expected list holds exactly that case's findings,
// in the order checkData gives them.
TEST_F(Kontrola, EachFaultGivesExactlyItsFinding)
{
    struct Case
    {
        const char *what;
        std::function<void(Kontrola &)> build;
        QStringList expected; // "code level kind field"
    };
    const QString v = QStringLiteral("FV/1");
    const Case cases[] = {
        {"nothing wrong",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
         },
         {}},
        {"seller NIP",
         [&](Kontrola &k) {
             // The same kind of checksum fault gives an error on the seller (P_4B) but only a
             // warning on the buyer (P_5B), as the next case shows.
             k.invoice(v, {{"P_4B", QStringLiteral("5261040829")}});
             k.line(v);
         },
         {QStringLiteral("K01 błąd Faktura P_4B")}},
        {"buyer NIP",
         [&](Kontrola &k) {
             k.invoice(v, {{"P_5B", QStringLiteral("1132853860")}});
             k.line(v);
         },
         {QStringLiteral("K01 ostrzeżenie Faktura P_5B")}},
        {"a foreign buyer's number is not checked",
         [&](Kontrola &k) {
             // With a country code in P_5A the buyer's number is not put through the Polish
             // checksum.
             k.invoice(v, {{"P_5A", QStringLiteral("DE")}, {"P_5B", QStringLiteral("123456789")}});
             k.line(v);
         },
         {}},
        {"header NIP",
         [&](Kontrola &k) {
             // A header fault names the field without the control's "ed_" and "_Text", under kind
             // Naglowek.
             k.ws.controls().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("1234567890"));
             k.invoice(v);
             k.line(v);
         },
         {QStringLiteral("K01 błąd Naglowek NIP")}},
        {"issue date",
         [&](Kontrola &k) {
             // 1 September lies outside the period of 1–31 August set in SetUp.
             k.invoice(v, {{"P_1", QDate(2023, 9, 1)}});
             k.line(v);
         },
         {QStringLiteral("K02 błąd Faktura P_1")}},
        {"a number twice",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             // The second record with the same number has no line of its own, yet only K03 is
             // expected.
             k.invoice(v);
         },
         {QStringLiteral("K03 błąd Faktura P_2A")}},
        {"a line of no invoice",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             k.line(QStringLiteral("FV/9"));
         },
         {QStringLiteral("K04 błąd FakturaWiersz P_2B")}},
        {"an order of no invoice",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             k.order(QStringLiteral("FV/9"));
         },
         {QStringLiteral("K04 błąd Zamowienie P_2AZ")}},
        {"the total",
         [&](Kontrola &k) {
             // Lines and net agree, but 100 + 23 = 123, not 124.
             k.invoice(v, {{"P_15", 124.0}});
             k.line(v);
         },
         {QStringLiteral("K05 błąd Faktura P_15")}},
        {"the tax against the rate",
         [&](Kontrola &k) {
             // P_15 is raised to 125 as well, so 100 + 25 stays consistent and only the tax
             // against 23% of 100 is reported.
             k.invoice(v, {{"P_14_1", 25.0}, {"P_15", 125.0}});
             k.line(v);
         },
         {QStringLiteral("K06 ostrzeżenie Faktura P_14_1")}},
        {"lines against the net",
         [&](Kontrola &k) {
             k.invoice(v);
             // Each line is consistent (2 × 45 = 90), so no K10. Only the lines' sum of 90 against
             // P_13_1 of 100 is reported.
             k.line(v, 2, 45, 90);
         },
         {QStringLiteral("K07 ostrzeżenie Faktura P_13_1")}},
        {"a correction without the number of the invoice it corrects",
         [&](Kontrola &k) {
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("KOREKTA")}});
             k.line(v);
         },
         {QStringLiteral("K08 błąd Faktura NrFaKorygowanej")}},
        {"a correction that names itself as the invoice it corrects",
         [&](Kontrola &k) {
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("KOREKTA")},
                           {"NrFaKorygowanej", v},
                           {"PrzyczynaKorekty", QStringLiteral("zwrot")}});
             k.line(v);
         },
         {QStringLiteral("K08 błąd Faktura NrFaKorygowanej")}},
        {"an advance invoice without its order",
         [&](Kontrola &k) {
             // A ZAL invoice with no order in the orders table. The finding is placed on the
             // invoice number.
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("ZAL")}});
             k.line(v);
         },
         {QStringLiteral("K08 błąd Faktura P_2A")}},
        {"tax in PLN",
         [&](Kontrola &k) {
             // An invoice in another currency must carry its tax in PLN in P_14_1W. Leaving it
             // empty is an error.
             k.invoice(v, {{"KodWaluty", QStringLiteral("EUR")}});
             k.line(v);
         },
         {QStringLiteral("K09 błąd Faktura P_14_1W")}},
        {"quantity times price",
         [&](Kontrola &k) {
             k.invoice(v);
             // 2 × 60 = 120 differs from the line's net of 100. That line's sum still matches
             // P_13_1, so there is no K07.
             k.line(v, 2, 60, 100);
         },
         {QStringLiteral("K10 ostrzeżenie FakturaWiersz P_11")}},
        {"an invoice without lines",
         [&](Kontrola &k) { k.invoice(v); },
         {QStringLiteral("K11 ostrzeżenie Faktura P_2A")}},
        {"an empty header field",
         [&](Kontrola &k) {
             // An empty header control gives a warning, not an error, named by the field without
             // its control prefix and suffix.
             k.ws.controls().setText(QStringLiteral("ed_KodUrzedu_Text"), QString());
             k.invoice(v);
             k.line(v);
         },
         {QStringLiteral("K11 ostrzeżenie Naglowek KodUrzedu")}},

        // correct documents of every kind: nothing to report
        {"a correction without its reason (the act no longer asks for one)",
         [&](Kontrola &k) {
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("KOREKTA")}, {"NrFaKorygowanej", QStringLiteral("FV/7")}});
             k.line(v);
         },
         {}},
        {"a margin invoice carries only its total",
         [&](Kontrola &k) {
             // Both the rate-23 net and its tax are cleared, and the line is priced gross in P_9B
             // and P_11A, 1 × 1230 = 1230, matching P_15.
             k.invoice(v, {{"P_13_1", QVariant()},
                           {"P_14_1", QVariant()},
                           {"P_15", 1230.0},
                           {"P_106E_3", true},
                           {"P_106E_3A", QStringLiteral("procedura marży - towary używane")}});
             k.lineWith(v,
                        {{"P_7", QStringLiteral("Rower używany")}, {"P_8B", 1.0}, {"P_9B", 1230.0}, {"P_11A", 1230.0}});
         },
         {}},
        {"an advance invoice has no lines",
         [&](Kontrola &k) {
             // The order's 1230 equals its line's 1000 + 230. This invoice has no lines of its own
             // and still gets no K11.
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("ZAL")}});
             k.order(v, 1230.0);
             k.orderLine(1000.0, 230.0);
         },
         {}},
        {"a correction of a period has no lines",
         [&](Kontrola &k) {
             // A correction for a whole period names a range in NrFaKorygowanej plus
             // OkresFaKorygowanej. Negative amounts −100 − 23 = −123 are consistent, and no lines
             // are expected.
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("KOREKTA")},
                           {"NrFaKorygowanej", QStringLiteral("FV/1/07/2023 – FV/90/07/2023")},
                           {"OkresFaKorygowanej", QStringLiteral("lipiec 2023")},
                           {"P_13_1", -100.0},
                           {"P_14_1", -23.0},
                           {"P_15", -123.0}});
         },
         {}},
        {"lines priced gross",
         [&](Kontrola &k) {
             k.invoice(v);
             // The gross side 3 × 41 = 123 matches the invoice's 100 net plus 23 tax.
             k.lineWith(v, {{"P_8B", 3.0}, {"P_9B", 41.0}, {"P_11A", 123.0}, {"P_12", QStringLiteral("23")}});
         },
         {}},
        {"a final invoice after an advance: full lines, the rest to pay",
         [&](Kontrola &k) {
             // With NrFaZaliczkowej set, neither the lines' 1000 against P_13_1 of 100 nor P_15 of
             // 100 against 100 + 23 is reported.
             k.invoice(v, {{"NrFaZaliczkowej", QStringLiteral("ZAL/1")}, {"P_15", 100.0}});
             k.line(v, 10, 100, 1000);
         },
         {}},
        {"a discount the price leaves out",
         [&](Kontrola &k) {
             // 2 × 50 = 100 differs from the net of 90 by exactly the P_10 of 10, and that is
             // accepted. 23% of 90 is 20.7, and 90 + 20.7 = 110.7.
             k.invoice(v, {{"P_13_1", 90.0}, {"P_14_1", 20.7}, {"P_15", 110.7}});
             k.lineWith(
                 v, {{"P_8B", 2.0}, {"P_9A", 50.0}, {"P_10", 10.0}, {"P_11", 90.0}, {"P_12", QStringLiteral("23")}});
         },
         {}},
        {"a buyer's number from outside the EU",
         [&](Kontrola &k) {
             // A hyphenated number without P_5A draws no checksum finding.
             k.invoice(v, {{"P_5B", QStringLiteral("98-7654321")}});
             k.line(v);
         },
         {}},
        {"the tax as the sum of the lines' rounded taxes",
         [&](Kontrola &k) {
             // Each line's tax is 23% of 0.02 = 0.0046, which rounds to 0.00, so the lines sum to
             // 0.00 tax. Taxing the 0.06 total would give 0.0138, which rounds to 0.01. The
             // accepted 0.0 shows the tax is compared with the rounded taxes of the lines.
             k.invoice(v, {{"P_13_1", 0.06}, {"P_14_1", 0.0}, {"P_15", 0.06}});
             for (int i = 0; i < 3; ++i)
                 k.line(v, 1, 0.02, 0.02);
         },
         {}},
        {"a correction: the line before as its storno, the line after",
         [&](Kontrola &k) {
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("KOREKTA")},
                           {"NrFaKorygowanej", QStringLiteral("FV/7")},
                           {"P_13_1", -50.0},
                           {"P_14_1", -11.5},
                           {"P_15", -61.5}});
             k.line(v, -2, 50, -100);
             k.line(v, 1, 50, 50);
         },
         {}},
        {"an invoice in euro with its tax in PLN",
         [&](Kontrola &k) {
             k.invoice(v, {{"KodWaluty", QStringLiteral("EUR")}, {"P_14_1W", 98.9}});
             k.line(v);
         },
         {}},
        {"reverse charge",
         [&](Kontrola &k) {
             // Reverse charge puts the net in P_13_4 with zero tax, marks P_18, and uses the line
             // rate "oo". 100 + 0 = 100 in P_15.
             k.invoice(v, {{"P_13_1", QVariant()},
                           {"P_14_1", QVariant()},
                           {"P_13_4", 100.0},
                           {"P_14_4", 0.0},
                           {"P_15", 100.0},
                           {"P_18", true}});
             k.line(v, 2, 50, 100, "oo");
         },
         {}},
        {"exempt sales with their basis",
         [&](Kontrola &k) {
             // Exempt sales go in P_13_7 with P_19 set and a basis in P_19A. The line rate is
             // "zw".
             k.invoice(v, {{"P_13_1", QVariant()},
                           {"P_14_1", QVariant()},
                           {"P_13_7", 100.0},
                           {"P_15", 100.0},
                           {"P_19", true},
                           {"P_19A", QStringLiteral("art. 43 ust. 1 pkt 37")}});
             k.line(v, 2, 50, 100, "zw");
         },
         {}},
        {"self-billing: the seller is not the taxpayer",
         [&](Kontrola &k) {
             // The seller's number differs from the header's, but P_17 marks self-billing, so no
             // K01. The case at the "a seller other than the taxpayer" entry shows the same
             // invoice without P_17 getting a warning.
             k.invoice(v, {{"P_4B", QStringLiteral("1132853869")}, {"P_17", true}});
             k.line(v);
         },
         {}},
        // faults the check used to miss
        {"the total off by a grosz",
         [&](Kontrola &k) {
             // A single grosz above 100 + 23 is enough, so totals are compared to the grosz.
             k.invoice(v, {{"P_15", 123.01}});
             k.line(v);
         },
         {QStringLiteral("K05 błąd Faktura P_15")}},
        {"the lines off by a grosz among many",
         [&](Kontrola &k) {
             k.invoice(v);
             // Nine lines of 10 plus one of 10.01 sum to 100.01 against P_13_1 of 100.
             for (int i = 0; i < 9; ++i)
                 k.line(v, 1, 10, 10);
             k.line(v, 1, 10.01, 10.01);
         },
         {QStringLiteral("K07 ostrzeżenie Faktura P_13_1")}},
        {"the tax at 22% where the lines say 23%",
         [&](Kontrola &k) {
             k.invoice(v, {{"P_14_1", 22.0}, {"P_15", 122.0}});
             k.line(v);
         },
         {QStringLiteral("K06 ostrzeżenie Faktura P_14_1")}},
        {"reverse charge with a tax",
         [&](Kontrola &k) {
             // P_15 keeps its base 123, which equals 100 + 23, so K05 stays silent and only the
             // nonzero reverse-charge tax is reported.
             k.invoice(v, {{"P_13_1", QVariant()}, {"P_14_1", QVariant()}, {"P_13_4", 100.0}, {"P_14_4", 23.0}});
             k.line(v, 2, 50, 100, "oo");
         },
         {QStringLiteral("K06 ostrzeżenie Faktura P_14_4")}},
        {"exempt sales without P_19",
         [&](Kontrola &k) {
             // The same sales as in the exempt case without its marker: the missing P_19 is an
             // error. The next case has P_19 but no P_19A.
             k.invoice(v, {{"P_13_1", QVariant()}, {"P_14_1", QVariant()}, {"P_13_7", 100.0}, {"P_15", 100.0}});
             k.line(v, 2, 50, 100, "zw");
         },
         {QStringLiteral("K06 błąd Faktura P_19")}},
        {"exempt sales without their basis",
         [&](Kontrola &k) {
             k.invoice(
                 v,
                 {{"P_13_1", QVariant()}, {"P_14_1", QVariant()}, {"P_13_7", 100.0}, {"P_15", 100.0}, {"P_19", true}});
             k.line(v, 2, 50, 100, "zw");
         },
         {QStringLiteral("K06 błąd Faktura P_19A")}},
        {"the same number but for a trailing space",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             // A number that differs only by a trailing space counts as the same invoice. This
             // second record has no line, yet no K11 is expected.
             k.invoice(QStringLiteral("FV/1 "));
         },
         {QStringLiteral("K03 błąd Faktura P_2A")}},
        {"a placeholder buyer NIP",
         [&](Kontrola &k) {
             // The buyer gets a warning, while the seller, in the next case, gets an error for the
             // same repeated-digit number.
             k.invoice(v, {{"P_5B", QStringLiteral("1111111111")}});
             k.line(v);
         },
         {QStringLiteral("K01 ostrzeżenie Faktura P_5B")}},
        {"a placeholder seller NIP",
         [&](Kontrola &k) {
             k.invoice(v, {{"P_4B", QStringLiteral("1111111111")}});
             k.line(v);
         },
         {QStringLiteral("K01 błąd Faktura P_4B")}},
        {"a seller other than the taxpayer",
         [&](Kontrola &k) {
             k.invoice(v, {{"P_4B", QStringLiteral("1132853869")}});
             k.line(v);
         },
         {QStringLiteral("K01 ostrzeżenie Faktura P_4B")}},
        {"an order of an invoice that is no advance invoice",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             // An order whose invoice exists but is a plain VAT invoice is reported just like an
             // order with no invoice.
             k.order(v);
         },
         {QStringLiteral("K04 błąd Zamowienie P_2AZ")}},
        {"an order line of no order",
         [&](Kontrola &k) {
             k.invoice(v);
             k.line(v);
             // The order line's link is cleared, so the finding is placed on idx_zal of
             // ZamowienieWiersz.
             k.orderLine(100.0, 23.0, false);
         },
         {QStringLiteral("K04 błąd ZamowienieWiersz idx_zal")}},
        {"an order worth other than its lines",
         [&](Kontrola &k) {
             // The lines give 800 + 184 = 984, against the order's declared 1000.
             k.invoice(v, {{"RodzajFaktury", QStringLiteral("ZAL")}});
             k.order(v, 1000.0);
             k.orderLine(800.0, 184.0);
         },
         {QStringLiteral("K04 ostrzeżenie Zamowienie WartoscZamowienia")}},
        {"a VAT invoice with a correction's field",
         [&](Kontrola &k) {
             k.invoice(v, {{"PrzyczynaKorekty", QStringLiteral("rabat")}});
             k.line(v);
         },
         {QStringLiteral("K08 ostrzeżenie Faktura PrzyczynaKorekty")}},
        {"the tax in PLN of the other sign",
         [&](Kontrola &k) {
             // The EUR invoice's tax is positive (23), but its PLN tax is negative, so the signs
             // disagree.
             k.invoice(v, {{"KodWaluty", QStringLiteral("EUR")}, {"P_14_1W", -98.9}});
             k.line(v);
         },
         {QStringLiteral("K09 błąd Faktura P_14_1W")}},
        {"a tax in PLN on a PLN invoice",
         [&](Kontrola &k) {
             // A PLN invoice needs no PLN tax field. Filling it is only a warning.
             k.invoice(v, {{"P_14_1W", 23.0}});
             k.line(v);
         },
         {QStringLiteral("K09 ostrzeżenie Faktura P_14_1W")}},
        {"quantity times the gross price",
         [&](Kontrola &k) {
             k.invoice(v);
             // The net side agrees (2 × 50 = 100). The gross side 2 × 61.5 = 123 differs from
             // P_11A of 120, so the finding names P_11A.
             k.lineWith(v, {{"P_8B", 2.0},
                            {"P_9A", 50.0},
                            {"P_11", 100.0},
                            {"P_9B", 61.5},
                            {"P_11A", 120.0},
                            {"P_12", QStringLiteral("23")}});
         },
         {QStringLiteral("K10 ostrzeżenie FakturaWiersz P_11A")}},
        {"no seller's address",
         [&](Kontrola &k) {
             k.invoice(v, {{"P_3D", QVariant()}});
             k.line(v);
         },
         {QStringLiteral("K11 błąd Faktura P_3D")}},
        {"a net amount without its tax",
         [&](Kontrola &k) {
             // 100 + 23 + 50 = 173 keeps P_15 consistent, and the 8% line matches P_13_2. The only
             // fault is the missing P_14_2.
             k.invoice(v, {{"P_13_2", 50.0}, {"P_15", 173.0}});
             k.line(v);
             k.line(v, 1, 50, 50, "8");
         },
         {QStringLiteral("K11 błąd Faktura P_14_2")}},
        {"a period that ends before it begins: said once",
         [&](Kontrola &k) {
             // The period is reversed. Two invoices dated 2 August are then outside it, yet only
             // the one header finding on DataOd is expected.
             k.ws.controls().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 31));
             k.ws.controls().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 1));
             k.invoice(v);
             k.line(v);
             k.invoice(QStringLiteral("FV/2"));
             k.line(QStringLiteral("FV/2"));
         },
         {QStringLiteral("K02 błąd Naglowek DataOd")}},
        {"an issue date after today",
         [&](Kontrola &k) {
             // A period wholly in the future keeps the date inside the period, so only the
             // comparison with today's date reports it, as a warning.
             k.ws.controls().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2099, 1, 1));
             k.ws.controls().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2099, 1, 31));
             k.invoice(v, {{"P_1", QDate(2099, 1, 2)}});
             k.line(v);
         },
         {QStringLiteral("K02 ostrzeżenie Faktura P_1")}},
        {"a hole in a numbering series",
         [&](Kontrola &k) {
             // Three numbers in the same pattern with 3 missing between 2 and 4. One warning is
             // expected for the gap.
             for (const char *number : {"FV/1/08/2023", "FV/2/08/2023", "FV/4/08/2023"}) {
                 k.invoice(QString::fromLatin1(number));
                 k.line(QString::fromLatin1(number));
             }
         },
         {QStringLiteral("K03 ostrzeżenie Faktura P_2A")}},
    };
    // Each case starts from empty tables and a fresh header, since several cases change the header
    // controls.
    for (const Case &c : cases) {
        ws.tables().orderLines.empty();
        ws.tables().orders.empty();
        ws.tables().invoiceLines.empty();
        ws.tables().invoices.empty();
        SetUp();
        c.build(*this);
        QStringList got;
        // checkData returns a pointer. It is used directly here because nothing cancels these
        // runs; the stopped-check test shows it can be null.
        for (const Finding &f : ws.checkData()->findings)
            got << QStringLiteral("%1 %2 %3 %4").arg(f.code, Finding::levelText(f.level), f.kind, f.field);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(Kontrola, FindingsNameTheInvoiceTheLineAndTheField)
{
    invoice(QStringLiteral("FV/1"));
    line(QStringLiteral("FV/1"));
    // 2 × 60 = 120 against a net of 20 at rate "8". The same data can also draw other findings, so
    // the test takes the last one and relies on K10 being last.
    line(QStringLiteral("FV/1"), 2, 60, 20, "8");
    const QList<Finding> &f = ws.checkData()->findings;
    ASSERT_FALSE(f.isEmpty());
    const Finding &k10 = f.last();
    EXPECT_EQ(k10.code, QStringLiteral("K10"));
    // The line number counts lines within the invoice from 1, so this third call is the invoice's
    // second line.
    EXPECT_EQ(k10.line, 2);
    // Amounts in the text use a decimal comma and two decimals.
    EXPECT_EQ(k10.text(),
              QStringLiteral("K10 ostrzeżenie: Faktura FV/1, pole P_11 w wierszu 2: wartość netto 20,00 różni się "
                             "od ilości × ceny jednostkowej netto (120,00)"));
}

TEST_F(Kontrola, AStoppedCheckGivesNoResultAndTheLastOneStaysTheLast)
{
    // "Przerwij" during "Sprawdź dane": no result comes back to be shown as a new one, and the
    // report (which checks first when the data changed) is not written from the old one
    invoice(QStringLiteral("FV/1"));
    line(QStringLiteral("FV/1"));
    // The first run completes; its dataRevision is kept so the test can check later that lastCheck
    // was not replaced.
    const CheckResult *first = ws.checkData();
    ASSERT_NE(first, nullptr);
    const int firstRevision = first->dataRevision;
    invoice(QStringLiteral("FV/2"));
    // RecordingPort calls this hook while the check processes events, so the check started by the
    // next call is asked to stop partway.
    port.onProcessEvents = [&] { port.requestCancel(); };
    EXPECT_EQ(ws.checkData(), nullptr);
    // The stopped run gives nullptr and leaves lastCheck as the earlier result.
    EXPECT_EQ(ws.lastCheck().dataRevision, firstRevision);
    // FV/2 changed the data, so writing the report first runs a new check. With the cancel hook
    // still set, that check stops, and no report file is written.
    EXPECT_FALSE(ws.writeCheckReport(home.file(QStringLiteral("raport.json"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("raport.json"))));
    // The hook captures locals by reference, so it is cleared before they go out of scope.
    port.onProcessEvents = nullptr;
}

TEST_F(Kontrola, TotalsPerRateAndKind)
{
    invoice(QStringLiteral("FV/1"));
    // FV/2 adds 50 net at 8% with tax 4, so P_15 = 100 + 23 + 50 + 4 = 177.
    invoice(QStringLiteral("FV/2"), {{"P_13_2", 50.0}, {"P_14_2", 4.0}, {"P_15", 177.0}});
    invoice(QStringLiteral("KOR/1"),
            {{"RodzajFaktury", QStringLiteral("KOREKTA")}, {"P_13_1", -10.0}, {"P_14_1", -2.3}});
    invoice(QStringLiteral("FV/3"), {{"KodWaluty", QStringLiteral("EUR")}, {"P_14_1W", 99.5}});
    // Totals are kept in grosze. Each group is found by invoice kind and currency, and each rate
    // key joins two rates, such as "23/22%".
    const Totals t = ws.checkData()->totals;
    EXPECT_EQ(t.count(QStringLiteral("VAT")), 3);
    EXPECT_EQ(t.count(QStringLiteral("KOREKTA")), 1);
    // per currency: the euro invoice apart, its tax in PLN beside it
    const Totals::Group *pln = t.find(QStringLiteral("VAT"), QStringLiteral("PLN"));
    const Totals::Group *eur = t.find(QStringLiteral("VAT"), QStringLiteral("EUR"));
    ASSERT_NE(pln, nullptr);
    ASSERT_NE(eur, nullptr);
    // Only FV/1 and FV/2 fall under VAT in PLN, while the count by kind (3) includes the EUR
    // invoice.
    EXPECT_EQ(pln->count, 2);
    // 100 + 100 net at 23% is 20000 grosze, with 23 + 23 = 4600 tax. FV/2's 50 at 8% is 5000.
    EXPECT_EQ(pln->byRate.at(QStringLiteral("23/22%")).net, 20000);
    EXPECT_EQ(pln->byRate.at(QStringLiteral("23/22%")).tax, 4600);
    EXPECT_EQ(pln->byRate.at(QStringLiteral("8/7%")).net, 5000);
    EXPECT_EQ(eur->byRate.at(QStringLiteral("23/22%")).net, 10000);
    // FV/3's 99.5 PLN tax is kept in taxPln as 9950, beside its EUR amounts.
    EXPECT_EQ(eur->byRate.at(QStringLiteral("23/22%")).taxPln, 9950);
    // The correction's tax of −2.3 is kept with its sign, as −230.
    EXPECT_EQ(t.find(QStringLiteral("KOREKTA"), QStringLiteral("PLN"))->byRate.at(QStringLiteral("23/22%")).tax, -230);

    // the report, as JSON and as a page readable offline
    {
        const Result<> done = ws.writeCheckReport(home.file(QStringLiteral("raport.json")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const QJsonObject json = QJsonDocument::fromJson(home.read(QStringLiteral("raport.json"))).object();
    // In the JSON, "sumy" is keyed by kind, each kind has its count in "liczba", and its groups by
    // currency sit under "waluty".
    EXPECT_EQ(json.value(QStringLiteral("sumy"))
                  .toObject()
                  .value(QStringLiteral("VAT"))
                  .toObject()
                  .value(QStringLiteral("liczba"))
                  .toInt(),
              3);
    EXPECT_EQ(json.value(QStringLiteral("sumy"))
                  .toObject()
                  .value(QStringLiteral("VAT"))
                  .toObject()
                  .value(QStringLiteral("waluty"))
                  .toObject()
                  .value(QStringLiteral("EUR"))
                  .toObject()
                  .value(QStringLiteral("liczba"))
                  .toInt(),
              1);
    {
        const Result<> done = ws.writeCheckReport(home.file(QStringLiteral("raport.html")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const QByteArray html = home.read(QStringLiteral("raport.html"));
    // The page must be complete HTML with the kind and currency heading of each group.
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("KOREKTA, PLN (faktur: 1)"));
    EXPECT_TRUE(html.contains("VAT, EUR (faktur: 1)"));
    // The page must work offline, so it may have no script and no http or https reference.
    EXPECT_FALSE(html.contains("<script") || html.contains("http://") || html.contains("https://"));
    // Only the .json and .html extensions choose a format. Any other extension is refused with a
    // reason that names both.
    const Result<> txt = ws.writeCheckReport(home.file(QStringLiteral("raport.txt")));
    EXPECT_FALSE(txt);
    EXPECT_TRUE(txt.reason().contains(QStringLiteral(".json albo .html"))) << txt.reason().toStdString();
}

TEST(NipChecksum, Cases)
{
    // Hyphens and spaces between digits are accepted. A country prefix, a wrong length, a wrong
    // check digit and the empty string all fail.
    const std::pair<const char *, bool> cases[] = {
        {"5261040828", true}, {"526-104-08-28", true}, {"526 104 08 28", true}, {"5261040829", false},
        {"526104082", false}, {"PL5261040828", false}, {"1234567890", false},   {"", false}};
    for (const auto &[nip, valid] : cases)
        EXPECT_EQ(DataChecks::nipValid(QString::fromLatin1(nip)), valid) << nip;
}

TEST(SchemaFindingsOfAFile, EveryErrorByRecordWithItsPolishReason)
{
    TempHome home;
    // One schema is copied next to the file and the whole schema folder is linked in as "schemas",
    // so checkFile can find both.
    QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS), home.file(QStringLiteral("schemas")));
    QFile sample(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/rich_valid.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray text = sample.readAll();
    // three faults: the rate of FV/1's third line, the currency of FV/2, the date of FV/1
    const qsizetype third = text.indexOf("<P_12>zw</P_12>");
    text.replace(third, 15, "<P_12>24</P_12>");
    text.replace("<KodWaluty>EUR</KodWaluty>", "<KodWaluty>ZZZ</KodWaluty>");
    text.replace("<P_1>2023-07-03</P_1>", "<P_1>2023-13-03</P_1>");
    home.write(QStringLiteral("bledy.xml"), text);

    RecordingPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    {
        // checkFile succeeds even when the file has faults. The faults come back as findings in
        // lastCheck.
        const Result<> done = ws.checkFile(home.file(QStringLiteral("bledy.xml")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const QList<Finding> &f = ws.lastCheck().findings;
    // On failure, the message shows the first finding's text to help diagnose it.
    ASSERT_EQ(f.size(), 3) << (f.isEmpty() ? std::string() : f.first().text().toStdString());
    QStringList texts;
    for (const Finding &x : f)
        texts << x.text();
    // The expected order puts both invoice-level findings before the line finding, although that
    // line belongs to FV/1.
    EXPECT_EQ(f.at(0).kind, QStringLiteral("Faktura"));
    EXPECT_EQ(f.at(0).invoice, QStringLiteral("FV/1/07/2023"));
    EXPECT_EQ(f.at(0).field, QStringLiteral("P_1"));
    EXPECT_EQ(f.at(1).invoice, QStringLiteral("FV/2/07/2023"));
    EXPECT_EQ(f.at(1).field, QStringLiteral("KodWaluty"));
    EXPECT_EQ(f.at(2).kind, QStringLiteral("FakturaWiersz"));
    // The line number counts within FV/1, matching the third "<P_12>" replaced above.
    EXPECT_EQ(f.at(2).line, 3);
    // The reason lists the rates the schema's enumeration allows, in the schema's order.
    EXPECT_TRUE(f.at(2).text().startsWith(
        QStringLiteral("XSD błąd: Faktura FV/1/07/2023, pole P_12 (stawka podatku) w wierszu 3: "
                       "wartość 24 spoza dozwolonych: 23, 22, 8, 7, 5, 4, 3, 0, zw, oo, np")))
        << texts.join(u'\n').toStdString();
}

TEST(CheckReportOfMany, ASummaryOnTopTheFirstFindingsOfEachCodeAllInTheJson)
{
    TempHome home;
    CheckResult result;
    result.source = QStringLiteral("dane w tabelach");
    // kShownPerCode + 500 findings of one code. The HTML checks below show kShownPerCode to be
    // 1000, giving 1500 K05 findings.
    for (int i = 0; i < CheckReport::kShownPerCode + 500; ++i) {
        // The level is left unset. The page marks these rows "blad" and the JSON counts 1500
        // errors, so a new Finding is an error by default.
        Finding f;
        f.code = QStringLiteral("K05");
        f.kind = QStringLiteral("Faktura");
        f.invoice = QStringLiteral("FV/%1").arg(i);
        f.field = QStringLiteral("P_15");
        f.message = QStringLiteral("kwota");
        result.findings.append(f);
    }
    Finding warning;
    warning.level = Finding::Level::Warning;
    warning.code = QStringLiteral("K10");
    warning.kind = QStringLiteral("FakturaWiersz");
    // the data's own text: controls and direction overrides never reach the page
    warning.invoice = QStringLiteral("FV/\x1b[31m1\u202Eodwrocone\x7f\x01");
    result.findings.append(warning);
    {
        const Result<> done = CheckReport::write(result, home.file(QStringLiteral("r.html")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const QByteArray html = home.read(QStringLiteral("r.html"));
    const qsizetype summary = html.indexOf("<h2>Podsumowanie</h2>"), findings = html.indexOf("<h2>Wyniki</h2>");
    ASSERT_GE(summary, 0);
    // The summary with its counts per code must come before the list of findings.
    EXPECT_LT(summary, findings);
    EXPECT_TRUE(html.contains("<td>K05</td><td class=\"n\">1500</td>")) << html.left(2000).constData();
    // The page lists only the first kShownPerCode findings of a code, and says how many it left
    // out.
    EXPECT_EQ(html.count("<tr class=\"blad\"><td>błąd</td><td>K05</td><td>Faktura</td>"), CheckReport::kShownPerCode);
    EXPECT_TRUE(html.contains("pokazano pierwsze 1000 z 1500"));
    // The control characters and the direction override are removed, while the visible characters
    // between them stay in the same order.
    EXPECT_TRUE(html.contains("FV/[31m1odwrocone"));
    EXPECT_FALSE(html.contains('\x1b') || html.contains('\x7f') || html.contains('\x01') || html.contains("\u202E"));
    {
        const Result<> done = CheckReport::write(result, home.file(QStringLiteral("r.json")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const QJsonObject json = QJsonDocument::fromJson(home.read(QStringLiteral("r.json"))).object();
    // The JSON keeps all 1501 findings, the warning included. "bledy" counts only the 1500 errors.
    EXPECT_EQ(json.value(QStringLiteral("ustalenia")).toArray().size(), 1501);
    EXPECT_EQ(json.value(QStringLiteral("bledy")).toInt(), 1500);
}

TEST(SchemaFindingsOfAFile, ReasonsInPlainPolishWithTheSchemasOwnLimits)
{
    // The namespace in braces is how libxml2 prefixes element names. The reasons must show the
    // bare element names.
    const QString ns = QStringLiteral("{http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}");
    struct Case
    {
        QString message; // as libxml2 words it
        QString reason;
    };
    QString codes;
    // Builds 400 quoted four-digit codes, 0200 to 0599, joined by ", ". The chop drops the
    // trailing separator.
    for (int i = 200; i < 600; ++i)
        codes += QStringLiteral("'%1', ").arg(i, 4, 10, QLatin1Char('0'));
    codes.chop(2);
    const Case cases[] = {
        {QStringLiteral("Element '%1P_2A': [facet 'maxLength'] The value has a length of '257'; this exceeds the "
                        "allowed maximum length of '256'.")
             .arg(ns),
         QStringLiteral("wartość jest za długa: ma 257 znaków, a dozwolone jest najwyżej 256")},
        {QStringLiteral("Element '%1P_15': 'abc' is not a valid value of the atomic type '%1TKwotowy'.").arg(ns),
         QStringLiteral("wartość abc nie jest poprawna: oczekiwano – kwota, np. 1234.56")},
        {QStringLiteral("Element '%1P_16': 'tak' is not a valid value of the atomic type 'xs:boolean'.").arg(ns),
         QStringLiteral("wartość tak nie jest poprawna: oczekiwano – true albo false")},
        {QStringLiteral("Element '%1P_3A': This element is not expected. Expected is ( %1P_2A ).").arg(ns),
         QStringLiteral("w tym miejscu powinien być element P_2A, a jest P_3A: brak elementu P_2A albo elementy są "
                        "w złej kolejności")},
        {QStringLiteral("Element '%1P_16': This element is not expected. Expected is one of ( %1P_15, %1P_13_7 ).")
             .arg(ns),
         QStringLiteral("w tym miejscu powinien być jeden z elementów P_15, P_13_7, a jest P_16: brak wymaganego "
                        "elementu albo elementy są w złej kolejności")},
        {QStringLiteral("Element '%1KodUrzedu': [facet 'enumeration'] The value '9999' is not an element of the set "
                        "{%2}.")
             .arg(ns, codes),
         QStringLiteral("wartość 9999 spoza słownika dozwolonych wartości tego pola (400 pozycji)")},
        {QStringLiteral("Element '%1NIP': [facet 'pattern'] The value '12345' is not accepted by the pattern "
                        "'[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}'.")
             .arg(ns),
         QStringLiteral("wartość 12345 nie ma wymaganej postaci")},
        {QStringLiteral("Element '%1P_13_1': [facet 'fractionDigits'] The value '1.234' has more fractional digits "
                        "than are allowed ('2').")
             .arg(ns),
         QStringLiteral("wartość 1.234 ma za dużo cyfr po przecinku (dozwolone najwyżej 2)")},
        {QStringLiteral("Element '%1P_8B': [facet 'minExclusive'] The value '0' must be greater than '0'.").arg(ns),
         QStringLiteral("wartość 0 musi być większa niż 0")},
        {QStringLiteral("Element '%1LiczbaFaktur': [facet 'minInclusive'] The value '-1' is less than the minimum "
                        "value allowed ('0').")
             .arg(ns),
         QStringLiteral("wartość -1 jest mniejsza niż dozwolone minimum 0")},
    };
    for (const Case &c : cases) {
        QString element, value;
        // polishReason also fills the element name and the value it found through the two
        // out-parameters.
        EXPECT_EQ(SchemaFindings::polishReason(c.message, &element, &value), c.reason)
            << c.message.left(120).toStdString();
    }
    // a value of megabytes is shown by its start
    QString element, value;
    // The value is 1000000 nines plus one 'x', 1000001 characters in all. Both the reason and the
    // returned value must be cut short, and the value must end with its full length in
    // parentheses.
    const QString reason = SchemaFindings::polishReason(
        QStringLiteral("Element '%1P_15': '%2' is not a valid value of the atomic type '%1TKwotowy'.")
            .arg(ns, QString(1000000, u'9') + u'x'),
        &element, &value);
    EXPECT_LT(reason.size(), 400);
    EXPECT_LT(value.size(), 300);
    EXPECT_TRUE(value.endsWith(QStringLiteral("(1000001 znaków)"))) << value.right(40).toStdString();
}

TEST(SchemaFindingsOfAFile, ErrorsAfterADuplicatedMissingOrSwappedElementAreFoundToo)
{
    TempHome home;
    // Only the schema folder is linked here. This test relies on checkFile finding the schema
    // through it.
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS), home.file(QStringLiteral("schemas")));
    QFile sample(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/rich_valid.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray valid = sample.readAll();
    struct Case
    {
        const char *what;
        QByteArray from, to;
    };
    // each breaks the order of FV/1 and then puts a wrong value further on (P_16 "tak")
    const Case cases[] = {
        {"a swapped pair", "<P_3A>Nabywca Sp. z o.o.</P_3A>\n    <P_3B>ul. Długa 5, 80-001 Gdańsk</P_3B>",
         "<P_3B>ul. Długa 5, 80-001 Gdańsk</P_3B>\n    <P_3A>Nabywca Sp. z o.o.</P_3A>"},
        {"a duplicated element", "<P_3C>Przykładowa Spółka z o.o.</P_3C>",
         "<P_3C>Przykładowa Spółka z o.o.</P_3C><P_3C>Drugi</P_3C>"},
        {"a missing element", "<P_2A>FV/1/07/2023</P_2A>", ""},
    };
    RecordingPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    // Every case first breaks FV/1's order. Exactly two findings are expected: the order fault and
    // the bad P_16 value, so validation must go on past the first error.
    for (const Case &c : cases) {
        QByteArray text = valid;
        const qsizetype at = text.indexOf(c.from);
        ASSERT_GE(at, 0) << c.what;
        // Only the first occurrence is replaced, so other invoices keep their elements.
        text.replace(at, c.from.size(), c.to); // in FV/1 only
        const qsizetype first = text.indexOf("<P_16>false</P_16>");
        // 18 is the length of "<P_16>false</P_16>". Its first occurrence gets the value "tak",
        // which xs:boolean does not accept.
        text.replace(first, 18, "<P_16>tak</P_16>");
        home.write(QStringLiteral("bledy.xml"), text);
        {
            const Result<> done = ws.checkFile(home.file(QStringLiteral("bledy.xml")));
            ASSERT_TRUE(done) << done.reason().toStdString();
        }
        QStringList fields;
        for (const Finding &f : ws.lastCheck().findings)
            fields << f.field;
        QStringList texts;
        for (const Finding &f : ws.lastCheck().findings)
            texts << f.text() + QString::number(f.fileLine);
        EXPECT_EQ(fields.size(), 2) << c.what << ": " << texts.join(u'\n').toStdString();
        EXPECT_TRUE(fields.contains(QStringLiteral("P_16"))) << c.what << ": " << fields.join(u' ').toStdString();
        for (const Finding &f : ws.lastCheck().findings)
            EXPECT_EQ(f.kind, QStringLiteral("Faktura")) << c.what << ": " << f.text().toStdString();
    }
}

TEST(SchemaFindingsOfAFile, ControlSumsThatLieAreFound)
{
    TempHome home;
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS), home.file(QStringLiteral("schemas")));
    QFile sample(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/rich_valid.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray valid = sample.readAll();
    RecordingPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    // the valid file: its sums are right
    home.write(QStringLiteral("dobry.xml"), valid);
    {
        const Result<> done = ws.checkFile(home.file(QStringLiteral("dobry.xml")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    // gtest builds the streamed message only when the expectation fails, so first() is never
    // called on an empty list.
    EXPECT_TRUE(ws.lastCheck().findings.isEmpty()) << ws.lastCheck().findings.first().text().toStdString();
    // one more invoice counted, a grosz more in the lines' sum: valid for the schema, wrong for an office
    QByteArray text = valid;
    const QRegularExpression count(QStringLiteral("<LiczbaFaktur>(\\d+)</LiczbaFaktur>"));
    const QRegularExpressionMatch m = count.match(QString::fromUtf8(text));
    ASSERT_TRUE(m.hasMatch());
    // The count goes up by one while the schema still accepts the file; only the comparison with
    // the real number of invoices can catch it.
    text.replace(m.captured(0).toUtf8(),
                 QStringLiteral("<LiczbaFaktur>%1</LiczbaFaktur>").arg(m.captured(1).toInt() + 1).toUtf8());
    const QRegularExpression lines(QStringLiteral("<WartoscWierszyFaktur>([-0-9.]+)</WartoscWierszyFaktur>"));
    const QRegularExpressionMatch l = lines.match(QString::fromUtf8(text));
    ASSERT_TRUE(l.hasMatch());
    // Formatting with 'f' and two decimals keeps the added grosz, for example 1234.50 becoming
    // 1234.51.
    const QString wrong = QString::number(l.captured(1).toDouble() + 0.01, 'f', 2);
    text.replace(l.captured(0).toUtf8(),
                 QStringLiteral("<WartoscWierszyFaktur>%1</WartoscWierszyFaktur>").arg(wrong).toUtf8());
    home.write(QStringLiteral("sumy.xml"), text);
    {
        const Result<> done = ws.checkFile(home.file(QStringLiteral("sumy.xml")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    QStringList got;
    for (const Finding &f : ws.lastCheck().findings)
        got << QStringLiteral("%1 %2 %3").arg(f.code, f.kind, f.field);
    // Control-record faults are K12 errors on the control kinds FakturaCtrl and FakturaWierszCtrl,
    // in that order.
    EXPECT_EQ(got, QStringList({QStringLiteral("K12 FakturaCtrl LiczbaFaktur"),
                                QStringLiteral("K12 FakturaWierszCtrl WartoscWierszyFaktur")}));
    EXPECT_EQ(ws.lastCheck().errors(), 2);

    // amounts of 16 integer digits, each valid, add up past what 64 bits hold: the sum stays
    // exact and positive, and is said to be larger than the schema's amount type allows
    QString big = QString::fromUtf8(valid);
    // Every P_15 becomes the largest 16-digit amount the schema's type accepts, and every declared
    // WartoscFaktur is set to that same amount.
    big.replace(QRegularExpression(QStringLiteral("<P_15>[-0-9.]+</P_15>")),
                QStringLiteral("<P_15>9999999999999999.99</P_15>"));
    big.replace(QRegularExpression(QStringLiteral("<WartoscFaktur>[-0-9.]+</WartoscFaktur>")),
                QStringLiteral("<WartoscFaktur>9999999999999999.99</WartoscFaktur>"));
    home.write(QStringLiteral("duze.xml"), big.toUtf8());
    {
        const Result<> done = ws.checkFile(home.file(QStringLiteral("duze.xml")));
        ASSERT_TRUE(done) << done.reason().toStdString();
    }
    const Finding *sum = nullptr;
    for (const Finding &f : ws.lastCheck().findings)
        if (f.field == u"WartoscFaktur")
            sum = &f;
    ASSERT_TRUE(sum);
    // The finding on WartoscFaktur must say that the sum is larger than the amount type allows.
    EXPECT_TRUE(sum->message.contains(QStringLiteral("większa, niż pozwala typ kwoty"))) << sum->message.toStdString();
    // Everything after "wynosi" is the computed sum, which must carry no minus sign.
    EXPECT_FALSE(sum->message.section(QStringLiteral("wynosi"), 1).contains(u'-')) << sum->message.toStdString();
    // four invoices: 4 × 9999999999999999.99, to the grosz
    ASSERT_EQ(big.count(QStringLiteral("<P_15>")), 4);
    // 4 × 9999999999999999.99 = 39999999999999999.96, written out to the grosz.
    EXPECT_TRUE(sum->message.endsWith(QStringLiteral("wynosi 39999999999999999.96"))) << sum->message.toStdString();
}

} // namespace
