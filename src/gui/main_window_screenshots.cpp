#include "main_window.h"

#include "document_grid.h"
#include "document_model.h"
#include "grid_finder.h"
#include "tables/document_table.h"

#include "app/workspace.h"
#include "base/controls.h"
#include "check_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// Pictures of every visible page, for the guide and for looking at the window as a user does.

bool MainWindow::renderPages(const QString &dir)
{
    QDir().mkpath(dir);
    applyActivationRule();
    bool ok = true;
    for (int i = 0; i < m_pages->count(); ++i) {
        if (!m_pages->isTabVisible(i))
            continue;
        m_pages->setCurrentIndex(i);
        // the description page is shown with the schema loaded when it is at hand
        if (auto *load = m_pages->widget(i)->findChild<QPushButton *>(QStringLiteral("b_LoadXSD"));
            load && load->isVisible() &&
            QFile::exists(QDir(m_workspace->homeDir()).filePath(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd"))))
            load->click();
        QCoreApplication::processEvents();
        const QString name =
            QStringLiteral("%1_%2.png").arg(i + 1, 2, 10, QLatin1Char('0')).arg(m_pages->widget(i)->objectName());
        ok = grab().save(QDir(dir).filePath(name)) && ok;
    }
    return renderFinding(dir) && ok;
}

bool MainWindow::renderFinding(const QString &dir)
{
    // the invoice list with its bar: a number found, then a buyer's invoices by amount
    DocumentGrid *grid = m_grids.value(QStringLiteral("grid_FAK"));
    DocumentTable *table = grid->documentModel()->table();
    if (table->recordCount() < 2)
        return true;
    m_pages->setCurrentWidget(m_pageByName.value(QStringLiteral("ts_Faktury")));
    showGrid(grid);
    GridFinder *finder = GridFinder::of(grid);
    const int last = table->presentedRow(table->recordCount() - 1);
    finder->openSearch();
    finder->searchField()->setText(table->stringAt(last, table->fieldIndex(QStringLiteral("P_2A"))));
    finder->findNext(false);
    QCoreApplication::processEvents();
    bool ok = grab().save(QDir(dir).filePath(QStringLiteral("90_szukaj_numeru.png")));
    const int buyer = grid->documentModel()->columnOfField(QStringLiteral("P_3A"));
    const QString name = table->stringAt(table->presentedRow(0), table->fieldIndex(QStringLiteral("P_3A")));
    grid->setCurrentIndex(grid->documentModel()->index(0, buyer));
    finder->openFilter(buyer, name.section(u' ', 0, 0));
    finder->applyFilter();
    const int amount = grid->documentModel()->columnOfField(QStringLiteral("P_15"));
    grid->sortByColumn(amount, Qt::DescendingOrder);
    // the amounts and the sort's arrow in sight; the bar above names the filter
    grid->scrollTo(grid->documentModel()->index(0, amount), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    ok = grab().save(QDir(dir).filePath(QStringLiteral("91_filtr_i_sortowanie.png"))) && ok;
    grid->clearFilters();
    grid->clearSort();
    return ok;
}

namespace {

// Closes every modal window that opens while it lives, saving a picture of each under the next
// name of its list (those past the list are closed unsaved). A message box is answered with its
// first positive button; any other dialog is cancelled.
class ModalSnapper
{
public:
    ModalSnapper(const QString &dir, const QStringList &names) : m_dir(dir), m_names(names)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    bool saved() const { return m_ok; }
    int left() const { return int(m_names.size()); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        QCoreApplication::processEvents();
        if (!m_names.isEmpty())
            m_ok = modal->grab().save(QDir(m_dir).filePath(m_names.takeFirst())) && m_ok;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            for (QAbstractButton *b : box->buttons()) {
                const QMessageBox::ButtonRole role = box->buttonRole(b);
                if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole) {
                    b->click();
                    return;
                }
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

    QString m_dir;
    QStringList m_names;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    bool m_ok = true;
};

} // namespace

bool MainWindow::renderCommands(const QString &dir, const QString &ksefFolder, const QString &registerFolder)
{
    // the results go where the guide recommends: a folder of the client's program folder
    const QDir work(QDir(m_workspace->homeDir()).filePath(QStringLiteral("wyniki")));
    if (!work.mkpath(QStringLiteral(".")))
        return false;
    bool ok = true;
    auto shoot = [&](const char *name) {
        QCoreApplication::processEvents();
        ok = grab().save(QDir(dir).filePath(QString::fromLatin1(name))) && ok;
    };
    // generate, with the check against the schema that follows it
    const QString written = work.filePath(QStringLiteral("JPK_FA4_2023_08.xml"));
    m_workspace->controls().setText(QStringLiteral("fn_JPK_Text"), written);
    m_workspace->controls().setChecked(QStringLiteral("chb_Weryfikuj_Checked"), true);
    {
        ModalSnapper snap(dir, {QStringLiteral("20_generuj_wynik.png")});
        ok = m_workspace->generateJpk() && ok;
        ok = snap.saved() && ok;
    }
    {
        ModalSnapper snap(dir, {QStringLiteral("21_weryfikacja_poprawny.png")});
        m_workspace->validateFile(written);
        ok = snap.saved() && ok;
    }
    // the same file with an error a sales program makes: a rate written with its percent sign
    const QString broken = work.filePath(QStringLiteral("JPK_FA4_z_bledem.xml"));
    {
        QFile in(written);
        QFile out(broken);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes = in.readAll();
        bytes.replace("<P_12>8</P_12>", "<P_12>8%</P_12>");
        out.write(bytes);
    }
    {
        ModalSnapper snap(dir, {QStringLiteral("22_weryfikacja_blad.png")});
        m_workspace->validateFile(broken);
        ok = snap.saved() && ok;
    }
    {
        ModalSnapper snap(dir, {});
        m_pages->setCurrentWidget(m_pageByName.value(QStringLiteral("ts_Kontrola")));
        m_checkPage->checkFile(broken);
        shoot("23_sprawdz_plik.png");
    }
    // loading a JPK file back into the tables
    {
        ModalSnapper snap(dir, {QStringLiteral("24_wczytanie_jpk.png")});
        m_workspace->loadJpk(written);
        ok = snap.saved() && ok;
    }
    // e-invoices: the choice, then the closing message of a folder's import
    {
        ModalSnapper snap(dir, {QStringLiteral("25_ksef_wybor.png")});
        importKsef();
        ok = snap.saved() && ok;
    }
    if (!ksefFolder.isEmpty()) {
        ModalSnapper snap(dir, {QStringLiteral("26_ksef_komunikat.png")});
        m_workspace->importKsef(ksefFolder);
        ok = snap.saved() && ok;
    }
    if (!registerFolder.isEmpty()) {
        // the invoices of a month against their register, where one tax and one date differ
        const QDir folder(registerFolder);
        QFile in(folder.filePath(QStringLiteral("uzgodnienie_ewidencja.xml")));
        const QString planted = work.filePath(QStringLiteral("JPK_V7M_2026_02.xml"));
        QFile out(planted);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes = in.readAll();
        bytes.replace("<K_20>230.00<", "<K_20>231.00<");
        bytes.replace("<DataWystawienia>2026-02-19<", "<DataWystawienia>2026-02-20<");
        out.write(bytes);
        out.close();
        ModalSnapper snap(dir, {});
        DocumentTables &t = m_workspace->tables();
        for (DocumentTable *table : {&t.orderLines, &t.orders, &t.invoiceLines, &t.invoices})
            table->empty();
        ok = m_workspace->importJson(folder.filePath(QStringLiteral("uzgodnienie_faktury.json"))).ok() && ok;
        m_pages->setCurrentWidget(m_pageByName.value(QStringLiteral("ts_Kontrola")));
        ok = m_checkPage->reconcileWith(planted) && ok;
        shoot("27_uzgodnienie_v7.png");
        return ok;
    }
    m_checkPage->checkData();
    return ok;
}
