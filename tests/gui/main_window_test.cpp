/*
 * Tests of the main window and of what it is built from: its pages, menus and captions, the pages
 * shown per command-line switch, grid layouts kept across runs, the column chooser, deletions, the
 * document model, the invoice form, the line filter of the import, the sum buttons, date entry,
 * help, Qt's translations and the wrapping page tabs. Most tests build a MainWindow over a
 * TempHome and a RecordingPort; the port records every message and gives out the answers queued
 * with queueAnswer or queueFile before the action that asks. Settings pass from one window to the
 * next only through storeSettings and then writeSettingsFile, and a new window over the same home
 * reads them back. The DocumentModel tests need no window: they put a model straight over a
 * DocumentTables table, with a QAbstractItemModelTester in fatal mode.
 */
#include "app/workspace.h"
#include "document_grid.h"
#include "document_model.h"
#include "import/import_driver.h"
#include "invoice_form.h"
#include "main_window.h"
#include "support/recording_port.h"
#include "support/temp_home.h"
#include "tab_rows.h"
#include "widget_user_port.h"
#include "window_helpers.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Msg = RecordingPort::Message;

// Returns the object names of the pages whose tabs are visible, in tab order, so a test can
// compare the whole set at once after applyActivationRule.
QStringList visiblePages(MainWindow &w)
{
    QStringList names;
    for (int i = 0; i < w.pages()->count(); ++i)
        if (w.pages()->isTabVisible(i))
            names << w.pages()->widget(i)->objectName();
    return names;
}

// Checks the window's title, that it fits the available screen, the page captions in order, the
// File menu's layout, and that the layout option switches which import commands are enabled.
TEST(MainWindow, PagesMenusAndCaptions)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrix JPK_FA(4).XML"));
    // 855×600 at least where the screen has the room; the offscreen screen has 800×600, less
    // than the window's own size: the window opens within it all the same, title bar and all
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The minimum-size check runs only on a screen at least 855×700, so under the offscreen
    // platform only the checks that the window fits below apply.
    if (room.width() >= 855 && room.height() >= 700) {
        EXPECT_EQ(w.minimumSize(), QSize(855, 600));
    }
    EXPECT_LE(w.width(), room.width());
    // The 30 pixels leave room for a frame above the client area, so the whole window, not just
    // its contents, stays within the screen.
    EXPECT_LE(w.height() + 30, room.height());
    EXPECT_TRUE(room.contains(w.geometry().topLeft()));
    QStringList captions;
    for (int i = 0; i < w.pages()->count(); ++i)
        captions << w.pages()->tabText(i);
    EXPECT_EQ(captions,
              QStringList({QStringLiteral("TAVRIX, Naglowek, Podmiot"), QStringLiteral("Faktury"),
                           QStringLiteral("Zamówienia (dla zaliczek)"), QStringLiteral("Ustawienia importu nagłówka"),
                           QStringLiteral("Ustawienia importu faktur"), QStringLiteral("... i pozycji faktur"),
                           QStringLiteral("Ustawienie importu Zaliczek"), QStringLiteral("... i pozycji zaliczek"),
                           QStringLiteral("Ogóle ustawienia pliku importu"), QStringLiteral("Schemat XML"),
                           QStringLiteral("Opis pól:"), QStringLiteral("Kontrola")}));
    EXPECT_FALSE(w.isPageVisible(QStringLiteral("ts_XML")));
    const QList<QAction *> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    // Separators are recorded as "-" and the '&' mnemonic markers are removed, so the list can be
    // compared with plain captions.
    QStringList file;
    for (QAction *a : menus.at(0)->menu()->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text().remove(u'&'));
    EXPECT_EQ(file,
              QStringList({QStringLiteral("Importuj Dane"), QStringLiteral("Importuj Naglowek"),
                           QStringLiteral("Importuj Faktury"), QStringLiteral("Importuj zamówienia"),
                           QStringLiteral("Importuj e-faktury (KSeF)"), QStringLiteral("Załaduj dane z pliku JPK*.XML"),
                           QStringLiteral("Weryfikuj gotowy JPK-FA(4).XML"), QStringLiteral("-"),
                           QStringLiteral("Generuj JPK"), QStringLiteral("-"), QStringLiteral("Zakończ pracę")}));
    // the import commands follow the file layout
    EXPECT_FALSE(w.action(QStringLiteral("act_Importuj"))->isEnabled());
    EXPECT_TRUE(w.action(QStringLiteral("Act_ImportujFaktury"))->isEnabled());
    // Ticking the common-file option enables the one import command, disables the separate invoice
    // import and enables the header's start edit but not its end edit; the default state, checked
    // above, is the reverse for the two commands.
    w.workspace().controls().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
    EXPECT_TRUE(w.action(QStringLiteral("act_Importuj"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("Act_ImportujFaktury"))->isEnabled());
    EXPECT_TRUE(w.optionWidget(QStringLiteral("edx_Nag_Start_Text"))->isEnabled());
    EXPECT_FALSE(w.optionWidget(QStringLiteral("edx_Nag_Koniec_Text"))->isEnabled());
}

