#include "app/workspace.h"
#include "import/import_driver.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

using Msg = RecordingPort::Message;

// The driver as a command runs it: what it has to say is told to the port, here after each of
// its steps, so that a test sees where in the import each word came.
class Told : public ImportDriver
{
public:
    Told(const WorkContext &context, UserPort &port) : ImportDriver(context), m_port(port) {}
    bool readImportFile(const QString &path, std::initializer_list<MappingTables::Kind> maps = {
                                                 MappingTables::NAG, MappingTables::FAK, MappingTables::POS,
                                                 MappingTables::ZAM, MappingTables::ZPOS})
    {
        return told(ImportDriver::readImportFile(path, maps));
    }
    void importCommonBlocks()
    {
        ImportDriver::importCommonBlocks();
        told(true);
    }
    void importCommonFile(const QString &path)
    {
        ImportDriver::importCommonFile(path);
        told(true);
    }
    bool importHeaderBlock(int start) { return told(ImportDriver::importHeaderBlock(start)); }
    bool importHeaderFile(const QString &path) { return told(ImportDriver::importHeaderFile(path)); }
    bool importInvoiceBlock(int start) { return told(ImportDriver::importInvoiceBlock(start)); }
    bool importInvoiceFile(const QString &path) { return told(ImportDriver::importInvoiceFile(path)); }
    bool importOrderFile(const QString &path) { return told(ImportDriver::importOrderFile(path)); }

private:
    bool told(bool result)
    {
        const QList<Report::Said> &said = report().said();
        for (; m_told < said.size(); ++m_told) {
            const Report::Said &s = said.at(m_told);
            if (s.kind == Report::Said::Kind::Failure)
                m_port.failure(applicationTitle(), s.text);
            else if (s.kind == Report::Said::Kind::Notice)
                m_port.notice(applicationTitle(), s.text);
            else
                m_port.info(applicationTitle(), s.text);
        }
        return result;
    }
    UserPort &m_port;
    qsizetype m_told = 0;
};

// A small layout: invoice rows "FAK;number;net", line rows "POZ;name;value", orders
// "ZAM;number;value" and order lines "POZ;name".
class Import : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ws.start({}, home.path());
        c().setItemIndex(QStringLiteral("cb_separator_ItemIndex"), 2); // ";"
        MappingTables &m = ws.maps();
        m.grid(MappingTables::FAK).setCell(3, 3, QStringLiteral("2"));  // P_2A
        m.grid(MappingTables::FAK).setCell(3, 29, QStringLiteral("3")); // P_15
        m.grid(MappingTables::POS).setCell(3, 2, QStringLiteral("2"));  // P_7
        m.grid(MappingTables::POS).setCell(3, 8, QStringLiteral("3"));  // P_11
        m.grid(MappingTables::ZAM).setCell(3, 2, QStringLiteral("2"));  // P_2AZ
        m.grid(MappingTables::ZPOS).setCell(3, 2, QStringLiteral("2")); // P_7Z
    }
    Controls &c() { return ws.controls(); }
    DocumentTables &t() { return ws.tables(); }
    QString file(const QString &text, const char *codec = "windows-1250")
    {
        QStringEncoder e(codec);
        const QString name = QStringLiteral("in%1.txt").arg(++m_files);
        home.write(name, e.encode(text));
        return home.file(name);
    }
    // Runs the invoice pass over a separate file; returns "number:line names|…".
    QString invoices(const QString &text, bool *ok = nullptr, const char *codec = "windows-1250")
    {
        Told d(ws.context(), port);
        EXPECT_TRUE(d.readImportFile(file(text, codec)));
        const bool result = d.importInvoiceBlock(0);
        if (ok)
            *ok = result;
        return summary();
    }
    QString summary()
    {
        QStringList out;
        DocumentTable &f = t().invoices;
        DocumentTable &p = t().invoiceLines;
        for (int r = 0; r < f.storedCount(); ++r) {
            QStringList names;
            for (int l : p.rowsWithKey(f.stringAt(r, 2)))
                names << p.stringAt(l, 1);
            out << f.stringAt(r, 2) + u':' + names.join(u',');
        }
        return out.join(u'|');
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Msg &m : port.messages)
            out << m.text;
        return out;
    }

    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
    int m_files = 0;
};

TEST_F(Import, DefaultLayout)
{
    bool ok = false;
    EXPECT_EQ(
        invoices(QStringLiteral("FAK;FV/1/2023;10\nPOZ;Usługa A;1\nPOZ;Usługa B;2\n\nFAK;FV/2/2023;5\nPOZ;Usługa C;3"),
                 &ok),
        QStringLiteral("FV/1/2023:Usługa A,Usługa B|FV/2/2023:Usługa C"));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(port.messages.isEmpty());
    EXPECT_TRUE(t().lineLinkOn());
}

TEST_F(Import, TheKsefNumberIsMappedLikeAnyField)
{
    // the program's own field has its row at the end of the invoice table's mapping
    ws.maps().grid(MappingTables::FAK).setCell(3, 58, QStringLiteral("4"));
    ASSERT_EQ(ws.maps().grid(MappingTables::FAK).cell(0, 58), QStringLiteral("NrKSeF"));
    invoices(QStringLiteral("FAK;FV/1/2023;10;5261040828-20260203-0A1B2C-3D4E5F-AB\nPOZ;Usługa A;1"));
    ASSERT_EQ(t().invoices.storedCount(), 1);
    EXPECT_EQ(t().invoices.stringAt(0, t().invoices.fieldIndex(QStringLiteral("NrKSeF"))),
              QStringLiteral("5261040828-20260203-0A1B2C-3D4E5F-AB"));
}

