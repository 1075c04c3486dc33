/*
 * Tests the JPK_FA file writer end to end through Workspace. A fixture fills controls and document
 * tables, runs generateJpk and reads the written file back from a temporary home. The central
 * check compares the streamed output with referenceDocument, a DOM build that fills every record
 * copy into a parsed template and dumps it whole, across ten edited templates. Other tests cover
 * value formatting by field type, control sums, file-name correction, refusals that must leave an
 * existing file untouched, removal of characters XML forbids, schema validation and template
 * limits. Each fixture test starts from a fresh workspace, fixed clock and recording port.
 */
#include "app/json_exchange.h"
#include "app/workspace.h"
#include "base/number_text.h"
#include "base/xml_services.h"
#include "jpk/jpk_template.h"
#include "jpk/jpk_writer.h"
#include "jpk/node_path.h"
#include "jpk/output_name.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <stdexcept>

namespace {

using Msg = RecordingPort::Message;
// Fixed moment that the workspace clock returns (see SetUp). The header timestamp and the
// ed_DataWytworzeniaJPK control are therefore the same in every run, and whole outputs can be
// compared byte for byte.
const QDateTime kNow(QDate(2023, 8, 25), QTime(14, 5, 9));

// The plain DOM road: every filled copy is inserted into the document, which is then saved
// whole. The streaming writer must produce the same bytes.
QByteArray referenceDocument(Workspace &ws)
{
    JpkWriter writer(ws.context());
    XmlError error;
    // The template is parsed afresh on each call, so the edit last set with setJpkTemplate is what
    // the reference is built from. A template that does not parse yields an empty array, which the
    // caller asserts against.
    XmlDocPtr doc = Xml::parseText(ws.jpkTemplate(), &error);
    if (!doc)
        return {};
    // The parsed template's declared encoding is replaced by UTF-8 before the dump. The old string
    // is freed first because the document owns it.
    xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    xmlNode *root = xmlDocGetRootElement(doc.get());
    // The header gets the same timestamp text the writer produces from kNow. A failure here also
    // yields an empty result.
    if (!writer.fillHeader(root, JpkWriter::timestampText(kNow)))
        return {};
    DocumentTables &t = ws.tables();
    // One entry per record kind holds the record and control element names, the count and sum
    // children inside the control, and the field whose values are summed. Orders (k == 2) are the
    // only kind filled together with their lines.
    struct Part
    {
        const char *record, *ctrl, *count, *sum, *sumField;
        DocumentTable *table;
    };
    const Part parts[] = {
        {"Faktura", "FakturaCtrl", "LiczbaFaktur", "WartoscFaktur", "P_15", &t.invoices},
        {"FakturaWiersz", "FakturaWierszCtrl", "LiczbaWierszyFaktur", "WartoscWierszyFaktur", "P_11", &t.invoiceLines},
        {"Zamowienie", "ZamowienieCtrl", "LiczbaZamowien", "WartoscZamowien", "WartoscZamowienia", &t.orders}};
    // All six record and control nodes are located before any copy is inserted or any template
    // node freed, so every lookup sees the template as it was written.
    xmlNode *found[3][2];
    for (int k = 0; k < 3; ++k) {
        found[k][0] = NodePath::find(root, QString::fromLatin1(parts[k].record), false);
        found[k][1] = NodePath::find(root, QString::fromLatin1(parts[k].ctrl), false);
    }
    for (int k = 0; k < 3; ++k) {
        const Part &p = parts[k];
        xmlNode *templ = found[k][0];
        xmlNode *ctrl = found[k][1];
        DocumentTable &table = *p.table;
        // An empty table leaves neither the record template nor its control block in the output,
        // which EmptyTablesGiveHeaderAndSubjectOnly checks.
        if (table.storedCount() == 0) {
            xmlUnlinkNode(templ);
            xmlFreeNode(templ);
            xmlUnlinkNode(ctrl);
            xmlFreeNode(ctrl);
            continue;
        }
        long double sum = 0;
        for (int row = 0; row < table.storedCount(); ++row) {
            // Each row gets a copy of the record template made in the scope of the record's
            // parent, which the prefixed-child edit exercises. Orders also take their lines from
            // t.orderLines.
            xmlNode *copy = JpkWriter::cloneInScope(templ, templ->parent);
            if (k == 2)
                JpkWriter::fillOrder(copy, table, t.orderLines, row);
            else
                JpkWriter::fillRecord(copy, table, row);
            // Every copy is inserted just before the template node. This keeps the rows in table
            // order and puts them wherever the template places the record, so the orders-first and
            // lines-first edits keep their position. The template node itself goes after the loop.
            xmlAddPrevSibling(templ, copy);
            // The sum is kept in long double over unrounded field values and rounded only once, at
            // the control. For example, three values of 0.004 give 0.012 and so 0.01.
            sum += table.floatAt(row, table.fieldIndex(QString::fromLatin1(p.sumField)));
        }
        xmlUnlinkNode(templ);
        xmlFreeNode(templ);
        NodePath::setText(nullptr, ctrl, QString::fromLatin1(p.count), QString::number(table.storedCount()), false);
        NodePath::setText(nullptr, ctrl, QString::fromLatin1(p.sum), NumberText::fixed(sum, 2), false);
    }
    xmlChar *bytes = nullptr;
    int size = 0;
    // The dump is formatted and encoded as UTF-8; this is the exact byte shape the streamed file
    // must match. The libxml buffer is copied into the QByteArray and then freed.
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    const QByteArray out(reinterpret_cast<const char *>(bytes), size);
    xmlFree(bytes);
    return out;
}

// Fixture owning a temporary home, a recording port that captures messages and supplies queued
// answers, and a workspace bound to that port. Its helpers append posted rows to the tables and
// run generation.
class Writer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The workspace starts in the temporary home, and the current directory moves there too. A
        // relative output name such as JPK_FA4.xml therefore lands in the home, and the finished
        // message shows its absolute path.
        ws.start({}, home.path());
        ws.now = [] { return kNow; };
        QDir::setCurrent(home.path());
        c().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
        // The full name holds a double quote, an ampersand and angle brackets, so escaping in
        // header text can be checked (see the PelnaNazwa expectation).
        c().setText(QStringLiteral("ed_PelnaNazwa_Text"), QStringLiteral("Zakład \"Łąka\" & Syn <s.c.>"));
        c().setText(QStringLiteral("ed_KodKraju_Text"), QStringLiteral("PL"));
        c().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        c().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
    }
    Controls &c() { return ws.controls(); }
    DocumentTables &t() { return ws.tables(); }

    // Appends one invoice with its number in P_2A plus any extra field values, then posts it. Each
    // value is set as the QVariant given, so tests can pass dates, booleans, doubles and strings.
    void invoice(const QString &number, std::initializer_list<std::pair<const char *, QVariant>> values = {})
    {
        t().invoices.append();
        t().invoices.setValue(QStringLiteral("P_2A"), number);
        for (const auto &[field, value] : values)
            t().invoices.setValue(QString::fromLatin1(field), value);
        t().invoices.post();
    }
    // Appends one invoice line for the given invoice number with a fixed description holding
    // non-ASCII letters and a semicolon. An omitted quantity is stored as a null QVariant.
    void line(const QString &number, double net, const QVariant &qty = QVariant())
    {
        t().invoiceLines.append();
        t().invoiceLines.setValue(QStringLiteral("P_2B"), number);
        t().invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("Śruby M8; ocynk"));
        t().invoiceLines.setValue(QStringLiteral("P_11"), net);
        t().invoiceLines.setValue(QStringLiteral("P_8B"), qty);
        t().invoiceLines.post();
    }
    // Posts an order and then the given number of order lines, described from 1 and with net
    // values 10, 20 and so on. For example, order(..., 10.0, 2) adds lines of 10 and 20.
    void order(const QString &number, double value, int lines)
    {
        t().orders.append();
        t().orders.setValue(QStringLiteral("P_2AZ"), number);
        t().orders.setValue(QStringLiteral("WartoscZamowienia"), value);
        t().orders.post();
        for (int i = 0; i < lines; ++i) {
            t().orderLines.append();
            t().orderLines.setValue(QStringLiteral("P_7Z"), QStringLiteral("Zaliczka %1").arg(i + 1));
            t().orderLines.setValue(QStringLiteral("P_11NettoZ"), 10.0 * (i + 1));
            t().orderLines.post();
        }
    }
    // Shared data set: two invoices (the second with a number that needs escaping, a tiny P_15 and
    // booleans), three lines worth 60 + 40 + 0.004, and two orders of 10 and 5, the first with two
    // lines and the second with none.
    void fill()
    {
        invoice(QStringLiteral("FV/1"),
                {{"P_13_1", 100.0}, {"P_14_1", 23.0}, {"P_15", 123.0}, {"P_1", QDate(2023, 8, 2)}});
        invoice(QStringLiteral("FV/2 & <3>"),
                {{"P_15", 0.004}, {"P_16", true}, {"P_106E_3", false}, {"RodzajFaktury", QStringLiteral("ZAL")}});
        line(QStringLiteral("FV/1"), 60.0, 1.5);
        line(QStringLiteral("FV/1"), 40.0, 0.0004);
        line(QStringLiteral("FV/2 & <3>"), 0.004);
        order(QStringLiteral("FV/2 & <3>"), 10.0, 2);
        order(QStringLiteral("FV/9"), 5.0, 0);
    }
    // Sets the output name and expects generation to succeed, showing the last message when it
    // does not. It then returns the bytes read under whatever name the control holds afterwards,
    // since generation may correct the name.
    QByteArray generate(const QString &name = QStringLiteral("JPK_FA4.xml"))
    {
        c().setText(QStringLiteral("fn_JPK_Text"), name);
        EXPECT_TRUE(ws.generateJpk()) << (port.messages.isEmpty() ? std::string()
                                                                  : port.messages.last().text.toStdString());
        return home.read(c().text(QStringLiteral("fn_JPK_Text")));
    }

    // Declaration order matters: port is built before ws, which takes its address, and ws is
    // destroyed before port and home.
    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
};

