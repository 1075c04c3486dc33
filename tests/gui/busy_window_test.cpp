// The window while a long command runs: clicks that arrive through the command's own event
// pumping change nothing, "Przerwij" leaves the tables or the old file as they were; and edits
// through the form and the grids that mean what the user did.
#include "app/workspace.h"
#include "document_grid.h"
#include "document_model.h"
#include "document_navigator.h"
#include "invoice_form.h"
#include "main_window.h"
#include "support/recording_port.h"
#include "support/temp_home.h"
#include "window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each invoice from addInvoices gets kLinesEach lines, so with these values the file counts
// checked below are 300 invoices and 900 lines.
constexpr int kInvoices = 300;
constexpr int kLinesEach = 3;

// Each test gets a fresh scratch home, a recording port whose default answer is yes, and a shown
// main window. SetUp fills in the header controls and the output name, so generateJpk writes
// JPK_FA4.xml in the home folder.
class BusyWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the core's refusal is what these tests look at, not its debug assertion
        DocumentTable::assertOnFrozenChange = false;
        port.defaultAnswer = true;
        w = std::make_unique<MainWindow>(QStringList{}, home.path(), &port);
        w->show();
        Controls &c = w->workspace().controls();
        c.setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
        c.setText(QStringLiteral("ed_PelnaNazwa_Text"), QStringLiteral("Firma"));
        c.setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        c.setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
        c.setText(QStringLiteral("fn_JPK_Text"), home.file(QStringLiteral("JPK_FA4.xml")));
    }
    // The switch is static, so it is restored after each test and does not carry over to later
    // tests in the process.
    void TearDown() override { DocumentTable::assertOnFrozenChange = true; }

    DocumentTables &t() { return w->workspace().tables(); }
    DocumentNavigator *navigatorOf(DocumentTable *table) { return ::navigatorOf(w.get(), table); }
    // Appends invoices prefix/1 … prefix/count, each dated 2 Aug 2023 with P_15 123 and followed
    // by kLinesEach lines keyed by its number with P_11 41. A failed ASSERT returns only from this
    // helper, not from the test.
    void addInvoices(int count, const QString &prefix)
    {
        for (int i = 1; i <= count; ++i) {
            const QString number = QStringLiteral("%1/%2").arg(prefix).arg(i);
            t().invoices.append();
            t().invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, 2));
            t().invoices.setValue(QStringLiteral("P_2A"), number);
            t().invoices.setValue(QStringLiteral("P_15"), 123.0);
            ASSERT_TRUE(t().invoices.post());
            for (int l = 0; l < kLinesEach; ++l) {
                t().invoiceLines.append();
                t().invoiceLines.setValue(QStringLiteral("P_2B"), number);
                t().invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("towar %1").arg(l));
                t().invoiceLines.setValue(QStringLiteral("P_11"), 41.0);
                ASSERT_TRUE(t().invoiceLines.post());
            }
        }
    }
    // The count an element holds and how many records of a kind the file has.
    static int controlValue(const QByteArray &file, const char *name)
    {
        // Captures the digits of the first element whose tag ends with the name, e.g.
        // "<tns:LiczbaFaktur>300<" gives 300. A missing element gives 0, because an empty capture
        // converts to 0.
        const QRegularExpression re(QStringLiteral("<[^>]*%1>([0-9]+)<").arg(QString::fromLatin1(name)));
        return re.match(QString::fromUtf8(file)).captured(1).toInt();
    }
    static int records(const QByteArray &file, const char *name)
    {
        // Counts start tags with or without the tns: prefix that are followed by a space or '>',
        // so "Faktura" does not also count "FakturaWiersz".
        return int(QString::fromUtf8(file).count(
            QRegularExpression(QStringLiteral("<(tns:)?%1[ >]").arg(QString::fromLatin1(name)))));
    }
    QStringList numbers()
    {
        QStringList out;
        DocumentTable &fak = t().invoices;
        // Deleted rows are dropped first, so the list holds only stored invoices in row order.
        fak.dropDeletedRows();
        for (int r = 0; r < fak.storedCount(); ++r)
            out << fak.stringAt(r, fak.fieldIndex(QStringLiteral("P_2A")));
        return out;
    }

    TempHome home;
    RecordingPort port;
    std::unique_ptr<MainWindow> w;
};

