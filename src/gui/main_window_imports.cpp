/*
 * Runs two imports that need input first. importKsef shows a modal choice between a file and a
 * folder, then asks the port for that path. It passes the path and the two checkbox settings to
 * runCommand, and cancelling at either step runs nothing. importThroughApplication disables its
 * own action and starts the workspace import with a callback. That callback turns each failed
 * check into a page and field to show. Finally the enabled states are refreshed.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The imports that ask before they run: e-invoices (file, package or folder) and the user's
// application, whose failed check shows the page and field to correct.

void MainWindow::importKsef()
{
    const QString title = QStringLiteral("Importuj e-faktury (KSeF)");
    QDialog box(this);
    box.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&box);
    auto *question =
        new QLabel(QStringLiteral("Skąd wczytać e-faktury FA(3) lub FA(2)?\n\nWejdą tylko faktury sprzedaży "
                                  "podatnika (NIP sprzedawcy jak w nagłówku); faktura, której numer jest "
                                  "już w tabeli, zostanie pominięta."),
                   &box);
    question->setWordWrap(true);
    question->setMinimumWidth(420);
    layout->addWidget(question);
    auto *deep = new QCheckBox(QStringLiteral("folder razem z podfolderami"), &box);
    auto *schema = new QCheckBox(QStringLiteral("sprawdź każdy plik ze schemą FA(3)/FA(2)"), &box);
    schema->setChecked(true);
    layout->addWidget(deep);
    layout->addWidget(schema);
    auto *buttons = new QDialogButtonBox(&box);
    QPushButton *file = buttons->addButton(QStringLiteral("Plik XML lub paczka ZIP…"), QDialogButtonBox::AcceptRole);
    QPushButton *folder = buttons->addButton(QStringLiteral("Folder z plikami XML…"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Records which button closed the dialog; only this pointer is used, not the result of exec.
    QAbstractButton *clicked = nullptr;
    connect(buttons, &QDialogButtonBox::clicked, &box, [&](QAbstractButton *b) {
        clicked = b;
        // Both accept-role buttons accept the dialog; Anuluj rejects it.
        box.done(b == file || b == folder ? QDialog::Accepted : QDialog::Rejected);
    });
    layout->setSizeConstraint(QLayout::SetFixedSize); // the wrapped question is shown whole
    box.exec();
    std::optional<QString> path;
    if (clicked == file)
        path = m_port->chooseOpenFile(title,
                                      QStringLiteral("E-faktury i paczki (*.xml *.XML *.zip *.ZIP);;"
                                                     "Wszystkie pliki [*.*] (*)"),
                                      QStringLiteral("KSEF"));
    else if (clicked == folder)
        path = m_port->chooseFolder(title);
    // There is no path when the dialog was cancelled or the chooser returned nothing.
    if (!path)
        return;
    // The checkbox states are read after exec, while the dialog still lives on the stack.
    const bool recursive = deep->isChecked();
    const bool validate = schema->isChecked();
    runCommand(QStringLiteral("act_ImportujKSeF"),
               [this, p = *path, recursive, validate] { m_workspace->importKsef(p, validate, recursive); });
}

void MainWindow::importThroughApplication()
{
    QAction *self = m_actions.value(QStringLiteral("act_ImportujZAplikacji"));
    // Disabled before the import starts; updateEnables at the end sets the enabled states again.
    self->setEnabled(false);
    // a failed check: a beep, its page shown, its field focused, and then its message
    m_workspace->importThroughApplication([this](ExternalApp::Check check) {
        QString page, field;
        switch (check) {
        case ExternalApp::Check::Passed:
            // A passed check returns before the beep, so nothing is shown.
            return;
        case ExternalApp::Check::Application:
        case ExternalApp::Check::ApplicationMissing:
            page = QStringLiteral("ts_Config");
            field = QStringLiteral("fn_Imp_Aplikacja_FileName");
            break;
        case ExternalApp::Check::ExchangeFile:
            page = QStringLiteral("ts_Config");
            field = QStringLiteral("fn_Imp_PlikWymiany_FileName");
            break;
        case ExternalApp::Check::DateFrom:
            page = QStringLiteral("ts_Naglowek");
            field = QStringLiteral("ed_DataOd_Date");
            break;
        case ExternalApp::Check::DateTo:
            page = QStringLiteral("ts_Naglowek");
            field = QStringLiteral("ed_DataDo_Date");
            break;
        }
        QApplication::beep();
        const int index = m_pages->indexOf(m_pageByName.value(page));
        // The page's tab may be hidden, so it is made visible and the tab appearance refreshed
        // before the page is selected.
        m_pages->setTabVisible(index, true);
        applyTabAppearance();
        m_pages->setCurrentIndex(index);
        // optionWidget may give no widget; focus is set only when one exists.
        if (QWidget *w = optionWidget(field))
            w->setFocus();
    });
    updateEnables();
}
