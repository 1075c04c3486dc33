/*
 * Builds all of the main window's actions once, stores each in m_actions under its object name,
 * and wires what each one runs. The generate step and importThroughApplication later look actions
 * up by that name. The file imports, the load, the check and generate run through runCommand with
 * the action's name and a lambda that calls the workspace; importKsef calls runCommand itself
 * after its dialog. The same action objects are then placed in the menus, the tool bar and the
 * status bar, so a caption, shortcut or enabled state set on one shows in every place. Both
 * sumColumnOfGrid and sumButton end in sumShown, which first finishes a pending edit.
 */
#include "main_window.h"

#include "control_binder.h"
#include "document_grid.h"
#include "document_model.h"

#include "base/program_files.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// The window's actions: the menus, the toolbar and what each one runs.

void MainWindow::buildActions()
{
    // Creates an action owned by the window and stores it in m_actions under its object name, the
    // key by which the rest of the window finds it.
    auto make = [this](const char *name, const char *caption) {
        auto *action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        m_actions.insert(action->objectName(), action);
        return action;
    };
    Workspace &ws = *m_workspace;
    QAction *importAll = make("act_Importuj", "&Importuj Dane");
    QAction *importHeader = make("Act_ImportNaglowek", "Importuj &Naglowek");
    QAction *importInvoices = make("Act_ImportujFaktury", "Importuj &Faktury");
    QAction *importOrders = make("act_ImportujZamowienia", "Importuj &zamówienia");
    QAction *importApp = make("act_ImportujZAplikacji", "Importuj z aplikacji");
    QAction *load = make("act_LoadFromJPK", "Załaduj dane z pliku &JPK*.XML");
    QAction *ksef = make("act_ImportujKSeF", "Importuj e-faktury (&KSeF)");
    ksef->setToolTip(QStringLiteral("E-faktury FA(3) i FA(2): plik XML, folder lub paczka ZIP"));
    QAction *check = make("act_SprawdzPlikJPK", "&Weryfikuj gotowy JPK-FA(4).XML");
    QAction *generate = make("act_Generuj_JPK", "&Generuj JPK");
    QAction *quit = make("Act_Koniec", "Zakończ &pracę");
    QAction *about = make("act_About", "&o Programie");
    QAction *guide = make("act_Instrukcja", "&Instrukcja");
    guide->setToolTip(QStringLiteral("Instrukcja obsługi programu"));
    QAction *eraseFak = make("act_Erase_FAK", "Usuń wszystkie pozycje Faktur");
    QAction *eraseZam = make("act_Erase_ZAM", "Usuń wszystkie pozycje Zamówień");
    QAction *sum = make("act_SumaWgKolumny", "Suma wg kolumny.");
    QAction *showFolder = make("act_PokazWFolderze", "Pokaż w folderze");
    // Starts disabled because there is no folder yet; the generate handler stores a folder in the
    // action's data and then enables it.
    showFolder->setEnabled(false);
    showFolder->setToolTip(QStringLiteral("Otwiera folder z ostatnio utworzonym plikiem JPK"));
    // Opens whatever path the action's data holds, which is the folder of the last written file.
    connect(showFolder, &QAction::triggered, this,
            [showFolder] { QDesktopServices::openUrl(QUrl::fromLocalFile(showFolder->data().toString())); });
    // the main commands have their keys, shown in the menus
    const std::pair<QAction *, QKeySequence> keys[] = {
        {importAll, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {importHeader, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
        {importInvoices, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {importOrders, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {load, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {ksef, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {check, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {generate, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {showFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {sum, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {guide, QKeySequence(Qt::Key_F1)},
    };
    for (const auto &[action, key] : keys)
        action->setShortcut(key);
    // This action is in no menu and no tool bar, so adding it to the window is what makes its key
    // active.
    addAction(sum); // its key works wherever the focus is
    // Not run through runCommand; importThroughApplication manages its own action's state and
    // reports failed checks through its callback.
    connect(importApp, &QAction::triggered, this, [this] { importThroughApplication(); });
    connect(sum, &QAction::triggered, this, [this] { sumColumnOfGrid(); });

    // Each string given to runCommand repeats the name that make gave the same action.
    connect(importAll, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("act_Importuj"), [&ws] { ws.importCommonFile(); }); });
    connect(importHeader, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("Act_ImportNaglowek"), [&ws] { ws.importHeaderFile(); }); });
    connect(importInvoices, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("Act_ImportujFaktury"), [&ws] { ws.importInvoiceFile(); }); });
    connect(importOrders, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("act_ImportujZamowienia"), [&ws] { ws.importOrderFile(); }); });
    connect(load, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("act_LoadFromJPK"), [&ws] { ws.chooseAndLoadJpk(); }); });
    connect(check, &QAction::triggered, this,
            [this, &ws] { runCommand(QStringLiteral("act_SprawdzPlikJPK"), [&ws] { ws.chooseAndValidateFile(); }); });
    // KSeF asks where to read from before anything runs, so it goes to importKsef, which calls
    // runCommand itself.
    connect(ksef, &QAction::triggered, this, &MainWindow::importKsef);
    connect(generate, &QAction::triggered, this, [this, &ws] {
        runCommand(QStringLiteral("act_Generuj_JPK"), [this, &ws] {
            // generateJpk returning true means a file was written, so the folder action can point
            // at that file's folder.
            const bool written = ws.generateJpk();
            if (written) {
                // the file can be shown in its folder now
                QAction *showFolder = m_actions.value(QStringLiteral("act_PokazWFolderze"));
                showFolder->setData(QFileInfo(ws.lastWrittenFile()).absolutePath());
                showFolder->setEnabled(true);
            }
            // A failed run whose cause was a missing output name switches to the header page and
            // focuses the file name field, if the binder has that widget.
            if (!written && ws.lastGenerateHadNoName()) {
                m_pages->setCurrentWidget(m_pageByName.value(QStringLiteral("ts_Naglowek")));
                if (QWidget *w = m_binder->widget(QStringLiteral("fn_JPK_Text")))
                    w->setFocus();
            }
        });
    });
    connect(quit, &QAction::triggered, this, &QWidget::close);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(guide, &QAction::triggered, this, &MainWindow::showGuide);
    // The erase actions call the workspace directly, without runCommand.
    connect(eraseFak, &QAction::triggered, this, [&ws] { ws.eraseInvoices(); });
    connect(eraseZam, &QAction::triggered, this, [&ws] { ws.eraseOrders(); });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Plik"));
    // The file menu lists the imports, KSeF, load and check, then generate, then quit. Quit
    // appears again under Program, and about appears under both Program and Help.
    file->addActions({importAll, importHeader, importInvoices, importOrders, ksef, load, check});
    file->addSeparator();
    file->addAction(generate);
    file->addSeparator();
    file->addAction(quit);
    QMenu *program = menuBar()->addMenu(QStringLiteral("P&rogram"));
    program->addActions({about, quit});
    QMenu *help = menuBar()->addMenu(QStringLiteral("Pomo&c"));
    help->addActions({guide, about});
    // F10 opens the menu bar, as in other desktop programs
    QAction *menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, [this, file] {
        menuBar()->setActiveAction(file->menuAction());
        file->setFocus();
    });
    addAction(menuKey);
    // the window's keys are kept from the text fields that would take them for their own
    qApp->installEventFilter(this);

    QToolBar *tools = addToolBar(QStringLiteral("Narzędzia"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setMovable(false);
    tools->addAction(importAll);
    tools->addSeparator();
    tools->addActions({importHeader, importInvoices});
    tools->addSeparator();
    tools->addAction(generate);
    tools->addSeparator();
    // The progress bar sits in the tool bar through its own action, which starts hidden.
    // m_widgetPort gets both the bar and the action so it can show and hide them.
    m_gauge = new QProgressBar(tools);
    m_gauge->setMaximumWidth(220);
    m_gaugeAction = tools->addWidget(m_gauge);
    m_gaugeAction->setVisible(false);
    m_widgetPort.setGauge(m_gauge, m_gaugeAction);
    // "Przerwij" (Esc) stops the running command: the tables stay as they were, an old file stays
    QAction *stop = make("act_Przerwij", "Przerwij");
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    // WindowShortcut makes Esc work anywhere in this window, not only in the tool bar.
    stop->setShortcutContext(Qt::WindowShortcut);
    stop->setToolTip(QStringLiteral("Przerywa trwające polecenie (Esc); tabele i poprzedni plik pozostają bez zmian"));
    stop->setEnabled(false);
    stop->setVisible(false);
    // Only sends a cancel request to the port; nothing is stopped here.
    connect(stop, &QAction::triggered, this, [this] { m_port->requestCancel(); });
    tools->addAction(stop);

    m_status = new QLabel(this);
    // Stretch 1 gives the status label the width left over by the permanent widgets on the right.
    statusBar()->addWidget(m_status, 1);
    // a copy that cannot be written is said where it stays: the status bar's passing texts
    // never cover it, and it goes once a copy is written again
    m_recoveryWarning = new QLabel(this);
    m_recoveryWarning->setObjectName(QStringLiteral("Label_KopiaOdzysku"));
    m_recoveryWarning->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold"));
    m_recoveryWarning->hide();
    // Permanent widgets of a status bar are not hidden by temporary messages.
    statusBar()->addPermanentWidget(m_recoveryWarning);
    // the menus and the tool bar stay as they are; the folder of the written file is a
    // button of the status bar (and a key)
    auto *folderButton = new QToolButton(this);
    folderButton->setDefaultAction(showFolder);
    folderButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    folderButton->setAutoRaise(true);
    statusBar()->addPermanentWidget(folderButton);
    // showFolder is in no menu, so adding it to the window is what makes Ctrl+Shift+O work.
    addAction(showFolder);
}

void MainWindow::sumColumnOfGrid()
{
    // the grid whose context menu is open, else the focused grid; and its column
    auto *grid = m_menuGrid ? m_menuGrid.data() : qobject_cast<DocumentGrid *>(QApplication::focusWidget());
    // Cleared on every call, so a later key press uses the focused grid rather than an old context
    // menu's grid.
    m_menuGrid = nullptr;
    // Ends here when there is no grid, or when the focused widget is not one of the registered
    // grids.
    if (!grid || !m_grids.values().contains(grid))
        return;
    const int column = grid->sumColumn();
    // A negative column from sumColumn means there is nothing to sum.
    if (column < 0)
        return;
    sumShown(grid, column);
}

void MainWindow::sumShown(DocumentGrid *grid, int column)
{
    // When finishing the edit fails, nothing is summed.
    if (!finishEditing(true)) // a value typed and not yet left counts in the sum
        return;
    // a filtered grid sums what it shows, and says so
    const DocumentModel *model = grid->documentModel();
    // A null view sums the whole table. A filtered grid passes its view, so only the rows it shows
    // are counted.
    m_workspace->columnSum(*model->table(), model->fieldOfColumn(column),
                           grid->isFiltered() ? &model->view() : nullptr);
}

void MainWindow::sumButton(const QString &gridName, const QString &field)
{
    // gridName must name a registered grid; the lines below use the result without a null check.
    DocumentGrid *grid = m_grids.value(gridName);
    showGrid(grid);
    grid->setFocus();
    const int column = grid->documentModel()->columnOfField(field);
    // rowOfPosition is negative when the table's current record is not among the grid's rows; max
    // turns that into row 0, for example -1 becomes 0.
    const int row = std::max(0, grid->documentModel()->rowOfPosition(grid->documentModel()->table()->position()));
    grid->setCurrentIndex(grid->documentModel()->index(row, column));
    sumShown(grid, column);
}

void MainWindow::showAbout()
{
    m_port->info(QStringLiteral("o Programie"), Workspace::aboutText());
}

void MainWindow::showGuide()
{
    // Only one guide window is kept; a second request shows, raises and activates the existing
    // one.
    if (m_guide) {
        m_guide->show();
        m_guide->raise();
        m_guide->activateWindow();
        return;
    }
    const QString path = ProgramFiles::guideFile();
    // An empty path means the guide file was not found, so a message is shown instead.
    if (path.isEmpty()) {
        m_port->info(QStringLiteral("Instrukcja"),
                     QStringLiteral("Nie znaleziono instrukcji programu. Po instalacji z pakietu jest w pliku "
                                    "/usr/share/doc/tavrix-jpk/instrukcja.md."));
        return;
    }
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("Instrukcja"));
    window->setWindowTitle(QStringLiteral("Instrukcja – ") + QDir::toNativeSeparators(path));
    // The dialog deletes itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    auto *text = new QTextBrowser(window);
    text->setOpenExternalLinks(true);
    // the guide's pictures and links stand beside it: the source's folder resolves them
    text->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    // Opens at 900 by 700 pixels, a size that suits reading Markdown.
    window->resize(900, 700);
    m_guide = window;
    window->show();
}
