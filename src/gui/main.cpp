/*
 * Starts the program as a command-line run when no display is configured, and otherwise as the
 * main window. The window's own options are taken out of the arguments first, so MainWindow sees
 * only the rest. With --screenshots the pages and commands are rendered and the exit code reports
 * the result. Otherwise the event loop runs, then the settings are stored and written out, and a
 * failed write is reported in a message box.
 */
#include "base/program_files.h"
#include "cli_runner.h"
#include "main_window.h"
#include "widget_user_port.h"

#include <QApplication>

namespace {

// Without a display the program runs its command line instead of failing.
bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Returns the value after name and removes both from args: {"--size","800x600","a"} gives
// "800x600" and leaves {"a"}. If the name is absent or has nothing after it, the result is empty
// and args stay unchanged.
QString takeOption(QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return QString();
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

QString homeOption(QStringList &args, const QString &fallback)
{
    const QString home = takeOption(args, QStringLiteral("--home"));
    return home.isEmpty() ? fallback : home;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!haveDisplay()) {
        QCoreApplication app(argc, argv);
        QStringList args = app.arguments();
        args.removeFirst();
        // --home is not taken out here: every argument after the program name goes to the
        // command-line runner.
        return runCommandLine(args, ProgramFiles::defaultHome());
    }
    QApplication app(argc, argv);
    WidgetUserPort::installPolishTranslations();
    QStringList args = app.arguments();
    args.removeFirst();
    const QString home = homeOption(args, ProgramFiles::defaultHome());
    const QString shots = takeOption(args, QStringLiteral("--screenshots"));
    const QString importFirst = takeOption(args, QStringLiteral("--import"));
    const QString size = takeOption(args, QStringLiteral("--size"));
    const QString ksefPictures = takeOption(args, QStringLiteral("--ksef-pictures"));
    const QString registerPictures = takeOption(args, QStringLiteral("--v7-pictures"));
    int status = 0;
    {
        MainWindow window(args, home);
        window.show();
        if (!importFirst.isEmpty())
            window.workspace().importCommonFile(importFirst);
        if (!size.isEmpty())
            window.resize(size.section(u'x', 0, 0).toInt(), size.section(u'x', 1, 1).toInt());
        if (!shots.isEmpty()) {
            window.checkPage()->checkData(); // the "Kontrola" page shows the example's findings
            const bool pages = window.renderPages(shots);
            // Returning here skips storing and writing the settings.
            return pages && window.renderCommands(shots, ksefPictures, registerPictures) ? 0 : 1;
        }
        status = app.exec();
        // closeEvent may already have stored the settings; a second call then does nothing.
        window.storeSettings();
        // the settings file is written once, in one piece, when the program ends
        if (const Result<> saved = window.workspace().writeSettingsFile(); !saved)
            WidgetUserPort().failure(applicationTitle(),
                                     QStringLiteral("Nie udało się zapisać ustawień programu:\r") + saved.reason());
    }
    return status;
}