// Each edit alters the design template in one way. For every one of them, the streamed file must
// equal the reference DOM dump, parse, and close the root exactly once.
TEST_F(Writer, StreamedFileEqualsTheWholeDocumentForEveryTemplate)
{
    fill();
    QString edited = designTemplate();
    struct Edit
    {
        const char *what;
        QString text;
    };
    QString withComments = designTemplate();
    // Adds comments and an element the writer does not know, both inside the invoice record and
    // before the invoice control block.
    withComments.replace(QStringLiteral("    <P_15/>"),
                         QStringLiteral("    <!-- suma -->\n    <P_15/>\n    <Uwagi>x</Uwagi>"));
    withComments.replace(QStringLiteral("  <FakturaCtrl>"), QStringLiteral("  <!-- kontrola -->\n  <FakturaCtrl>"));
    QString reordered = designTemplate();
    // Moves P_2B out of its place in the line record to just after P_12_XII.
    reordered.replace(QStringLiteral("    <P_2B/>\n"), QString())
        .replace(QStringLiteral("    <P_12_XII/>\n"), QStringLiteral("    <P_12_XII/>\n    <P_2B/>\n"));
    QString afterLines = designTemplate();
    afterLines.replace(QStringLiteral("  </ZamowienieWiersz>\n"),
                       QStringLiteral("  </ZamowienieWiersz>\n  <Notatka>stała</Notatka>\n"));
    QString withIds = designTemplate();
    // Turns the commented-out EUPLVATID into a real element, which then takes the value set on
    // ed_EUPLVATID_Text below.
    withIds.replace(QStringLiteral("      <!-- EUPLVATID/ -->"), QStringLiteral("      <EUPLVATID/>"));
    QString prefixed = designTemplate();
    // Declares the default namespace a second time under the tns prefix, and writes one child of
    // the line record with that prefix.
    prefixed.replace(QStringLiteral("  xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\">"),
                     QStringLiteral("  xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\" "
                                    "xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\">"));
    prefixed.replace(QStringLiteral("    <P_7/>"), QStringLiteral("    <tns:P_7/>"));
    // the orders (and the lines) before the invoices: each run stands where the template has it
    QString ordersFirst = designTemplate();
    {
        const qsizetype from = ordersFirst.indexOf(QStringLiteral(" <Zamowienie>"));
        // 18 is the length of "</ZamowienieCtrl>\n", so the cut block ends just after the order
        // control's closing tag and its newline.
        const qsizetype to = ordersFirst.indexOf(QStringLiteral("</ZamowienieCtrl>\n")) + 18;
        const QString block = ordersFirst.mid(from, to - from);
        ordersFirst.remove(from, to - from);
        // The order block is placed right before the invoice record, ahead of the invoices and
        // their control.
        ordersFirst.insert(ordersFirst.indexOf(QStringLiteral("  <Faktura>")), block);
    }
    QString linesFirst = designTemplate();
    {
        const qsizetype from = linesFirst.indexOf(QStringLiteral("  <FakturaWiersz>"));
        // 21 is the length of "</FakturaWierszCtrl>\n". The block from the line record through its
        // control moves before the invoices.
        const qsizetype to = linesFirst.indexOf(QStringLiteral("</FakturaWierszCtrl>\n")) + 21;
        const QString block = linesFirst.mid(from, to - from);
        linesFirst.remove(from, to - from);
        linesFirst.insert(linesFirst.indexOf(QStringLiteral("  <Faktura>")), block);
    }
    // text right before a record element: the element's parent is then written without indentation
    QString textBefore = designTemplate();
    textBefore.replace(QStringLiteral("  <Faktura>"), QStringLiteral("  tekst<Faktura>"));
    QString textInRecord = designTemplate();
    // Puts text right after the line record's opening tag, making the record's content mixed.
    textInRecord.replace(QStringLiteral("  <FakturaWiersz>\n"), QStringLiteral("  <FakturaWiersz>wiersz:\n"));
    const Edit edits[] = {{"design", designTemplate()},
                          {"comments and an unknown element", withComments},
                          {"reordered line", reordered},
                          {"element after the order lines", afterLines},
                          {"EUPLVATID as an element", withIds},
                          {"prefixed child", prefixed},
                          {"orders before the invoices", ordersFirst},
                          {"lines before the invoices", linesFirst},
                          {"text before a record", textBefore},
                          {"text inside a record", textInRecord}};
    // Set once before the loop, so the variant with a real EUPLVATID element has a value to write.
    c().setText(QStringLiteral("ed_EUPLVATID_Text"), QStringLiteral("PL5261040828"));
    for (const Edit &e : edits) {
        ws.setJpkTemplate(e.text);
        // The reference is built from the same workspace state the generation then uses, so both
        // see the same tables and template.
        const QByteArray expected = referenceDocument(ws);
        ASSERT_FALSE(expected.isEmpty()) << e.what;
        // The file from the previous variant is removed, so no overwrite question is asked; this
        // test queues no answers.
        QFile::remove(home.file(QStringLiteral("JPK_FA4.xml")));
        const QByteArray written = generate();
        EXPECT_EQ(written, expected) << e.what;
        XmlError error;
        EXPECT_TRUE(Xml::parseText(QString::fromUtf8(written), &error)) << e.what << ": " << error.reason.toStdString();
        EXPECT_EQ(written.count("</JPK>"), 1) << e.what;
    }
}

