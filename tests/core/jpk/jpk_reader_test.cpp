/*
 * Drives Workspace::loadJpk over small JPK_FA XML files and checks what lands in the header
 * controls, in the four document tables (invoices, invoice lines, orders, order lines) and in the
 * messages a RecordingPort keeps. The Reader fixture builds each file from the shared header
 * kHead, a test body and the closing tag, and gives each file a new name in a TempHome. Records in
 * their usual order are read from the parser's event stream, and records met out of order are read
 * in a further node pass; several tests load the same data both ways and expect equal results.
 * Refused or broken files must leave the tables as they were, and valid samples must survive a
 * load and a new generation unchanged.
 */
#include "app/json_exchange.h"
#include "app/workspace.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Msg = RecordingPort::Message;

// Holds the header and first subject with a %CODE% placeholder for the form's code attribute. It
// leaves <JPK> open, so write() appends the records and the closing tag.
const QByteArray kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://jpk.mf.gov.pl/wzor/2022/02/17/02171/" xmlns:etd="http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/">
  <Naglowek>
    <KodFormularza kodSystemowy="%CODE%" wersjaSchemy="1-0">JPK_FA</KodFormularza>
    <WariantFormularza>4</WariantFormularza>
    <CelZlozenia>1</CelZlozenia>
    <DataWytworzeniaJPK>2023-09-01T10:00:00</DataWytworzeniaJPK>
    <DataOd>2023-08-01</DataOd>
    <DataDo>2023-08-31</DataDo>
    <KodUrzedu>1471</KodUrzedu>
  </Naglowek>
  <Podmiot1>
    <IdentyfikatorPodmiotu>
      <NIP>5261040828</NIP>
      <EUPLVATID>PL5261040828</EUPLVATID>
      <PelnaNazwa>Łąka Sp. z o.o.</PelnaNazwa>
    </IdentyfikatorPodmiotu>
    <AdresPodmiotu>
      <etd:KodKraju>PL</etd:KodKraju>
      <etd:Wojewodztwo>mazowieckie</etd:Wojewodztwo>
      <etd:Miejscowosc>Warszawa</etd:Miejscowosc>
    </AdresPodmiotu>
  </Podmiot1>
)";

// Members are built in declaration order, so port exists before ws takes its address, and SetUp
// then starts the workspace in the temporary home.
class Reader : public ::testing::Test
{
protected:
    void SetUp() override { ws.start({}, home.path()); }

    // The counter gives every call a new file name, so a test loading several files never
    // overwrites one it still needs. The default code is the one loaded without a question: older
    // codes ask to convert, and "JPK_FA(4)" without the space is refused.
    QString write(const QByteArray &body, const char *code = "JPK_FA (4)")
    {
        QByteArray text = kHead;
        text.replace("%CODE%", code);
        const QString name = QStringLiteral("JPK_%1.xml").arg(++m_files);
        home.write(name, text + body + "</JPK>\n");
        return home.file(name);
    }
    // Reads a stored invoice cell by 0-based row and field name; an absent value comes back as an
    // invalid QVariant.
    QVariant fak(int row, const char *field)
    {
        return t().invoices.valueAt(row, t().invoices.fieldIndex(QString::fromLatin1(field)));
    }
    DocumentTables &t() { return ws.tables(); }
    Controls &c() { return ws.controls(); }
    QString lastText() const { return port.messages.isEmpty() ? QString() : port.messages.last().text; }

    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
    int m_files = 0;
};