TEST(MainWindow, ConfigurationPagesHiddenUnlessMinusK)
{
    TempHome home;
    // The settings file is written before the window is built, so the constructor reads
    // chb_zaslon_Checked=TRUE from it.
    home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), "[Form_ImportJPK]\r\nchb_zaslon_Checked=TRUE\r\n");
    RecordingPort port;
    {
        // Without a switch only the five data pages stay visible after applyActivationRule,
        // "Kontrola" among them.
        MainWindow w({}, home.path(), &port);
        w.applyActivationRule();
        // "Kontrola" is a page of the data, not of the configuration
        EXPECT_EQ(visiblePages(w), QStringList({QStringLiteral("ts_Naglowek"), QStringLiteral("ts_Faktury"),
                                                QStringLiteral("ts_Zamowienia"), QStringLiteral("ts_XML"),
                                                QStringLiteral("ts_Kontrola")}));
    }
    // Both spellings of the switch are accepted; each shows 11 pages, but even then never the XML
    // page.
    for (const QString &k : {QStringLiteral("-k"), QStringLiteral("/K")}) {
        MainWindow w({k}, home.path(), &port);
        w.applyActivationRule();
        EXPECT_EQ(visiblePages(w).size(), 11) << k.toStdString();
        EXPECT_FALSE(w.isPageVisible(QStringLiteral("ts_XML")));
    }
    // With "-xml" and chb_zaslon cleared, both the XML page and the configuration page show.
    MainWindow x({QStringLiteral("-xml")}, home.path(), &port);
    x.workspace().controls().setChecked(QStringLiteral("chb_zaslon_Checked"), false);
    x.applyActivationRule();
    EXPECT_TRUE(x.isPageVisible(QStringLiteral("ts_XML")));
    EXPECT_TRUE(x.isPageVisible(QStringLiteral("ts_Config")));
}

// A hidden column, a moved column and a changed width made in one window come back in the next one
// over the same home.
TEST(MainWindow, GridLayoutSurvivesACloseAndANewStart)
{
    TempHome home;
    RecordingPort port;
    {
        MainWindow w({}, home.path(), &port);
        DocumentGrid *g = w.grid(QStringLiteral("grid_FAK"));
        const int waluta = g->documentModel()->columnOfField(QStringLiteral("KodWaluty"));
        const int numer = g->documentModel()->columnOfField(QStringLiteral("P_2A"));
        g->setColumnHidden(waluta, true);
        g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(numer), 0);
        g->setColumnWidth(numer, 222);
        // The window is closed and its layout stored first; only after writeSettingsFile returns
        // true is the file read back below.
        w.close();
        w.storeSettings();
        ASSERT_TRUE(w.workspace().writeSettingsFile());
    }
    SettingsFile ini;
    ASSERT_TRUE(ini.load(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini"))));
    // The section joins the form's name and the grid's name, and each key is "grid.field". For
    // P_2A, moved to the front and set to 222 pixels, the value is "0,222"; the hidden KodWaluty
    // ends in ",-1", and P_14_5 is asserted to have no key at all.
    const QString section = QStringLiteral("Form_ImportJPK\\TForm_ImportJPKgrid_FAK");
    EXPECT_TRUE(ini.value(section, QStringLiteral("grid_FAK.KodWaluty"))->endsWith(QStringLiteral(",-1")));
    EXPECT_EQ(ini.value(section, QStringLiteral("grid_FAK.P_2A")), QStringLiteral("0,222"));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("grid_FAK.P_14_5")));

    // A new window over the same home must restore all three changes from the file alone.
    MainWindow again({}, home.path(), &port);
    DocumentGrid *g = again.grid(QStringLiteral("grid_FAK"));
    const int waluta = g->documentModel()->columnOfField(QStringLiteral("KodWaluty"));
    const int numer = g->documentModel()->columnOfField(QStringLiteral("P_2A"));
    EXPECT_TRUE(g->isColumnHidden(waluta));
    EXPECT_EQ(g->horizontalHeader()->visualIndex(numer), 0);
    EXPECT_EQ(g->columnWidth(numer), 222);
}