TEST_F(Import, TextsOfEveryCharacterClassAreStoredAsTheExportHasThem)
{
    // Polish letters, CJK, emoji with a skin tone (pairs of UTF-16 units), combining marks,
    // ligatures: kept to the character, in a row of its own and shared by rows that repeat it,
    // and an invoice's number made of them still finds its lines
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 1); // UTF-8
    const QStringList names = {QStringLiteral("Żółć gęślą jaźń"), QStringLiteral("中文漢字かな"),
                               QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
                               QString::fromUtf8("e\xCC\x81 a\xCC\xA8 \xEF\xAC\x81 \xC3\x9F \xCE\xA9")};
    const QString number = QStringLiteral("FV/") + names.at(2) + names.at(3);
    QString text = QStringLiteral("FAK;") + number + QStringLiteral(";10\n");
    QStringList expected;
    for (const QString &name : names)
        for (int i = 0; i < 2; ++i) {
            text += QStringLiteral("POZ;") + name + QStringLiteral(";1\n");
            expected << name;
        }
    text += QStringLiteral("POZ;") + names.first() + QStringLiteral(";1\n");
    expected << names.first();
    const QString got = invoices(text, nullptr, "UTF-8");
    EXPECT_EQ(got, number + u':' + expected.join(u','));

    // and the JPK file holds each of them as the export's own bytes
    c().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
    c().setText(QStringLiteral("ed_PelnaNazwa_Text"), names.at(1));
    c().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
    c().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
    c().setText(QStringLiteral("fn_JPK_Text"), home.file(QStringLiteral("JPK.xml")));
    ASSERT_TRUE(ws.generateJpk()) << texts().join(u'\n').toStdString();
    const QByteArray jpk = home.read(QStringLiteral("JPK.xml"));
    EXPECT_TRUE(jpk.contains(QByteArray("<PelnaNazwa>" + names.at(1).toUtf8() + "</PelnaNazwa>")));
    EXPECT_TRUE(jpk.contains(QByteArray("<P_2A>" + number.toUtf8() + "</P_2A>")));
    for (const QString &name : names) {
        const QByteArray element("<P_7>" + name.toUtf8() + "</P_7>");
        EXPECT_EQ(jpk.count(element), name == names.first() ? 3 : 2) << element.toStdString();
    }
}

TEST_F(Import, LayoutOptions)
{
    struct Case
    {
        const char *what;
        QStringList settings;
        const char *text;
        const char *expected;
    };
    const QString fakFilter = QStringLiteral("chb_FAK_BeginIf_Checked=TRUE");
    const Case cases[] = {
        {"row filter, lists ended by the row prefix",
         {fakFilter, QStringLiteral("rb_PozEnd_FakId_Checked=TRUE")},
         "Sprzedaż 08.2023\nFAK;FV/1\nPOZ;A\nFAK;FV/2\nFAK;FV/3\nPOZ;B",
         "FV/1:A|FV/2:|FV/3:B"},
        {"lists ended by another beginning consume the ending line",
         {QStringLiteral("chb_POZ_BeginIf_Checked=TRUE"), QStringLiteral("rb_PozEnd_InnyStart_Checked=TRUE")},
         "FAK;FV/1\nPOZ;A\nFAK;FV/2\nFAK;FV/3\nPOZ;B",
         "FV/1:A|FV/3:B"},
        {"a line failing the line filter is skipped under another end option",
         {QStringLiteral("chb_POZ_BeginIf_Checked=TRUE")},
         "FAK;FV/1\nPOZ;A\nuwaga\nPOZ;B\n\nFAK;FV/2",
         "FV/1:A,B|FV/2:"},
        {"headings before each invoice, lists ended by the heading",
         {QStringLiteral("chb_FAK_Naglowek_Checked=TRUE"), QStringLiteral("rb_PozEnd_Faktura_Checked=TRUE")},
         "tytuł\n[Faktura]\nFAK;FV/1\nPOZ;A\n[Faktura]\nFAK;FV/2\nPOZ;B",
         "FV/1:A|FV/2:B"},
        {"lines after their own heading; a missing one passes over the rest",
         {QStringLiteral("rb_PozPoNaglowku_Checked=TRUE")},
         "FAK;FV/1\nopis\n[Pozycje]\nPOZ;A\n\nFAK;FV/2\nFAK;FV/3",
         "FV/1:A|FV/2:"},
        {"two empty lines swallow the next invoice",
         {},
         "FAK;FV/1\nPOZ;A\n\n\nFAK;FV/2\nPOZ;B\n\nFAK;FV/3",
         "FV/1:A|FV/3:"},
        {"a descriptive first line",
         {QStringLiteral("chb_FAK_OdDrugiegoWiersza_Checked=TRUE")},
         "Numer;Kwota\nFAK;FV/1\n",
         "FV/1:"},
        {"the last line is an invoice", {}, "FAK;FV/1", "FV/1:"},
        {"an empty row prefix skips everything",
         {fakFilter, QStringLiteral("ed_FAK_BeginIf_Text=")},
         "FAK;FV/1\nPOZ;A",
         ""},
    };
    for (const Case &cs : cases) {
        RecordingPort p;
        Workspace w(&p);
        w.start({}, home.path());
        for (int k = 0; k < MappingTables::KindCount; ++k)
            for (int r = 0; r < ws.maps().grid(MappingTables::Kind(k)).rowCount(); ++r)
                for (int col = 0; col < 6; ++col)
                    w.maps()
                        .grid(MappingTables::Kind(k))
                        .setCell(col, r, ws.maps().grid(MappingTables::Kind(k)).cell(col, r));
        w.controls().setItemIndex(QStringLiteral("cb_separator_ItemIndex"), 2);
        for (const QString &s : cs.settings)
            ASSERT_TRUE(w.controls().setFromText(s.section(u'=', 0, 0), s.section(u'=', 1)));
        Told d(w.context(), port);
        ASSERT_TRUE(d.readImportFile(file(QString::fromUtf8(cs.text))));
        d.importInvoiceBlock(0);
        QStringList out;
        for (int r = 0; r < w.tables().invoices.storedCount(); ++r) {
            QStringList names;
            for (int l : w.tables().invoiceLines.rowsWithKey(w.tables().invoices.stringAt(r, 2)))
                names << w.tables().invoiceLines.stringAt(l, 1);
            out << w.tables().invoices.stringAt(r, 2) + u':' + names.join(u',');
        }
        EXPECT_EQ(out.join(u'|'), QString::fromUtf8(cs.expected)) << cs.what;
    }
}

