/*
 * Implements the UserPort calls with Qt widgets parented to the window given to the constructor or
 * to setParent. Every message box comes from makeBox. The file dialogs open in a folder remembered
 * for each kind of file in the settings file given by setFolderMemory, and they store the chosen
 * folder back. Progress goes to the gauge and action given by setGauge. Each part checks its own
 * setup: without settings no folder is remembered, and without a gauge the progress calls do
 * nothing.
 */
#include "widget_user_port.h"

#include "base/settings_file.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTranslator>
#include <cstdlib>

// Dialog texts use CR alone for line breaks; Qt's boxes want LF.
static QString shown(const QString &text)
{
    QString t = text;
    // CR LF is replaced first; in the other order it would become two line breaks, an empty line
    // between every pair.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

std::unique_ptr<QMessageBox> WidgetUserPort::makeBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                                     const QString &text, bool question)
{
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), QMessageBox::NoButton, parent);
    if (question) {
        // the question itself heads the box, its details follow: a short body under a long
        // title is still the whole question
        box->setText(caption);
        box->setInformativeText(shown(text));
    } else {
        box->setText(shown(text));
    }
    box->setTextFormat(Qt::PlainText);
    // the box is at least as wide as its title with the frame's buttons, so that no title is
    // cut to "Usunąć ... ycjami ?"
    const int titleWidth = box->fontMetrics().horizontalAdvance(caption) * 5 / 4 + 140;
    // Example: a caption 400 pixels wide asks for 400 × 5 / 4 + 140 = 640 pixels. The spacer goes
    // into a new last row spanning every column, so it widens the box without moving its text or
    // buttons. A box whose layout is not a grid keeps Qt's width.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    return box;
}

void WidgetUserPort::info(const QString &caption, const QString &text)
{
    auto box = makeBox(m_parent, QMessageBox::Information, caption, text, false);
    box->addButton(QMessageBox::Ok);
    box->exec();
}

void WidgetUserPort::notice(const QString &caption, const QString &text)
{
    // Without a main window there is no status bar, so the text goes into an information box
    // instead.
    auto *window = qobject_cast<QMainWindow *>(m_parent ? m_parent->window() : nullptr);
    if (!window) {
        info(caption, text);
        return;
    }
    // the line stays until the next one; line breaks of a message become spaces
    window->statusBar()->showMessage(QString(text).replace(u'\r', u' ').replace(u'\n', u' '));
}

void WidgetUserPort::error(const QString &caption, const QString &text)
{
    auto box = makeBox(m_parent, QMessageBox::Critical, caption, text, false);
    box->addButton(QMessageBox::Ok);
    box->exec();
}

bool WidgetUserPort::question(const QString &caption, const QString &text)
{
    auto box = makeBox(m_parent, QMessageBox::Question, caption, text, true);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
}

UserPort::UnsavedAnswer WidgetUserPort::askAboutUnsaved(const QString &caption, const QString &text)
{
    auto box = makeBox(m_parent, QMessageBox::Warning, caption, text, false);
    QPushButton *write = box->addButton(QStringLiteral("&Generuj JPK i kontynuuj"), QMessageBox::AcceptRole);
    QPushButton *discard = box->addButton(QStringLiteral("&Odrzuć zmiany"), QMessageBox::DestructiveRole);
    QPushButton *stay = box->addButton(QStringLiteral("&Wróć do pracy"), QMessageBox::RejectRole);
    // Enter writes the file and Escape stays. A box closed without any of the three buttons also
    // gives Stay, because none of the two comparisons below matches.
    box->setDefaultButton(write);
    box->setEscapeButton(stay);
    box->exec();
    if (box->clickedButton() == write)
        return UnsavedAnswer::WriteFile;
    if (box->clickedButton() == discard)
        return UnsavedAnswer::Discard;
    return UnsavedAnswer::Stay;
}

QString WidgetUserPort::kindOf(const QString &filter, const QString &defaultExt)
{
    if (!defaultExt.isEmpty())
        return defaultExt.toLower();
    // "Tekstowe pliki importu [TXT,CSV] (*.TXT …)": the words before the first bracket
    QString name = filter.section(u'(', 0, 0).section(u'[', 0, 0).trimmed();
    // Example: with no default extension, the quoted filter gives "Tekstowe pliki importu" and
    // then the key Tekstowe_pliki_importu, because spaces and non-ASCII characters become
    // underscores. A filter with no name gives inne.
    QString key;
    for (QChar c : name)
        key += c.isLetterOrNumber() && c.unicode() < 128 ? c : QChar(u'_');
    return key.isEmpty() ? QStringLiteral("inne") : key;
}