TEST_F(Reader, HeaderAndRecordsOfAFile)
{
    const QString file = write(R"(  <Faktura>
    <KodWaluty>PLN</KodWaluty><P_1>2023-08-02</P_1><P_2A>FV/1</P_2A><P_15>123.45</P_15><P_16>true</P_16>
  </Faktura>
  <Faktura><P_2A>FV/2</P_2A></Faktura>
  <FakturaCtrl><LiczbaFaktur>2</LiczbaFaktur><WartoscFaktur>1</WartoscFaktur></FakturaCtrl>
  <FakturaWiersz><P_2B>FV/1</P_2B><P_7>Śruby</P_7><P_11>100.00</P_11></FakturaWiersz>
  <FakturaWiersz><P_7>bez numeru</P_7></FakturaWiersz>
  <FakturaWierszCtrl/>
  <Zamowienie><P_2AZ>FV/2</P_2AZ><WartoscZamowienia>10</WartoscZamowienia>
    <ZamowienieWiersz><P_7Z>a</P_7Z></ZamowienieWiersz>
    <ZamowienieWiersz><P_7Z>b</P_7Z></ZamowienieWiersz>
    <ZamowienieWiersz/>
    <ZamowienieWiersz><P_7Z>c</P_7Z></ZamowienieWiersz>
  </Zamowienie>
  <Zamowienie><P_2AZ>FV/3</P_2AZ><ZamowienieWiersz><P_7Z>d</P_7Z></ZamowienieWiersz><P_2AZ>po</P_2AZ></Zamowienie>
  <ZamowienieCtrl/>
)");
    ASSERT_TRUE(ws.loadJpk(file));
    // The summary counts the two Faktura with their two lines, and two orders with four lines. The
    // empty ZamowienieWiersz of the first order makes no record, and the Ctrl elements make none
    // either.
    EXPECT_EQ(
        port.messages,
        QList<Msg>({{QStringLiteral("info"), applicationTitle(),
                     QStringLiteral("Wczytano dokumentów:\r\n2 - Faktur (pozycji:2)\r\n2 - Zamówień (pozycji:4)")}}));
    EXPECT_EQ(c().text(QStringLiteral("ed_NIP_Text")), QStringLiteral("5261040828"));
    EXPECT_EQ(c().text(QStringLiteral("ed_EUPLVATID_Text")), QStringLiteral("PL5261040828"));
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Łąka Sp. z o.o."));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodKraju_Text")), QStringLiteral("PL"));
    // The header has no Powiat element, so that control stays empty.
    EXPECT_EQ(c().text(QStringLiteral("ed_Powiat_Text")), QString());
    EXPECT_EQ(c().text(QStringLiteral("ed_DataWytworzeniaJPK_Text")), QStringLiteral("2023-09-01T10:00:00"));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodUrzedu_Text")), QStringLiteral("1471"));
    ASSERT_EQ(t().invoices.storedCount(), 2);
    EXPECT_EQ(fak(0, "P_1").toDate(), QDate(2023, 8, 2));
    EXPECT_EQ(fak(0, "P_15").toDouble(), 123.45);
    EXPECT_EQ(fak(0, "P_16"), QVariant(true));
    EXPECT_FALSE(fak(0, "P_17").isValid());
    // the line without P_2B belongs to the last invoice of the file
    EXPECT_EQ(t().invoiceLines.stringAt(1, 0), QStringLiteral("FV/2"));
    ASSERT_EQ(t().orderLines.storedCount(), 4);
    EXPECT_EQ(t().orderLines.stringAt(2, 1), QStringLiteral("c"));
    EXPECT_EQ(t().orderLines.valueAt(3, 0).toLongLong(), 2);
    EXPECT_EQ(t().orders.stringAt(1, 1), QStringLiteral("FV/3")); // children after the lines are not read
    EXPECT_TRUE(t().lineLinkOn());
}

TEST_F(Reader, ConversionsOfElementTexts)
{
    const QString file = write(R"(  <Faktura>
    <P_2A>  FV/1  </P_2A>
    <P_16>1</P_16><P_17>TRUE</P_17><P_18>false</P_18>
    <P_13_1>12,50</P_13_1><P_14_1>12.50</P_14_1><P_13_2></P_13_2><P_14_2>-1.5E2</P_14_2>
    <P_1>2023-8-5</P_1><P_6></P_6><P_22A>2023-02-30</P_22A>
    <Nieznane>x</Nieznane>
  </Faktura>
)");
    // Trimmed text is kept, and of the boolean spellings only lower-case words and digits count.
    // "12,50" and "-1.5E2" are no xs:decimal, so they are stored as 0 and listed in the last
    // message. An empty amount element is a valid 0 while an empty date stays null, and an unknown
    // element such as Nieznane is skipped without failing the load.
    ASSERT_TRUE(ws.loadJpk(file));
    EXPECT_EQ(fak(0, "P_2A").toString(), QStringLiteral("FV/1"));
    EXPECT_EQ(fak(0, "P_16"), QVariant(true)); // xs:boolean's "1"
    EXPECT_FALSE(fak(0, "P_17").isValid());    // its words are lower case
    EXPECT_EQ(fak(0, "P_18"), QVariant(false));
    EXPECT_EQ(fak(0, "P_13_1").toDouble(), 0.0);
    EXPECT_EQ(fak(0, "P_14_1").toDouble(), 12.5);
    EXPECT_TRUE(fak(0, "P_13_2").isValid());
    EXPECT_EQ(fak(0, "P_13_2").toDouble(), 0.0);
    // xs:decimal has no exponent: "-1.5E2" is no amount of the schema's, named like "12,50"
    EXPECT_EQ(fak(0, "P_14_2").toDouble(), 0.0);
    EXPECT_TRUE(lastText().contains(QStringLiteral("Faktura nr 1, P_14_2: „-1.5E2”"))) << lastText().toStdString();
    EXPECT_TRUE(lastText().contains(QStringLiteral("Faktura nr 1, P_13_1: „12,50”"))) << lastText().toStdString();
    EXPECT_EQ(fak(0, "P_1").toDate(), zeroDate());   // 8 characters
    EXPECT_FALSE(fak(0, "P_6").isValid());           // empty
    EXPECT_EQ(fak(0, "P_22A").toDate(), zeroDate()); // no such day
}