TEST(MainWindow, ColumnChooserRefusesToHideEverything)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    // Four checks: the model of grid_ZAM has two columns, a choice that hides both is refused with
    // an info message, the first column stays visible, and hiding only the first is allowed.
    DocumentGrid *g = w.grid(QStringLiteral("grid_ZAM"));
    EXPECT_EQ(g->documentModel()->columnCount(), 2); // idx has no column
    // applyColumnChoice takes one visibility flag per model column, in model order, and returns
    // false when it refuses.
    EXPECT_FALSE(g->applyColumnChoice({false, false}));
    EXPECT_EQ(port.messages.last(), (Msg{QStringLiteral("info"), QStringLiteral("Select columns"),
                                         QStringLiteral("At least one column must be visible!")}));
    EXPECT_FALSE(g->isColumnHidden(0));
    EXPECT_TRUE(g->applyColumnChoice({false, true}));
    EXPECT_TRUE(g->isColumnHidden(0));
}

TEST(MainWindow, DeletingAnInvoiceWithItsLines)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    DocumentTables &t = w.workspace().tables();
    // One invoice and three lines are posted; the counter label then shows a single line count.
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/1"));
    t.invoices.post();
    for (int i = 0; i < 3; ++i) {
        t.invoiceLines.append();
        t.invoiceLines.post();
    }
    EXPECT_EQ(w.counter(QStringLiteral("Label_poz_sp"))->text(), QStringLiteral("Pozycji : 1"));
    // the navigator's "−": with the link off the deletion is refused
    QToolButton *remove = navigatorOf(&w, &t.invoices)->buttons().at(5);
    // With the lines not linked to the invoices, the remove button refuses and says why, and the
    // invoice stays.
    remove->click();
    EXPECT_EQ(t.invoices.recordCount(), 1);
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Nie można usunąć faktury przy braku połączenia z pozycjami"));
    // Once linked, the invoice's lines are counted on Label_poz_za, and the same button asks
    // first.
    t.linkLinesToInvoices();
    EXPECT_EQ(w.counter(QStringLiteral("Label_poz_za"))->text(), QStringLiteral("pozycji : 3"));
    port.messages.clear();
    // The queued true answers the confirmation question, which is the only message recorded for
    // this deletion.
    port.queueAnswer(true);
    remove->click();
    EXPECT_EQ(port.messages.size(), 1);
    EXPECT_EQ(port.messages.first().caption, QStringLiteral("Usunąć fakturę z pozycjami ?"));
    // The invoice leaves recordCount and its three lines are counted as deleted rows: 0 + 3 = 3.
    // Only dropDeletedRows purges them, after which both stored counts are 0.
    EXPECT_EQ(t.invoices.recordCount() + t.invoiceLines.deletedRows(), 3);
    t.dropDeletedRows();
    EXPECT_EQ(t.invoices.storedCount() + t.invoiceLines.storedCount(), 0);
    EXPECT_EQ(w.counter(QStringLiteral("Label_poz_sp"))->text(), QStringLiteral("Pozycji : 0"));
}