TEST_F(Writer, EmptyTablesGiveHeaderAndSubjectOnly)
{
    // No data is added, so all three tables are empty.
    const QByteArray out = generate();
    for (const char *gone :
         {"Faktura", "FakturaCtrl", "FakturaWiersz", "FakturaWierszCtrl", "Zamowienie", "ZamowienieCtrl"})
        EXPECT_FALSE(out.contains(QByteArray("<").append(gone).append('>'))) << gone;
    // The declaration is followed directly by the template's leading comment, so a comment before
    // the root survives the writer.
    EXPECT_TRUE(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Tavrix>"));
    EXPECT_TRUE(out.contains("<DataWytworzeniaJPK>2023-08-25T14:05:09</DataWytworzeniaJPK>"));
    EXPECT_TRUE(out.contains("<PelnaNazwa>Zakład \"Łąka\" &amp; Syn &lt;s.c.&gt;</PelnaNazwa>"));
    // Without an EUPLVATID value, the commented-out element stays a comment.
    EXPECT_TRUE(out.contains("<!-- EUPLVATID/ -->"));
    // Generation also writes its timestamp text back into the control.
    EXPECT_EQ(c().text(QStringLiteral("ed_DataWytworzeniaJPK_Text")), QStringLiteral("2023-08-25T14:05:09"));
    // the message names the file by its full path, wherever the name was relative to
    EXPECT_EQ(port.messages.last(),
              (Msg{QStringLiteral("info"), applicationTitle(),
                   QStringLiteral("Utworzono plik JPK_FA \r") +
                       QDir::toNativeSeparators(QFileInfo(QStringLiteral("JPK_FA4.xml")).absoluteFilePath())}));
}

TEST_F(Writer, ValuesByFieldType)
{
    fill();
    // The line link is switched on before generation, and the end of the test checks that it is
    // still on.
    t().linkLinesToInvoices();
    t().invoices.first(); // the control sums do not depend on the current invoice
    // A zero start date and an empty country code are expected to drop their elements; DataOd and
    // KodKraju are in the absent list.
    c().setDate(QStringLiteral("ed_DataOd_Date"), zeroDate());
    c().setText(QStringLiteral("ed_KodKraju_Text"), QString());
    const QByteArray out = generate();
    // Worked sums: 123 + 0.004 is written as 123.00 for the invoices, 60 + 40 + 0.004 as 100.00
    // for the lines, and 10 + 5 as 15.00 for the orders. The order with no lines holds only its
    // number and value.
    const char *present[] = {
        "<P_13_1>100.00</P_13_1>",
        "<P_14_1>23.00</P_14_1>",
        "<P_15>123.00</P_15>",
        "<P_1>2023-08-02</P_1>",
        "<P_16>false</P_16>",
        "<P_16>true</P_16>",
        "<P_106E_3>false</P_106E_3>",
        "<P_2A>FV/2 &amp; &lt;3&gt;</P_2A>",
        "<P_15>0.00</P_15>",
        "<LiczbaFaktur>2</LiczbaFaktur>",
        "<WartoscFaktur>123.00</WartoscFaktur>",
        "<P_8B>1.50</P_8B>",
        "<P_8B>0.0004</P_8B>", // a quantity keeps its decimals, up to six
        "<LiczbaWierszyFaktur>3</LiczbaWierszyFaktur>",
        "<WartoscWierszyFaktur>100.00</WartoscWierszyFaktur>",
        "<LiczbaZamowien>2</LiczbaZamowien>",
        "<WartoscZamowien>15.00</WartoscZamowien>",
        "  <Zamowienie>\n    <P_2AZ>FV/9</P_2AZ>\n    <WartoscZamowienia>5.00</WartoscZamowienia>\n  </Zamowienie>",
        "<P_7Z>Zaliczka 2</P_7Z>",
    };
    for (const char *p : present)
        EXPECT_TRUE(out.contains(p)) << p;
    const char *absent[] = {"<P_13_2>", "<P_14_5>", "<DataOd>", "KodKraju", "<P_3A>", "<idx>", "<EUPLVATID>"};
    for (const char *a : absent)
        EXPECT_FALSE(out.contains(a)) << a;
    // The first invoice sets no P_16 and is written false once, while the second is true. P_23 is
    // set on neither invoice and is false on both.
    EXPECT_EQ(out.count("<P_16>false</P_16>"), 1);
    EXPECT_EQ(out.count("<P_23>false</P_23>"), 2);
    // the writer leaves the line link on and the tables as they were
    EXPECT_TRUE(t().lineLinkOn());
    EXPECT_EQ(t().invoices.storedCount(), 2);
}

TEST_F(Writer, SumsAreRoundedOnceFromUnroundedValues)
{
    // Each 0.004 rounds to 0.00 on its own, but the unrounded sum 0.012 rounds to 0.01. Rounding
    // each value before summing would give 0.00.
    for (int i = 0; i < 3; ++i)
        invoice(QStringLiteral("FV/%1").arg(i), {{"P_15", 0.004}});
    const QByteArray out = generate();
    EXPECT_EQ(out.count("<P_15>0.00</P_15>"), 3);
    EXPECT_TRUE(out.contains("<WartoscFaktur>0.01</WartoscFaktur>"));
}

TEST(FileNameCorrection, Cases)
{
    struct Case
    {
        QString input;
        QString expected;
        bool reported;
    };
    // 56 letters plus .xml make 60 characters, past the pattern's maximum of 55. The expected name
    // keeps 51 letters, so the whole name is 55.
    const QString sixty = QStringLiteral("a").repeated(56); // + ".xml" = 60 characters
    // Spaces and non-Latin letters become underscores, and any extension becomes .xml. An empty
    // name or a lone dot becomes x.xml. A dot in the directory part is left alone. A lowercased
    // extension, an added extension and a swapped short extension are not reported.
    const Case cases[] = {
        {QStringLiteral("jpk fa.txt"), QStringLiteral("jpk_fa.xml"), true},
        {QStringLiteral("JPK_FA4.XML"), QStringLiteral("JPK_FA4.xml"), false},
        {QString(), QStringLiteral("x.xml"), true},
        {QStringLiteral("a"), QStringLiteral("a.xml"), false},
        {QStringLiteral("ab.c"), QStringLiteral("ab.xml"), false},
        {QStringLiteral("."), QStringLiteral("x.xml"), true},
        {QStringLiteral("/tmp/dir.d/plik"), QStringLiteral("/tmp/dir.d/plik.xml"), false},
        {QStringLiteral("C:\\Dane\\Żółw.xml"), QStringLiteral("C:\\Dane\\___w.xml"), true},
        {sixty + QStringLiteral(".xml"), QStringLiteral("a").repeated(51) + QStringLiteral(".xml"), true},
    };
    for (const Case &c : cases) {
        QString note;
        EXPECT_EQ(correctOutputName(c.input, &note), c.expected) << c.input.toStdString();
        EXPECT_EQ(!note.isEmpty(), c.reported) << c.input.toStdString();
    }
    // The note quotes the schema pattern, then the old and new names after "było:" and "jest:",
    // with CR LF line breaks.
    QString note;
    correctOutputName(QStringLiteral("jpk fa.txt"), &note);
    EXPECT_EQ(note, QStringLiteral("Skorygowano nazwę pliku na zgodną z XSD:\r\n"
                                   "<xs:pattern value=\"[a-zA-Z0-9_\\.\\-]{5,55}\"/>\r\n"
                                   "było:jpk fa.txt\r\njest:jpk_fa.xml"));
}

TEST_F(Writer, RefusalsAndFailuresLeaveTheOldFile)
{
    fill();
    // An existing file with known content; each failing run below must leave it reading "old".
    home.write(QStringLiteral("JPK_FA4.xml"), "old");
    c().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("JPK_FA4.xml"));
    // A No to the overwrite question stops generation. The question is the second-last message and
    // the final one reports that nothing was written.
    port.queueAnswer(false);
    EXPECT_FALSE(ws.generateJpk());
    ASSERT_GE(port.messages.size(), 2);
    EXPECT_EQ(port.messages.at(port.messages.size() - 2),
              (Msg{QStringLiteral("question"), QStringLiteral("Generowanie piku dla JPK_FA (4)"),
                   QStringLiteral("Plik o podanej nazwie JPK_FA4.xml istnieje, wymienić go na nowy (nadpisać) ?")}));
    // a No (or Esc) is answered with what happened: nothing was written
    EXPECT_EQ(port.messages.last().text,
              QStringLiteral("Nie wygenerowano pliku JPK: istniejący plik pozostał bez zmian."));
    EXPECT_EQ(home.read(QStringLiteral("JPK_FA4.xml")), QByteArray("old"));

    // This template is unclosed and fails to load. Yes is queued so the run gets past the
    // overwrite question and fails at the template.
    ws.setJpkTemplate(QStringLiteral("<JPK><Naglowek>"));
    port.queueAnswer(true);
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Błąd załadowania wzorca XML\r")));
    EXPECT_EQ(home.read(QStringLiteral("JPK_FA4.xml")), QByteArray("old"));

    // Without the order control block, generation stops with a message naming the missing element,
    // and the line link is still on afterwards.
    QString noOrders = designTemplate();
    noOrders.replace(
        QStringLiteral(" <ZamowienieCtrl>\n  <LiczbaZamowien/>\n  <WartoscZamowien/>\n </ZamowienieCtrl>\n"),
        QString());
    ws.setJpkTemplate(noOrders);
    port.queueAnswer(true);
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Nie odnaleziono <ZamowienieCtrl>"));
    EXPECT_EQ(home.read(QStringLiteral("JPK_FA4.xml")), QByteArray("old"));
    EXPECT_TRUE(t().lineLinkOn());

    // a name that is a folder cannot be written
    ws.setJpkTemplate(designTemplate());
    // A directory named folder.xml exists, so writing to that name fails with a write error that
    // names it.
    QDir(home.path()).mkdir(QStringLiteral("folder.xml"));
    c().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("folder.xml"));
    port.queueAnswer(true);
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Błąd zapisu JPK do:folder.xml\r")))
        << port.messages.last().text.toStdString();

    // An empty name stops generation without adding any message; lastGenerateHadNoName records the
    // cause.
    c().setText(QStringLiteral("fn_JPK_Text"), QString());
    const qsizetype before = port.messages.size();
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_TRUE(ws.lastGenerateHadNoName());
    EXPECT_EQ(port.messages.size(), before);
}

