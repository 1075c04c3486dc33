/*
 * Tests RecordResolver, which splits one separated import line and adds a record to a document
 * table as a mapping grid directs. Each mapping row gives a position in the line, a default
 * expression, where "#(...)" refers to line fields or substitution entries, and an "@IF"/"@IFN"
 * condition. The fixture builds the invoice-line mapping and a substitution grid with two entries.
 * resolve() sets one row's three cells, runs importRecordLine and reads back what the record got,
 * and failures are checked through the Report. FirstNumber and the help text are tested at the
 * end.
 */
#include "base/controls.h"
#include "base/report.h"
#include "import/mapping_grid.h"
#include "import/mapping_tables.h"
#include "import/record_resolver.h"
#include "support/recording_port.h"
#include "tables/document_tables.h"

#include <gtest/gtest.h>

namespace {

// Field 3 is "5", field 4 "PL", field 5 empty; entry 5 is "Polska", entry 3 "brak".
const QString kLine = QStringLiteral("POZ;Śruby;5;PL;;x;y;z;q;w");

class Resolver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildRecordMap(t.invoiceLines, map, 0);
        BuildSubstMap(subst);
        subst.setCell(1, 5, QStringLiteral("Polska"));
        subst.setCell(1, 3, QStringLiteral("brak"));
        // Formats start from the default controls, with the separator forced to ';' to match
        // kLine.
        format = ImportFormat::fromControls(controls);
        format.separator = u';';
    }
    // One mapping row for P_7 (row 2) with the given cells; returns what P_7 received.
    QVariant resolve(const QString &number, const QString &expression, const QString &condition, bool *added = nullptr)
    {
        map.setCell(3, 2, number);
        map.setCell(4, 2, expression);
        map.setCell(5, 2, condition);
        RecordResolver r(map, t.invoiceLines, QStringLiteral("pozycji faktur"), subst, &report);
        const int before = t.invoiceLines.storedCount();
        const bool ok = r.importRecordLine(kLine, format);
        if (added)
            *added = ok;
        // "<nothing>" marks a refused line or no new record, apart from an empty QVariant, which
        // means a record was added with P_7 empty.
        if (!ok || t.invoiceLines.storedCount() == before)
            return QStringLiteral("<nothing>");
        // Column 1 of the newest stored record is taken as P_7.
        return t.invoiceLines.valueAt(t.invoiceLines.storedCount() - 1, 1);
    }

    RecordingPort port; // the tables' questions
    Report report;      // what the resolver has to say
    DocumentTables t;
    Controls controls;
    ImportFormat format;
    MappingGrid map{QStringLiteral("tab_POS"), 6, 3};
    MappingGrid subst{QStringLiteral("SG_DEFAULT"), 2, 1};
};