TEST(DocumentModel, BehavesAsAModelWhileTheTableChanges)
{
    RecordingPort port;
    DocumentTables t;
    // The model shows invoice lines while invoices and lines are appended, edited, removed and
    // linked; the tester checks every signal it sees.
    DocumentModel model(&t.invoiceLines, {});
    // the tester fetches more from inside its own reset handler and then faults itself, so
    // it watches the appends and the edits, and is made anew after a reset
    auto tester =
        std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/1"));
    t.invoices.post();
    // Each of the 300 appends posts a line with quantity 1.5; the tester follows each insertion as
    // it happens.
    for (int i = 0; i < 300; ++i) {
        t.invoiceLines.append();
        t.invoiceLines.setValue(QStringLiteral("P_8B"), 1.5);
        t.invoiceLines.post();
    }
    EXPECT_EQ(model.rowCount(), 300);
    // A quantity is shown with six decimals in the default locale, so 1.5 is shown as 1.5 followed
    // by five more zeros.
    EXPECT_EQ(model.data(model.index(0, model.columnOfField(QStringLiteral("P_8B"))), Qt::DisplayRole).toString(),
              QLocale().toString(1.5, 'f', 6));
    // The tooltip gives the field's XML name and the display role gives its Polish title.
    EXPECT_EQ(model.headerData(model.columnOfField(QStringLiteral("P_8B")), Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("P_8B"));
    EXPECT_EQ(model.headerData(model.columnOfField(QStringLiteral("P_8B")), Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Ilość"));
    ASSERT_TRUE(model.setData(model.index(0, model.columnOfField(QStringLiteral("P_7"))), QStringLiteral("Śruby"),
                              Qt::EditRole));
    // setData writes through to the table at once: the text is read back from stored row 0.
    EXPECT_EQ(t.invoiceLines.stringAt(0, 1), QStringLiteral("Śruby"));
    // The true answer is for the confirmation that remove asks for.
    port.queueAnswer(true);
    t.invoiceLines.remove();
    EXPECT_EQ(model.rowCount(), 299);
    tester.reset();
    t.linkLinesToInvoices();
    // A new tester is made after the link, so it watches only the changes that follow.
    tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 299);
    t.invoices.append();
    t.invoices.post();
    tester.reset();
}

TEST(DocumentModel, PresentsEveryRowAndRemovesAMiddleOneInOrder)
{
    RecordingPort port;
    DocumentTables t;
    // With views suspended during the 5000 appends, the model is built only once the table is
    // complete.
    t.suspendViews();
    for (int i = 0; i < 5000; ++i) {
        t.orders.append();
        t.orders.setValue(QStringLiteral("P_2AZ"), QStringLiteral("Z/%1").arg(i));
        t.orders.post();
    }
    t.resumeViews();
    DocumentModel model(&t.orders, {});
    // rowCount gives all 5000 records at once, with no fetching in steps.
    EXPECT_EQ(model.rowCount(), 5000) << "every record is a row: the last one can be shown at once";
    // the tester checks that the row is announced while it can still be read
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int column = model.columnOfField(QStringLiteral("P_2AZ"));
    QString seenBefore;
    // The slot reads the first row about to go, so it sees the old text only if the model
    // announces the removal before the table drops the row.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex &, int first, int) {
        seenBefore = model.data(model.index(first, column), Qt::DisplayRole).toString();
    });
    ASSERT_TRUE(t.orders.moveTo(2500));
    ASSERT_TRUE(t.orders.remove());
    EXPECT_EQ(seenBefore, QStringLiteral("Z/2500")) << "the model was told before the row went";
    EXPECT_EQ(model.rowCount(), 4999);
    // The rows after the removed one move up one: row 2500 now holds Z/2501.
    EXPECT_EQ(model.data(model.index(2500, column), Qt::DisplayRole).toString(), QStringLiteral("Z/2501"));
}

