/*
 * Tests the node-path search and the XML helpers on a small JPK-like document that is parsed
 * afresh for each test, then the date and number text forms and the parser's error reports. The
 * fixture finds nodes by their id attribute. It names a found node by that id, by its node name
 * when it has none, or "none", so each case compares a single word. Search, reading, writing and
 * removal all run on that live tree, and the writing test changes it in place, which is why no
 * test may rely on another's tree.
 */
#include "base/controls.h"
#include "base/report.h"
#include "base/xml_services.h"
#include "jpk/node_path.h"

#include <cmath>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <limits>

namespace {

// Every element a case may find carries its own id, but the root does not, so a match on the root
// is described as "JPK". The comment between the invoices, the mixed content of Uwagi and the
// empty DataDo are there for the comment-node, element-text and empty-date checks.
const char kDoc[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="urn:jpk" xmlns:etd="urn:etd">
  <Naglowek id="n"><KodFormularza id="kf">JPK_FA</KodFormularza><DataOd id="od">2023-08-01</DataOd><DataDo id="do"/></Naglowek>
  <Podmiot1 id="p"><AdresPodmiotu id="a"><etd:KodKraju id="kk">PL</etd:KodKraju></AdresPodmiotu></Podmiot1>
  <Faktura id="f1"><P_2A id="f1a">A &amp; B</P_2A><P_13_1 id="f1n">1.00</P_13_1></Faktura>
  <!-- between invoices -->
  <Faktura id="f2"><P_2A id="f2a">B</P_2A><Uwagi id="u"><x/>tekst</Uwagi></Faktura>
</JPK>)";

// Parses kDoc before each test; byId turns an id into a node and describe turns a node back into a
// word the cases can compare.
class NodePaths : public ::testing::Test
{
protected:
    // A fatal failure in SetUp stops the test before its body runs, so no body ever works on a
    // null document, and the parser's reason is printed with the failure.
    void SetUp() override
    {
        XmlError error;
        doc = Xml::parseText(QString::fromUtf8(kDoc), &error);
        ASSERT_TRUE(doc) << error.reason.toStdString();
        // root is where byId starts walking and the start node for every case with an empty start
        // id.
        root = xmlDocGetRootElement(doc.get());
    }
    xmlNode *byId(const QString &id)
    {
        // Depth first: a node is checked before its children, and its children before its next
        // sibling, so the first id in document order wins. std::function is used so that the
        // lambda can call itself.
        std::function<xmlNode *(xmlNode *)> walk = [&](xmlNode *n) -> xmlNode * {
            // Text and comment nodes are visited too; they only pass through on the way to their
            // siblings.
            for (; n; n = n->next) {
                if (Xml::attribute(n, QStringLiteral("id")) == id)
                    return n;
                if (xmlNode *f = walk(n->children))
                    return f;
            }
            return nullptr;
        };
        return walk(root);
    }
    // Null becomes "none", a node with an id is named by that id, and any other node by its node
    // name, so the root gives "JPK".
    static QString describe(const xmlNode *node)
    {
        if (!node)
            return QStringLiteral("none");
        const QString id = Xml::attribute(node, QStringLiteral("id"));
        return id.isEmpty() ? Xml::nodeName(node) : id;
    }
    // Owns the parsed tree; root and every node that byId returns point into it and are only valid
    // while it lives.
    XmlDocPtr doc;
    xmlNode *root = nullptr;
    // Collects what the NodePath read and write calls tell; the tests check that it stays empty or
    // holds exactly one line.
    Report report;
};

// Each row starts at a node, searches one path and names what it finds; the comments on the rows
// give the rule each row pins down.
TEST_F(NodePaths, find)
{
    struct Case
    {
        const char *start; // id of the start node, "" for the document element
        const char *path;
        // true keeps the search off the start node's siblings, so only the start node and what
        // lies below it can match.
        bool noSiblings;
        const char *expected;
    };
    // Steps separated by "|" match in turn: in "Faktura|P_2A" from the root, the first Faktura
    // below is f1 and the first P_2A under it is f1a. In "Naglowek|Brak|DataOd" the middle step
    // finds nothing, so the whole path fails even though DataOd alone would match.
    const Case cases[] = {
        {"", "KodKraju", false, "kk"},     // the prefix of the node is ignored
        {"", "etd:KodKraju", false, "kk"}, // a prefixed pattern must match in full
        {"", "xx:KodKraju", false, "none"},
        {"", "kodkraju", false, "none"}, // case counts
        {"", "P_2A", false, "f1a"},      // first anywhere below
        {"", "^P_2A", false, "none"},    // direct children only
        {"f2", "^P_2A", false, "f2a"},
        {"", "Faktura|P_2A", false, "f1a"},
        {"", "^Faktura|^P_2A", false, "f1a"},
        {"", "JPK|Faktura", false, "f1"},    // the start node itself matches first
        {"", "Faktura|P_13*", false, "f1n"}, // prefix pattern
        {"", "P_13_1*", false, "f1n"},
        {"", "*", false, "JPK"}, // "*" takes the first node visited
        {"", "^*", false, "n"},
        {"f1", "Faktura", false, "f1"},
        {"f2", "Naglowek", false, "n"}, // preceding siblings, nearest first
        {"f2", "Naglowek", true, "none"},
        {"f1", "Faktura", true, "f1"},
        {"f1", "^*", false, "f1a"},
        {"n", "P_2A", false, "none"},  // siblings are looked at, not their subtrees
        {"kf", "DataDo", false, "do"}, // a following sibling before any child
        {"kf", "DataDo", true, "none"},
        {"n", "DataDo", true, "do"},
        {"", "Brak", false, "none"},
        {"", "Naglowek|Brak|DataOd", false, "none"},
    };
    for (const Case &c : cases) {
        // An empty start id means the root, because the root carries no id; an unknown id stops
        // the loop with that id printed.
        xmlNode *start = *c.start ? byId(QString::fromLatin1(c.start)) : root;
        ASSERT_TRUE(start) << c.start;
        // The start id and the path go into the failure text, because a loop over cases would
        // otherwise report only the line of the check.
        EXPECT_EQ(describe(NodePath::find(start, QString::fromLatin1(c.path), c.noSiblings)),
                  QString::fromLatin1(c.expected))
            << c.start << " " << c.path;
    }
}

// Comments and text nodes take part in matching under their DOM names "#comment" and "#text"; "*"
// matches those names, but a prefix pattern such as "P_*" does not.
TEST_F(NodePaths, CommentsAndTextTakePartUnderTheirDomNames)
{
    // This holds only when no whitespace text node sits between f1 and the comment; the ASSERT
    // checks it before the node is used.
    xmlNode *comment = byId(QStringLiteral("f1"))->next;
    ASSERT_EQ(Xml::nodeName(comment), QStringLiteral("#comment"));
    // With siblings excluded, "*" still matches the start node itself, so the comment comes back.
    EXPECT_EQ(NodePath::find(comment, QStringLiteral("*"), true), comment);
    // Searching siblings from the comment finds the following invoice f2, not the preceding f1.
    EXPECT_EQ(describe(NodePath::find(comment, QStringLiteral("Faktura"), false)), QStringLiteral("f2"));
    EXPECT_TRUE(NodePath::nameMatches(QStringLiteral("#text"), QStringLiteral("*")));
    EXPECT_FALSE(NodePath::nameMatches(QStringLiteral("#text"), QStringLiteral("P_*")));
    // A leading "^" does not stop a single name from matching, and the node's prefix is dropped
    // here as it is in the find cases.
    EXPECT_TRUE(NodePath::nameMatches(QStringLiteral("etd:KodKraju"), QStringLiteral("^KodKraju")));
    // A null start node gives null.
    EXPECT_EQ(NodePath::findChild(nullptr, QStringLiteral("x")), nullptr);
}

// elementText returns text only for an element whose whole content is text, with entities
// resolved, so "A &amp; B" reads as "A & B". An element with child elements, with no content, or
// with mixed text and elements gives an empty string.
TEST_F(NodePaths, NodeTextAndAttributes)
{
    EXPECT_EQ(Xml::elementText(byId(QStringLiteral("f1a"))), QStringLiteral("A & B"));
    EXPECT_EQ(Xml::elementText(byId(QStringLiteral("f1"))), QString()); // child elements
    EXPECT_EQ(Xml::elementText(byId(QStringLiteral("do"))), QString()); // nothing at all
    EXPECT_EQ(Xml::elementText(byId(QStringLiteral("u"))), QString());  // mixed
    // Given the text node itself, it returns that node's text.
    EXPECT_EQ(Xml::elementText(byId(QStringLiteral("f1a"))->children), QStringLiteral("A & B"));
    // Namespace declarations are read back as attributes named xmlns and xmlns:prefix; an
    // attribute that is not there gives an empty string.
    EXPECT_EQ(Xml::attribute(root, QStringLiteral("xmlns:etd")), QStringLiteral("urn:etd"));
    EXPECT_EQ(Xml::attribute(root, QStringLiteral("xmlns")), QStringLiteral("urn:jpk"));
    EXPECT_EQ(Xml::attribute(root, QStringLiteral("brak")), QString());
    // localName drops the "etd:" prefix; a null node gives an empty string.
    EXPECT_EQ(Xml::localName(byId(QStringLiteral("kk"))), QStringLiteral("KodKraju"));
    EXPECT_EQ(Xml::localName(nullptr), QString());
}

// readText gives the first match's text, or an empty string when the path matches nothing.
TEST_F(NodePaths, ReadingValuesAndDates)
{
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("KodFormularza")), QStringLiteral("JPK_FA"));
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("Brak")), QString());
    // With the last argument true the report stays silent about the missing element; in both calls
    // the default "x" is returned.
    EXPECT_EQ(NodePath::readValue(&report, root, QStringLiteral("Brak"), QStringLiteral("x"), false, true),
              QStringLiteral("x"));
    EXPECT_TRUE(report.said().isEmpty());
    // With false the same miss is reported once, as Info, with the path in angle brackets.
    EXPECT_EQ(NodePath::readValue(&report, root, QStringLiteral("Brak"), QStringLiteral("x"), false, false),
              QStringLiteral("x"));
    EXPECT_EQ(report.said(),
              QList<Report::Said>({{Report::Said::Kind::Info, QStringLiteral("Nie odnaleziono <Brak>"), QString()}}));
    EXPECT_FALSE(report.failed()); // a missing element is told, and the reading goes on
    // An empty DataDo and a DataZ that does not exist both read as zeroDate(), so the result alone
    // does not tell the two apart.
    EXPECT_EQ(NodePath::readDate(&report, root, QStringLiteral("DataOd"), true), QDate(2023, 8, 1));
    EXPECT_EQ(NodePath::readDate(&report, root, QStringLiteral("DataDo"), true), zeroDate());
    EXPECT_EQ(NodePath::readDate(&report, root, QStringLiteral("DataZ"), true), zeroDate());
}