TEST_F(Resolver, DefaultValueExpressions)
{
    struct Case
    {
        const char *expression;
        QVariant expected;
    };
    // "#(n)" is substitution entry n; "#(@n)" is line field n; ":T" looks up the entry numbered by
    // the field's value (field 3 is "5", entry 5 "Polska"); "[a=b|...]" maps the field's value,
    // with a trailing part lacking "=" as fallback; entries 0 and 41 lie outside 1..40; plain text
    // is trimmed.
    const Case cases[] = {
        {"Kraj: #(@4)", QStringLiteral("Kraj: PL")},
        {"#(3)", QStringLiteral("brak")},
        {"#(@3:T)", QStringLiteral("Polska")},
        {"#(@3) to #(@3:T)", QStringLiteral("5 to Polska")},
        {"#(@4:[PL=Polska|DE=Niemcy])", QStringLiteral("Polska")},
        {"#(@4:[DE=Niemcy|zagranica])", QStringLiteral("zagranica")},
        {"#(@4:[DE=Niemcy])", QVariant()},
        {"#(@5:[=brak])", QStringLiteral("brak")},
        {"#(41)", QVariant()},
        {"#(0)", QVariant()},
        {"#(@99)", QVariant()},
        {"#(@)", QVariant()},
        {"(brak)", QStringLiteral("(brak)")},
        {"  Brak adresu  ", QStringLiteral("Brak adresu")},
        {"#(@3:X)", QStringLiteral("Polska")},
        {"", QVariant()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolve(QString(), QString::fromUtf8(c.expression), QString()), c.expected) << c.expression;
    EXPECT_TRUE(report.said().isEmpty());
}

TEST_F(Resolver, AReferenceTakesTheFirstNumberOfTheTenCharactersAfterIt)
{
    // the number of a reference is the first among the ten characters after "#(", even past
    // its ")"; with none there it yields nothing, and an earlier row's expanded default (the
    // field -1) is never read back
    map.setCell(4, 1, QStringLiteral("Poprzednia"));
    struct Case
    {
        const char *expression;
        QVariant expected;
    };
    const Case cases[] = {
        {"#(@)", QVariant()},
        {"#(@:T)", QVariant()},
        {"#(@:[=a|b])", QVariant()},
        {"#( )", QVariant()},
        {"x#(@)y", QStringLiteral("xy")},
        {"#(@)3", QStringLiteral("53")},                  // field 3, then the text "3"
        {"#(@) - #(@3:T)", QStringLiteral("5 - Polska")}, // field 3 twice: its text, then its entry
        {"#(@)        #(@4)", QStringLiteral("PL")},      // nothing within ten characters
    };
    for (const Case &c : cases) {
        const QVariant got = resolve(QString(), QString::fromUtf8(c.expression), QString());
        EXPECT_EQ(got, c.expected) << c.expression << " gave " << got.toString().toStdString();
    }
}

TEST_F(Resolver, Conditions)
{
    struct Case
    {
        const char *number;
        const char *expression;
        const char *condition;
        QVariant expected;
        bool added;
    };
    // Column 3 picks the field; "@IF(f|v|ACTION)" compares field f with v case-sensitively. ABORT
    // refuses the line, IGNORE leaves P_7 empty, DEF uses the default; a missing, spaced or
    // lowercase action has no effect. IFN reverses the test. A position with no number or an empty
    // field falls back to the default.
    const Case cases[] = {
        {"2", "", "@IF(5||ABORT)", QStringLiteral("<nothing>"), false},
        {"2", "", "@IFN(5||ABORT)", QStringLiteral("Śruby"), true},
        {"4", "", "@IF(4|PL|IGNORE)", QVariant(), true},
        {"4", "", "@IF(4|pl|IGNORE)", QStringLiteral("PL"), true},
        {"4", "#(@3:T)", "@IF(4|PL|DEF)", QStringLiteral("Polska"), true},
        {"4", "", "@IF(4|PL|DEF)", QVariant(), true},
        {"4", "", "@IF(4|PL)", QStringLiteral("PL"), true},
        {"4", "", "@IF(4|PL| IGNORE)", QStringLiteral("PL"), true},
        {"4", "", "@IF(4|PL|abort)", QStringLiteral("PL"), true},
        {"4", "", "@(IF(4|PL|IGNORE)", QVariant(), true},
        {"4", "", "@IFN(4|DE|IGNORE)", QVariant(), true},
        {"3", "", "", QStringLiteral("5"), true},
        {"5", "#(@4)", "", QStringLiteral("PL"), true}, // an empty field takes the default
        {" 4", "", "", QStringLiteral("PL"), true},
        {"x", "stała", "", QStringLiteral("stała"), true},
    };
    for (const Case &c : cases) {
        bool added = false;
        EXPECT_EQ(resolve(QString::fromLatin1(c.number), QString::fromUtf8(c.expression),
                          QString::fromUtf8(c.condition), &added),
                  c.expected)
            << c.condition << " " << c.expression;
        EXPECT_EQ(added, c.added) << c.condition;
    }
    EXPECT_TRUE(report.said().isEmpty());
}

TEST_F(Resolver, ErrorsEndTheLineWithTheirMessage)
{
    struct Case
    {
        const char *number;
        const char *expression;
        const char *condition;
        const char *message;
    };
    // Each message is the table caption, the line and "Komunikat:" with the error, joined by '\r';
    // a malformed condition or unclosed default ends the line.
    const Case cases[] = {
        {"2", "", "IF(4|PL", "Błędna składnia warunku IF:\r[IF(4|PL]"},
        {"2", "", "@IF(x|PL|IGNORE)", "Błędna składnia warunku IF:\r[@IF(x|PL|IGNORE)]"},
        {"5", "#(@4", "", "Błędna składnia warunku DEF:\r[#(@4]"},
    };
    for (const Case &c : cases) {
        report = Report();
        bool added = true;
        resolve(QString::fromLatin1(c.number), QString::fromUtf8(c.expression), QString::fromUtf8(c.condition), &added);
        EXPECT_FALSE(added);
        ASSERT_EQ(report.said().size(), 1) << c.condition;
        EXPECT_EQ(report.said().first().kind, Report::Said::Kind::Failure);
        EXPECT_EQ(report.said().first().text, QStringLiteral("Błąd podziału wiersza pozycji faktur:\r") + kLine +
                                                  QStringLiteral("\rKomunikat:") + QString::fromUtf8(c.message));
    }
    // a broken default is not reported when the field does not need it
    report = Report();
    // Field 2 is not empty, so the unclosed default is never expanded and nothing is reported.
    EXPECT_EQ(resolve(QStringLiteral("2"), QStringLiteral("#(@4"), QString()), QVariant(QStringLiteral("Śruby")));
    EXPECT_TRUE(report.said().isEmpty());

    // A row naming a field the table lacks refuses the line, reports it, and leaves the table in
    // Viewing with no record open.
    map.setCell(0, 5, QStringLiteral("P_99"));
    map.setCell(3, 5, QStringLiteral("2"));
    EXPECT_EQ(resolve(QStringLiteral("2"), QString(), QString()), QVariant(QStringLiteral("<nothing>")));
    EXPECT_EQ(report.said().last().text.section(u'\r', -1), QStringLiteral("Komunikat:Brak szukanego pola [P_99] ???"));
    EXPECT_EQ(t.invoiceLines.state(), DocumentTable::State::Viewing);
}

TEST_F(Resolver, EmptyLineAddsNothingAndSaysNothing)
{
    RecordResolver r(map, t.invoiceLines, QStringLiteral("pozycji faktur"), subst, &report);
    // An empty line returns false without adding a record or reporting.
    EXPECT_FALSE(r.importRecordLine(QString(), format));
    EXPECT_EQ(t.invoiceLines.storedCount(), 0);
    EXPECT_TRUE(report.said().isEmpty());
}

TEST(FirstNumberCases, Table)
{
    struct Case
    {
        const char *text;
        int expected;
    };
    // The first run of digits counts, a sign is ignored, and no digits or a value past the int
    // range give -1.
    const Case cases[] = {
        {"abc12x3", 12},       {"-3", 3}, {"", -1}, {"x", -1}, {"2147483647", 2147483647}, {"2147483648", -1},
        {"@IF(14||ABORT)", 14}};
    for (const Case &c : cases)
        EXPECT_EQ(FirstNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(MappingHelpText, KeepsItsLinesAndTrailingSpaces)
{
    // Split on '\n' so lines with trailing spaces can be matched whole.
    const QStringList lines = MappingTables::helpText().split(u'\n');
    EXPECT_EQ(lines.first(), QStringLiteral("Objaśnienie do Tabel Połączeń:"));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("  - pozostawinie pustego pola lub wpisanie cyfry 0 - znaczy się nie ma skąd ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  #(@nn:[p1=w1|p2=w2|p3=w3|...]) - jeżeli wartość z pola ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Uwaga - wielkość liter ma znaczenie.")));
}

} // namespace