// Every click of the reproduction, queued into the writer's own event pumping.
TEST_F(BusyWindow, NothingChangesTheTablesWhileGenerateRuns)
{
    addInvoices(kInvoices, QStringLiteral("FV"));
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    DocumentNavigator *lines = navigatorOf(&t().invoiceLines);
    DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
    int calls = 0;
    bool checked = false;
    // The hook runs on each event pumping of the running command; only the third call does the
    // checks and the clicks, and every other call returns at once.
    port.onProcessEvents = [&] {
        if (++calls != 3)
            return;
        checked = true;
        EXPECT_TRUE(t().invoices.isFrozen());
        // the commands that change the tables are off, and so is every long command
        for (const char *name : {"act_Erase_FAK", "act_Erase_ZAM", "act_Generuj_JPK", "act_LoadFromJPK",
                                 "act_ImportujKSeF", "act_Importuj"})
            EXPECT_FALSE(w->action(QString::fromLatin1(name))->isEnabled()) << name;
        EXPECT_TRUE(w->action(QStringLiteral("act_Przerwij"))->isEnabled());
        // what the command reads cannot change under it: options, mapping tables, header, name
        for (const char *key : {"cb_separator_ItemIndex", "chb_ZAL_NieImportuj_Checked", "ed_NIP_Text",
                                "ed_KodUrzedu_Text", "fn_JPK_Text", "chb_Weryfikuj_Checked"})
            EXPECT_FALSE(w->optionWidget(QString::fromLatin1(key))->isEnabled()) << key;
        EXPECT_FALSE(w->page(QStringLiteral("ts_imp_fak"))->isEnabled());
        // to look at the window as it is while a command runs
        QApplication::processEvents(); // as the window's own port lets them run
        EXPECT_TRUE(w->action(QStringLiteral("act_Przerwij"))->isVisible());
        if (qEnvironmentVariableIsSet("TAVRIX_SHOT_DIR"))
            w->grab().save(qEnvironmentVariable("TAVRIX_SHOT_DIR") + QStringLiteral("/busy.png"));
        // Each user action below arrives while the tables are frozen; the counts checked after the
        // command returns show that none of them had an effect.
        w->action(QStringLiteral("act_Erase_FAK"))->trigger();
        QTest::mouseClick(lines->buttons().at(5), Qt::LeftButton); // "−"
        // Button 4 is the navigator's "+", which the form test below uses to add a record; it
        // stays disabled while a command runs.
        EXPECT_FALSE(lines->buttons().at(4)->isEnabled());
        // the grid can be scrolled and read, not edited
        const QModelIndex cell = grid->documentModel()->index(2, 1);
        EXPECT_FALSE(grid->documentModel()->flags(cell) & Qt::ItemIsEditable);
        EXPECT_FALSE(grid->documentModel()->setData(cell, QStringLiteral("X"), Qt::EditRole));
        // a path the window closed is refused by the core as well
        t().eraseInvoices();
        EXPECT_FALSE(t().invoiceLines.remove());
        t().invoices.append();
        // The append is refused: the table stays in Viewing and no record is inserted.
        EXPECT_EQ(t().invoices.state(), DocumentTable::State::Viewing);
        // a second command (a key let through) is refused, not run inside the first
        EXPECT_FALSE(w->workspace().generateJpk());
        EXPECT_FALSE(w->workspace().loadJpk(home.file(QStringLiteral("JPK_FA4.xml"))));
    };
    // Runs the whole generation with the hook above firing from inside it.
    EXPECT_TRUE(w->workspace().generateJpk());
    port.onProcessEvents = nullptr;
    // Fails if the hook never reached its third call, which would leave every check inside it
    // unrun.
    ASSERT_TRUE(checked);
    EXPECT_FALSE(t().invoices.isFrozen());
    EXPECT_TRUE(w->action(QStringLiteral("act_Erase_FAK"))->isEnabled());
    for (const char *key : {"cb_separator_ItemIndex", "ed_NIP_Text", "fn_JPK_Text"})
        EXPECT_TRUE(w->optionWidget(QString::fromLatin1(key))->isEnabled()) << key;
    EXPECT_TRUE(w->page(QStringLiteral("ts_imp_fak"))->isEnabled());

    const QByteArray file = home.read(QStringLiteral("JPK_FA4.xml"));
    // Despite the erase and delete tried mid-run, the file holds all 300 invoices and 900 lines,
    // and its control counts agree.
    EXPECT_EQ(records(file, "Faktura"), kInvoices);
    EXPECT_EQ(records(file, "FakturaWiersz"), kInvoices * kLinesEach);
    EXPECT_EQ(controlValue(file, "LiczbaFaktur"), kInvoices);
    EXPECT_EQ(controlValue(file, "LiczbaWierszyFaktur"), kInvoices * kLinesEach);
    EXPECT_EQ(t().invoices.recordCount(), kInvoices);
    EXPECT_EQ(t().invoiceLines.storedCount(), kInvoices * kLinesEach);
    // The nested generateJpk inside the hook is answered with this info message instead of
    // running.
    EXPECT_TRUE(port.messages.contains(RecordingPort::Message{
        QStringLiteral("info"), QStringLiteral("Tavrix JPK_FA(4).XML"),
        QStringLiteral("Trwa inne polecenie – „Generuj JPK” będzie dostępne po jego zakończeniu.")}));
}