TEST(DocumentModel, EditorsKeepEveryDigitAndCellsCanBeEmptied)
{
    RecordingPort port;
    DocumentTables t;
    DocumentModel model(&t.invoiceLines, {});
    t.invoiceLines.append();
    t.invoiceLines.setValue(QStringLiteral("P_8B"), 1.234567891);
    t.invoiceLines.setValue(QStringLiteral("P_9A"), 12300.0);
    t.invoiceLines.setValue(QStringLiteral("P_11"), 1230.5);
    t.invoiceLines.post();
    const QLocale locale;
    auto cell = [&](const char *field) { return model.index(0, model.columnOfField(QString::fromLatin1(field))); };
    auto stored = [&](const char *field) {
        return t.invoiceLines.valueAt(0, t.invoiceLines.fieldIndex(QString::fromLatin1(field)));
    };
    const QString sep = locale.decimalPoint();
    // a cell opened and confirmed unchanged keeps its value
    EXPECT_EQ(model.data(cell("P_8B"), Qt::EditRole).toString(),
              QStringLiteral("1") + sep + QStringLiteral("234567891"));
    ASSERT_TRUE(model.setData(cell("P_8B"), model.data(cell("P_8B"), Qt::EditRole), Qt::EditRole));
    EXPECT_EQ(stored("P_8B"), QVariant(1.234567891));
    // ",0.00" groups thousands always, as the form and the sum message do
    const QString group = locale.groupSeparator();
    // 1230.5 is displayed grouped and with two decimals: 1, group separator, 230, decimal point,
    // 50.
    EXPECT_EQ(model.data(cell("P_11"), Qt::DisplayRole).toString(),
              QStringLiteral("1") + group + QStringLiteral("230") + sep + QStringLiteral("50"));
    struct Case
    {
        const char *typed;
        QVariant expected;
    };
    // Accepted forms: a comma or a dot as the decimal point, a leading sign, a space as the
    // thousands group, and a dot as the group when a comma follows, so "1.234,56" is 1234.56; an
    // empty text stores a null QVariant.
    const Case cases[] = {
        {"2,125", 2.125},    {"2.125", 2.125},      {"-3,5", -3.5},   {"+4", 4.0},
        {"1 234,5", 1234.5}, {"1.234,56", 1234.56}, {"", QVariant()},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(model.setData(cell("P_9A"), QString::fromUtf8(c.typed), Qt::EditRole)) << c.typed;
        EXPECT_EQ(stored("P_9A"), c.expected) << c.typed;
    }
    // Text with letters is refused: setData returns false.
    EXPECT_FALSE(model.setData(cell("P_9A"), QStringLiteral("12a"), Qt::EditRole));

    // a date cell can be emptied too; an unticked null boolean written as "false" shows unticked
    DocumentModel invoices(&t.invoices, {});
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, 2));
    t.invoices.post();
    const QModelIndex issued = invoices.index(0, invoices.columnOfField(QStringLiteral("P_1")));
    // An empty text empties a date cell, leaving an invalid QVariant in the table.
    ASSERT_TRUE(invoices.setData(issued, QString(), Qt::EditRole));
    EXPECT_FALSE(t.invoices.valueAt(0, t.invoices.fieldIndex(QStringLiteral("P_1"))).isValid());
    // The locale's short date format is accepted and stored as a QDate.
    ASSERT_TRUE(invoices.setData(issued, locale.toString(QDate(2023, 8, 3), QLocale::ShortFormat), Qt::EditRole));
    EXPECT_EQ(t.invoices.valueAt(0, t.invoices.fieldIndex(QStringLiteral("P_1"))), QVariant(QDate(2023, 8, 3)));
    // Both boolean fields are null on this new invoice: P_16 shows unticked, while P_106E_3 shows
    // the third, partial state.
    EXPECT_EQ(invoices.data(invoices.index(0, invoices.columnOfField(QStringLiteral("P_16"))), Qt::CheckStateRole),
              QVariant(Qt::Unchecked));
    EXPECT_EQ(invoices.data(invoices.index(0, invoices.columnOfField(QStringLiteral("P_106E_3"))), Qt::CheckStateRole),
              QVariant(Qt::PartiallyChecked));
}