TEST_F(Import, FailedRowsAndLines)
{
    // an invoice row that is aborted takes its lines with it; the pass stays good
    ws.maps().grid(MappingTables::FAK).setCell(5, 3, QStringLiteral("@IF(2|FV/2|ABORT)"));
    bool ok = false;
    EXPECT_EQ(invoices(QStringLiteral("FAK;FV/1\nPOZ;A\n\nFAK;FV/2\nPOZ;B\n\nFAK;FV/3\nPOZ;C"), &ok),
              QStringLiteral("FV/1:A|FV/3:C"));
    EXPECT_TRUE(ok);
    // a line row that fails stops every later line row; the closing message tells
    ws.maps().grid(MappingTables::FAK).setCell(5, 3, QString());
    ws.maps().grid(MappingTables::POS).setCell(5, 2, QStringLiteral("@IF(2|B|ABORT)"));
    EXPECT_EQ(invoices(QStringLiteral("FAK;FV/1\nPOZ;A\nPOZ;B\nPOZ;C\n\nFAK;FV/2\nPOZ;D"), &ok),
              QStringLiteral("FV/1:A|FV/2:"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Nie wszystką sprzedaż wczytano poprawnie")}));
    // a row that cannot be converted shows the resolver's message and the pass goes on
    port.messages.clear();
    ws.maps().grid(MappingTables::POS).setCell(5, 2, QString());
    ws.maps().grid(MappingTables::FAK).setCell(3, 2, QStringLiteral("3")); // P_1 from field 3
    EXPECT_EQ(invoices(QStringLiteral("FAK;FV/1;31-02-2023\nPOZ;A\n\nFAK;FV/2;01-02-2023\nPOZ;B"), &ok),
              QStringLiteral("FV/2:B"));
    EXPECT_TRUE(ok);
    ASSERT_EQ(texts().size(), 2);
    EXPECT_EQ(texts().at(0), QStringLiteral("Błąd podziału wiersza faktur:\rFAK;FV/1;31-02-2023\rKomunikat:"
                                            "Błąd określenia DATY wg(31-02-2023)"));
    // the same field feeds P_15 in this layout: a date is no amount, and that is said
    EXPECT_TRUE(texts().at(1).contains(QStringLiteral("P_15: „01-02-2023” zapisano jako 0,00")))
        << texts().at(1).toStdString();
}

TEST_F(Import, CommonFileBlocks)
{
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    const QString text =
        QStringLiteral("*JPK_FK(4)* eksport\n[Naglowek_Start]\n01-08-2023;31-08-2023;1471;5261040828;Firma\n"
                       "[Faktury]\nFAK;FV/1\nPOZ;A\n[Faktury_Koniec]\n"
                       "[Faktury]\nFAK;FV/2\n\n[Faktury_Koniec]\n"
                       "[Zamowienia]\nZAM;Z/1\nPOZ;z1\nPOZ;z2\n\n[Zamowienia_Koniec]\n");
    Told d(ws.context(), port);
    ASSERT_TRUE(d.readImportFile(file(text)));
    d.importCommonBlocks();
    // the end marker ends the pass even right after a line row: it is never taken as a line
    EXPECT_EQ(summary(), QStringLiteral("FV/2:"));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Firma"));
    EXPECT_EQ(t().orders.storedCount(), 0); // orders only with "Importuj dane zaliczek" (chb_ZAL_NieImportuj) ticked
    EXPECT_TRUE(port.messages.isEmpty());

    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), true);
    c().setChecked(QStringLiteral("chb_ZAL_NieImportuj_Checked"), true);
    t().invoices.empty();
    Told again(ws.context(), port);
    ASSERT_TRUE(again.readImportFile(file(text)));
    again.importCommonBlocks();
    EXPECT_EQ(t().invoices.storedCount(), 2);
    ASSERT_EQ(t().invoiceLines.storedCount(), 1);
    EXPECT_EQ(t().invoiceLines.stringAt(0, t().invoiceLines.fieldIndex(QStringLiteral("P_2B"))),
              QStringLiteral("FV/1"));
    EXPECT_EQ(t().orders.storedCount(), 1);
    EXPECT_EQ(t().orderLines.storedCount(), 2);
}

TEST_F(Import, ACharacterOfCodeZeroRefusesTheFileWithItsLine)
{
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    static const char bytes[] = "[Naglowek_Start]\n01-08-2023;31-08-2023\n[Faktury]\nFAK;FV/1\nFAK;FV/2\0x\nFAK;FV/3\n";
    const QByteArray text(bytes, sizeof bytes - 1);
    home.write(QStringLiteral("nul.txt"), text);
    Told d(ws.context(), port);
    EXPECT_FALSE(d.readImportFile(home.file(QStringLiteral("nul.txt"))));
    ASSERT_EQ(port.messages.size(), 1);
    EXPECT_TRUE(port.messages.first().text.contains(QStringLiteral("wiersz 5 zawiera znak o kodzie 0")))
        << port.messages.first().text.toStdString();
    EXPECT_EQ(port.failureCount(), 1);
    EXPECT_EQ(t().invoices.storedCount(), 0);
}