QString WidgetUserPort::lastFolder(const QString &kind) const
{
    if (!m_settings)
        return QString();
    const auto folder = m_settings->value(m_section, kind);
    // A remembered folder that no longer exists is not offered, and the dialog opens in its own
    // default.
    return folder && QDir(*folder).exists() ? *folder : QString();
}

void WidgetUserPort::rememberFolder(const QString &kind, const QString &file)
{
    if (m_settings)
        m_settings->setValue(m_section, kind, QFileInfo(file).absolutePath());
}

std::optional<QString> WidgetUserPort::chooseOpenFile(const QString &title, const QString &filter,
                                                      const QString &defaultExt)
{
    const QString kind = kindOf(filter, defaultExt);
    const QString file = QFileDialog::getOpenFileName(m_parent, title, lastFolder(kind), filter);
    if (file.isEmpty())
        return std::nullopt;
    rememberFolder(kind, file);
    return file;
}

std::optional<QString> WidgetUserPort::chooseFolder(const QString &title)
{
    const QString kind = QStringLiteral("FOLDER");
    const QString folder = QFileDialog::getExistingDirectory(m_parent, title, lastFolder(kind));
    if (folder.isEmpty())
        return std::nullopt;
    // the folder itself is remembered, not the one it stands in
    rememberFolder(kind, QDir(folder).filePath(QStringLiteral("x")));
    return folder;
}

std::optional<QString> WidgetUserPort::chooseSaveFile(const QString &title, const QString &filter,
                                                      const QString &defaultExt)
{
    const QString kind = kindOf(filter, defaultExt);
    QFileDialog dialog(m_parent, title, lastFolder(kind), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An empty default extension adds no suffix to the name typed.
    dialog.setDefaultSuffix(defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // A folder is remembered only after an accepted dialog that returned a file.
    rememberFolder(kind, dialog.selectedFiles().constFirst());
    return dialog.selectedFiles().constFirst();
}

void WidgetUserPort::progressShow(int minimum, int maximum)
{
    if (!m_gauge)
        return;
    m_gauge->setRange(minimum, maximum);
    m_gauge->setValue(minimum);
    m_gauge->setEnabled(true);
    if (m_gaugeShown)
        m_gaugeShown->setVisible(true);
}

void WidgetUserPort::progressPosition(int position)
{
    // passes report every line: the bar is moved only when it would show a change
    if (!m_gauge)
        return;
    const int span = std::max(1, m_gauge->maximum() - m_gauge->minimum());
    // Example: a range from 0 to 100000 gives a step of 200. Position 150 after 0 leaves the bar
    // as it is, while 200 moves it. The maximum is always set, so the bar ends full. Any span
    // under 1000 gives step 1.
    const int step = std::max(1, span / 500);
    if (position == m_gauge->maximum() || std::abs(position - m_gauge->value()) >= step)
        m_gauge->setValue(position);
}

void WidgetUserPort::progressHide()
{
    if (m_gauge)
        m_gauge->setEnabled(false);
    if (m_gaugeShown)
        m_gaugeShown->setVisible(false);
}

void WidgetUserPort::setBusy(bool busy)
{
    // Qt keeps override cursors on a stack, so each setBusy(true) needs its own setBusy(false) to
    // bring the normal cursor back.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetUserPort::processEvents()
{
    // long loops call this per record: let events run only every few milliseconds
    static QElapsedTimer timer;
    // The static timer is shared by every port. The first call runs events at once; later calls
    // run them only after 15 ms have passed since the last run.
    if (timer.isValid() && timer.elapsed() < 15)
        return;
    timer.start();
    QCoreApplication::processEvents();
}

bool WidgetUserPort::installPolishTranslations()
{
    // the program speaks only Polish, whatever the process locale
    static QTranslator translator;
    // The translator is static because QCoreApplication keeps only a pointer to an installed
    // translator. A second call finds it loaded and installs nothing more.
    if (!translator.isEmpty())
        return true;
    // The file name is built from qtbase, the separator and the Polish locale's name, and it is
    // looked up in Qt's own translations folder.
    if (!translator.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