TEST_F(Writer, TheQuestionIsAboutTheFileThatWillBeWritten)
{
    fill();
    struct Case
    {
        const char *typed;
        const char *written; // the corrected name: the one that exists and is asked about
    };
    // "out.XML" changes only its extension's case, while "my file.txt" changes a space and the
    // extension. The old file exists under the corrected name, and the question names that file.
    const Case cases[] = {{"out.XML", "out.xml"}, {"my file.txt", "my_file.xml"}};
    for (const Case &cs : cases) {
        const QString written = QString::fromUtf8(cs.written);
        home.write(written, "old");
        c().setText(QStringLiteral("fn_JPK_Text"), QString::fromUtf8(cs.typed));
        port.queueAnswer(false);
        EXPECT_FALSE(ws.generateJpk()) << cs.typed;
        ASSERT_GE(port.messages.size(), 2);
        EXPECT_EQ(port.messages.at(port.messages.size() - 2).text,
                  QStringLiteral("Plik o podanej nazwie %1 istnieje, wymienić go na nowy (nadpisać) ?").arg(written));
        EXPECT_EQ(home.read(written), QByteArray("old")) << cs.typed << ": a No keeps the file";
    }
}

TEST_F(Writer, AnUnexpectedFailureIsReportedAndCleanedUp)
{
    fill();
    // The clock throws, so generation fails while setting the data. The exception text follows the
    // error title and a CR in the final message.
    ws.now = []() -> QDateTime { throw std::runtime_error("zegar systemowy niedostępny"); };
    c().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("JPK_FA4.xml"));
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_EQ(port.messages.last(), (Msg{QStringLiteral("info"), applicationTitle(),
                                         QStringLiteral("Błąd ustawienia danych w JPK\rzegar systemowy niedostępny")}));
    // No partial file remains, and the clean-up restores the line link, resumes the table views
    // and clears the busy flag.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK_FA4.xml"))));
    EXPECT_TRUE(t().lineLinkOn()) << "the clean-up ran";
    EXPECT_FALSE(t().invoices.viewsSuspended());
    EXPECT_FALSE(ws.isBusy());
}

