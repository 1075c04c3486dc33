/*
 * Tests the text that reports a column's sum, and how parameters and dates are built for an
 * external application. The Sums fixture sets the C locale before each test, so separators are
 * predictable, and restores the system locale after it. Its sum helper turns either outcome of
 * columnSumText into one string, the sum text or the refusal reason, so both kinds of result are
 * compared the same way. The external-application test walks a table of templates, each either
 * filled from three fixed values or refused with a non-empty reason, and then checks the four date
 * styles.
 */
#include "import/external_app.h"
#include "support/recording_port.h"
#include "tables/column_sum.h"
#include "tables/document_tables.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class Sums : public ::testing::Test
{
protected:
    // Under the C locale sumText groups digits with "," and uses "." for decimals, which is what
    // the expected strings assume.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    QString sum(DocumentTable &table, const char *field)
    {
        const Result<QString> text = columnSumText(table, table.fieldIndex(QString::fromLatin1(field)));
        // A failed Result gives its reason text, so refusals and sums can be compared as plain
        // strings.
        return text ? *text : text.reason();
    }
    RecordingPort port;
    DocumentTables t;
};

TEST_F(Sums, AmountColumnsAndRefusals)
{
    // An empty table sums to zero, still shown with two decimals.
    EXPECT_EQ(sum(t.invoices, "P_15"), QStringLiteral("Suma wg pola [KwotaOgółem] = 0.00\rNazwaXML: <P_15/>"));
    for (double v : {1234.567, -0.004, 1000000.0, 0.0}) {
        t.invoices.append();
        t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/%1").arg(v));
        t.invoices.setValue(QStringLiteral("P_15"), v);
        t.invoices.post();
    }
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/null"));
    t.invoices.post();
    t.invoices.moveTo(1);
    // Worked: 1234.567 - 0.004 + 1000000 + 0 = 1001234.563, shown as 1,001,234.56. The FV/null
    // record has no P_15 and adds nothing.
    EXPECT_EQ(sum(t.invoices, "P_15"), QStringLiteral("Suma wg pola [KwotaOgółem] = 1,001,234.56\rNazwaXML: <P_15/>"));
    // Summing reads every row but leaves the cursor where the test put it.
    EXPECT_EQ(t.invoices.position(), 1); // the current record stays
    EXPECT_EQ(sum(t.invoices, "P_2A"), QStringLiteral("Aktywna kolumna [NumerFaktury] nie jest klasy \"KWOTA\""));
    EXPECT_EQ(sum(t.invoices, "P_1"), QStringLiteral("Aktywna kolumna [DataWystawienia] nie jest klasy \"KWOTA\""));
    EXPECT_EQ(sum(t.invoices, "RodzajFaktury"),
              QStringLiteral("Aktywna kolumna [RodzajFaktury] nie jest klasy \"KWOTA\""));
    EXPECT_EQ(sumText(-1234.5), QStringLiteral("-1,234.50"));
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // The group separator is taken from QLocale, so the expected text matches whatever character
    // the Polish locale uses; the decimal part switches to a comma.
    EXPECT_EQ(sumText(-1234.5), QStringLiteral("-1") + QLocale().groupSeparator() + QStringLiteral("234,50"));
}

TEST_F(Sums, LinesOfTheCurrentInvoiceWhileLinked)
{
    for (const char *number : {"FV/1", "FV/2"}) {
        t.invoices.append();
        t.invoices.setValue(QStringLiteral("P_2A"), QString::fromLatin1(number));
        t.invoices.post();
        for (double q : {1.25, 2.5}) {
            t.invoiceLines.append();
            t.invoiceLines.setValue(QStringLiteral("P_8B"), q);
            t.invoiceLines.setValue(QStringLiteral("P_11"), 10 * q);
            t.invoiceLines.post();
        }
    }
    // Before linking, all four lines count: 1.25 + 2.5 + 1.25 + 2.5 = 7.50.
    EXPECT_EQ(sum(t.invoiceLines, "P_8B"), QStringLiteral("Suma wg pola [Ilość] = 7.50\rNazwaXML: <P_8B/>"));
    t.linkLinesToInvoices();
    // After linking, only two lines count: 12.50 + 25.00 = 37.50, not 75.00 for all four.
    EXPECT_EQ(sum(t.invoiceLines, "P_11"),
              QStringLiteral("Suma wg pola [WartośćTransakcjiNetto] = 37.50\rNazwaXML: <P_11/>"));
}

TEST(ExternalApplication, ParameterTexts)
{
    struct Case
    {
        const char *templ;
        const char *expected; // nullptr: the template cannot be filled
    };
    // Indexed %n:s and sequential %s take from the three values, %% is a literal percent, and
    // width and precision pad or cut ("%-12s" pads to 12, "%.2s" keeps two characters). After %1:s
    // the next %s takes value 2, so "%1:s %s" gives the end date and then the file name. Templates
    // are refused for an index past the third value, a type other than s, a %s with no value left,
    // a trailing lone %, or a width or precision too large to use.
    const Case cases[] = {
        {"-JPK_FK -od:%0:s -do:%1:s -plik:%2:s", "-JPK_FK -od:01-08-2023 -do:31-08-2023 -plik:jpk dane.txt"},
        {"%s %s %s", "01-08-2023 31-08-2023 jpk dane.txt"},
        {"%1:s %s", "31-08-2023 jpk dane.txt"},
        {"100%% %2:s", "100% jpk dane.txt"},
        {"bez parametrów", "bez parametrów"},
        {"", ""},
        {"%-12s|%.2s", "01-08-2023  |31"},
        {"%3:s", nullptr},
        {"%d", nullptr},
        {"%0:s %s %s %s", nullptr},
        {"50%", nullptr},
        {"%2147483647s", nullptr}, // once 4 GB of spaces
        {"%99999999999s", nullptr},
        {"%.2147483647s", nullptr},
    };
    for (const Case &c : cases) {
        const Result<QString> result = ExternalApp::formatParams(
            QString::fromUtf8(c.templ),
            {QStringLiteral("01-08-2023"), QStringLiteral("31-08-2023"), QStringLiteral("jpk dane.txt")});
        // ok() has to agree with whether the case has an expected text.
        EXPECT_EQ(result.ok(), c.expected != nullptr) << c.templ;
        if (c.expected)
            EXPECT_EQ(*result, QString::fromUtf8(c.expected)) << c.templ;
        else
            EXPECT_FALSE(result.reason().isEmpty()) << c.templ;
    }
    const QDate d(2023, 8, 31);
    // The second argument picks the style: 0 gives dd-MM-yyyy, 1 gives yyyy-MM-dd, 2 gives
    // ddMMyyyy and 3 gives yyyyMMdd.
    EXPECT_EQ(ExternalApp::dateForApplication(d, 0), QStringLiteral("31-08-2023"));
    EXPECT_EQ(ExternalApp::dateForApplication(d, 1), QStringLiteral("2023-08-31"));
    EXPECT_EQ(ExternalApp::dateForApplication(d, 2), QStringLiteral("31082023"));
    EXPECT_EQ(ExternalApp::dateForApplication(d, 3), QStringLiteral("20230831"));
}

} // namespace