TEST(InvoiceForm, ShowsAndStoresTheCurrentInvoice)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    DocumentTable &f = w.workspace().tables().invoices;
    f.append();
    f.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/7"));
    f.post();
    // P_106E_3 is a three-state box where the partial state means null: ticking stores true,
    // setting it back to partial stores an invalid value. P_106E_2 has only two states.
    auto *box = qobject_cast<QCheckBox *>(w.invoiceForm()->control(QStringLiteral("P_106E_3")));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isTristate());
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(qobject_cast<QCheckBox *>(w.invoiceForm()->control(QStringLiteral("P_106E_2")))->isTristate());
    box->setCheckState(Qt::Checked);
    EXPECT_EQ(f.value(QStringLiteral("P_106E_3")), QVariant(true));
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(f.value(QStringLiteral("P_106E_3")).isValid());
    // The form has a control for P_14_5 but none for P_22A.
    EXPECT_NE(w.invoiceForm()->control(QStringLiteral("P_14_5")), nullptr);
    EXPECT_EQ(w.invoiceForm()->control(QStringLiteral("P_22A")), nullptr);
}

TEST(LineFilter, IsKeptBetweenRunsAndUsedByThePass)
{
    TempHome home;
    RecordingPort port;
    {
        MainWindow w({}, home.path(), &port);
        // The line filter option starts unticked with its text edit disabled; one click enables
        // the edit and the end-of-line option.
        auto *box = qobject_cast<QCheckBox *>(w.optionWidget(QStringLiteral("chb_POZ_BeginIf_Checked")));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(w.optionWidget(QStringLiteral("ed_POZ_BeginIf_Text"))->isEnabled());
        box->click();
        EXPECT_TRUE(w.optionWidget(QStringLiteral("ed_POZ_BeginIf_Text"))->isEnabled());
        EXPECT_TRUE(w.optionWidget(QStringLiteral("rb_PozEnd_InnyStart_Checked"))->isEnabled());
        w.close();
        w.storeSettings();
        ASSERT_TRUE(w.workspace().writeSettingsFile());
    }
    MainWindow w({}, home.path(), &port);
    // After the write and a new start the option is ticked again and its edit enabled.
    EXPECT_TRUE(qobject_cast<QCheckBox *>(w.optionWidget(QStringLiteral("chb_POZ_BeginIf_Checked")))->isChecked());
    EXPECT_TRUE(w.optionWidget(QStringLiteral("ed_POZ_BeginIf_Text"))->isEnabled());
    // the pass reads the filter: a line that does not begin with "POZ" is no line row
    Workspace &ws = w.workspace();
    // With this separator and these map cells, the file has one invoice row, two lines starting
    // with "POZ" and the line "uwaga", which the filter skips: 2 lines stored.
    ws.controls().setItemIndex(QStringLiteral("cb_separator_ItemIndex"), 2);
    ws.maps().grid(MappingTables::FAK).setCell(3, 3, QStringLiteral("2"));
    ws.maps().grid(MappingTables::POS).setCell(3, 2, QStringLiteral("2"));
    home.write(QStringLiteral("f.txt"), "FAK;FV/1\nPOZ;A\nuwaga\nPOZ;B\n");
    ImportDriver d(ws.context());
    ASSERT_TRUE(d.readImportFile(home.file(QStringLiteral("f.txt"))));
    d.importInvoiceBlock(0);
    EXPECT_EQ(ws.tables().invoiceLines.storedCount(), 2);

    // A home whose file ticks only the invoice filter leaves the line filter unticked: the two
    // options are stored under separate keys.
    TempHome fresh;
    fresh.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), "[Form_ImportJPK]\r\nchb_FAK_BeginIf_Checked=TRUE\r\n");
    MainWindow clean({}, fresh.path(), &port);
    EXPECT_FALSE(qobject_cast<QCheckBox *>(clean.optionWidget(QStringLiteral("chb_POZ_BeginIf_Checked")))->isChecked());
}

} // namespace