// What a schema-valid file says is what is read, on both roads: the stream of the first pass
// (invoices, and lines that follow them) and the nodes of a further pass (lines met before
// their invoices).
TEST_F(Reader, LegalShapesOfFieldsAndRunsOnBothRoads)
{
    // Each field mixes CDATA, comments, processing instructions and line breaks. The expected
    // values show the pieces joined, the comment and instruction dropped and the newlines around
    // CDATA trimmed, while comments and instructions between records are ignored.
    const QByteArray invoices = R"(  <Faktura><P_2A>
<![CDATA[FV/1]]>
</P_2A><P_3A>Warsza<!--x-->wa</P_3A><P_15><![CDATA[123.45]]></P_15><P_16><!-- metoda -->true</P_16>
<P_18A>1</P_18A><P_17>0</P_17><P_23><?pi x?>1</P_23></Faktura>
  <!-- przerwa między fakturami -->
  <Faktura><P_2A>FV/2</P_2A></Faktura>
  <?instrukcja?>
  <Faktura><P_2A>FV/3</P_2A></Faktura>
)";
    const QByteArray lines = R"(  <FakturaWiersz><P_2B><![CDATA[FV/1]]></P_2B><P_7>To<!-- c -->war</P_7><P_11>
<![CDATA[10.50]]>
</P_11></FakturaWiersz>
  <!-- a comment between two lines -->
  <FakturaWiersz><P_2B>FV/1</P_2B><P_7>drugi</P_7></FakturaWiersz>
)";
    // Putting the lines before the invoices sends them through the node road. Both tables are
    // emptied first so each pass counts only its own file.
    for (const bool linesFirst : {false, true}) {
        t().invoices.empty();
        t().invoiceLines.empty();
        ws.loadJpk(write(linesFirst ? lines + invoices : invoices + lines));
        const char *road = linesFirst ? "node road for the lines" : "event road";
        ASSERT_EQ(t().invoices.storedCount(), 3) << road;
        EXPECT_EQ(fak(0, "P_2A").toString(), QStringLiteral("FV/1")) << road;
        EXPECT_EQ(fak(0, "P_3A").toString(), QStringLiteral("Warszawa")) << road;
        EXPECT_EQ(fak(0, "P_15").toDouble(), 123.45) << road;
        EXPECT_EQ(fak(0, "P_16"), QVariant(true)) << road;
        EXPECT_EQ(fak(0, "P_18A"), QVariant(true)) << road;
        EXPECT_EQ(fak(0, "P_17"), QVariant(false)) << road;
        EXPECT_EQ(fak(0, "P_23"), QVariant(true)) << road;
        EXPECT_EQ(fak(2, "P_2A").toString(), QStringLiteral("FV/3")) << road;
        ASSERT_EQ(t().invoiceLines.storedCount(), 2) << road;
        // Both lines carry FV/1, one of them through CDATA, so both are found under that key.
        EXPECT_EQ(t().invoiceLines.rowsWithKey(QStringLiteral("FV/1")).size(), size_t(2)) << road;
        const DocumentTable &poz = t().invoiceLines;
        EXPECT_EQ(poz.stringAt(0, poz.fieldIndex(QStringLiteral("P_7"))), QStringLiteral("Towar")) << road;
        EXPECT_EQ(poz.valueAt(0, poz.fieldIndex(QStringLiteral("P_11"))).toDouble(), 10.5) << road;
        // The file has no orders, so the summary has only the invoice part.
        EXPECT_EQ(lastText(), QStringLiteral("Wczytano dokumentów:\r\n3 - Faktur (pozycji:2)")) << road;
    }
    // an element inside a field (not schema-valid) still leaves the field without a value
    t().invoices.empty();
    ws.loadJpk(write("  <Faktura><P_2A>FV/9</P_2A><P_3A>a<b>c</b></P_3A></Faktura>\n"));
    EXPECT_EQ(fak(0, "P_3A").toString(), QString());
}