// A row clicked while a load appends moves only the user's cursor: the old invoice keeps its
// values, the file's invoices get theirs.
TEST_F(BusyWindow, ARowClickDuringALoadChangesNoRecord)
{
    addInvoices(kInvoices, QStringLiteral("FV"));
    ASSERT_TRUE(w->workspace().generateJpk());
    // Append mode is on, so the load adds the file's FV invoices after the old ones instead of
    // replacing them.
    w->workspace().controls().setText(QStringLiteral("chb_FAK_append_Checked"), QStringLiteral("TRUE"));
    // The generated file already holds FV/1 … FV/300; emptying the tables and adding STARA/1 …
    // STARA/5 makes old and loaded records tell apart.
    t().invoices.empty();
    t().invoiceLines.empty();
    addInvoices(5, QStringLiteral("STARA"));
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
    int clicks = 0;
    port.onProcessEvents = [&] {
        ++clicks;
        // clicks % 5 cycles the clicked row over 0 to 4.
        const int row = clicks % 5;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->documentModel()->index(row, 1)).center());
        QApplication::processEvents();
    };
    port.messages.clear();
    EXPECT_TRUE(w->workspace().loadJpk(home.file(QStringLiteral("JPK_FA4.xml"))));
    port.onProcessEvents = nullptr;
    EXPECT_GT(clicks, 0);
    const QStringList all = numbers();
    // Five old invoices plus 300 loaded ones, in that order: no click moved, overwrote or merged a
    // record.
    ASSERT_EQ(all.size(), 5 + kInvoices);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all.at(i), QStringLiteral("STARA/%1").arg(i + 1));
    for (int i = 0; i < kInvoices; ++i)
        ASSERT_EQ(all.at(5 + i), QStringLiteral("FV/%1").arg(i + 1));
    // every line of the file reached its own invoice
    t().lineLinkOff();
    // FV/7 comes from the file and STARA/2 from before the load; each must still have exactly 3
    // lines.
    EXPECT_EQ(t().invoiceLines.rowsWithKey(QStringLiteral("FV/7")).size(), size_t(kLinesEach));
    EXPECT_EQ(t().invoiceLines.rowsWithKey(QStringLiteral("STARA/2")).size(), size_t(kLinesEach));
}

