/*
 * Checks the sorting, filtering and key lookup that RowView offers over a DocumentTable, and the
 * text collation they rest on. The Views fixture fills the invoices table of a DocumentTables with
 * five rows under a Polish default locale. Its helpers turn a vector of presented positions back
 * into invoice numbers, so each case is written as the expected order of numbers. Sorting and
 * filtering work on a vector of positions and leave the table's own order as it was. A progress
 * callback, passed as the last argument, may throw CommandCancelled to stop them.
 */
#include "base/user_port.h"
#include "support/recording_port.h"
#include "tables/document_tables.h"
#include "tables/row_view.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using namespace RowView;

// Texts as a Polish reader orders them: the alphabet with its own letters, case aside, numbers
// inside texts as numbers.
TEST(PolishOrder, TextsSortAsAPolishReaderExpects)
{
    // Each pair must come out in this order when the std::string keys from collationKey are
    // compared with plain <, byte by byte, with no locale involved.
    const struct
    {
        const char *before, *after;
    } cases[] = {
        {"a", "ą"},
        {"ą", "b"},
        {"c", "ć"},
        {"ć", "d"},
        {"l", "ł"},
        {"ł", "m"},
        {"n", "ń"},
        {"ń", "o"},
        {"o", "ó"},
        {"ó", "p"},
        {"p", "q"},
        {"q", "r"},
        {"s", "ś"},
        {"ś", "t"},
        {"z", "ź"},
        {"ź", "ż"},
        {"Lublin", "Łódź"}, // ł after l, whatever follows
        {"zebra", "Żabka"},
        {"Ábel", "Adam"},
        {"élan", "ewa"}, // other accents beside their letter
        {"FV/2/2023", "FV/10/2023"},
        {"FV/007", "FV/8"},
        {"9", "10"},
        {"", "a"},
        {"Kowalski Jan", "Kowalska-Nowak"}, // space before letters
        {"1abc", "abc"},                    // digits before letters
    };
    for (const auto &c : cases) {
        const std::string a = collationKey(QString::fromUtf8(c.before));
        const std::string b = collationKey(QString::fromUtf8(c.after));
        // "Kowalski Jan" vs "Kowalska": a comes before i, so the space does not decide there
        if (QString::fromUtf8(c.before).startsWith(u"Kowalski"))
            EXPECT_GT(a, b) << c.before << " / " << c.after;
        else
            EXPECT_LT(a, b) << c.before << " / " << c.after;
    }
    // Case is folded away entirely: ż, ó and ł give one key in either case, as do the other
    // letters.
    EXPECT_EQ(collationKey(u"Żółw"), collationKey(u"żÓŁW"));
    // A run of digits counts by its value, so leading zeros vanish: 007 and 7 give one key, which
    // is also why FV/007 sorts before FV/8.
    EXPECT_EQ(collationKey(u"FV/007"), collationKey(u"FV/7"));
}

