// The user's own work: what is typed reaches the file whatever starts the command, nothing in
// no file is discarded without a question, and a killed window leaves a copy that the next
// start restores.
#include "app/json_exchange.h"
#include "app/recovery_copy.h"
#include "app/workspace.h"
#include "date_picker.h"
#include "document_grid.h"
#include "document_model.h"
#include "document_navigator.h"
#include "grid_finder.h"
#include "invoice_form.h"
#include "main_window.h"
#include "support/recording_port.h"
#include "support/temp_home.h"
#include "widget_user_port.h"
#include "window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

class OwnWork : public ::testing::Test
{
protected:
    void SetUp() override { open(); }
    void open()
    {
        w = std::make_unique<MainWindow>(QStringList{}, home.path(), &port);
        w->show();
        w->activateWindow();
        Controls &c = w->workspace().controls();
        c.setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
        c.setText(QStringLiteral("ed_PelnaNazwa_Text"), QStringLiteral("Firma"));
        c.setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        c.setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
        c.setText(QStringLiteral("fn_JPK_Text"), output());
    }
    QString output() const { return home.file(QStringLiteral("JPK_FA4.xml")); }
    DocumentTables &t() { return w->workspace().tables(); }
    // Invoices typed in by hand (through the user's path, outside any command).
    void addInvoices(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString number = QStringLiteral("FV/%1/08/2023").arg(i);
            t().invoices.append();
            t().invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, 2));
            t().invoices.setValue(QStringLiteral("P_2A"), number);
            t().invoices.setValue(QStringLiteral("P_13_1"), 100.0 * i);
            t().invoices.setValue(QStringLiteral("P_14_1"), 23.0 * i);
            t().invoices.setValue(QStringLiteral("P_15"), 123.0 * i);
            ASSERT_TRUE(t().invoices.post());
            t().invoiceLines.append();
            t().invoiceLines.setValue(QStringLiteral("P_2B"), number);
            t().invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("towar"));
            t().invoiceLines.setValue(QStringLiteral("P_11"), 100.0 * i);
            ASSERT_TRUE(t().invoiceLines.post());
        }
        t().invoices.moveTo(0);
    }
    QLineEdit *formField(const char *field)
    {
        w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
        QApplication::processEvents();
        return qobject_cast<QLineEdit *>(w->invoiceForm()->control(QString::fromLatin1(field)));
    }
    // Types into a form field and stays in it.
    QLineEdit *typeIntoForm(const char *field, const QString &text)
    {
        QLineEdit *edit = formField(field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return edit;
    }
    // Opens a cell's editor on the current invoice and types into it, without confirming.
    QWidget *typeIntoCell(const char *field, const QString &text)
    {
        DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
        w->showGrid(grid);
        QApplication::processEvents();
        DocumentModel *model = grid->documentModel();
        const QModelIndex index = model->index(0, model->columnOfField(QString::fromLatin1(field)));
        grid->setCurrentIndex(index);
        grid->edit(index);
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor)
            return nullptr;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }
    QByteArray written() const
    {
        QFile f(output());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempHome home;
    RecordingPort port;
    std::unique_ptr<MainWindow> w;
};

TEST_F(OwnWork, WhatIsTypedReachesTheFileWhateverStartsTheCommand)
{
    struct Case
    {
        const char *name;
        bool cell;    // a grid's cell editor, else a field of the form
        bool toolbar; // the tool bar's button, else Ctrl+G from inside the editor
    };
    const Case cases[] = {
        {"form field, Ctrl+G", false, false},
        {"form field, tool bar", false, true},
        {"cell editor, Ctrl+G", true, false},
        {"cell editor, tool bar", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t().invoices.empty();
        t().invoiceLines.empty();
        addInvoices(2);
        QFile::remove(output());
        QWidget *editor =
            c.cell ? typeIntoCell("P_15", QStringLiteral("777,77")) : typeIntoForm("P_15", QStringLiteral("777,77"));
        ASSERT_TRUE(editor);
        if (c.toolbar)
            w->action(QStringLiteral("act_Generuj_JPK"))->trigger();
        else
            QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier);
        const QByteArray file = written();
        ASSERT_FALSE(file.isEmpty()) << "Ctrl+G reached the command";
        EXPECT_TRUE(file.contains("P_15>777.77<")) << file.left(3000).constData();
        EXPECT_FALSE(file.contains("P_15>123.00<")) << "the first invoice's old amount";
        EXPECT_EQ(t().invoices.valueAt(0, t().invoices.fieldIndex(QStringLiteral("P_15"))).toDouble(), 777.77);
    }
}