TEST_F(Import, CommonFileMessages)
{
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    c().setChecked(QStringLiteral("chb_ZAL_NieImportuj_Checked"), true);
    struct Case
    {
        const char *text;
        QStringList messages;
        int invoices;
    };
    const Case cases[] = {
        // the invoice block runs to the file's end without its end marker: said
        {"[Faktury]\nFAK;FV/1\n",
         {QStringLiteral("Brak bloku NAGŁÓWEK"),
          QStringLiteral("Blok kończy się razem z plikiem, bez znacznika końca „[Faktury_Koniec]” – jeśli plik miał "
                         "go mieć, może być ucięty; sprawdź, czy wczytano wszystkie dokumenty."),
          QStringLiteral("Brak bloku ZAMÓWIENIA")},
         1},
        {"[Faktury]\nFAK;FV/1\n[Faktury_Koniec]\n",
         {QStringLiteral("Brak bloku NAGŁÓWEK"), QStringLiteral("Brak bloku ZAMÓWIENIA")},
         1},
        {"[Naglowek_Start]\n01-08-2023\n[faktury]\n[Faktury] \n",
         {QStringLiteral("Brak bloku FAKTURY"), QStringLiteral("Brak bloku ZAMÓWIENIA")},
         0},
        {"[Faktury]\nFAK;FV/1\n[Naglowek_Start]", {}, 0},
    };
    for (const Case &cs : cases) {
        port.messages.clear();
        t().invoices.empty();
        Told d(ws.context(), port);
        ASSERT_TRUE(d.readImportFile(file(QString::fromUtf8(cs.text))));
        d.importCommonBlocks();
        if (cs.messages.isEmpty()) {
            // the header row would lie past the last line: the walk stops there
            ASSERT_EQ(port.messages.size(), 1);
            EXPECT_TRUE(port.messages.first().text.startsWith(QStringLiteral("Błąd imporu danych:"))) << cs.text;
        } else {
            EXPECT_EQ(texts(), cs.messages) << cs.text;
        }
        EXPECT_EQ(t().invoices.storedCount(), cs.invoices) << cs.text;
    }
    // the whole command ends by saying what came in: without appending, each block takes the
    // place of what the tables held, the block before included
    port.messages.clear();
    t().invoices.empty();
    Told d(ws.context(), port);
    const QString blocks = file(QStringLiteral("[Faktury]\nFAK;FV/1\n[Faktury_Koniec]\n[Faktury]\nFAK;FV/2\n"
                                               "[Faktury_Koniec]\n"));
    d.importCommonFile(blocks);
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_EQ(port.messages.last().text,
              QStringLiteral("Zaimportowano faktur: 1, wierszy faktur: 0, zamówień: 0, wierszy zamówień: 0."));
    EXPECT_EQ(t().invoices.storedCount(), 1);
    // appending, every block's records count
    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), true);
    d.importCommonFile(blocks);
    EXPECT_EQ(port.messages.last().text,
              QStringLiteral("Zaimportowano faktur: 2, wierszy faktur: 0, zamówień: 0, wierszy zamówień: 0."));
    EXPECT_EQ(t().invoices.storedCount(), 3);
}

TEST_F(Import, HeaderLayouts)
{
    Told d(ws.context(), port);
    // column layout without its end marker: every line is a field
    c().setChecked(QStringLiteral("rb_nag_kolumny_Checked"), true);
    ASSERT_TRUE(d.readImportFile(file(QStringLiteral("01-08-2023\n31-08-2023\n1471\n5261040828\nŁąka"))));
    EXPECT_TRUE(d.importHeaderBlock(0));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataDo_Date")), QDate(2023, 8, 31));
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Łąka"));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodKraju_Text")), QString());

    // the same with no separator chosen (code 0): the lines are joined with code 0 and split
    // there again, not read as one field
    c().setItemIndex(QStringLiteral("cb_separator_ItemIndex"), -1);
    c().setText(QStringLiteral("ed_PelnaNazwa_Text"), QString());
    ASSERT_TRUE(d.readImportFile(file(QStringLiteral("01-08-2023\n30-09-2023\n1472\n5261040828\nŁąka 2")),
                                 {MappingTables::NAG}));
    EXPECT_TRUE(d.importHeaderBlock(0));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataDo_Date")), QDate(2023, 9, 30));
    EXPECT_EQ(c().text(QStringLiteral("ed_KodUrzedu_Text")), QStringLiteral("1472"));
    EXPECT_EQ(c().text(QStringLiteral("ed_PelnaNazwa_Text")), QStringLiteral("Łąka 2"));
    c().setItemIndex(QStringLiteral("cb_separator_ItemIndex"), 2);

    // row layout: a mapping row naming nothing is ignored, a date with field 0 is kept,
    // a text with field 0 takes its default as typed, an empty date field clears the date
    c().setChecked(QStringLiteral("rb_nag_wiersz_Checked"), true);
    MappingGrid &nag = ws.maps().grid(MappingTables::NAG);
    nag.setCell(1, 1, QStringLiteral("0")); // DataOd from nothing
    nag.setCell(1, 6, QStringLiteral("0")); // KodKraju
    nag.setCell(2, 6, QStringLiteral(" PL "));
    nag.setCell(0, 7, QStringLiteral("Nieznane"));
    ASSERT_TRUE(d.readImportFile(file(QStringLiteral("x;;1471"))));
    EXPECT_TRUE(d.importHeaderBlock(0));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
    EXPECT_EQ(c().date(QStringLiteral("ed_DataDo_Date")), zeroDate());
    EXPECT_EQ(c().text(QStringLiteral("ed_KodKraju_Text")), QStringLiteral(" PL "));

    // a date that cannot be read stops at its row with the header message
    nag.setCell(1, 1, QStringLiteral("1"));
    ASSERT_TRUE(d.readImportFile(file(QStringLiteral("01-13-2023;x"))));
    EXPECT_FALSE(d.importHeaderBlock(0));
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Błąd podziału wiersza nagłówka:\r01-13-2023;x\rKomunikat:"
                                                        "Błąd określenia DATY wg(01-13-2023)"));
}