TEST_F(Reader, VersionsAndTheirQuestions)
{
    struct Case
    {
        const char *code;
        bool answer;
        const char *caption;
        const char *question;
        int invoices;
        const char *kind;
        const char *euplvatid;
    };
    // Each older code asks to convert to the next version. A yes loads the record, and version 1
    // data arrives with RodzajFaktury turned from POZ into VAT, while a no loads nothing. Only
    // version 4 copies EUPLVATID from the header; the others keep the control's earlier text.
    const Case cases[] = {
        {"JPK_FA (3)", true, "Wczytywany JPK_FA(3) ?",
         "Plik zawiera dane JPK_FA(3).\r\nCzy wczytać i przekonwertować na JPK_FA(4) ?", 1, "POZ", "wcześniej"},
        {"JPK_FA (2)", true, "Wczytywany JPK_FA(2) ?",
         "Plik zawiera dane JPK_FA(2).\r\nCzy wczytać i przekonwertować na JPK_FA(3) ?", 1, "POZ", "wcześniej"},
        {"JPK_FA (1)", true, "Wczytywany JPK_FA(1) ?",
         "Plik zawiera dane JPK_FA(1).\r\nCzy wczytać i przekonwertować na JPK_FA(2) ?", 1, "VAT", "wcześniej"},
        {"JPK_FA (1)", false, "Wczytywany JPK_FA(1) ?",
         "Plik zawiera dane JPK_FA(1).\r\nCzy wczytać i przekonwertować na JPK_FA(2) ?", 0, "", "wcześniej"},
        {"JPK_FA (4)", true, nullptr, nullptr, 1, "POZ", "PL5261040828"},
    };
    for (const Case &cs : cases) {
        RecordingPort p;
        // A fresh port and workspace per case keep the messages and tables of each version apart.
        Workspace w(&p);
        w.start({}, home.path());
        w.controls().setText(QStringLiteral("ed_EUPLVATID_Text"), QStringLiteral("wcześniej"));
        // The answer is queued before loading so the version question, when asked, finds it.
        p.queueAnswer(cs.answer);
        w.loadJpk(write("  <Faktura><P_2A>FV/1</P_2A><RodzajFaktury>POZ</RodzajFaktury></Faktura>\n", cs.code));
        if (cs.caption) {
            ASSERT_FALSE(p.messages.isEmpty());
            EXPECT_EQ(p.messages.first(),
                      (Msg{QStringLiteral("question"), QString::fromUtf8(cs.caption), QString::fromUtf8(cs.question)}));
        } else {
            // Version 4 asks nothing, so only one message is recorded.
            EXPECT_EQ(p.messages.size(), 1);
        }
        ASSERT_EQ(w.tables().invoices.storedCount(), cs.invoices) << cs.code;
        if (cs.invoices) {
            EXPECT_EQ(w.tables().invoices.stringAt(0, w.tables().invoices.fieldIndex(QStringLiteral("RodzajFaktury"))),
                      QString::fromLatin1(cs.kind))
                << cs.code;
        }
        EXPECT_EQ(w.controls().text(QStringLiteral("ed_EUPLVATID_Text")), QString::fromUtf8(cs.euplvatid)) << cs.code;
    }
}

TEST_F(Reader, AFileThatCannotBeReadWholeChangesNothing)
{
    // each fault stands after a first good invoice: once the load stopped there and reported
    // "Wczytano dokumentów: 1"
    QFile f(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/rich_valid.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rich = f.readAll();
    // second is the offset of the second <Faktura>. Each faulty text keeps the first invoice,
    // writes its own replacement tag and continues with rich.mid(second + 9), which skips the nine
    // characters of the original tag.
    const qsizetype second = rich.indexOf("<Faktura>", rich.indexOf("<Faktura>") + 1);
    ASSERT_GT(second, 0);
    struct Case
    {
        const char *what;
        QByteArray text;
        const char *reason;
    };
    // Each case breaks the file in one way after a good first invoice, and reason is a text that
    // the error message must contain.
    const Case cases[] = {
        {"a text node over libxml2's limit",
         rich.left(second) + "<Faktura><P_2A>" + QByteArray(10'000'001, 'A') + "</P_2A>" + rich.mid(second + 9),
         "Tekst jednego elementu przekracza limit parsera"},
        {"elements nested deeper than libxml2's limit",
         rich.left(second) + "<Faktura>" + QByteArray("<x>").repeated(300) + QByteArray("</x>").repeated(300) +
             rich.mid(second + 9),
         "Elementy zagnieżdżone głębiej, niż pozwala parser"},
        {"a file cut short", rich.left(second + 200), "Przedwczesny koniec danych w elemencie"},
        {"an empty file", QByteArray(), "Dokument jest pusty"},
        {"a text that is no XML", "hello", "nie jest dokumentem XML"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<JPK/>", "XML"},
        {"an internal DTD declaring an entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE JPK [<!ENTITY y \"yyy\">]>\n" + rich.mid(rich.indexOf("<JPK")),
         "Plik zawiera deklaracje DTD, których program nie przyjmuje"},
        {"an element with 200,000 attributes (once minutes in libxml2, for each pass)",
         rich.left(second) + "<Faktura" +
             [] {
                 QByteArray attributes;
                 for (int i = 0; i < 200'000; ++i)
                     attributes += " a" + QByteArray::number(i) + "=\"x\"";
                 return attributes;
             }() +
             ">" + rich.mid(second + 9),
         "ma więcej niż 256 atrybutów"},
    };
    // Append mode is on, so a partial read would add to the single row "moja"; the count of 1
    // shows nothing was added, and no summary message may appear.
    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), true);
    for (const Case &cs : cases) {
        port.messages.clear();
        t().invoices.empty();
        t().invoices.append();
        t().invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("moja"));
        t().invoices.post();
        home.write(QStringLiteral("bad.xml"), cs.text);
        EXPECT_FALSE(ws.loadJpk(home.file(QStringLiteral("bad.xml")))) << cs.what;
        ASSERT_FALSE(port.messages.isEmpty()) << cs.what;
        EXPECT_TRUE(lastText().startsWith(QStringLiteral("Błąd wczytania pliku XML\r")))
            << cs.what << ": " << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(QString::fromUtf8(cs.reason))) << cs.what << ": " << lastText().toStdString();
        for (const Msg &m : port.messages)
            EXPECT_FALSE(m.text.startsWith(QStringLiteral("Wczytano"))) << cs.what;
        EXPECT_EQ(t().invoices.storedCount(), 1) << cs.what << ": nothing of the file is kept";
        EXPECT_EQ(t().invoiceLines.storedCount(), 0) << cs.what;
    }
}