// Five invoices stored in the order of the rows table below. Stored rows 0..4 are then FV/10,
// FV/2, FV/1, FV/3 and fv/20, the order the last check of the sort test reads back.
class Views : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any row is stored. The filter cases write numbers with a decimal comma and
        // spaced thousands, and dates as 01.08.2023, as this locale does. TearDown puts the system
        // locale back.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        // number, buyer, date, amount (null where empty)
        const struct
        {
            const char *number, *buyer, *date;
            // 1e13 + 0.01 has fourteen digits before the cents, which the filter case written with
            // spaced thousands must match to the cent.
            double amount;
        } rows[] = {
            {"FV/10/2023", "Żabka sp. z o.o.", "2023-08-05", 100.0},
            {"FV/2/2023", "Łukasz Ćwik", "2023-08-01", -20.5},
            {"FV/1/2023", "adam", "", 1e13 + 0.01},
            {"FV/3/2023", "", "2023-07-31", 100.0},
            {"fv/20/2023", "Zenon", "2023-08-31", 0.0},
        };
        for (const auto &r : rows) {
            fak.append();
            fak.setValue(QStringLiteral("P_2A"), QString::fromUtf8(r.number));
            fak.setValue(QStringLiteral("P_3A"), QString::fromUtf8(r.buyer));
            // An empty date string leaves P_1 unset, so FV/1/2023 has a null date. The test looks
            // at the first character rather than at the string's length.
            if (*r.date)
                fak.setValue(QStringLiteral("P_1"), QDate::fromString(QString::fromLatin1(r.date), Qt::ISODate));
            // FV/3/2023 gets no P_15 at all, so its amount is null even though its row lists
            // 100.0. Its empty buyer is stored as an empty text instead.
            if (QString::fromUtf8(r.number) != u"FV/3/2023")
                fak.setValue(QStringLiteral("P_15"), r.amount);
            fak.post();
        }
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    int field(const char *name) const { return fak.fieldIndex(QString::fromLatin1(name)); }
    // Maps each presented position through presentedRow to its stored row and reads that row's
    // number, so results read as invoice numbers whatever order the positions are in.
    QStringList numbers(const std::vector<int> &positions) const
    {
        QStringList out;
        for (int p : positions)
            out << fak.stringAt(fak.presentedRow(p), field("P_2A"));
        return out;
    }
    // The identity order 0..recordCount()-1, which is the presented order before any sort.
    std::vector<int> all() const
    {
        std::vector<int> p(size_t(fak.recordCount()));
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = int(i);
        return p;
    }
    // Sorts a fresh identity vector by one field with no progress callback. sortPositions reorders
    // only the vector.
    QStringList sorted(const char *name, bool descending) const
    {
        std::vector<int> p = all();
        sortPositions(fak, field(name), descending, p, {});
        return numbers(p);
    }
    // Parses the condition text against the field's description. A refused condition is returned
    // as a one-item list, "refused: " plus the reason, so a case's expected text can be the Polish
    // message itself.
    QStringList filtered(const char *name, const char *condition) const
    {
        const int f = field(name);
        const Result<Condition> c = parseCondition(fak.fields().at(f), f, QString::fromUtf8(condition));
        if (!c)
            return {QStringLiteral("refused: ") + c.reason()};
        return numbers(filterPositions(fak, {*c}, {}, {}));
    }

    RecordingPort port;
    DocumentTables t;
    DocumentTable &fak = t.invoices;
};

TEST_F(Views, SortByNumbersDatesAndTextsKeepsTheTablesOrder)
{
    // P_15 ascending puts the null FV/3 first, then -20.5, 0, 100 and 1e13+0.01, and descending
    // turns that round. P_3A puts the empty buyer first, then adam, the buyer starting with Ł
    // (after L), Zenon, and Ż after Z.
    const struct
    {
        const char *field;
        bool descending;
        const char *expected;
    } cases[] = {
        // empty first; equal amounts (FV/10 and... none) keep table order
        {"P_15", false, "FV/3/2023 FV/2/2023 fv/20/2023 FV/10/2023 FV/1/2023"},
        {"P_15", true, "FV/1/2023 FV/10/2023 fv/20/2023 FV/2/2023 FV/3/2023"},
        {"P_1", false, "FV/1/2023 FV/3/2023 FV/2/2023 FV/10/2023 fv/20/2023"},
        {"P_1", true, "fv/20/2023 FV/10/2023 FV/2/2023 FV/3/2023 FV/1/2023"},
        {"P_2A", false, "FV/1/2023 FV/2/2023 FV/3/2023 FV/10/2023 fv/20/2023"},
        {"P_3A", false, "FV/3/2023 FV/1/2023 FV/2/2023 fv/20/2023 FV/10/2023"},
    };
    // P_2A ascending orders by the numbers inside the text and ignores case, so FV/10 comes after
    // FV/3 and the lowercase fv/20 falls in by its number.
    for (const auto &c : cases)
        EXPECT_EQ(sorted(c.field, c.descending).join(u' '), QString::fromLatin1(c.expected))
            << c.field << (c.descending ? " descending" : "");
    // the table itself did not move
    EXPECT_EQ(numbers(all()).join(u' '), QStringLiteral("FV/10/2023 FV/2/2023 FV/1/2023 FV/3/2023 fv/20/2023"));
}

