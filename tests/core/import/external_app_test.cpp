/*
 * Checks how the user's import application is started. One test calls formatArguments directly on
 * a template. The fixture starts a Workspace in a temporary home, ticks the common-file and
 * application options and sets the period. The other tests write a shell script to act as the
 * application, then check the arguments it received and how the wait for it ends.
 */
#include "app/workspace.h"
#include "import/external_app.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(ExternalApp, ArgumentsAreSplitBeforeTheExchangeNameGoesIn)
{
    const QStringList args = {QStringLiteral("01-08-2023"), QStringLiteral("31-08-2023"),
                              QStringLiteral("moje  dane.txt")};
    // "%0:s" takes the first argument and the bare "%s" the next one, so "-od:01-08-2023" is
    // followed by "31-08-2023" on its own.
    const Result<QStringList> out =
        ExternalApp::formatArguments(QStringLiteral("-JPK_FK  -od:%0:s %s -plik:%2:s"), args);
    ASSERT_TRUE(out) << out.reason().toStdString();
    // the name stays one argument with its two spaces; a placeholder without index goes on after the last
    EXPECT_EQ(*out, (QStringList{QStringLiteral("-JPK_FK"), QStringLiteral("-od:01-08-2023"),
                                 QStringLiteral("31-08-2023"), QStringLiteral("-plik:moje  dane.txt")}));
    // Index 5000 lies far past the three arguments given, so the template is refused.
    const Result<QStringList> refused = ExternalApp::formatArguments(QStringLiteral("-a %5000s"), args);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.reason().contains(QStringLiteral("-a %5000s"))) << "the error names the whole template";
}

class UsersApplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the relative application path and the script's relative output file resolve inside
        // the temporary home.
        QDir::setCurrent(home.path());
        ws.start({}, home.path());
        c().setChecked(QStringLiteral("rb_WspolnyPlik_Checked"), true);
        c().setChecked(QStringLiteral("chb_Imp_Application_Checked"), true);
        c().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        c().setDate(QStringLiteral("ed_DataDo_Date"), QDate(2023, 8, 31));
    }
    Controls &c() { return ws.controls(); }
    void script(const QByteArray &body)
    {
        // Without the owner's execute bit the script could not be started at all.
        home.write(QStringLiteral("app.sh"), "#!/bin/sh\n" + body);
        QFile::setPermissions(home.file(QStringLiteral("app.sh")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    TempHome home;
    RecordingPort port;
    // Declared after port, since it keeps port's address; members are destroyed in reverse order,
    // so ws goes before port.
    Workspace ws{&port};
};

TEST_F(UsersApplication, ARelativePathStartsTheFileThatWasChecked)
{
    // the application writes each argument on a line of its own next to the exchange file
    script("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
    c().setText(QStringLiteral("fn_Imp_Aplikacja_FileName"), QStringLiteral("app.sh"));
    c().setText(QStringLiteral("fn_Imp_PlikWymiany_FileName"), QStringLiteral("plik  wymiany.txt"));
    ws.importThroughApplication(); // the application writes no exchange file: the import fails after it
    // For August 2023 the workspace's template yields four arguments with dd-mm-yyyy dates, and
    // the exchange name keeps its double space.
    EXPECT_EQ(home.read(QStringLiteral("args.txt")),
              "-JPK_FK\n-od:01-08-2023\n-do:31-08-2023\n-plik:plik  wymiany.txt\n");
    // A message naming execvp would show that starting the program failed.
    for (const RecordingPort::Message &m : port.messages)
        EXPECT_FALSE(m.text.contains(QStringLiteral("execvp"))) << m.text.toStdString();
}

TEST_F(UsersApplication, ClosingTheWindowStopsWaitingButNotTheApplication)
{
    script("sleep 1\necho done > finished.txt\n");
    c().setText(QStringLiteral("fn_Imp_Aplikacja_FileName"), home.file(QStringLiteral("app.sh")));
    c().setText(QStringLiteral("fn_Imp_PlikWymiany_FileName"), home.file(QStringLiteral("wymiana.txt")));
    // Each time the import lets events run, the window is marked as closing, so the wait ends at
    // its first check.
    port.onProcessEvents = [this] { ws.setClosing(true); };
    QElapsedTimer waited;
    waited.start();
    ws.importThroughApplication();
    // The limit is below the script's one-second sleep, so the test fails if the import waited for
    // the script to finish.
    EXPECT_LT(waited.elapsed(), 900) << "the wait ends with the window";
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("finished.txt"))));
    // the user's application finishes its work all the same
    while (!QFile::exists(home.file(QStringLiteral("finished.txt"))) && waited.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("finished.txt"))));
}

} // namespace