TEST_F(Import, ReadingFiles)
{
    Told d(ws.context(), port);
    // code pages
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 1);
    home.write(QStringLiteral("utf8.txt"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Żółw\r\nb\rc\n").toUtf8());
    ASSERT_TRUE(d.readImportFile(home.file(QStringLiteral("utf8.txt"))));
    EXPECT_EQ(d.importLines().count(), 3);
    EXPECT_EQ(d.importLines().line(0), QStringLiteral("Żółw"));
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 2);
    ASSERT_TRUE(d.readImportFile(file(QStringLiteral("Łódź\n\n"), "IBM852")));
    EXPECT_EQ(d.importLines().count(), 2);
    EXPECT_EQ(d.importLines().line(0), QStringLiteral("Łódź"));
    EXPECT_EQ(d.importLines().line(1), QString());
    // bytes that are not UTF-8
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 1);
    home.write(QStringLiteral("bad.txt"), "ok\n\xFF\xFE bad\n");
    EXPECT_FALSE(d.readImportFile(home.file(QStringLiteral("bad.txt"))));
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Błąd imporu danych:") +
                                                     home.file(QStringLiteral("bad.txt"))));
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("wiersz 2")));
    EXPECT_FALSE(d.readImportFile(home.file(QStringLiteral("none.txt"))));
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("none.txt")));
    // the first-line marker
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 0);
    c().setChecked(QStringLiteral("chb_wyroznik_Checked"), true);
    EXPECT_TRUE(d.readImportFile(file(QStringLiteral("eksport *JPK_FK(4)* z dnia\nFAK"))));
    EXPECT_FALSE(d.readImportFile(file(QStringLiteral("eksport JPK_FK(4)\nFAK"))));
    EXPECT_EQ(
        port.messages.last().text,
        QStringLiteral("Błąd imporu danych:Pierwsza linia pliku nie zawiera ustalonego wyróżnika \"*JPK_FK(4)*\""));
    EXPECT_FALSE(d.readImportFile(file(QString())));
    c().setText(QStringLiteral("edx_Wyroznik_Text"), QString());
    EXPECT_FALSE(d.readImportFile(file(QStringLiteral("*JPK_FK(4)*"))));
    c().setChecked(QStringLiteral("chb_wyroznik_Checked"), false);
    EXPECT_TRUE(d.readImportFile(file(QString())));
    EXPECT_EQ(d.importLines().count(), 0);
}

TEST_F(Import, CommandsOfTheLayout)
{
    EXPECT_FALSE(ws.isEnabled(QStringLiteral("act_Importuj")));
    EXPECT_TRUE(ws.isEnabled(QStringLiteral("Act_ImportujFaktury")));
    EXPECT_FALSE(ws.isEnabled(QStringLiteral("Act_ImportNaglowek")));
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    EXPECT_TRUE(ws.isEnabled(QStringLiteral("act_Importuj")));
    EXPECT_FALSE(ws.isEnabled(QStringLiteral("Act_ImportujFaktury")));
    c().setChecked(QStringLiteral("chb_Imp_Application_Checked"), true);
    EXPECT_FALSE(ws.isEnabled(QStringLiteral("act_Importuj")));

    // while a command runs, the others are off
    bool seen = false, offWhileBusy = true;
    port.onProcessEvents = [&] {
        seen = true;
        offWhileBusy = offWhileBusy && !ws.isEnabled(QStringLiteral("act_ImportujZamowienia")) &&
                       !ws.isEnabled(QStringLiteral("act_Generuj_JPK"));
    };
    EXPECT_TRUE(ws.importInvoiceFile(file(QStringLiteral("FAK;FV/1"))));
    port.onProcessEvents = nullptr;
    EXPECT_TRUE(seen);
    EXPECT_TRUE(offWhileBusy);
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Wczytano dane z pliku FAKTUR"));
    EXPECT_TRUE(ws.importOrderFile(file(QStringLiteral("ZAM;Z/1\nPOZ;a"))));
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Wczytano dane z pliku Zamówienia"));
    EXPECT_TRUE(ws.importHeaderFile(file(QStringLiteral("01-08-2023;31-08-2023"))));
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Wczytano dane NAGŁÓWKA"));
    EXPECT_FALSE(ws.isBusy());
}

} // namespace

namespace {

// An import run as the window runs it: through the Workspace, frozen for the user, stoppable.
TEST_F(Import, ACancelledOrFailedImportLeavesTheTablesAsTheyWere)
{
    DocumentTable::assertOnFrozenChange = false;
    QString text;
    for (int i = 1; i <= 3000; ++i)
        text += QStringLiteral("FAK;FN/%1;10\nPOZ;n%1;10\n\n").arg(i);
    const QString path = file(text);
    // what the tables held: two invoices of the user's, one line each
    for (const char *number : {"FV/1", "FV/2"}) {
        t().invoices.append();
        t().invoices.setValue(QStringLiteral("P_2A"), QString::fromLatin1(number));
        t().invoices.post();
        t().invoiceLines.append();
        t().invoiceLines.setValue(QStringLiteral("P_2B"), QString::fromLatin1(number));
        t().invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("stara"));
        t().invoiceLines.post();
    }
    const QString before = summary();
    ASSERT_EQ(before, QStringLiteral("FV/1:stara|FV/2:stara"));
    ws.markSaved(); // the user's records are in a file: a replacing import asks nothing