namespace {

TEST(ColumnSums, ButtonOfTheInvoiceValues)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    DocumentTable &f = w.workspace().tables().invoices;
    for (double v : {10.0, 2.5}) {
        f.append();
        f.setValue(QStringLiteral("P_15"), v);
        f.post();
    }
    f.first();
    w.show();
    // The message names the field's Polish title and ends with its XML name; the invoice table's
    // current position stays at the first record after summing.
    w.sumButton(QStringLiteral("grid_FAK"), QStringLiteral("P_15"));
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Suma wg pola [KwotaOgółem] = ")));
    EXPECT_TRUE(port.messages.last().text.endsWith(QStringLiteral("\rNazwaXML: <P_15/>")));
    EXPECT_EQ(f.position(), 0);
    // The line grid's button sums P_11 and ends its message the same way.
    w.sumButton(QStringLiteral("grid_POZ"), QStringLiteral("P_11"));
    EXPECT_TRUE(port.messages.last().text.endsWith(QStringLiteral("NazwaXML: <P_11/>")));
}

} // namespace

namespace {

TEST(MainWindow, InvalidDateIsRefusedAndTheOldOneKept)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    auto *edit = w.findChild<QWidget *>(QStringLiteral("ed_DataOd"))->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    // editingFinished is emitted directly, as leaving the edit would; an ISO date is stored.
    edit->setText(QStringLiteral("2023-08-01"));
    emit edit->editingFinished();
    EXPECT_EQ(w.workspace().controls().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
    // An impossible date is refused with a message; the stored date stays 1 August and the typed
    // text stays in the edit.
    edit->setText(QStringLiteral("31.02.2023x"));
    emit edit->editingFinished();
    EXPECT_EQ(port.messages.last().text, QStringLiteral("Wprowadzona data \"31.02.2023x\" nie jest właściwą"));
    EXPECT_EQ(w.workspace().controls().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
    EXPECT_EQ(edit->text(), QStringLiteral("31.02.2023x")); // left for the user to mend
    // the forms people type
    for (const auto &[typed, date] :
         {std::pair{"5.8.2023", QDate(2023, 8, 5)}, std::pair{"06-08-2023", QDate(2023, 8, 6)}}) {
        edit->setText(QString::fromLatin1(typed));
        emit edit->editingFinished();
        EXPECT_EQ(w.workspace().controls().date(QStringLiteral("ed_DataOd_Date")), date) << typed;
    }
}

TEST(MainWindow, PlacementOfAnotherPixelDensityIsNotApplied)
{
    TempHome home;
    RecordingPort port;
    QRect designed;
    {
        MainWindow w({}, home.path(), &port);
        // The size of a window built with no settings file is the reference.
        designed = w.geometry();
    }
    // The stored pixel density differs from the screen's, so NormPos is not applied and the size
    // stays as designed.
    home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"),
               "[Form_ImportJPK]\r\nPixelsPerInch=1234\r\nNormPos=10,10,910,710\r\n");
    MainWindow w({}, home.path(), &port);
    EXPECT_EQ(w.geometry().size(), designed.size());
}

TEST(MainWindow, HelpShowsTheGuideAndTheControlsSayWhatTheyDo)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({QStringLiteral("-k")}, home.path(), &port);
    // Pomoc → Instrukcja, also F1: the guide in a window of its own
    QAction *guide = w.action(QStringLiteral("act_Instrukcja"));
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->shortcut(), QKeySequence(Qt::Key_F1));
    const QList<QAction *> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus.at(2)->text().remove(u'&'), QStringLiteral("Pomoc"));
    EXPECT_TRUE(menus.at(2)->menu()->actions().contains(guide));
    guide->trigger();
    auto *window = w.findChild<QDialog *>(QStringLiteral("Instrukcja"));
    // On failure the last message is printed, which is where an error opening the guide would
    // appear.
    ASSERT_TRUE(window) << (port.messages.isEmpty() ? std::string() : port.messages.last().text.toStdString());
    EXPECT_TRUE(window->isVisible());
    auto *text = window->findChild<QTextBrowser *>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Pierwsze uruchomienie"))) << "the guide's own text";
    // A second trigger reuses the dialog: exactly one "Instrukcja" child exists.
    guide->trigger(); // once more: the same window, not a second one
    EXPECT_EQ(w.findChildren<QDialog *>(QStringLiteral("Instrukcja")).size(), 1);

    // the orders' box says what it does: ticked, the order block is read (its stored key keeps
    // its old name and meaning)
    auto *orders = w.findChild<QCheckBox *>(QStringLiteral("chb_ZAL_NieImportuj"));
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->text(), QStringLiteral("Importuj dane zaliczek (blok zamówień)"));
    // Ticking the box stores true under chb_ZAL_NieImportuj_Checked.
    orders->setChecked(true);
    EXPECT_TRUE(w.workspace().controls().checked(QStringLiteral("chb_ZAL_NieImportuj_Checked")));
    // "korekta" changes nothing in a JPK_FA(4) file: it is off, and says why
    auto *correction = w.findChild<QCheckBox *>(QStringLiteral("chb_Korekta"));
    ASSERT_TRUE(correction);
    // The correction box is disabled, and its tooltip names CelZlozenia 1.
    EXPECT_FALSE(correction->isEnabled());
    EXPECT_TRUE(correction->toolTip().contains(QStringLiteral("CelZlozenia 1")));
}