TEST_F(Writer, CharactersXmlForbidsAreLeftOutAndCounted)
{
    // Forbidden characters are U+0001 and U+FFFE in the buyer, a lone U+D800 in the address, and
    // U+000B in the full name. Three values contain them, so the note counts 3, although the buyer
    // holds two. The note is the second-last message.
    const QString buyer = QStringLiteral("Firma\x01 A") + QChar(0xFFFE);
    const QString address = QString(QChar(0xD800)) + QStringLiteral("ul. Długa");
    invoice(QStringLiteral("FV/1"), {{"P_3A", QVariant(buyer)}, {"P_3B", QVariant(address)}});
    c().setText(QStringLiteral("ed_PelnaNazwa_Text"), QStringLiteral("Nazwa\x0B"));
    const QByteArray out = generate();
    XmlError error;
    EXPECT_TRUE(Xml::parseText(QString::fromUtf8(out), &error)) << error.reason.toStdString();
    EXPECT_TRUE(out.contains("<P_3A>Firma A</P_3A>"));
    EXPECT_TRUE(out.contains("<P_3B>ul. Długa</P_3B>"));
    EXPECT_TRUE(out.contains("<PelnaNazwa>Nazwa</PelnaNazwa>"));
    EXPECT_TRUE(port.messages.at(port.messages.size() - 2).text.contains(QStringLiteral("w 3 wartościach")))
        << port.messages.at(port.messages.size() - 2).text.toStdString();
}