    struct Case
    {
        const char *what;
        bool append;
        std::function<void()> during; // run at the second time the import lets events run
        QString message;
    };
    const Case cases[] = {
        {"Przerwij, replacing", false, [&] { port.requestCancel(); },
         QStringLiteral("Przerwano: Importuj Faktury. Tabele pozostały bez zmian.")},
        {"Przerwij, appending", true, [&] { port.requestCancel(); },
         QStringLiteral("Przerwano: Importuj Faktury. Tabele pozostały bez zmian.")},
        {"out of memory", true, [] { throw std::bad_alloc(); },
         QStringLiteral("Importuj Faktury: za mało pamięci, polecenie przerwano. Tabele pozostały bez zmian.")},
    };
    for (const Case &cs : cases) {
        c().setChecked(QStringLiteral("chb_FAK_append_Checked"), cs.append);
        port.messages.clear();
        int calls = 0;
        bool frozen = false;
        port.onProcessEvents = [&] {
            frozen = t().invoices.isFrozen();
            // the user's own paths are refused while the import runs
            t().invoices.first();
            t().invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("zmieniona"));
            EXPECT_FALSE(t().invoiceLines.remove());
            if (++calls == 2)
                cs.during();
        };
        EXPECT_FALSE(ws.importInvoiceFile(path)) << cs.what;
        port.onProcessEvents = nullptr;
        EXPECT_TRUE(frozen) << cs.what;
        EXPECT_FALSE(t().invoices.isFrozen()) << cs.what;
        EXPECT_EQ(summary(), before) << cs.what;
        EXPECT_EQ(t().invoiceLines.storedCount(), 2) << cs.what;
        ASSERT_FALSE(port.messages.isEmpty()) << cs.what;
        EXPECT_EQ(port.messages.last().text, cs.message) << cs.what;
        EXPECT_FALSE(t().invoices.viewsSuspended()) << cs.what;
    }
    // run to its end, a replacing import gives the file's records in place of the old ones
    c().setChecked(QStringLiteral("chb_FAK_append_Checked"), false);
    EXPECT_TRUE(ws.importInvoiceFile(path));
    EXPECT_EQ(t().invoices.storedCount(), 3000);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("FN/1:n1|FN/2:n2|")));
    DocumentTable::assertOnFrozenChange = true;
}

// The workers' appending path leaves the user's current record and its edit alone.
TEST_F(Import, AWorkerAppendsWithoutMovingTheUsersRecord)
{
    for (const char *number : {"FV/1", "FV/2", "FV/3"}) {
        t().invoices.append();
        t().invoices.setValue(QStringLiteral("P_2A"), QString::fromLatin1(number));
        t().invoices.post();
    }
    t().linkLinesToInvoices();
    t().invoices.moveTo(1);
    DocumentTable &fak = t().invoices;
    fak.beginAppend();
    fak.setText(fak.fieldIndex(QStringLiteral("P_2A")), u"FV/9");
    ASSERT_TRUE(fak.commitAppend());
    t().invoiceLines.beginAppend(); // a line without its number belongs to the invoice just added
    ASSERT_TRUE(t().invoiceLines.commitAppend());
    EXPECT_EQ(fak.position(), 1);
    EXPECT_EQ(fak.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/2"));
    EXPECT_EQ(fak.storedCount(), 4);
    EXPECT_EQ(t().invoiceLines.rowsWithKey(QStringLiteral("FV/9")).size(), size_t(1));
    EXPECT_EQ(fak.state(), DocumentTable::State::Viewing);
}

} // namespace

namespace {

// An amount the conversion cannot take as it stands is stored as the rules say and named in
// the import's closing message; what the format means (grouping, spaces, a currency) is not.
TEST_F(Import, AmountsTheConversionChangesAreNamed)
{
    struct Case
    {
        const char *text; // the invoice's third field, under a decimal comma
        const char *note; // the end of the note, or nullptr: no note
    };
    const Case cases[] = {
        {"1704,72", nullptr},
        {"1.704,72", nullptr},
        {"1 704,72 zł", nullptr},
        {"-12,50 PLN", nullptr},
        {"1704.72", "„1704.72” zapisano jako 170472,00"},
        {"1e309", "„1e309” zapisano jako 1309,00"},
        {"NaN", "„NaN” zapisano jako 0,00"},
        {"abc", "„abc” zapisano jako 0,00"},
        {"12,5%", "„12,5%” zapisano jako 12,50"},
        {"1,2,3", "„1,2,3” zapisano jako 1,23"},
        {"1.70.4", "„1.70.4” zapisano jako 1704,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t().invoices.empty();
        t().invoiceLines.empty();
        port.messages.clear();
        invoices(QStringLiteral("FAK;FV/1/2023;%1\nPOZ;Usługa;1").arg(QString::fromUtf8(c.text)));
        const QStringList said = texts();
        const QString all = said.join(u'\n');
        if (!c.note) {
            EXPECT_FALSE(all.contains(QStringLiteral("zapisano jako"))) << all.toStdString();
            continue;
        }
        EXPECT_TRUE(all.contains(QStringLiteral(" nr 1, P_15: "))) << "record and field: " << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.note))) << all.toStdString();
    }
}

} // namespace