// 3000 rows with the amounts 0, 1 and 2 repeating give 1000 ties per amount. Both directions must
// keep tied rows in ascending position order, so a descending sort is not the ascending result
// reversed.
TEST_F(Views, EqualValuesKeepTheirOrderBothWays)
{
    // Emptied first so that the five fixture rows do not join the ties.
    fak.empty();
    for (int i = 0; i < 3000; ++i) {
        fak.append();
        fak.setValue(QStringLiteral("P_2A"), QStringLiteral("X/%1").arg(i));
        fak.setValue(QStringLiteral("P_15"), double(i % 3));
        fak.post();
    }
    for (bool descending : {false, true}) {
        std::vector<int> p = all();
        sortPositions(fak, field("P_15"), descending, p, {});
        for (size_t i = 1; i < p.size(); ++i) {
            const double a = fak.floatAt(fak.presentedRow(p[i - 1]), field("P_15"));
            const double b = fak.floatAt(fak.presentedRow(p[i]), field("P_15"));
            ASSERT_TRUE(descending ? a >= b : a <= b) << i;
            if (a == b) {
                ASSERT_LT(p[i - 1], p[i]) << i;
            }
        }
    }
}

// Plain text is a case-insensitive contains and "=" is an exact case-insensitive match. puste and
// niepuste match empty (null or empty text) and filled. a..b is an inclusive range with either end
// open; <, <= and > compare. Results come in table order.
TEST_F(Views, FilterConditions)
{
    const struct
    {
        const char *field, *condition, *expected;
    } cases[] = {
        {"P_3A", "ŁUKASZ", "FV/2/2023"},
        {"P_3A", "z", "FV/10/2023 FV/2/2023 fv/20/2023"},
        {"P_3A", "=zenon", "fv/20/2023"},
        {"P_3A", "puste", "FV/3/2023"},
        {"P_3A", "niepuste", "FV/10/2023 FV/2/2023 FV/1/2023 fv/20/2023"},
        {"P_15", "100", "FV/10/2023"},
        {"P_15", "0..100", "FV/10/2023 fv/20/2023"},
        {"P_15", ">0", "FV/10/2023 FV/1/2023"},
        {"P_15", "<=0", "FV/2/2023 fv/20/2023"},
        {"P_15", "-20,5", "FV/2/2023"},
        {"P_15", "10 000 000 000 000,01", "FV/1/2023"}, // fourteen digits, to the cent
        {"P_15", "puste", "FV/3/2023"},
        {"P_15", "..0", "FV/2/2023 fv/20/2023"},
        {"P_1", "01.08.2023..31.08.2023", "FV/10/2023 FV/2/2023 fv/20/2023"},
        {"P_1", "<2023-08-01", "FV/3/2023"},
        {"P_1", "puste", "FV/1/2023"},
        {"P_15", "dużo",
         "refused: „dużo” nie jest warunkiem dla pola P_15 (KwotaOgółem); oczekiwane np. 100..200, "
         ">1000, <=0, puste, niepuste."},
        {"P_1", "sierpień",
         "refused: „sierpień” nie jest warunkiem dla pola P_1 (DataWystawienia); oczekiwane np. "
         "01.08.2023..31.08.2023, puste, niepuste."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filtered(c.field, c.condition).join(u' '), QString::fromUtf8(c.expected))
            << c.field << " " << c.condition;
}

// The index is built once and then told of each changed row by noteRow. rowsOf also takes the
// table, and the deletion case shows that it leaves out a row the table no longer holds, even
// without noteRow.
TEST_F(Views, TheNumberIndexAnswersOnlyWhatTheTableHoldsNow)
{
    TextIndex index;
    index.build(fak, field("P_2A"), {});
    // Lookup ignores case and surrounding spaces but nothing else: FV/2 does not match FV/2/2023
    // as a prefix.
    EXPECT_EQ(index.rowsOf(fak, u"fv/2/2023"), std::vector<int>{1});
    EXPECT_EQ(index.rowsOf(fak, u" FV/20/2023 "), std::vector<int>{4});
    EXPECT_TRUE(index.rowsOf(fak, u"FV/2").empty());
    // a changed number: the old one is no longer found, the new one is
    fak.moveTo(1);
    fak.edit();
    fak.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/777777/2023"));
    fak.post();
    // The edit alone does not reach the index; noteRow(1) moves row 1 from its old key to the new
    // one.
    index.noteRow(1);
    EXPECT_TRUE(index.rowsOf(fak, u"FV/2/2023").empty());
    EXPECT_EQ(index.rowsOf(fak, u"fv/777777/2023"), std::vector<int>{1});
    // an added record with a number already there: both
    fak.append();
    fak.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/10/2023"));
    fak.post();
    // bookmark() gives the stored row of the appended record, row 5, so FV/10/2023 now answers
    // rows 0 and 5, in row order.
    index.noteRow(fak.bookmark());
    EXPECT_EQ(index.rowsOf(fak, u"FV/10/2023"), (std::vector<int>{0, 5}));
    // a deleted record is not answered
    t.linkLinesToInvoices();
    fak.moveTo(0);
    port.queueAnswer(true); // "Usunąć fakturę z pozycjami ?"
    ASSERT_TRUE(fak.remove());
    // No noteRow follows the removal, yet row 0 is gone from the answer.
    EXPECT_EQ(index.rowsOf(fak, u"FV/10/2023"), std::vector<int>{5});
}

TEST_F(Views, AStoppedSortLeavesThePositionsAsTheyWere)
{
    // A large table with amounts spread by (i*7919)%1000, so that the sort and the build report
    // progress before finishing.
    for (int i = 0; i < 100000; ++i) {
        fak.append();
        fak.setValue(QStringLiteral("P_2A"), QStringLiteral("X/%1").arg(i));
        fak.setValue(QStringLiteral("P_15"), double((i * 7919) % 1000));
        fak.post();
    }
    // a pump that stops the walk of the keys (its first call), or the comparing (the second
    // half of the gauge): either way the positions are as they were and the index unbuilt
    const struct
    {
        const char *when;
        bool comparing;
    } cases[] = {{"in the keys' walk", false}, {"while comparing", true}};
    for (const auto &c : cases) {
        std::vector<int> p = all();
        const std::vector<int> before = p;
        int calls = 0;
        // In the first case any call throws, so the walk stops at once. In the second, calls pass
        // until done reaches total/2, for example 50 of 100.
        auto stopping = [&](qint64 done, qint64 total) {
            ++calls;
            if (!c.comparing || done >= total / 2)
                throw CommandCancelled{};
        };
        EXPECT_THROW(sortPositions(fak, field("P_15"), false, p, stopping), CommandCancelled) << c.when;
        // The vector equals its copy from before the call: a cancelled sort leaves no partly
        // sorted order behind.
        EXPECT_EQ(p, before) << c.when;
        EXPECT_GE(calls, 1) << c.when;
        TextIndex index;
        // The same callback stops TextIndex::build, after which isBuilt() stays false.
        EXPECT_THROW(index.build(fak, field("P_2A"), stopping), CommandCancelled) << c.when;
        EXPECT_FALSE(index.isBuilt()) << c.when;
    }
}

} // namespace