TEST(MainWindow, AboutTellsTheVersion)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({}, home.path(), &port);
    // The About message has the caption "o Programie" and ends with the version line.
    w.action(QStringLiteral("act_About"))->trigger();
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_EQ(port.messages.last().caption, QStringLiteral("o Programie"));
    EXPECT_TRUE(port.messages.last().text.endsWith(QStringLiteral("Wersja programu: 2023.08.25.1")));
}

} // namespace

namespace {

// Qt's own dialogs speak Polish with the program, whatever the process locale.
TEST(MainWindow, QtsOwnButtonsArePolish)
{
    // Returns true when the Polish translations are installed; a message box's Yes and No then
    // read "Tak" and "Nie", mnemonics aside.
    ASSERT_TRUE(WidgetUserPort::installPolishTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"), QStringLiteral("Tak czy nie?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Tak"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Nie"));
}

} // namespace

namespace {

TEST(MainWindow, WithWieloliniowePageTabsWrapAndEveryCaptionIsInSight)
{
    TempHome home;
    RecordingPort port;
    MainWindow w({QStringLiteral("-k")}, home.path(), &port);
    w.show();
    Controls &c = w.workspace().controls();
    // With the multi-line option ticked, the page tabs are tool buttons in TabRows and the
    // QTabWidget's own bar is hidden.
    c.setChecked(QStringLiteral("chb_page_multiline_Checked"), true);
    // At the minimum width, 1024 and 1366, each tab button must show, lie wholly inside the rows
    // and be at least as wide as its size hint.
    for (const int width : {w.minimumWidth(), 1024, 1366}) {
        SCOPED_TRACE(width);
        w.resize(width, 700);
        QApplication::processEvents();
        TabRows *rows = w.tabRows();
        ASSERT_TRUE(rows->isVisible());
        EXPECT_FALSE(w.pages()->tabBar()->isVisible()) << "the single row gives way to the rows";
        int tabs = 0;
        for (QToolButton *tab : rows->findChildren<QToolButton *>()) {
            ++tabs;
            EXPECT_TRUE(tab->isVisible());
            EXPECT_TRUE(rows->rect().contains(tab->geometry())) << tab->text().toStdString() << " is cut";
            EXPECT_GE(tab->width(), tab->sizeHint().width()) << tab->text().toStdString() << " is elided";
        }
        EXPECT_EQ(tabs, 11) << "every page but the template's";
    }
    // Each tab button is named "tab_" plus its page's object name; a click shows that page and
    // checks the button.
    auto *kontrola = w.tabRows()->findChild<QToolButton *>(QStringLiteral("tab_ts_Kontrola"));
    ASSERT_TRUE(kontrola);
    QTest::mouseClick(kontrola, Qt::LeftButton);
    EXPECT_EQ(w.pages()->currentWidget(), w.page(QStringLiteral("ts_Kontrola")));
    EXPECT_TRUE(kontrola->isChecked());
    // without it: Qt's one row
    c.setChecked(QStringLiteral("chb_page_multiline_Checked"), false);
    QApplication::processEvents();
    EXPECT_FALSE(w.tabRows()->isVisible());
    EXPECT_TRUE(w.pages()->tabBar()->isVisible());
}

} // namespace