TEST_F(OwnWork, ARefusedValueStopsTheCommandAndTheFieldShowsTheStoredOne)
{
    addInvoices(1);
    QLineEdit *edit = typeIntoForm("P_15", QStringLiteral("12,5%"));
    port.messages.clear();
    QTest::keyClick(edit, Qt::Key_G, Qt::ControlModifier);
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_EQ(port.messages.at(0).kind, QStringLiteral("error"));
    EXPECT_TRUE(port.messages.at(0).text.contains(QStringLiteral("„12,5%”"))) << port.messages.at(0).text.toStdString();
    EXPECT_FALSE(QFile::exists(output())) << "the command did not run";
    EXPECT_EQ(edit->text(), QStringLiteral("123,00")) << "what is shown is what is stored";
}

TEST_F(OwnWork, ZapiszStoresTheFieldStillBeingEdited)
{
    addInvoices(2);
    typeIntoForm("P_2A", QStringLiteral("FV/9/08/2023"));
    port.queueAnswer(true); // the lines follow the new number
    DocumentNavigator *nav = navigatorOf(w.get(), &t().invoices);
    QToolButton *save = nav->buttons().at(7);
    ASSERT_EQ(save->toolTip(), QStringLiteral("Zapisz"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(t().invoices.state(), DocumentTable::State::Viewing);
    EXPECT_EQ(t().invoices.stringAt(0, t().invoices.fieldIndex(QStringLiteral("P_2A"))),
              QStringLiteral("FV/9/08/2023"));
    ASSERT_FALSE(port.messages.isEmpty()) << "the rename question comes with the click, in its context";
    EXPECT_EQ(port.messages.last().caption, QStringLiteral("Zmiana numeru faktury"));
    EXPECT_EQ(t().invoiceLines.rowsWithKey(QStringLiteral("FV/9/08/2023")).size(), 1U);

    // "Anuluj" drops what is typed and shows the stored value
    QLineEdit *amount = typeIntoForm("P_15", QStringLiteral("5"));
    QTest::mouseClick(nav->buttons().at(8), Qt::LeftButton);
    EXPECT_EQ(amount->text(), QStringLiteral("123,00"));
    EXPECT_EQ(t().invoices.value(QStringLiteral("P_15")).toDouble(), 123.0);
}

TEST_F(OwnWork, ChangesInNoFileAreNotDiscardedWithoutAQuestion)
{
    using A = UserPort::UnsavedAnswer;
    QTemporaryDir other;
    const QString jpk = QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml");
    struct Case
    {
        const char *command;
        A answer;
        bool goesOn; // the command does what it was asked
        bool writes; // the JPK file is written first
    };
    const Case cases[] = {
        {"close", A::Stay, false, false},  {"close", A::Discard, true, false}, {"close", A::WriteFile, true, true},
        {"load", A::Stay, false, false},   {"load", A::Discard, true, false},  {"load", A::WriteFile, true, true},
        {"import", A::Stay, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(int(c.answer)));
        if (!w || !w->isVisible()) {
            w.reset();
            open();
        }
        t().invoices.empty();
        t().invoiceLines.empty();
        w->workspace().markSaved();
        addInvoices(3);
        ASSERT_TRUE(w->workspace().hasUnsavedChanges());
        QFile::remove(output());
        port.messages.clear();
        port.queueUnsaved(c.answer);
        const QString command = QString::fromLatin1(c.command);
        if (command == u"close") {
            EXPECT_EQ(w->close(), c.goesOn);
        } else if (command == u"load") {
            port.queueFile(jpk);
            w->action(QStringLiteral("act_LoadFromJPK"))->trigger();
            EXPECT_EQ(t().invoices.recordCount() != 3, c.goesOn) << t().invoices.recordCount();
        } else {
            port.queueFile(home.file(QStringLiteral("brak.txt")));
            w->workspace().importCommonFile();
            EXPECT_EQ(t().invoices.recordCount(), 3);
        }
        ASSERT_FALSE(port.messages.isEmpty());
        EXPECT_TRUE(port.messages.at(0).text.startsWith(
            QStringLiteral("Tabele zawierają zmiany, których nie ma w żadnym zapisanym pliku")))
            << port.messages.at(0).text.toStdString();
        EXPECT_EQ(QFile::exists(output()), c.writes);
    }
    // with nothing unsaved nothing is asked
    w.reset();
    open();
    addInvoices(1);
    w->action(QStringLiteral("act_Generuj_JPK"))->trigger();
    ASSERT_TRUE(QFile::exists(output()));
    EXPECT_FALSE(w->workspace().hasUnsavedChanges()) << "a generated file makes the tables saved";
    port.messages.clear();
    EXPECT_TRUE(w->close());
    for (const auto &m : std::as_const(port.messages))
        EXPECT_NE(m.kind, QStringLiteral("question")) << m.text.toStdString();
}

TEST_F(OwnWork, SwitchingPagesLeavesTheFindingsFresh)
{
    addInvoices(2);
    w->workspace().checkData();
    bool outdated = false;
    QObject::connect(&w->workspace(), &Workspace::dataCheckOutdated, [&] { outdated = true; });
    for (const QString &page :
         {QStringLiteral("ts_Faktury"), QStringLiteral("ts_Kontrola"), QStringLiteral("ts_Naglowek")})
        w->pages()->setCurrentWidget(w->page(page));
    EXPECT_FALSE(outdated);
    w->workspace().controls().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("7740001454"));
    EXPECT_TRUE(outdated) << "a header field is data";
}

TEST_F(OwnWork, DeleteKeyInAGridAsksAndDeletes)
{
    addInvoices(3);
    t().linkLinesToInvoices();
    DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
    w->showGrid(grid);
    grid->setFocus();
    grid->setCurrentIndex(grid->documentModel()->index(1, 0));
    port.queueAnswer(false);
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_EQ(port.messages.last().kind, QStringLiteral("question"));
    EXPECT_EQ(t().invoices.recordCount(), 3) << "No keeps the invoice";
    port.queueAnswer(true);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(t().invoices.recordCount(), 2);
    EXPECT_TRUE(t().invoiceLines.rowsWithKey(QStringLiteral("FV/2/08/2023")).empty() ||
                t().invoiceLines.isDeletedRow(t().invoiceLines.rowsWithKey(QStringLiteral("FV/2/08/2023")).front()));
}

} // namespace