TEST_F(Import, LinesThatMakeNoRecordAreSaid)
{
    // A line of separators only makes no empty document or line, and a record line outside
    // every block (after the orders' end marker) is not lost without a word.
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    c().setChecked(QStringLiteral("chb_ZAL_NieImportuj_Checked"), true);
    const QString text = QStringLiteral("[Naglowek_Start]\n01-08-2023;31-08-2023;1471;5261040828;Firma\n"
                                        "[Faktury]\nFAK;FV/1\nPOZ;A\n;;;;\n\n;;\nFAK;FV/2\n\n[Faktury_Koniec]\n"
                                        "[Zamowienia]\nZAM;Z/1\nPOZ;z1\n\n[Zamowienia_Koniec]\nFAK;FV/3\n");
    Told d(ws.context(), port);
    ASSERT_TRUE(d.readImportFile(file(text)));
    d.importCommonBlocks();
    // ";;" stands where a document row stands: the line under it (up to the empty line that
    // ends a document's lines) is its line, of no document, and never becomes a document itself
    EXPECT_EQ(t().invoices.storedCount(), 1);
    EXPECT_EQ(t().invoiceLines.storedCount(), 1);
    QStringList said;
    for (const auto &m : port.messages)
        said << m.text;
    const QString all = said.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Pominięto linie bez żadnej wartości (same separatory): 2 – pierwsza to "
                                            "wiersz pliku nr 6")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("nie zostały wczytane: 1 – pierwsza to wiersz pliku nr 17: „FAK;FV/3”")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("nie mają dokumentu i nie zostały wczytane: 1 – pierwszy to wiersz pliku "
                                            "nr 9: „FAK;FV/2”")))
        << all.toStdString();
}

TEST_F(Import, ALineOfSeparatorsAtADocumentsPlaceTakesItsLinesWithIt)
{
    // The lines under a row that made no document belong to no document: none of them becomes an
    // invoice with the next one as its line.
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    c().setChecked(QStringLiteral("chb_ZAL_NieImportuj_Checked"), true);
    const QString text = QStringLiteral("[Naglowek_Start]\n01-08-2023;31-08-2023;1471;5261040828;Firma\n"
                                        "[Faktury]\nFAK;FV/1\nPOZ;a;1\n\n;;;\nPOZ;b;2\nPOZ;c;3\n\nFAK;FV/2\n"
                                        "POZ;d;4\n\n[Faktury_Koniec]\n");
    Told d(ws.context(), port);
    ASSERT_TRUE(d.readImportFile(file(text)));
    d.importCommonBlocks();
    EXPECT_EQ(t().invoices.storedCount(), 2) << "FV/1 and FV/2, no invoice made of a line";
    EXPECT_EQ(t().invoiceLines.storedCount(), 2) << "a and d";
    QStringList said;
    for (const auto &m : port.messages)
        said << m.text;
    EXPECT_TRUE(said.join(u'\n').contains(QStringLiteral("nie zostały wczytane: 2 – pierwszy to wiersz pliku nr 8: "
                                                         "„POZ;b;2”")))
        << said.join(u'\n').toStdString();
}

namespace {

// Every stored cell of the four tables, row by row, as text.
QStringList tableCells(DocumentTables &t)
{
    QStringList out;
    for (DocumentTable *table : {&t.invoices, &t.invoiceLines, &t.orders, &t.orderLines}) {
        for (int r = 0; r < table->storedCount(); ++r) {
            QStringList row;
            for (int f = 0; f < table->fieldCount(); ++f)
                row << table->valueAt(r, f).toString();
            out << tableName(table->kind()) + QString::number(r) + u':' + row.join(u'|');
        }
    }
    return out;
}

} // namespace