// dateOfText takes a four-digit year, a two-digit month and a two-digit day separated by '-' or
// '/', after trimming surrounding spaces. It accepts only a real calendar day from year 1 on, and
// every refusal is zeroDate().
TEST(dateOfText, Forms)
{
    struct Case
    {
        const char *text;
        QDate expected;
    };
    // A one-digit month, day-first order, a 31st day in a 30-day month, year 0 and letters are all
    // refused; a leap day is accepted only in a leap year.
    const Case cases[] = {
        {"2023-08-25", QDate(2023, 8, 25)},
        {"  2023-08-25 ", QDate(2023, 8, 25)},
        {"2023/08/25", QDate(2023, 8, 25)},
        {"2023-8-25", zeroDate()},
        {"25-08-2023", zeroDate()},
        {"", zeroDate()},
        {"2023-13-01", zeroDate()},
        {"2023-04-31", zeroDate()},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"abcd-ef-gh", zeroDate()},
        // a year below 1: once read as the year -1 and written back as "-0001-01-01"
        {"-001-01-01", zeroDate()},
        {"0000-01-01", zeroDate()},
        {"0001-01-01", QDate(1, 1, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NodePath::dateOfText(QString::fromLatin1(c.text)), c.expected) << c.text;
    // dateText gives an empty string for a year below 1 rather than writing a negative year.
    EXPECT_EQ(NodePath::dateText(QDate(-1, 1, 1)), QString());
}

// floatText rounds half away from zero to the given number of decimals and writes every integer
// digit, never an exponent. Rounding follows the decimal value as written, so 1.005 and 2.675,
// which binary holds slightly below the half, still round up to 1.01 and 2.68.
TEST(floatText, TwoDecimalsHalfAwayFromZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char *expected;
    };
    // A negative value that rounds to zero is written without a minus, so -0.004 gives "0.00".
    // -999.995 carries into a new digit and gives -1000.00.
    const Case cases[] = {
        {1234.5, 2, "1234.50"},
        {0, 2, "0.00"},
        {-3.456, 2, "-3.46"},
        {1.5, 2, "1.50"},
        {0.004, 2, "0.00"},
        {0.012, 2, "0.01"},
        {-0.004, 2, "0.00"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {2.675, 2, "2.68"},
        {1.005, 2, "1.01"},
        {999.995, 2, "1000.00"},
        {-999.995, 2, "-1000.00"},
        {1e-9, 2, "0.00"},
        {12345678.9, 2, "12345678.90"},
        {0.5, 0, "1"},
        {123.456789, 6, "123.456789"},
        {1e15, 2, "1000000000000000.00"},
        {0.0049999, 2, "0.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NodePath::floatText(c.value, c.decimals), QString::fromLatin1(c.expected)) << c.value;
    // the ends of the double range, and what is no number
    EXPECT_EQ(NodePath::floatText(1e308, 2), QStringLiteral("1") + QString(308, u'0') + QStringLiteral(".00"));
    // The most negative double has 309 integer digits; with no decimals there is no point, and the
    // minus sign makes 310 characters.
    EXPECT_EQ(NodePath::floatText(-1.7976931348623157e308, 0).size(), 310);
    // The smallest subnormal rounds to zero, and its negative counterpart is written without a
    // sign.
    EXPECT_EQ(NodePath::floatText(5e-324, 2), QStringLiteral("0.00"));
    EXPECT_EQ(NodePath::floatText(-5e-324, 6), QStringLiteral("0.000000"));
    // Infinity and NaN have no text form and give an empty string.
    EXPECT_EQ(NodePath::floatText(std::numeric_limits<double>::infinity(), 2), QString());
    EXPECT_EQ(NodePath::floatText(std::nan(""), 2), QString());
}

// The steps share one tree and depend on each other: DataOd is first emptied and then removed, and
// each check sees what the earlier steps left.
TEST_F(NodePaths, SettingAndRemoving)
{
    // Markup characters in the value are stored as text and read back unchanged.
    NodePath::setTextOrRemove(&report, root, QStringLiteral("KodFormularza"), QStringLiteral("X<&>"));
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("KodFormularza")), QStringLiteral("X<&>"));
    NodePath::setTextOrRemove(&report, root, QStringLiteral("DataDo"),
                              QStringLiteral("2023-08-31")); // fills an empty one
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("DataDo")), QStringLiteral("2023-08-31"));
    // An empty value removes the element rather than leaving it empty.
    NodePath::setTextOrRemove(&report, root, QStringLiteral("KodKraju"), QString());
    EXPECT_EQ(NodePath::find(root, QStringLiteral("KodKraju"), false), nullptr);
    // A path that matches nothing is neither created nor reported, as the empty report at the end
    // confirms.
    NodePath::setTextOrRemove(&report, root, QStringLiteral("Brak"), QStringLiteral("x")); // nothing happens
    // setDate with false and a zero date keeps the element but empties its text; setDateOrRemove
    // with a zero date then removes it.
    NodePath::setDate(&report, root, QStringLiteral("DataOd"), false, zeroDate());
    ASSERT_NE(NodePath::find(root, QStringLiteral("DataOd"), false), nullptr);
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("DataOd")), QString());
    NodePath::setDateOrRemove(&report, root, QStringLiteral("DataOd"), zeroDate());
    EXPECT_EQ(NodePath::find(root, QStringLiteral("DataOd"), false), nullptr);
    NodePath::setDateOrRemove(&report, root, QStringLiteral("DataDo"), QDate(2023, 9, 1));
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("DataDo")), QStringLiteral("2023-09-01"));
    // -3.456 goes through the two-decimal rounding and is stored as "-3.46".
    NodePath::setFloat(&report, root, QStringLiteral("P_13_1"), 2, -3.456);
    EXPECT_EQ(NodePath::readText(root, QStringLiteral("P_13_1")), QStringLiteral("-3.46"));
    // remove takes only the first match, f1, so the next search finds f2.
    NodePath::remove(&report, root, QStringLiteral("Faktura"));
    EXPECT_EQ(describe(NodePath::find(root, QStringLiteral("Faktura"), false)), QStringLiteral("f2"));
    EXPECT_TRUE(report.said().isEmpty());
}