TEST_F(Writer, GeneratorDataValidatesAgainstTheOfficialSchema)
{
    // An external script writes 120 invoices and an expected.json into the home. The test needs
    // python3 and stops if the script fails or runs past 60 seconds.
    QProcess gen;
    gen.start(QStringLiteral("python3"), {generatorScript(), home.path(), QStringLiteral("--invoices"),
                                          QStringLiteral("120"), QStringLiteral("--expect")});
    ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0) << "the generator did not run";
    const Result<> imported = JsonExchange::importFile(ws, home.file(QStringLiteral("expected.json")));
    ASSERT_TRUE(imported) << imported.reason().toStdString();
    c().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
    // The schema file is copied into the home, and the schema directory is linked there as
    // schemas, before the in-program validation is switched on.
    QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS ""), home.file(QStringLiteral("schemas")));
    c().setChecked(QStringLiteral("chb_Weryfikuj_Checked"), true);
    generate();
    EXPECT_EQ(port.messages.last(), (Msg{QStringLiteral("info"), applicationTitle(),
                                         QStringLiteral("Budowa pliku JPK_FA4.xml zgodna ze schemą XSD")}))
        << port.messages.last().text.toStdString();
    // and the reference tool agrees
    QProcess lint;
    // xmllint resolves the schema's imports through the catalog, and --nonet keeps it from
    // fetching anything. If the tool cannot be run, the test is skipped rather than failed.
    lint.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XML_CATALOG_FILES"), QStringLiteral(TAVRIX_SCHEMAS "/catalog.xml"));
        return env;
    }());
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                home.file(QStringLiteral("JPK_FA4.xml"))});
    if (!lint.waitForFinished(60000))
        GTEST_SKIP() << "xmllint is not available";
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

} // namespace

