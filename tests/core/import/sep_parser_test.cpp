/*
 * Checks FieldSplitter, which cuts one line of text at a separator into 1-based fields and
 * converts them to strings, integers, amounts and dates. It also checks AssignField, which writes
 * one field into a row of the invoices table according to that column's type. The last test covers
 * ImportFormat::fromControls, which derives the separator, decimal sign and date format from combo
 * indices. Every splitter is prepared with init(line, separator, decimal, dateFormat, flag) before
 * any read, and most tests run a table of cases through one loop that prints the input when a case
 * fails.
 */
#include "base/controls.h"
#include "import/import_format.h"
#include "import/sep_parser.h"
#include "support/recording_port.h"
#include "tables/document_tables.h"

#include <gtest/gtest.h>

namespace {

// Reads fields 1 through count() inclusive, and an empty field yields the default, so the expected
// lists spell it "<default>". With the last init argument false, fields keep their spaces, as the
// case with leading blanks shows.
QStringList split(QChar sep, const QString &line)
{
    FieldSplitter p;
    p.init(line, sep, u',', 0, false);
    QStringList fields;
    for (int i = 1; i <= p.count(); ++i)
        fields << p.stringAt(i, QStringLiteral("<default>"));
    return fields;
}

TEST(Splitter, BothModes)
{
    struct Case
    {
        QChar sep;
        const char *line;
        QStringList fields; // "<default>" marks an empty field
    };
    const QString E = QStringLiteral("<default>");
    const auto L = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromUtf8(s);
        return out;
    };
    // A trailing ';' adds no field ("a;" gives one), but a trailing tab does, and an empty line is
    // still one empty field. A quote opens quoting only at a field's start, so "ab\"c" keeps it. A
    // doubled quote gives one quote both inside and outside quotes, and an unclosed quote runs to
    // the end of the line. With a tab separator the quotes stay in the text, and a QChar(0)
    // separator never splits.
    const Case cases[] = {
        {u';', "a;b;c", L({"a", "b", "c"})},
        {u';', ";a", L({"<default>", "a"})},
        {u';', "a;;b", L({"a", "<default>", "b"})},
        {u';', "a;", L({"a"})},
        {u';', "\"a;b\";c", L({"a;b", "c"})},
        {u';', "\"a\"\"b\";c", L({"a\"b", "c"})},
        {u';', "x;\"xyz\"", L({"x", "xyz"})},
        {u';', "ab\"c;d", L({"ab\"c", "d"})},
        {u';', "ab\"\"c", L({"ab\"c"})},
        {u';', "\"ab;cd", L({"ab;cd"})},
        {u';', "  \"ab\";c", L({"  \"ab\"", "c"})},
        {u';', "\"a\";", L({"a"})},
        {u';', "\"\";x", L({"<default>", "x"})},
        {u';', "", L({"<default>"})},
        {u'|', "FAK|\"Żuraw | Syn\"|12,50", L({"FAK", "Żuraw | Syn", "12,50"})},
        {u'\t', "\"a\"\tb", L({"\"a\"", "b"})},
        {u'\t', "a\tb\t", L({"a", "b", "<default>"})},
        {u'\t', "", L({"<default>"})},
        {QChar(0), "a;b|c", L({"a;b|c"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.sep, QString::fromUtf8(c.line)), c.fields) << c.line;
    Q_UNUSED(E);
}

// Indices 0, negative and past count() give the default, itself trimmed (" d " comes back "d").
// Index -1 alone gives the fallback instead, which is empty until setFallback sets one and is
// trimmed too.
TEST(Splitter, GetStrAndGetInt)
{
    FieldSplitter p;
    p.init(QStringLiteral(" a ;12.5;1 234;xyz;+7;2147483648;-2147483648;  ;"), u';', u',', 0, true);
    EXPECT_EQ(p.stringAt(1, QStringLiteral("d")), QStringLiteral("a"));
    EXPECT_EQ(p.stringAt(0, QStringLiteral(" d ")), QStringLiteral("d"));
    EXPECT_EQ(p.stringAt(-5, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(p.stringAt(p.count() + 1, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(p.stringAt(-1, QStringLiteral("d")), QString()); // the default value, even empty
    p.setFallback(QStringLiteral(" x "));
    EXPECT_EQ(p.stringAt(-1, QStringLiteral("d")), QStringLiteral("x"));
    EXPECT_EQ(p.stringAt(8, QStringLiteral("d")), QString()); // spaces are a value, trimmed to nothing
    struct IntCase
    {
        int n;
        int expected;
    };
    // "12.5", "1 234" and the blank field 8 are no integers, and "+7" is 7. 2147483648 overflows
    // int and gives the default, while -2147483648 fits exactly. Field 9 lies past count() because
    // the trailing ';' adds none. INT_MIN is spelled -2147483647 - 1 because the literal
    // 2147483648 does not fit in int.
    const IntCase ints[] = {{2, -1}, {3, -1}, {4, -1}, {5, 7}, {6, -1}, {7, -2147483647 - 1}, {8, -1}, {9, -1}};
    for (const IntCase &c : ints)
        EXPECT_EQ(p.intAt(c.n, -1), c.expected) << c.n;
}

TEST(Splitter, floatAt)
{
    struct Case
    {
        QChar decimal;
        const char *text;
        double expected;
    };
    // With ',' as decimal sign a point groups thousands, so "1,234.56" loses its point and reads
    // as 1,23456, that is 1.23456. A currency after the number, surrounding quotes and spaces
    // between digit groups are dropped. A trailing sign, a doubled sign, a bare sign and an empty
    // text all give the default -99.
    const Case cases[] = {
        {u',', "1.234,56", 1234.56},
        {u',', "12,5 zł", 12.5},
        {u',', "1,234.56", 1.23456},
        {u',', "12-", -99},
        {u'.', "1,234.5", 1234.5},
        {u'.', "", -99},
        {u'.', "--5", -99},
        {u'.', "-", -99},
        {u'.', "-0.5", -0.5},
        {u'.', ".5", 0.5},
        {u'.', "5.", 5},
        {u'.', "+3", 3},
        {u'.', "\"1 000.00\"", 1000},
        {u',', "-1 234,5", -1234.5},
    };
    for (const Case &c : cases) {
        FieldSplitter p;
        p.init(QString::fromUtf8(c.text), u'\t', c.decimal, 0, true);
        EXPECT_DOUBLE_EQ(p.floatAt(1, -99), c.expected) << c.text;
    }
}

// Whether the conversion took a text as it stands: what the format means (grouping, spaces,
// quotes, a sign, a currency) is; a separator of the other kind, a letter, an exponent, a
// per cent sign or a text that is no number is not (the import names such a value).
TEST(Splitter, AnAmountTakenAsItStandsOrNot)
{
    struct Case
    {
        QChar decimal;
        const char *text;
        bool exact;
    };
    const Case cases[] = {
        {u',', "1.234,56", true}, {u',', "12,5 zł", true},   {u',', "-1 234,5", true}, {u'.', "\"1 000.00\"", true},
        {u'.', "+3", true},       {u',', "€ 12,00", true},   {u',', "", true},         {u',', "1.234.567,89", true},
        {u',', "1704.72", false}, {u',', "1,234.56", false}, {u',', "1e309", false},   {u',', "NaN", false},
        {u',', "abc", false},     {u',', "12-", false},      {u',', "12,5%", false},   {u',', "1,2,3", false},
        {u'.', "1,23", false},    {u'.', "1,2345.6", false}, {u',', "1.23,4", false},  {u',', "dwa", false},
    };
    // readAmount is static and returns the value with an exact flag, which is true for the empty
    // text as well.
    for (const Case &c : cases)
        EXPECT_EQ(FieldSplitter::readAmount(QString::fromUtf8(c.text), c.decimal, 0).exact, c.exact) << c.text;
    // a field too long to be a number is none; the same rule with a currency after it
    EXPECT_FALSE(FieldSplitter::readAmount(QString(200, u'1'), u',', 0).exact);
    EXPECT_FALSE(FieldSplitter::readAmount(QString(QString(200, u'1') + QStringLiteral(" zł")), u',', 0).exact);
    // 127 ones are still one number, and a trailing " zł" changes neither exactness nor value,
    // while 200 ones fail with or without it.
    const FieldSplitter::Amount digits = FieldSplitter::readAmount(QString(127, u'1'), u',', 0);
    const FieldSplitter::Amount withCurrency =
        FieldSplitter::readAmount(QString(QString(127, u'1') + QStringLiteral(" zł")), u',', 0);
    EXPECT_TRUE(digits.exact);
    EXPECT_TRUE(withCurrency.exact) << "127 digits and a currency are the same number as the digits alone";
    EXPECT_EQ(digits.value, withCurrency.value);
}

TEST(Splitter, GetDateAndItsErrors)
{
    struct Case
    {
        int format;
        const char *text;
        QDate expected;
        const char *error;
    };
    // Format 0 reads day, month and year separated by '-' or '.'. A text of the full ten
    // characters with a bad part throws ImportError naming that part, while the shorter texts here
    // quietly give this default.
    const QDate zero(1899, 12, 30);
    const QDate d(2023, 8, 25);
    // Format -1 takes either order, and format 1 reads the year first and ignores a time after the
    // date. Formats 2 and 3 read eight bare digits, day first and year first, and surrounding
    // quotes are removed.
    const Case cases[] = {
        {0, "25-08-2023", d, nullptr},
        {0, "25.08.2023", d, nullptr},
        {0, "2023-08-25", {}, "Błąd określenia ROKU(8-25) wg [2023-08-25]"},
        {0, "31-02-2023", {}, "Błąd określenia DATY wg(31-02-2023)"},
        {0, "xx-08-2023", {}, "Błąd określenia DNIA(xx) wg [xx-08-2023]"},
        {0, "25-ab-2023", {}, "Błąd określenia MIESIĄCA(ab) wg [25-ab-2023]"},
        {0, "1-8-2023", zero, nullptr},
        {0, "25-08-23", zero, nullptr},
        {0, "", zero, nullptr},
        {0, "\"25-08-2023\"", d, nullptr},
        {1, "2023-08-25 12:30", d, nullptr},
        {2, "25082023", d, nullptr},
        {3, "20230825", d, nullptr},
        {-1, "2023-08-25", d, nullptr},
        {-1, "25-08-2023", d, nullptr},
        {0, "ab", zero, nullptr},
    };
    for (const Case &c : cases) {
        FieldSplitter p;
        p.init(QString::fromUtf8(c.text), u'\t', u',', c.format, true);
        // A case expecting an error fails on the first EXPECT_EQ if nothing is thrown, and an
        // error thrown on a case without one stops at ASSERT_NE.
        try {
            const QDate got = p.dateAt(1, zero);
            EXPECT_EQ(c.error, nullptr) << c.text;
            EXPECT_EQ(got, c.expected) << c.text;
        } catch (const ImportError &e) {
            ASSERT_NE(c.error, nullptr) << c.text << ": " << e.message.toStdString();
            EXPECT_EQ(e.message, QString::fromUtf8(c.error));
        }
    }
}

TEST(AssignField, ByTypeWithBooleanWordsAndZeroAsNull)
{
    RecordingPort port;
    DocumentTables t;
    Controls controls;
    // Default Controls give a tab separator, a ',' decimal sign and the date format that reads
    // "25-08-2023".
    ImportFormat format = ImportFormat::fromControls(controls);
    EXPECT_EQ(format.separator, QChar(u'\t'));
    EXPECT_EQ(format.decimal, QChar(u','));
    struct Case
    {
        const char *field;
        const char *text;
        bool zeroNull;
        QVariant expected;
    };
    // Booleans take NIE, 0, F and false as false, and TAK, 1, T and true as true. "AK" reads true
    // and "E" reads false, while lower-case "tak" and "Y" leave the field null. With floatZeroNull
    // an amount of 0,00 becomes null while 12,5 is kept, and "EURO" is stored as "EUR".
    const Case cases[] = {
        {"P_16", "NIE", false, false},
        {"P_16", "0", false, false},
        {"P_16", "F", false, false},
        {"P_16", "false", false, false},
        {"P_16", "TAK", false, true},
        {"P_16", "1", false, true},
        {"P_16", "T", false, true},
        {"P_16", "true", false, true},
        {"P_16", "AK", false, true},
        {"P_16", "E", false, false},
        {"P_16", "tak", false, QVariant()},
        {"P_16", "Y", false, QVariant()},
        {"P_15", "0,00", false, 0.0},
        {"P_15", "0,00", true, QVariant()},
        {"P_15", "12,5", true, 12.5},
        {"P_1", "25-08-2023", false, QDate(2023, 8, 25)},
        {"KodWaluty", "EURO", false, QStringLiteral("EUR")},
    };
    for (const Case &c : cases) {
        format.floatZeroNull = c.zeroNull;
        FieldSplitter p;
        p.init(QString::fromUtf8(c.text), format.separator, format.decimal, format.dateFormat, true);
        // Each case edits a freshly appended row, and cancel() drops it, so every case starts from
        // a table without that row.
        t.invoices.append();
        AssignField(p, 1, t.invoices, t.invoices.fieldIndex(QString::fromLatin1(c.field)), format);
        EXPECT_EQ(t.invoices.value(QString::fromLatin1(c.field)), c.expected) << c.field << " " << c.text;
        t.invoices.cancel();
    }
}

TEST(ImportFormat, FromTheControls)
{
    Controls c;
    struct Case
    {
        int separator, koma, date;
        QChar sep, dec;
        int dateFormat;
    };
    // Separator indices 0 to 3 give tab, '|', ';' and ',', and -1 gives QChar(0). Decimal index 0
    // gives ',', and every other index here gives '.'. Date indices 0, 1 and 3 pass through, while
    // -1 and 7 give -1.
    const Case cases[] = {{0, 0, 0, u'\t', u',', 0},
                          {1, 1, 1, u'|', u'.', 1},
                          {2, -1, 3, u';', u'.', 3},
                          {3, 0, -1, u',', u',', -1},
                          {-1, 5, 7, QChar(0), u'.', -1}};
    for (const Case &cs : cases) {
        c.setItemIndex(QStringLiteral("cb_separator_ItemIndex"), cs.separator);
        c.setItemIndex(QStringLiteral("cb_koma_ItemIndex"), cs.koma);
        c.setItemIndex(QStringLiteral("cb_data_ItemIndex"), cs.date);
        const ImportFormat f = ImportFormat::fromControls(c);
        EXPECT_EQ(f.separator, cs.sep);
        EXPECT_EQ(f.decimal, cs.dec);
        EXPECT_EQ(f.dateFormat, cs.dateFormat);
    }
}

} // namespace