// In "<a>\n  <b>\n</a>" the mismatched end tag is seen on the third line, and sourceText holds
// that line's text.
TEST(XmlServices, ParseErrorsCarryReasonLineAndSource)
{
    XmlError error;
    EXPECT_FALSE(Xml::parseText(QStringLiteral("<a>\n  <b>\n</a>"), &error));
    EXPECT_FALSE(error.reason.isEmpty());
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.sourceText, QStringLiteral("</a>"));
    // external entities are never substituted and the network is never reached
    XmlDocPtr doc =
        Xml::parseText(QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"), &error);
    // The parser may refuse the DOCTYPE or accept it; if it accepts it, the element must not hold
    // the referenced file's contents.
    if (doc) {
        EXPECT_FALSE(Xml::elementText(xmlDocGetRootElement(doc.get())).contains(QStringLiteral("root:")));
    }
}

// The parser's common messages are given as Polish reasons; each case only requires its reason to
// appear within error.reason, so extra context around it does not fail the check.
TEST(XmlServices, TheParsersCommonReasonsAreSaidInPolish)
{
    struct Case
    {
        const char *text;
        const char *reason;
    };
    const Case cases[] = {
        {"<?xml standalone=\"yes\"?><a/>", "Niepoprawna deklaracja XML: brak wersji"},
        {"<a b=\"1\"c=\"2\"/>", "Brak wymaganego odstępu"},
        {"<a>x</a><?xml version=\"1.0\"?>", "Deklaracja XML może stać tylko na samym początku"},
        {"<a b \"1\"/>", "Atrybut bez wartości w cudzysłowie"},
        {"<a>&amp</a>", "Brak średnika po odwołaniu do encji"},
        {"hello", "nie jest dokumentem XML"},
    };
    for (const Case &c : cases) {
        XmlError error;
        EXPECT_FALSE(Xml::parseText(QString::fromUtf8(c.text), &error)) << c.text;
        // The text and the whole reason are printed so that a changed wording shows what came
        // instead.
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reason))) << c.text << ": " << error.reason.toStdString();
    }
}

} // namespace