namespace {

// Values other programs give: each is written as the schema reads it, or left out when it is
// no value; and what is written loads back to the same file.
TEST_F(Writer, ValuesOfEveryShapeAndTheirRoundTrip)
{
    // One emoji is 4 UTF-8 bytes and 2 UTF-16 units, so 300 of them are 600 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    invoice(QStringLiteral("FV/1"), {{"P_1", QDate(2023, 8, 2)},
                                     {"P_3A", QVariant(QStringLiteral("\x01\x02"))}, // only forbidden characters
                                     {"P_3B", QVariant(emoji.repeated(300))},        // 300 characters, 600 units
                                     {"P_6", QVariant(zeroDate())},                  // the zero date is no date
                                     {"P_15", 12345678901234.56},
                                     {"P_13_1", 99999999999999.98},
                                     {"P_14_1", 0.004999999999999999}});
    invoice(QStringLiteral("FV/2"), {{"P_15", 100000000000000.0}});
    c().setText(QStringLiteral("ed_Gmina_Text"), QStringLiteral("\x0B"));
    const QByteArray out = generate();
    // The value made only of forbidden characters, the lone vertical tab in Gmina, and the zero
    // date all leave their elements out.
    EXPECT_FALSE(out.contains("<P_3A")) << "a value of forbidden characters only is no value";
    EXPECT_FALSE(out.contains("<Gmina"));
    EXPECT_FALSE(out.contains("1899-12-30"));
    EXPECT_FALSE(out.contains("<P_6>"));
    // as many characters as the field holds, each one whole
    const int width = t().invoices.fields().at(t().invoices.fieldIndex(QStringLiteral("P_3B"))).size;
    EXPECT_TRUE(out.contains(QByteArray("<P_3B>" + emoji.repeated(width).toUtf8() + "</P_3B>")));
    // Large values keep all their digits: 12345678901234.56 + 100000000000000 is written as
    // 112345678901234.56, and 0.004999999999999999 rounds to 0.00.
    EXPECT_TRUE(out.contains("<P_15>12345678901234.56</P_15>"));
    EXPECT_TRUE(out.contains("<P_13_1>99999999999999.98</P_13_1>"));
    EXPECT_TRUE(out.contains("<P_14_1>0.00</P_14_1>"));
    EXPECT_TRUE(out.contains("<WartoscFaktur>112345678901234.56</WartoscFaktur>")) << out.toStdString();

    // generate, load, generate: the same bytes
    c().setText(QStringLiteral("chb_FAK_append_Checked"), QStringLiteral("FALSE"));
    // The written file is loaded back and generated again under a new name, and both outputs must
    // have the same bytes.
    ASSERT_TRUE(ws.loadJpk(home.file(QStringLiteral("JPK_FA4.xml"))));
    const QByteArray again = generate(QStringLiteral("JPK_FA4_znowu.xml"));
    EXPECT_EQ(again, out);
}