// The window in a child process (not a test: the test binary runs as this when the variable
// names a folder): the invoices typed in, one amount typed into the form and the field left
// (the record still open, no ✓), then it waits for the copy, puts that copy aside, confirms
// the record, writes what the tables hold and waits to be killed.
constexpr char kChildHome[] = "TAVRIX_TEST_CHILD_HOME";

int ownWorkChildWindow()
{
    const QString childHome = qEnvironmentVariable(kChildHome);
    RecordingPort port;
    port.defaultAnswer = false;
    MainWindow window(QStringList{}, childHome, &port);
    window.show();
    window.activateWindow();
    DocumentTables &tables = window.workspace().tables();
    tables.linkLinesToInvoices(); // each line takes the number of the invoice it is added to
    for (int i = 1; i <= 50; ++i) {
        tables.invoices.append();
        tables.invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, i % 28 + 1));
        tables.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/%1/08/2023").arg(i));
        tables.invoices.setValue(QStringLiteral("P_15"), 10.5 * i);
        if (i % 3 == 0)
            tables.invoices.setValue(QStringLiteral("P_16"), true);
        if (!tables.invoices.post())
            return 2;
        tables.invoiceLines.append();
        tables.invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("żółć %1").arg(i));
        tables.invoiceLines.setValue(QStringLiteral("P_8B"), 1.234567);
        if (!tables.invoiceLines.post())
            return 2;
    }
    tables.invoices.moveTo(4);
    window.pages()->setCurrentWidget(window.page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    auto *amount = qobject_cast<QLineEdit *>(window.invoiceForm()->control(QStringLiteral("P_15")));
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("4321,09"));
    QTest::keyClick(amount, Qt::Key_Tab);
    if (tables.invoices.state() != DocumentTable::State::Changing)
        return 3; // the test wants the value in the open record, not stored
    bool written = false;
    QObject::connect(&window.workspace(), &Workspace::recoveryCopyWritten, [&] { written = true; });
    QElapsedTimer clock;
    clock.start();
    while (!written && clock.elapsed() < 60000)
        QTest::qWait(50);
    if (!written || tables.invoices.state() != DocumentTable::State::Changing)
        return 4;
    // the copy made while the record was open is the one the test restores
    if (!QFile::copy(window.workspace().recoveryPath(), childHome + QStringLiteral("/open-record.odzysk")))
        return 5;
    if (!tables.invoices.post())
        return 6;
    if (!JsonExchange::exportFile(window.workspace(), childHome + QStringLiteral("/expected.json")))
        return 7;
    QFile(childHome + QStringLiteral("/ready")).open(QIODevice::WriteOnly);
    for (;;)
        QTest::qWait(100); // until killed
}