TEST_F(Reader, RefusedFiles)
{
    struct Case
    {
        QByteArray text;
        QStringList messages;
    };
    const QString title = applicationTitle();
    QByteArray noSpace = kHead;
    noSpace.replace("%CODE%", "JPK_FA(4)");
    // The first case differs from an accepted file only in its code lacking the space. The second
    // has no JPK root and yields two messages, the second being the no-records one.
    const Case cases[] = {
        {noSpace + "</JPK>",
         {QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"JPK_FA (4)\"")}},
        {"<?xml version=\"1.0\"?><Faktura/>",
         {QStringLiteral("Plik XML nie zawiera bloku <JPK>"), QStringLiteral("Plik nie zawierał żadnych pozycji")}},
    };
    for (const Case &cs : cases) {
        RecordingPort p;
        Workspace w(&p);
        w.start({}, home.path());
        w.tables().invoices.append();
        w.tables().invoices.post();
        w.markSaved(); // the record is in a file: the load asks nothing
        home.write(QStringLiteral("bad.xml"), cs.text);
        EXPECT_FALSE(w.loadJpk(home.file(QStringLiteral("bad.xml"))));
        QStringList texts;
        for (const Msg &m : p.messages)
            texts << m.text;
        EXPECT_EQ(texts, cs.messages);
        EXPECT_EQ(w.tables().invoices.storedCount(), 1) << "nothing changed";
    }
    // A file that is not well-formed XML reports the XML load error at the start of the last
    // message.
    home.write(QStringLiteral("broken.xml"), "<JPK><Naglowek></JPK>");
    EXPECT_FALSE(ws.loadJpk(home.file(QStringLiteral("broken.xml"))));
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("Błąd wczytania pliku XML\r"))) << lastText().toStdString();
}

TEST_F(Reader, AppendingTwiceDoublesEverything)
{
    const QString file = write(R"(  <Faktura><P_2A>FV/1</P_2A></Faktura>
  <FakturaWiersz><P_2B>FV/1</P_2B></FakturaWiersz>
  <Zamowienie><P_2AZ>FV/1</P_2AZ><ZamowienieWiersz><P_7Z>a</P_7Z></ZamowienieWiersz></Zamowienie>
)");
    // With append on, the second load adds a copy of every record instead of replacing them.
    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), true);
    ws.loadJpk(file);
    ws.loadJpk(file);
    EXPECT_EQ(t().invoices.storedCount(), 2);
    EXPECT_EQ(t().invoiceLines.storedCount(), 2);
    EXPECT_EQ(t().orders.storedCount(), 2);
    EXPECT_EQ(t().orderLines.storedCount(), 2);
    // The second order and its line take counter 2.
    EXPECT_EQ(t().orders.valueAt(1, 0).toLongLong(), 2);
    EXPECT_EQ(t().orderLines.valueAt(1, 0).toLongLong(), 2);
    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), false);
    // Turning append off makes the load replace the records, so one invoice remains, yet the order
    // counter starts after the earlier 2.
    ws.loadJpk(file);
    EXPECT_EQ(t().invoices.storedCount(), 1);
    EXPECT_EQ(t().orders.valueAt(0, 0).toLongLong(), 3); // the counter goes on
}