TEST(ImportThreads, OneThreadAndTwoGiveTheSameTablesAndMessages)
{
    // The example's export with its invoices and orders repeated to span many blocks, spoilt on
    // purpose in the ways a pass has to say something about (a date that is none, an amount with
    // a point under the decimal comma, a text longer than its field, a line of separators only,
    // a line cut short), imported with the walk on this thread and on a helper: the same records
    // in the same order, and the same words in the same order. (Made here, not by the generator:
    // a child process confuses ThreadSanitizer's view of the locks that follow.)
    const QString demo = QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/");
    QFile exportFile(demo + QStringLiteral("sprzedaz_2023_08.txt"));
    QFile settingsFile(demo + QStringLiteral("JPK_FA3_Ustawienia.ini"));
    ASSERT_TRUE(exportFile.open(QIODevice::ReadOnly) && settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settings = settingsFile.readAll();
    QStringDecoder decode("windows-1250");
    const QStringList original = QString(decode(exportFile.readAll())).remove(u'\r').split(u'\n');
    const auto block = [&](const QString &start, const QString &end) {
        const qsizetype from = original.indexOf(start) + 1;
        return original.mid(from, original.indexOf(end) - from);
    };
    const QStringList invoices = block(QStringLiteral("[Faktury]"), QStringLiteral("[Faktury_Koniec]"));
    const QStringList orders = block(QStringLiteral("[Zamowienia]"), QStringLiteral("[Zamowienia_Koniec]"));
    ASSERT_FALSE(invoices.isEmpty());
    ASSERT_FALSE(orders.isEmpty());
    QStringList lines = original.mid(0, original.indexOf(QStringLiteral("[Faktury]")) + 1);
    int spoilt = 0;
    // copies enough for some dozen blocks of records, so both threads make records of blocks
    // and those of one are stored while the other still works
    constexpr int kCopies = 1500;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (QString line : invoices) {
            line.replace(QStringLiteral("/08/2023"), QStringLiteral("/08/2023/%1").arg(copy));
            if (line.startsWith(QStringLiteral("FAK;")) && ++spoilt % 97 == 0) {
                QStringList fields = line.split(u';');
                switch (spoilt / 97 % 5) {
                case 0:
                    fields[2] = QStringLiteral("31-02-2023"); // P_1: no such day
                    break;
                case 1:
                    fields[13] = QStringLiteral("1704.72"); // a net amount with a point
                    break;
                case 2:
                    fields[5] = QString(300, u'x'); // the buyer's name, longer than its field
                    break;
                case 3:
                    fields = QStringList(7, QString()); // nothing but separators
                    break;
                default:
                    fields = fields.mid(0, 3); // cut short
                    break;
                }
                line = fields.join(u';');
            }
            lines << line;
        }
    }
    lines << QStringLiteral("[Faktury_Koniec]") << QStringLiteral("[Zamowienia]");
    for (int copy = 0; copy < kCopies; ++copy)
        for (QString line : orders)
            lines << line.replace(QStringLiteral("/08/2023"), QStringLiteral("/08/2023/%1").arg(copy));
    lines << original.mid(original.indexOf(QStringLiteral("[Zamowienia_Koniec]")));
    TempHome source;
    source.write(QStringLiteral("dane.txt"), cp1250(lines.join(u'\n')));

    struct Run
    {
        QStringList cells;
        QList<Report::Said> said;
    };
    auto import = [&](int threads) {
        TempHome home;
        home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), settings);
        RecordingPort port;
        Workspace ws(&port);
        ws.start({}, home.path());
        ImportDriver d(ws.context());
        d.setPassThreads(threads);
        d.importCommonFile(source.file(QStringLiteral("dane.txt")));
        return Run{tableCells(ws.tables()), d.report().said()};
    };
    const Run one = import(1);
    const Run two = import(2);
    ASSERT_GT(one.cells.size(), 20000);
    EXPECT_EQ(one.cells, two.cells);
    ASSERT_EQ(one.said.size(), two.said.size());
    for (qsizetype i = 0; i < one.said.size(); ++i)
        EXPECT_EQ(one.said.at(i).text, two.said.at(i).text) << i;
    // the spoilt lines were seen, or the comparison proves little
    QStringList texts;
    for (const Report::Said &s : one.said)
        texts << s.text;
    const QString all = texts.join(u'\n');
    for (const char *word : {"Błąd określenia DATY", "„1704.72” zapisano jako", "Skrócono", "same separatory"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(word))) << word << "\n" << all.toStdString();
}

TEST_F(Import, ALayoutNeverOfferedIsNamedWithItsKey)
{
    // a settings file may tick the lines' "own block" layout the window never offers: the pass
    // reads no line as an invoice's line, and says so with the option's key
    c().setChecked(QStringLiteral("rb_POZ_OsobnyBlok_Checked"), true);
    invoices(QStringLiteral("FAK;FV/1\nPOZ;A"));
    EXPECT_EQ(t().invoiceLines.storedCount(), 0);
    const QString all = texts().join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("(rb_POZ_OsobnyBlok_Checked) nie jest obsługiwane – pozycji faktur nie "
                                            "wczytano")))
        << all.toStdString();
}

// The invoices and the orders of one file without block markers, told apart by their first
// field: both passes walk every line, and the second reads again what the first gave back.
TEST_F(Import, ASecondPassOverTheSameLinesReadsThemFromTheFileAsItWas)
{
    c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    c().setChecked(QStringLiteral("chb_ZAL_NieImportuj_Checked"), true); // ticked: orders imported
    c().setText(QStringLiteral("ed_FAK_StartBlok_Text"), QString());
    c().setText(QStringLiteral("ed_ZAM_StartBlok_Text"), QString());
    c().setChecked(QStringLiteral("chb_FAK_BeginIf_Checked"), true);
    c().setText(QStringLiteral("ed_FAK_BeginIf_Text"), QStringLiteral("FAK"));
    c().setChecked(QStringLiteral("chb_ZAM_BeginIf_Checked"), true);
    c().setText(QStringLiteral("ed_ZAM_BeginIf_Text"), QStringLiteral("ZAM"));
    constexpr int kInvoices = 2500; // lines of 2 kB: some megabytes, chunks given back
    QString text = QStringLiteral("[Naglowek_Start]\n01-08-2023;31-08-2023;1471;5261040828;Firma\n");
    const QString filler(2000, u'x');
    for (int i = 1; i <= kInvoices; ++i)
        text += QStringLiteral("FAK;FV/%1;10;%2\nPOZ;n%1;10\n\nZAM;Z/%1;5\nPOZ;z%1\n\n").arg(i).arg(filler);
    const QString path = file(text, "UTF-8");
    c().setItemIndex(QStringLiteral("cb_PL_ItemIndex"), 1); // UTF-8
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        Told d(ws.context(), port);
        d.setPassThreads(threads);
        d.importCommonFile(path);
        EXPECT_EQ(t().invoices.storedCount(), kInvoices);
        EXPECT_EQ(t().orders.storedCount(), kInvoices);
        EXPECT_EQ(t().orderLines.storedCount(), kInvoices);
        const DocumentTable &lines = t().orderLines;
        EXPECT_EQ(lines.stringAt(kInvoices - 1, lines.fieldIndex(QStringLiteral("P_7Z"))),
                  QStringLiteral("z%1").arg(kInvoices));
    }
    // written again between the passes, the file is refused, never read half old, half new
    Told d(ws.context(), port);
    ASSERT_TRUE(d.readImportFile(path));
    EXPECT_TRUE(d.importInvoiceBlock(2));
    EXPECT_EQ(t().invoices.storedCount(), kInvoices);
    QFile changed(path);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("FAK;FV/nowa;10\n");
    changed.close();
    EXPECT_THROW(d.importOrderBlock(2), LineList::Unreadable);
}