namespace {

TEST_F(OwnWork, KilledWindowLeavesACopyThatTheNextStartRestores)
{
    w.reset();
    QTemporaryDir childHome;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildHome), childHome.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(childHome.filePath(QStringLiteral("ready"))) && clock.elapsed() < 120000 &&
           child.state() == QProcess::Running)
        QTest::qWait(100);
    ASSERT_TRUE(QFile::exists(childHome.filePath(QStringLiteral("ready"))))
        << "the child wrote its copy (exit code " << child.exitCode() << ")";

    // a second window in the same folder while the first runs: told so, it leaves the copy alone
    const QString copyPath = childHome.filePath(QStringLiteral("JPK_FA3_Ustawienia.odzysk"));
    ASSERT_TRUE(QFile::exists(copyPath));
    const QDateTime copyTime = QFileInfo(copyPath).lastModified();
    {
        RecordingPort second;
        second.defaultAnswer = true; // a "Tak" to a question about the copy would take it
        MainWindow other(QStringList{}, childHome.path(), &second);
        ASSERT_EQ(second.messages.size(), 1);
        EXPECT_EQ(second.messages.at(0).kind, QStringLiteral("info"));
        EXPECT_TRUE(second.messages.at(0).text.contains(QStringLiteral("pracuje już inne uruchomione okno")))
            << second.messages.at(0).text.toStdString();
        EXPECT_FALSE(other.workspace().ownsRecoveryCopy());
        EXPECT_FALSE(other.recoveryWarning()->isHidden()) << "the window keeps saying that it keeps no copy";
        EXPECT_EQ(other.workspace().tables().invoices.recordCount(), 0);
        other.close(); // a clean end of the second window
    }
    EXPECT_TRUE(QFile::exists(copyPath)) << "the first window's copy stays";
    EXPECT_EQ(QFileInfo(copyPath).lastModified(), copyTime);

    child.kill(); // as a crash or kill -9 would end it: no close, no settings written
    child.waitForFinished();
    // the copy written while the amount sat in the open record is the one offered
    ASSERT_TRUE(QFile::remove(copyPath));
    ASSERT_TRUE(QFile::rename(childHome.filePath(QStringLiteral("open-record.odzysk")), copyPath));

    {
        RecordingPort next;
        next.queueAnswer(true);
        MainWindow again(QStringList{}, childHome.path(), &next);
        ASSERT_FALSE(next.messages.isEmpty());
        EXPECT_EQ(next.messages.at(0).kind, QStringLiteral("question")) << "the lock of a killed window is no owner";
        EXPECT_TRUE(next.messages.at(0).text.contains(QStringLiteral("(50 faktur)")))
            << next.messages.at(0).text.toStdString();
        EXPECT_TRUE(again.workspace().hasUnsavedChanges()) << "restored changes are still in no file";
        const QString restored = childHome.filePath(QStringLiteral("restored.json"));
        ASSERT_TRUE(JsonExchange::exportFile(again.workspace(), restored));
        QFile a(childHome.filePath(QStringLiteral("expected.json"))), b(restored);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray expected = a.readAll();
        EXPECT_TRUE(expected.contains("4321.09")) << "the amount typed into the form";
        EXPECT_EQ(expected, b.readAll()) << "the tables exactly as they were, the open record included";
        EXPECT_TRUE(again.workspace().tables().lineLinkOn());
    } // ended without closing: the copy stays, and the lock goes with the window

    // "no" removes the copy
    RecordingPort third;
    third.queueAnswer(false);
    MainWindow declined(QStringList{}, childHome.path(), &third);
    ASSERT_FALSE(third.messages.isEmpty());
    EXPECT_EQ(third.messages.at(0).kind, QStringLiteral("question"));
    EXPECT_EQ(declined.workspace().tables().invoices.recordCount(), 0);
    EXPECT_FALSE(QFile::exists(declined.workspace().recoveryPath()));
}

} // namespace