TEST_F(Reader, OrdersWithoutInvoicesAndRunsOutOfOrder)
{
    // lines before invoices: invoices are still read first, so a line without P_2B takes the last invoice
    ws.loadJpk(write(R"(  <FakturaWiersz><P_7>bez numeru</P_7></FakturaWiersz>
  <Zamowienie><P_2AZ>Z/1</P_2AZ></Zamowienie>
  <Faktura><P_2A>FV/1</P_2A></Faktura>
  <Faktura><P_2A>FV/2</P_2A></Faktura>
)"));
    EXPECT_EQ(t().invoiceLines.stringAt(0, 0), QStringLiteral("FV/2"));
    // The order's line count is 0 because it has no ZamowienieWiersz, and both kinds of records
    // share the one summary.
    EXPECT_EQ(lastText(), QStringLiteral("Wczytano dokumentów:\r\n2 - Faktur (pozycji:1)\r\n1 - Zamówień (pozycji:0)"));

    ws.loadJpk(write("  <Zamowienie><P_2AZ>Z/1</P_2AZ></Zamowienie>\n"));
    // With no invoice, the invoice part of the summary is an empty line between the two line
    // breaks.
    EXPECT_EQ(lastText(), QStringLiteral("Wczytano dokumentów:\r\n\r\n1 - Zamówień (pozycji:0)"));
    // A body with no records gives the no-records message instead of a summary.
    ws.loadJpk(write(""));
    EXPECT_EQ(lastText(), QStringLiteral("Plik nie zawierał żadnych pozycji"));
}

TEST_F(Reader, RecordsInOrderAndOutOfOrderAreReadAlike)
{
    // the usual order is read from the parser's events in one stream, records met out of
    // order by the node road of a further pass: both give a field the same text
    const QByteArray lines =
        R"(  <FakturaWiersz><P_2B>FV/1</P_2B><P_7>  z odstępami  </P_7><P_8A><!-- uwaga -->szt</P_8A>
    <P_8B><![CDATA[2.5]]></P_8B><P_9A>1<b>0</b></P_9A><P_11/><P_12>23</P_12></FakturaWiersz>
  <FakturaWiersz><P_2B>FV/1</P_2B><P_7>a &amp; b &lt;c&gt;</P_7><P_11>-7.50</P_11></FakturaWiersz>
)";
    const QByteArray orders = R"(  <Zamowienie><P_2AZ>FV/1</P_2AZ><WartoscZamowienia>10</WartoscZamowienia>
    <ZamowienieWiersz><P_7Z>pierwszy</P_7Z><P_11NettoZ>1</P_11NettoZ></ZamowienieWiersz>
    <ZamowienieWiersz>   </ZamowienieWiersz>
    <ZamowienieWiersz><!-- tylko uwaga --></ZamowienieWiersz>
    <ZamowienieWiersz><P_7Z>drugi</P_7Z></ZamowienieWiersz>
    <!-- koniec -->
    <ZamowienieWiersz><P_7Z>po uwadze</P_7Z></ZamowienieWiersz>
  </Zamowienie>
)";
    const QByteArray invoices = "  <Faktura><P_2A>FV/1</P_2A><P_15>12.30</P_15></Faktura>\n";
    // Turns every stored row of the four tables into one string: the table name, then each field's
    // text with ∅ marking null. Integer fields are left out because the order counter keeps rising
    // between loads and would differ.
    auto snapshot = [this] {
        QStringList rows;
        for (DocumentTable *table : {&t().invoices, &t().invoiceLines, &t().orders, &t().orderLines})
            for (int r = 0; r < table->storedCount(); ++r) {
                QStringList cells;
                for (int f = 0; f < table->fieldCount(); ++f)
                    if (table->fields().at(f).type != FieldType::Integer) // the orders' own counter
                        cells << table->valueAt(r, f).toString() +
                                     (table->isNullAt(r, f) ? QStringLiteral("∅") : QString());
                rows << table->name() + u':' + cells.join(u'|');
            }
        return rows;
    };
    ws.loadJpk(write(invoices + lines + orders));
    const QStringList inOrder = snapshot();
    // The second file reverses the order, so lines and orders come before their invoice and take
    // the node road, yet the snapshots must match field for field.
    ws.loadJpk(write(orders + lines + invoices));
    EXPECT_EQ(snapshot(), inOrder);
    // and what the texts are
    ASSERT_EQ(t().invoiceLines.storedCount(), 2);
    const DocumentTable &poz = t().invoiceLines;
    EXPECT_EQ(poz.stringAt(0, poz.fieldIndex(QStringLiteral("P_7"))), QStringLiteral("z odstępami"));
    EXPECT_EQ(poz.stringAt(0, poz.fieldIndex(QStringLiteral("P_8A"))),
              QStringLiteral("szt")); // a comment is no part of it
    EXPECT_EQ(poz.floatAt(0, poz.fieldIndex(QStringLiteral("P_8B"))), 2.5);
    // P_9A holds an element, so it gets no number and reads 0.
    EXPECT_EQ(poz.floatAt(0, poz.fieldIndex(QStringLiteral("P_9A"))), 0.0);
    EXPECT_FALSE(poz.isNullAt(0, poz.fieldIndex(QStringLiteral("P_11")))); // an empty element is 0
    EXPECT_EQ(poz.stringAt(1, poz.fieldIndex(QStringLiteral("P_7"))), QStringLiteral("a & b <c>"));
    // the order's lines: an empty one or one with only a comment is no record, and a comment
    // between two lines leaves them going
    ASSERT_EQ(t().orderLines.storedCount(), 3);
    EXPECT_EQ(t().orderLines.stringAt(1, t().orderLines.fieldIndex(QStringLiteral("P_7Z"))), QStringLiteral("drugi"));
    EXPECT_EQ(t().orderLines.stringAt(2, t().orderLines.fieldIndex(QStringLiteral("P_7Z"))),
              QStringLiteral("po uwadze"));
}