// "Przerwij" during each long command: the old file or the tables stay as they were.
TEST_F(BusyWindow, CancelLeavesTheOldFileAndTheTables)
{
    addInvoices(kInvoices, QStringLiteral("FV"));
    ASSERT_TRUE(w->workspace().generateJpk());
    const QString jpk = home.file(QStringLiteral("JPK_FA4.xml"));
    // plik.xml is a valid copy used as the input for loading and validation. JPK_FA4.xml is then
    // overwritten with "stary plik", so any write by a cancelled generation would show.
    QFile::copy(jpk, home.file(QStringLiteral("plik.xml")));
    home.write(QStringLiteral("JPK_FA4.xml"), "stary plik");

    struct Case
    {
        const char *what;
        std::function<bool()> run;
    };
    // Each case returns whether its command succeeded; checkData returns nothing here, so its case
    // returns false to fit the EXPECT_FALSE below.
    const Case cases[] = {
        {"Generuj JPK", [&] { return w->workspace().generateJpk(); }},
        {"Załaduj dane z pliku JPK*.XML",
         [&] { return w->workspace().loadJpk(home.file(QStringLiteral("plik.xml"))); }},
        {"Weryfikuj gotowy JPK-FA(4).XML",
         [&] { return w->workspace().validateFile(home.file(QStringLiteral("plik.xml"))); }},
        {"Sprawdź dane",
         [&] {
             w->workspace().checkData();
             return false;
         }},
    };
    // the schemas the validator reads, in the program folder
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/schemas"));
    // The schemas are copied into home/schemas, and the FA(4) schema also into home itself, so
    // validateFile finds them in the program folder.
    QDir(home.path()).mkpath(QStringLiteral("schemas"));
    for (const QString &name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), home.file(QStringLiteral("schemas/") + name));
    QFile::copy(shipped.filePath(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")),
                home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
    addInvoices(700, QStringLiteral("FX")); // enough for the check to let events run
    const int invoices = kInvoices + 700;
    // Generates again so that plik.xml holds all 1000 invoices, then restores the "stary plik"
    // marker.
    ASSERT_TRUE(w->workspace().generateJpk());
    QFile::remove(home.file(QStringLiteral("plik.xml")));
    QFile::copy(jpk, home.file(QStringLiteral("plik.xml")));
    home.write(QStringLiteral("JPK_FA4.xml"), "stary plik");
    // ustawienia.xml is removed before the loop and after each case, so the leftover-file check
    // below never counts it.
    QFile::remove(home.file(QStringLiteral("ustawienia.xml")));
    // Every case runs once with replace mode and once with append mode, eight runs in all.
    for (const bool append : {false, true}) {
        w->workspace().controls().setText(QStringLiteral("chb_FAK_append_Checked"),
                                          append ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        for (const Case &c : cases) {
            port.messages.clear();
            // The hook triggers Przerwij on every event pumping, so each command is cancelled the
            // first time it lets events run.
            port.onProcessEvents = [&] { w->action(QStringLiteral("act_Przerwij"))->trigger(); };
            EXPECT_FALSE(c.run()) << c.what;
            port.onProcessEvents = nullptr;
            ASSERT_FALSE(port.messages.isEmpty()) << c.what;
            // The expected text is "Przerwano: <command>."; only for the case whose name starts
            // with Z, the load, a sentence about the tables is added.
            const QString expected =
                QStringLiteral("Przerwano: %1.").arg(QString::fromUtf8(c.what)) +
                (QString::fromUtf8(c.what).startsWith(u'Z') ? QStringLiteral(" Tabele pozostały bez zmian.")
                                                            : QString());
            EXPECT_EQ(port.messages.last().text.toStdString(), expected.toStdString()) << c.what;
            QFile::remove(home.file(QStringLiteral("ustawienia.xml"))); // the validator's own settings
            EXPECT_EQ(home.read(QStringLiteral("JPK_FA4.xml")), QByteArray("stary plik")) << c.what;
            // Any file in home other than the known ones is a temporary file left by the cancelled
            // command.
            QStringList left = QDir(home.path()).entryList(QDir::Files);
            for (const char *known :
                 {"JPK_FA4.xml", "Schemat_JPK_FA(4)_v1-0.xsd", "plik.xml", "JPK_FA3_Ustawienia.ini",
                  "JPK_FA3_Ustawienia.odzysk.lock"}) // the running window's lock of its recovery copy
                left.removeAll(QString::fromLatin1(known));
            EXPECT_EQ(left.join(u' ').toStdString(), std::string()) << c.what << ": no temporary file is left";
            // 1000 invoices and 3000 lines, so a cancelled load changed the tables in neither
            // mode; the freeze, the suspended views and the line link are all restored.
            EXPECT_EQ(t().invoices.storedCount(), invoices) << c.what;
            EXPECT_EQ(t().invoiceLines.storedCount(), invoices * kLinesEach) << c.what;
            EXPECT_FALSE(t().invoices.isFrozen());
            EXPECT_FALSE(t().invoices.viewsSuspended()) << c.what;
            EXPECT_TRUE(t().lineLinkOn()) << c.what;
        }
    }
    // and the commands run again afterwards
    EXPECT_TRUE(w->workspace().generateJpk());
    // After eight cancellations, a normal generation still writes all 1000 invoices.
    EXPECT_EQ(controlValue(home.read(QStringLiteral("JPK_FA4.xml")), "LiczbaFaktur"), invoices);
}

TEST_F(BusyWindow, TheFormsCancelDropsTheEditsAndANewInvoiceHasItsDefaults)
{
    addInvoices(2, QStringLiteral("FV"));
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    t().invoices.first();
    auto *number = qobject_cast<QLineEdit *>(w->invoiceForm()->control(QStringLiteral("P_2A")));
    auto *amount = qobject_cast<QLineEdit *>(w->invoiceForm()->control(QStringLiteral("P_15")));
    DocumentNavigator *nav = navigatorOf(&t().invoices);
    // an edit, then "✗": the stored record is as it was
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("999"));
    // Return commits 999 to the current record, so value() reads 999; after "✗", stored row 0
    // reads 123 again.
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_EQ(t().invoices.value(QStringLiteral("P_15")).toDouble(), 999.0);
    QTest::mouseClick(nav->buttons().at(8), Qt::LeftButton); // "✗"
    EXPECT_EQ(t().invoices.valueAt(0, t().invoices.fieldIndex(QStringLiteral("P_15"))).toDouble(), 123.0);
    // The form shows the restored 123 in the locale's format, e.g. "123,00" where the decimal
    // point is a comma.
    EXPECT_EQ(amount->text(), QStringLiteral("123") + QLocale().decimalPoint() + QStringLiteral("00"));
    // "+": a new invoice starts in PLN as a VAT invoice, and shows as the last row at once
    QTest::mouseClick(nav->buttons().at(4), Qt::LeftButton);
    EXPECT_EQ(t().invoices.value(QStringLiteral("KodWaluty")).toString(), QStringLiteral("PLN"));
    EXPECT_EQ(t().invoices.value(QStringLiteral("RodzajFaktury")).toString(), QStringLiteral("VAT"));
    // The grid's row count and the "Pozycji" counter already include the unposted new record.
    EXPECT_EQ(w->grid(QStringLiteral("grid_FAK"))->documentModel()->rowCount(), 3);
    EXPECT_EQ(w->counter(QStringLiteral("Label_poz_sp"))->text(), QStringLiteral("Pozycji : 3"));
    QTest::mouseClick(nav->buttons().at(8), Qt::LeftButton); // "✗": the new record goes
    EXPECT_EQ(w->grid(QStringLiteral("grid_FAK"))->documentModel()->rowCount(), 2);
    EXPECT_EQ(w->counter(QStringLiteral("Label_poz_sp"))->text(), QStringLiteral("Pozycji : 2"));
    EXPECT_EQ(t().invoices.storedCount(), 2);
    // After the new record is cancelled, the form shows FV/1, the record that first() made
    // current.
    EXPECT_EQ(number->text(), QStringLiteral("FV/1"));
}

TEST_F(BusyWindow, EditorsRefuseWhatTheyCannotStoreWithAMessage)
{
    addInvoices(1, QStringLiteral("FV"));
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    auto *date = qobject_cast<QLineEdit *>(w->invoiceForm()->control(QStringLiteral("P_1")));
    const int p1 = t().invoices.fieldIndex(QStringLiteral("P_1"));
    struct Case
    {
        const char *typed;
        QDate stored; // invalid: refused
    };
    // Three day-month-year forms are accepted: d.m.yyyy, dd-mm-yyyy and ISO; day 32 and a word are
    // refused.
    const Case cases[] = {
        {"5.8.2023", QDate(2023, 8, 5)},
        {"06-08-2023", QDate(2023, 8, 6)},
        {"2023-08-07", QDate(2023, 8, 7)},
        {"32.8.2023", QDate()},
        {"sierpien", QDate()},
    };
    // The date addInvoices stored; each accepted case moves it, and each refused case must leave
    // it as it is.
    QDate last = QDate(2023, 8, 2);
    for (const Case &c : cases) {
        port.messages.clear();
        date->setFocus();
        date->selectAll();
        QTest::keyClicks(date, QString::fromUtf8(c.typed));
        QTest::keyClick(date, Qt::Key_Return);
        if (c.stored.isValid()) {
            EXPECT_TRUE(port.messages.isEmpty()) << c.typed;
            last = c.stored;
        } else {
            ASSERT_EQ(port.messages.size(), 1) << c.typed;
            EXPECT_EQ(port.messages.at(0).kind, QStringLiteral("error"));
            // The one error message starts with the typed text after an opening „ quote.
            EXPECT_TRUE(port.messages.at(0).text.startsWith(QStringLiteral("„") + QString::fromUtf8(c.typed)))
                << port.messages.at(0).text.toStdString();
            // the message says the old value stayed, and the field shows it again
            EXPECT_EQ(date->text(), DocumentModel::displayText(t().invoices.fields().at(p1), last)) << c.typed;
        }
        EXPECT_EQ(t().invoices.value(p1).toDate(), last) << c.typed;
    }
    // a number with a per cent sign, typed into a grid cell, is refused with a word
    DocumentGrid *grid = w->grid(QStringLiteral("grid_POZ"));
    DocumentModel *model = grid->documentModel();
    t().invoiceLines.first();
    port.messages.clear();
    // "12,5%" in P_11 is refused: setData returns false, the one message names the field, and the
    // stored 41 stays.
    EXPECT_FALSE(model->setData(model->index(0, model->columnOfField(QStringLiteral("P_11"))), QStringLiteral("12,5%"),
                                Qt::EditRole));
    ASSERT_EQ(port.messages.size(), 1);
    EXPECT_TRUE(port.messages.at(0).text.contains(QStringLiteral("P_11")));
    EXPECT_EQ(t().invoiceLines.value(QStringLiteral("P_11")).toDouble(), 41.0);
}

TEST_F(BusyWindow, RenamingAnInvoiceTakesItsLinesAndDeletingMakesTheNextCurrent)
{
    addInvoices(6, QStringLiteral("FV"));
    // Lines are linked to the current invoice, so after moveTo(1) the lines table shows FV/2's 3
    // lines.
    t().linkLinesToInvoices();
    t().invoices.moveTo(1);
    port.messages.clear();
    // The rename asks whether to carry the lines along, and the queued yes answers it.
    port.queueAnswer(true);
    t().invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/2-nowy"));
    ASSERT_TRUE(t().invoices.post());
    ASSERT_EQ(port.messages.size(), 1);
    // The single message reports 3 lines; afterwards the linked view still has 3 lines, and none
    // are keyed FV/2 any more.
    EXPECT_TRUE(port.messages.at(0).text.contains(QStringLiteral("pozycji: 3")))
        << port.messages.at(0).text.toStdString();
    EXPECT_EQ(t().invoiceLines.recordCount(), kLinesEach);
    EXPECT_TRUE(t().invoiceLines.rowsWithKey(QStringLiteral("FV/2")).empty());
    // declined: the number stays, nothing is orphaned
    port.queueAnswer(false);
    t().invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/inny"));
    ASSERT_TRUE(t().invoices.post());
    EXPECT_EQ(t().invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/2-nowy"));
    EXPECT_EQ(t().invoiceLines.recordCount(), kLinesEach);

    // deleting through the window: the next invoice becomes current, none is skipped
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
    // Row 2 is FV/3, while FV/2-nowy keeps row 1; deleting it with a yes makes FV/4 current at the
    // same grid row 2.
    grid->setCurrentIndex(grid->documentModel()->index(2, 1));
    EXPECT_EQ(t().invoices.position(), 2);
    port.queueAnswer(true);
    QTest::mouseClick(navigatorOf(&t().invoices)->buttons().at(5), Qt::LeftButton); // "−"
    EXPECT_EQ(t().invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/4"));
    EXPECT_EQ(grid->currentIndex().row(), 2);
}

} // namespace