namespace {

TEST_F(OwnWork, ANewInvoiceIsCurrentEverywhere)
{
    addInvoices(3);
    t().linkLinesToInvoices();
    t().invoices.moveTo(1);
    DocumentNavigator *nav = navigatorOf(w.get(), &t().invoices);
    DocumentGrid *invoices = w->grid(QStringLiteral("grid_FAK"));
    DocumentGrid *lines = w->grid(QStringLiteral("grid_POZ"));
    w->showGrid(invoices);
    ASSERT_EQ(lines->documentModel()->rowCount(), 1) << "the lines of FV/2";
    QTest::mouseClick(nav->buttons().at(4), Qt::LeftButton); // "+"
    const DocumentModel *model = invoices->documentModel();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(3, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("▶"));
    EXPECT_EQ(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(invoices->currentIndex().row(), 3);
    EXPECT_EQ(lines->documentModel()->rowCount(), 0) << "a new invoice has no lines yet";
    QLineEdit *number = typeIntoForm("P_2A", QStringLiteral("FV/4/08/2023"));
    QTest::keyClick(number, Qt::Key_Tab);
    QTest::mouseClick(nav->buttons().at(3), Qt::LeftButton); // "▶|"
    EXPECT_EQ(t().invoices.state(), DocumentTable::State::Viewing);
    EXPECT_EQ(t().invoices.recordCount(), 4);
    EXPECT_EQ(t().invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/4/08/2023"))
        << "the last record is the new one, not the one above it";
    // "Anuluj" of a new record gives the previous one its lines back
    t().invoices.moveTo(0);
    QTest::mouseClick(nav->buttons().at(4), Qt::LeftButton);
    EXPECT_EQ(lines->documentModel()->rowCount(), 0);
    QTest::mouseClick(nav->buttons().at(8), Qt::LeftButton);
    EXPECT_EQ(lines->documentModel()->rowCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("▶"));
}

} // namespace

namespace {

TEST_F(OwnWork, TheLinesGridKeepsRowsInSightUnderItsBar)
{
    w->resize(855, 600);
    addInvoices(3);
    t().linkLinesToInvoices();
    DocumentGrid *lines = w->grid(QStringLiteral("grid_POZ"));
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Faktury")));
    QApplication::processEvents();
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(50);
    const int rowHeight = lines->verticalHeader()->defaultSectionSize();
    EXPECT_GE(lines->viewport()->height(), rowHeight * 5)
        << "rows in sight: " << lines->viewport()->height() / rowHeight;
}

} // namespace

namespace {

TEST_F(OwnWork, ACancelledLoadKeepsTheGridsFilters)
{
    DocumentTable::assertOnFrozenChange = false;
    const int quick = std::exchange(DocumentGrid::quickRecords, 100); // the road of a large table
    addInvoices(400);
    t().linkLinesToInvoices();
    w->action(QStringLiteral("act_Generuj_JPK"))->trigger();
    ASSERT_TRUE(QFile::exists(output()));
    DocumentGrid *invoices = w->grid(QStringLiteral("grid_FAK"));
    DocumentGrid *lines = w->grid(QStringLiteral("grid_POZ"));
    const int amount = invoices->documentModel()->columnOfField(QStringLiteral("P_15"));
    ASSERT_TRUE(invoices->setColumnFilter(amount, QStringLiteral(">1000")));
    const int goods = lines->documentModel()->columnOfField(QStringLiteral("P_7"));
    ASSERT_TRUE(lines->setColumnFilter(goods, QStringLiteral("towar")));
    const int shown = invoices->documentModel()->rowCount();
    ASSERT_LT(shown, 400);
    port.onProcessEvents = [&] { w->action(QStringLiteral("act_Przerwij"))->trigger(); };
    EXPECT_FALSE(w->workspace().loadJpk(output()));
    port.onProcessEvents = nullptr;
    EXPECT_TRUE(invoices->isFiltered()) << "no table changed";
    EXPECT_EQ(invoices->documentModel()->rowCount(), shown);
    EXPECT_TRUE(lines->isFiltered()) << "no table changed";
    EXPECT_EQ(lines->columnFilter(goods), QStringLiteral("towar"));
    // a load that is not stopped changes the tables: the large table's view goes, and says so
    port.messages.clear();
    EXPECT_TRUE(w->workspace().loadJpk(output()))
        << (port.messages.isEmpty() ? std::string() : port.messages.last().text.toStdString());
    EXPECT_FALSE(invoices->isFiltered());
    DocumentGrid::quickRecords = quick;
    DocumentTable::assertOnFrozenChange = true;
}

} // namespace

namespace {

// The smaller faults of the window seen while driving it, each as the user meets it.
TEST_F(OwnWork, WhatTheWindowSaysAndOffersWhileAndAfterACommand)
{
    addInvoices(800); // enough for "Sprawdź dane" to let events run
    t().linkLinesToInvoices();
    // during a command: its name in the reason of a greyed command, the checks off too
    QString reason;
    bool checksOn = true;
    port.onProcessEvents = [&] {
        reason = w->action(QStringLiteral("act_Generuj_JPK"))->statusTip();
        if (reason.isEmpty())
            reason = w->workspace().disabledReason(QStringLiteral("act_Importuj"));
        for (const char *name : {"b_SprawdzDane", "b_SprawdzPlik"})
            checksOn = checksOn && w->checkPage()->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled();
    };
    w->workspace().checkData();
    port.onProcessEvents = nullptr;
    EXPECT_TRUE(reason.contains(QStringLiteral("„Sprawdź dane”"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("import lub generowanie"))) << reason.toStdString();
    EXPECT_FALSE(checksOn) << "no second check starts while one runs";
    for (const char *name : {"b_SprawdzDane", "b_SprawdzPlik"})
        EXPECT_TRUE(w->checkPage()->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled());

    // a command's closing word goes once the user changes the tables
    w->statusBar()->showMessage(QStringLiteral("Zaimportowano faktur: 800"));
    port.queueAnswer(true);
    t().invoices.moveTo(5);
    ASSERT_TRUE(t().invoices.remove());
    EXPECT_EQ(w->statusBar()->currentMessage(), QString());

    // a filter that leaves no row keeps its column
    DocumentGrid *grid = w->grid(QStringLiteral("grid_FAK"));
    w->showGrid(grid);
    GridFinder *bar = GridFinder::of(grid);
    const int amount = grid->documentModel()->columnOfField(QStringLiteral("P_15"));
    grid->setCurrentIndex(grid->documentModel()->index(0, amount));
    bar->openFilter(amount, QString());
    bar->filterField()->setText(QStringLiteral("puste"));
    ASSERT_TRUE(bar->applyFilter());
    EXPECT_EQ(grid->documentModel()->rowCount(), 0);
    bar->filterField()->setText(QStringLiteral(">0"));
    ASSERT_TRUE(bar->applyFilter());
    EXPECT_EQ(grid->columnFilter(amount), QStringLiteral(">0")) << "the condition went to the column chosen";
    EXPECT_EQ(grid->documentModel()->rowCount(), 799);
    grid->clearFilters();

    // copying is said plainly, not as a fault
    grid->setFocus();
    grid->setCurrentIndex(grid->documentModel()->index(0, amount));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QLabel *said = nullptr;
    for (QLabel *l : bar->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Skopiowano")))
            said = l;
    ASSERT_TRUE(said);
    EXPECT_FALSE(said->styleSheet().contains(QStringLiteral("color"))) << said->styleSheet().toStdString();
}

TEST_F(OwnWork, MessageBoxesShowTheirWholeTitleAndQuestion)
{
    const QString caption = QStringLiteral("Usunąć fakturę z pozycjami ?");
    auto box = WidgetUserPort::makeBox(w.get(), QMessageBox::Question, caption,
                                       QStringLiteral("Faktura : FV/3/08/2023"), true);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->show();
    QApplication::processEvents();
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(caption) + 100) << "the title is not cut";
    EXPECT_EQ(box->text(), caption) << "the question itself is in the box";
    EXPECT_EQ(box->informativeText(), QStringLiteral("Faktura : FV/3/08/2023"));
    box->close();
    auto stopped = WidgetUserPort::makeBox(w.get(), QMessageBox::Information, applicationTitle(),
                                           QStringLiteral("Przerwano: Generuj JPK."), false);
    stopped->show();
    QApplication::processEvents();
    EXPECT_GE(stopped->width(), stopped->fontMetrics().horizontalAdvance(applicationTitle()) + 100);
    stopped->close();
}

} // namespace

namespace {

// Waits for the next recovery copy to be on disk; false when none came within the limit.
bool waitForCopy(Workspace &ws)
{
    bool written = false;
    const QMetaObject::Connection c = QObject::connect(&ws, &Workspace::recoveryCopyWritten, [&] { written = true; });
    QElapsedTimer clock;
    clock.start();
    while (!written && clock.elapsed() < Workspace::kRecoveryLatestMs + 10000)
        QTest::qWait(50);
    QObject::disconnect(c);
    return written;
}

// What a copy holds, read into a workspace of its own.
struct Restored
{
    RecordingPort port;
    TempHome home;
    Workspace ws{&port};
    explicit Restored(const QString &copy)
    {
        ws.start({}, home.path());
        ok = RecoveryCopy::restore(copy, ws.tables(), ws.controls(), {}).ok();
    }
    bool ok = false;
};

TEST_F(OwnWork, TheHeaderAndTheFormsOpenRecordAreChangesLikeAnyOther)
{
    Workspace &ws = w->workspace();
    // the header alone, typed into its fields on page 1; the date is typed and not left
    w->pages()->setCurrentWidget(w->page(QStringLiteral("ts_Naglowek")));
    QApplication::processEvents();
    auto *nip = qobject_cast<QLineEdit *>(w->optionWidget(QStringLiteral("ed_NIP_Text")));
    ASSERT_TRUE(nip);
    nip->setFocus();
    nip->selectAll();
    QTest::keyClicks(nip, QStringLiteral("7740001454"));
    EXPECT_TRUE(ws.hasUnsavedChanges()) << "a header field typed by hand is a change";
    auto *from = qobject_cast<DatePicker *>(w->optionWidget(QStringLiteral("ed_DataOd_Date")));
    ASSERT_TRUE(from);
    from->edit()->setFocus();
    from->edit()->selectAll();
    QTest::keyClicks(from->edit(), QStringLiteral("2023-09-01"));

    // a replacing import asks before it overwrites them; the date typed counts before it asks
    home.write(QStringLiteral("dane.txt"), "x\n");
    port.queueUnsaved(UserPort::UnsavedAnswer::Stay);
    const qsizetype before = port.messages.size();
    EXPECT_FALSE(ws.importCommonFile(home.file(QStringLiteral("dane.txt"))));
    ASSERT_EQ(port.messages.size(), before + 1);
    EXPECT_EQ(port.messages.last().kind, QStringLiteral("question"));
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Nagłówek zawiera zmiany")))
        << port.messages.last().text.toStdString();
    EXPECT_EQ(ws.controls().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 9, 1));
    EXPECT_EQ(ws.controls().text(QStringLiteral("ed_NIP_Text")), QStringLiteral("7740001454"));

    // the copy holds the header: a crash loses none of it
    ASSERT_TRUE(waitForCopy(ws));
    {
        Restored copy(ws.recoveryPath());
        ASSERT_TRUE(copy.ok);
        EXPECT_EQ(copy.ws.controls().text(QStringLiteral("ed_NIP_Text")), QStringLiteral("7740001454"));
        EXPECT_EQ(copy.ws.controls().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 9, 1));
    }

    // the form: a value typed and left sits in the open record, no ✓, and is a change of its own
    addInvoices(2);
    ws.markSaved();
    ASSERT_FALSE(ws.hasUnsavedChanges());
    ASSERT_FALSE(QFile::exists(ws.recoveryPath()));
    QLineEdit *amount = typeIntoForm("P_15", QStringLiteral("777,77"));
    QTest::keyClick(amount, Qt::Key_Tab);
    ASSERT_EQ(t().invoices.state(), DocumentTable::State::Changing) << "the value waits in the open record";
    EXPECT_TRUE(ws.hasUnsavedChanges());
    ASSERT_TRUE(waitForCopy(ws));
    EXPECT_EQ(t().invoices.state(), DocumentTable::State::Changing) << "the copy posted nothing";
    {
        Restored copy(ws.recoveryPath());
        ASSERT_TRUE(copy.ok);
        ASSERT_EQ(copy.ws.tables().invoices.storedCount(), 2);
        const DocumentTable &fak = copy.ws.tables().invoices;
        EXPECT_DOUBLE_EQ(fak.floatAt(0, fak.fieldIndex(QStringLiteral("P_15"))), 777.77);
        EXPECT_DOUBLE_EQ(fak.floatAt(1, fak.fieldIndex(QStringLiteral("P_15"))), 246.0);
    }
    // a new record being added, typed and not confirmed, is in the copy after the stored ones
    t().invoices.post();
    DocumentNavigator *nav = navigatorOf(w.get(), &t().invoices);
    QTest::mouseClick(nav->buttons().at(4), Qt::LeftButton); // "+"
    QLineEdit *number = typeIntoForm("P_2A", QStringLiteral("FV/nowa"));
    QTest::keyClick(number, Qt::Key_Tab);
    ASSERT_EQ(t().invoices.state(), DocumentTable::State::Adding);
    ASSERT_TRUE(waitForCopy(ws));
    {
        Restored copy(ws.recoveryPath());
        ASSERT_TRUE(copy.ok);
        ASSERT_EQ(copy.ws.tables().invoices.storedCount(), 3);
        EXPECT_EQ(copy.ws.tables().invoices.stringAt(2, copy.ws.tables().invoices.fieldIndex(QStringLiteral("P_2A"))),
                  QStringLiteral("FV/nowa"));
    }
    // closing asks about it
    port.queueUnsaved(UserPort::UnsavedAnswer::Stay);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(port.messages.last().kind, QStringLiteral("question"));
}

// A copy that cannot be written is said where it stays; a box open after a stopped command does
// not hold the copy back.
TEST_F(OwnWork, TheCopyIsWrittenWhileABoxIsOpenAndItsFailureStaysInSight)
{
    Workspace &ws = w->workspace();
    addInvoices(400);
    // "Przerwano: Generuj JPK." stays open; the copy of the invoices typed before is written meanwhile
    bool copiedWhileOpen = false;
    bool boxShown = false;
    port.onMessage = [&](const RecordingPort::Message &m) {
        if (!m.text.startsWith(QStringLiteral("Przerwano")))
            return;
        boxShown = true;
        copiedWhileOpen = waitForCopy(ws);
    };
    port.onProcessEvents = [&] { w->action(QStringLiteral("act_Przerwij"))->trigger(); };
    ws.generateJpk();
    port.onProcessEvents = nullptr;
    port.onMessage = nullptr;
    ASSERT_TRUE(boxShown);
    EXPECT_TRUE(copiedWhileOpen) << "the box waited for the user, the copy did not wait for the box";

    // a copy that cannot be written: the warning stays whatever the status bar says next
    EXPECT_TRUE(w->recoveryWarning()->isHidden());
    ASSERT_TRUE(QFile::remove(ws.recoveryPath()));
    ASSERT_TRUE(QDir().mkdir(ws.recoveryPath())); // a folder where the copy goes: no file can be put there
    t().invoices.moveTo(0);
    t().invoices.setValue(QStringLiteral("P_15"), 1.5);
    ASSERT_TRUE(t().invoices.post());
    QElapsedTimer clock;
    clock.start();
    while (w->recoveryWarning()->isHidden() && clock.elapsed() < Workspace::kRecoveryLatestMs + 10000)
        QTest::qWait(50);
    EXPECT_FALSE(w->recoveryWarning()->isHidden());
    EXPECT_FALSE(ws.recoveryProblem().isEmpty());
    w->statusBar()->showMessage(QStringLiteral("Zaimportowano faktur: 1"));
    EXPECT_FALSE(w->recoveryWarning()->isHidden());
    // once the copy can be written again, the warning goes
    ASSERT_TRUE(QDir().rmdir(ws.recoveryPath()));
    t().invoices.setValue(QStringLiteral("P_15"), 2.5);
    ASSERT_TRUE(t().invoices.post());
    ASSERT_TRUE(waitForCopy(ws));
    EXPECT_TRUE(w->recoveryWarning()->isHidden());
}

} // namespace

namespace {

// A copy whose checksum holds but whose counts promise 10^12 records of no fields: refused at
// once, put aside beside the damaged one before it.
QByteArray rowBomb()
{
    QByteArray b("TAVRIX-JPK-ODZYSK\n");
    const auto put = [&b](auto v) { b.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(quint32(2));              // version
    put(qint64(0));               // when
    put(qint64(0));               // invoices
    put(quint32(0));              // header fields
    put(quint8(0));               // line link
    put(qint64(0));               // order counter
    put(quint32(0));              // the invoices' fields: none
    put(qint64(1000000000000LL)); // and their records
    const qint64 length = b.size();
    b.append("KONIEC\n");
    put(quint64(length));
    put(quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(length))));
    return b;
}

TEST_F(OwnWork, AWindowStartedOverADamagedCopyPutsItAsideAndRecoversNothing)
{
    addInvoices(5);
    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("JPK_FA3_Ustawienia.odzysk"));
    ASSERT_TRUE(RecoveryCopy::write(copy, t(), w->workspace().controls()));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x04); // one bit of one amount or text
    f.seek(0);
    f.write(bytes);
    f.close();
    {
        RecordingPort next;
        next.defaultAnswer = true;
        MainWindow started(QStringList{}, other.path(), &next);
        ASSERT_EQ(next.messages.size(), 1);
        EXPECT_TRUE(next.messages.at(0).text.contains(QStringLiteral("suma kontrolna się nie zgadza")))
            << next.messages.at(0).text.toStdString();
        EXPECT_TRUE(next.messages.at(0).text.contains(QStringLiteral("Odłożono ją jako:")));
        EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".uszkodzona")));
        EXPECT_EQ(started.workspace().tables().invoices.recordCount(), 0);
        EXPECT_FALSE(started.workspace().hasUnsavedChanges());
    } // the window goes, and its lock with it

    // the row bomb, in the same folder: said at once, and the first damaged copy stays
    QFile bomb(copy);
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(rowBomb());
    bomb.close();
    RecordingPort third;
    third.defaultAnswer = true;
    // refused from its counts, not read record by record (that would not end)
    MainWindow again(QStringList{}, other.path(), &third);
    ASSERT_FALSE(third.messages.isEmpty());
    EXPECT_TRUE(third.messages.last().text.contains(QStringLiteral("Odłożono ją jako: ") + copy +
                                                    QStringLiteral(".uszkodzona-2")))
        << third.messages.last().text.toStdString();
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".uszkodzona")));
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".uszkodzona-2")));
    EXPECT_EQ(again.workspace().tables().invoices.recordCount(), 0);
}

} // namespace