TEST_F(Reader, TooLongTextsAreCutAndCountedOnce)
{
    // The 300 characters of P_2A are cut to the field's 256 and "EURO" to "EUR", and the message
    // counts the two cut values.
    ws.loadJpk(write("  <Faktura><P_2A>" + QByteArray(300, 'A') + "</P_2A><KodWaluty>EURO</KodWaluty></Faktura>\n"));
    EXPECT_EQ(fak(0, "P_2A").toString().size(), 256);
    EXPECT_EQ(fak(0, "KodWaluty").toString(), QStringLiteral("EUR"));
    EXPECT_EQ(lastText(), QStringLiteral("Skrócono 2 wartości dłuższych niż ich pola w tabelach."));
}

TEST_F(Reader, GenerateLoadGenerateGivesTheSameFile)
{
    // Imports a prepared JSON data set. The home becomes the current directory so the relative
    // name first.xml is generated there, and the ASSERT below makes sure the data includes orders
    // and a correction.
    const Result<> imported = JsonExchange::importFile(ws, QStringLiteral(TAVRIX_TEST_DATA "/round_trip.json"));
    ASSERT_TRUE(imported) << imported.reason().toStdString();
    QDir::setCurrent(home.path());
    c().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("first.xml"));
    ASSERT_TRUE(ws.generateJpk());
    const QByteArray first = home.read(QStringLiteral("first.xml"));
    ASSERT_TRUE(first.contains("<Zamowienie>") && first.contains("KOREKTA"));

    RecordingPort p;
    Workspace again(&p);
    // A separate workspace loads that file and generates second.xml from it, so only what the load
    // read can reach the second file.
    again.start({}, home.path());
    ASSERT_TRUE(again.loadJpk(home.file(QStringLiteral("first.xml"))));
    again.controls().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("second.xml"));
    ASSERT_TRUE(again.generateJpk());
    QByteArray second = home.read(QStringLiteral("second.xml"));
    // DataWytworzeniaJPK holds the time of generation, so it is removed from both texts before
    // they are compared.
    const QRegularExpression stamp(QStringLiteral("<DataWytworzeniaJPK>[^<]*</DataWytworzeniaJPK>"));
    EXPECT_EQ(QString::fromUtf8(second).replace(stamp, QString()), QString::fromUtf8(first).replace(stamp, QString()));
}

TEST_F(Reader, SamplesLoadAndTheValidOnesGenerateValidFiles)
{
    // The FA(4) schema and a link to the schemas folder are placed in the home, which becomes the
    // current directory before the files are generated with verification on.
    QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS ""), home.file(QStringLiteral("schemas")));
    QDir::setCurrent(home.path());
    const QString samples = QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4");
    QStringList files;
    for (const QString &f : QDir(samples).entryList({QStringLiteral("*.xml")}, QDir::Files))
        files << samples + u'/' + f;
    // At least four samples must be found, so an empty or wrong folder fails instead of passing
    // with no checks.
    ASSERT_GE(files.size(), 4);
    for (const QString &file : files) {
        RecordingPort p;
        Workspace w(&p);
        w.start({}, home.path());
        ASSERT_TRUE(w.loadJpk(file)) << file.toStdString();
        EXPECT_TRUE(p.messages.last().text.startsWith(QStringLiteral("Wczytano dokumentów:\r\n")))
            << file.toStdString();
        if (!file.endsWith(QStringLiteral("_valid.xml")))
            continue; // the others are broken on purpose, or partial
        w.controls().setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("again.xml"));
        w.controls().setChecked(QStringLiteral("chb_Weryfikuj_Checked"), true);
        // Queued for a question that generateJpk may ask while verifying.
        p.queueAnswer(true);
        ASSERT_TRUE(w.generateJpk());
        // The last message must report a built file that matches the XSD.
        EXPECT_EQ(p.messages.last().text, QStringLiteral("Budowa pliku again.xml zgodna ze schemą XSD"))
            << file.toStdString();
    }
}

} // namespace