// A template far past any JPK_FA(4) shape (100,000 fields in a record took minutes to fill,
// 200,000 attributes on an element as long) is refused with its reason.
TEST_F(Writer, ATemplateOfAnAbsurdShapeIsRefused)
{
    // 100,000 fields in one record exceed the 500-element limit the message names. 2000 attributes
    // on P_2A are refused with a message naming the element and the count.
    QString fields = QStringLiteral("<P_2A/>").repeated(100000);
    QString templ = ws.jpkTemplate();
    templ.replace(QStringLiteral("<P_2A/>"), fields);
    EXPECT_TRUE(Workspace::checkTemplate(templ).reason().contains(QStringLiteral("więcej niż 500 elementami")))
        << Workspace::checkTemplate(templ).reason().toStdString();
    QString attributes;
    for (int i = 0; i < 2000; ++i)
        attributes += QStringLiteral(" a%1=\"x\"").arg(i);
    templ = ws.jpkTemplate();
    templ.replace(QStringLiteral("<P_2A/>"), QStringLiteral("<P_2A") + attributes + QStringLiteral("/>"));
    EXPECT_TRUE(Workspace::checkTemplate(templ).reason().contains(QStringLiteral("P_2A z 2000 atrybutami")))
        << Workspace::checkTemplate(templ).reason().toStdString();
    // the design template and one a user tidied are fine
    EXPECT_TRUE(Workspace::checkTemplate(ws.jpkTemplate()));
}

// A template that declares a document type is refused: the program never writes a file its
// own loader would refuse.
TEST_F(Writer, ATemplateWithADoctypeMakesNoFile)
{
    invoice(QStringLiteral("FV/1"));
    QString templ = ws.jpkTemplate();
    // A doctype with an internal entity is inserted right after the XML declaration. checkTemplate
    // refuses it with Xml::kDtdRefused while still accepting the unedited template.
    templ.insert(templ.indexOf(QStringLiteral("?>")) + 2, QStringLiteral("\n<!DOCTYPE JPK [<!ENTITY e \"x\">]>"));
    EXPECT_EQ(Workspace::checkTemplate(templ).reason().toStdString(), Xml::kDtdRefused);
    EXPECT_TRUE(Workspace::checkTemplate(ws.jpkTemplate()));
    ws.setJpkTemplate(templ);
    c().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("JPK_FA4.xml"));
    // Generation with that template fails with the load error and the same refusal text, and no
    // file is created.
    EXPECT_FALSE(ws.generateJpk());
    EXPECT_EQ(port.messages.last().text,
              QStringLiteral("Błąd załadowania wzorca XML\r") + QString::fromUtf8(Xml::kDtdRefused));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK_FA4.xml"))));
}

} // namespace