namespace {

// A number the schema's types do not allow (xs:decimal: no exponent, no INF or NaN, a point)
// is no number: the field gets 0,00 and the load names it, on both roads of reading.
TEST_F(Reader, NumbersTheSchemaDoesNotAllowAreNamed)
{
    // Five values fail: NaN, "1,5", 1e41, INF and the line's 1e309. Surrounding spaces and a
    // leading '+' are allowed, as FV/3 shows.
    const QByteArray invoices = R"(  <Faktura><P_2A>FV/1</P_2A><P_15>NaN</P_15><P_13_1>1,5</P_13_1></Faktura>
  <Faktura><P_2A>FV/2</P_2A><P_15>1e41</P_15><P_14_1>INF</P_14_1></Faktura>
  <Faktura><P_2A>FV/3</P_2A><P_15>  249634.75 </P_15><P_13_1>+12.5</P_13_1></Faktura>
)";
    const QByteArray lines = R"(  <FakturaWiersz><P_2B>FV/2</P_2B><P_11>1e309</P_11></FakturaWiersz>
)";
    for (const bool linesFirst : {false, true}) {
        const char *road = linesFirst ? "node road for the lines" : "event road";
        t().invoices.empty();
        t().invoiceLines.empty();
        // Messages are cleared so lastText is this load's report.
        port.messages.clear();
        ws.loadJpk(write(linesFirst ? lines + invoices : invoices + lines));
        ASSERT_EQ(t().invoices.storedCount(), 3) << road;
        EXPECT_EQ(fak(0, "P_15").toDouble(), 0.0) << road;
        EXPECT_EQ(fak(1, "P_15").toDouble(), 0.0) << road << ": 1e41 is no xs:decimal";
        EXPECT_EQ(fak(2, "P_15").toDouble(), 249634.75) << road;
        EXPECT_EQ(fak(2, "P_13_1").toDouble(), 12.5) << road;
        const QString said = lastText();
        // The report begins with the count of such numbers and then names each one by record kind,
        // its ordinal in the file, the field and the text.
        EXPECT_TRUE(said.startsWith(QStringLiteral("Liczb niezgodnych z typem pola w schemie (zapisano 0,00): 5")))
            << road << said.toStdString();
        for (const char *note :
             {"Faktura nr 1, P_15: „NaN”", "Faktura nr 1, P_13_1: „1,5”", "Faktura nr 2, P_15: „1e41”",
              "Faktura nr 2, P_14_1: „INF”", "FakturaWiersz nr 1, P_11: „1e309”"})
            EXPECT_TRUE(said.contains(QString::fromUtf8(note))) << road << " " << note << "\n" << said.toStdString();
    }
}

} // namespace

namespace {

// The header's texts are read as the records' are: CDATA and a comment inside are no obstacle.
TEST_F(Reader, HeaderTextsWithCdataOrACommentInside)
{
    // Writes an ordinary file, then reads it back by name to edit its header.
    QByteArray text = home.read(QFileInfo(write("  <Faktura><P_2A>FV/1</P_2A></Faktura>\n")).fileName());
    text.replace("<etd:Miejscowosc>Warszawa</etd:Miejscowosc>", "<etd:Miejscowosc>War<!-- -->szawa</etd:Miejscowosc>");
    text.replace("<PelnaNazwa>Łąka Sp. z o.o.</PelnaNazwa>", "<PelnaNazwa><![CDATA[Łąka & syn]]> sp. j.</PelnaNazwa>");
    // QByteArray::replace changes nothing when the text is absent, so this checks that both edits
    // took place.
    ASSERT_TRUE(text.contains("War<!-- -->szawa") && text.contains("CDATA"));
    home.write(QStringLiteral("naglowek.xml"), text);
    ws.loadJpk(home.file(QStringLiteral("naglowek.xml")));
    EXPECT_EQ(c().text(QStringLiteral("ed_Miejscowosc_Text")), QStringLiteral("Warszawa"));
    // The '&' inside CDATA is kept as it stands and joined with the text after it.
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Łąka & syn sp. j."));
}

} // namespace
