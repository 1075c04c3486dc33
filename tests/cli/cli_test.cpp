/*
 * Runs the command-line program at the TAVRIX_CLI path as a child process, usually with a fresh
 * program folder given by --home. Each case checks the exit status, what the program prints on
 * stdout and stderr, and the files it writes or leaves as they were. run starts the program;
 * TempHome and FullDisk give the folders, and a Python generator script makes large sample
 * exports. The cases cover the step language and its exit codes, settings files, text, JSON and
 * e-invoice imports, refused inputs and outputs, full disks, Ctrl+C, checks, reports and
 * reconciliation.
 */
#include "console_port.h"
#include "support/full_disk.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// status is the exit code, or -1 when the program did not end normally; out and err are stdout and
// stderr decoded as UTF-8.
struct CliRun
{
    int status;
    QString out;
    QString err;
};

CliRun run(const QStringList &args, const QString &locale = QString())
{
    QProcess p;
    // LANG and LC_ALL are both set because LC_ALL overrides every other locale variable. An empty
    // locale leaves the inherited environment as it is. Each run is given 60 seconds to finish.
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("LC_ALL"), locale);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(TAVRIX_CLI), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString fromCp1250(const QByteArray &bytes)
{
    // The settings file is written in Windows-1250, so its lines are compared after decoding with
    // that codec, not as UTF-8.
    QStringDecoder d("windows-1250");
    return d.decode(bytes);
}

TEST(Cli, SetAndSaveWritesTheSettingsFile)
{
    TempHome home;
    // Three set steps and --save write the settings file. The checks below read its bytes: section
    // line first, CR LF endings, and a line for every control, including one that was never set
    // (fn_JPK_Text).
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("set"), QStringLiteral("ed_NIP_Text=5261040828"),
             QStringLiteral("set"), QStringLiteral("chb_FAK_append_Checked=TRUE"), QStringLiteral("set"),
             QStringLiteral("ed_PelnaNazwa_Text=Żuraw Sp. z o.o."), QStringLiteral("--save")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray bytes = home.read(QStringLiteral("JPK_FA3_Ustawienia.ini"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("[Form_ImportJPK]\r\nFormVersion=0\r\nPageControl_ActivePage=ts_Naglowek\r\n"));
    EXPECT_TRUE(bytes.contains("\r\ned_NIP_Text=5261040828\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nchb_FAK_append_Checked=TRUE\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nfn_JPK_Text=JPK_FA4.XML\r\n"));
    // Windows-1250, no byte-order mark
    EXPECT_TRUE(bytes.contains(QByteArray("ed_PelnaNazwa_Text=\xAFuraw")));
    // After a split on CR LF, the file's empty last line and final CR LF leave two empty items at
    // the end, so the last two controls sit at size-4 and size-3.
    const QStringList lines = fromCp1250(bytes).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(lines.size() - 4), QStringLiteral("chb_POZ_BeginIf_Checked=FALSE"));
    EXPECT_EQ(lines.at(lines.size() - 3), QStringLiteral("chb_PrzyjmijLiczby_Checked=FALSE"));
    EXPECT_EQ(lines.size(), 1 + 1 + 75 + 2); // section, FormVersion, the controls, empty line, end
    // With CR LF everywhere, an empty line reads \r\n\r\n, which holds no \n\n. Two LF side by
    // side would mean a line ended without its CR.
    EXPECT_FALSE(bytes.contains("\n\n")) << "every line ends with CR LF";
}

TEST(Cli, ConfigurationCodeChoosesItsFileAndAHandAddedKeySurvives)
{
    TempHome home;
    // -cnf:05 here and -cnf 05 as two arguments below both choose JPK_FA4_Config05.ini, and the
    // default settings file is then never created.
    ASSERT_EQ(run({QStringLiteral("--home"), home.path(), QStringLiteral("-cnf:05"), QStringLiteral("set"),
                   QStringLiteral("ed_Gmina_Text=Pcim"), QStringLiteral("--save")})
                  .status,
              0);
    const QString file = QStringLiteral("JPK_FA4_Config05.ini");
    ASSERT_TRUE(QFile::exists(home.file(file)));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini"))));
    // A key the program does not know is put in by hand after the section line. The second save
    // must keep it, together with the value set by the first run.
    home.write(file, home.read(file).replace("[Form_ImportJPK]\r\n", "[Form_ImportJPK]\r\nMojKlucz=wartosc\r\n"));

    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("-cnf"), QStringLiteral("05"),
                          QStringLiteral("set"), QStringLiteral("ed_Powiat_Text=Myślenice"), QStringLiteral("--save")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray bytes = home.read(file);
    EXPECT_TRUE(bytes.contains("MojKlucz=wartosc\r\n"));
    EXPECT_TRUE(bytes.contains("ed_Gmina_Text=Pcim\r\n"));
}

TEST(Cli, WithoutSaveNothingIsWritten)
{
    TempHome home;
    ASSERT_EQ(
        run({QStringLiteral("--home"), home.path(), QStringLiteral("set"), QStringLiteral("ed_NIP_Text=1")}).status, 0);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini"))));
}

TEST(Cli, UsageErrorsAndFailedSteps)
{
    TempHome home;
    struct Case
    {
        QStringList args;
        int status;
        const char *says;
    };
    // Usage errors end with 2: an unknown step or option, a step without its argument, a malformed
    // KEY=VALUE, or no step at all. Steps that run and fail (an unknown field, a value that is not
    // an integer, a missing file) end with 1. Each case is matched by a fragment of its stderr
    // message.
    const Case cases[] = {
        {{QStringLiteral("generate-everything")}, 2, "nieznany krok „generate-everything”"},
        {{QStringLiteral("set")}, 2, "wymaga argumentów: 1"},
        {{QStringLiteral("set"), QStringLiteral("ed_NIP_Text")}, 2, "KLUCZ=WARTOŚĆ"},
        {{QStringLiteral("--bogus")}, 2, "nieznana opcja"},
        {{}, 2, "nie podano żadnego kroku"},
        {{QStringLiteral("set"), QStringLiteral("ed_Nope_Text=1")}, 1, "nieznane pole „ed_Nope_Text”"},
        {{QStringLiteral("set"), QStringLiteral("cb_PL_ItemIndex=two")}, 1, "nie jest liczbą całkowitą"},
        {{QStringLiteral("import-json"), home.file(QStringLiteral("missing.json"))}, 1, "missing.json"},
    };
    for (const Case &c : cases) {
        const CliRun r = run(QStringList({QStringLiteral("--home"), home.path()}) + c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
}

TEST(Cli, AStepWhoseCommandFailedFailsTheRun)
{
    // one rule for every step: it fails when its command's result says so, and the message the
    // command told is shown as well
    TempHome home;
    home.write(QStringLiteral("no_marker.txt"), "bez wyróżnika\n[Naglowek_Start]\n");
    home.write(QStringLiteral("no_blocks.txt"), "pusty plik\n");
    home.write(QStringLiteral("broken.xml"), "<JPK><Naglowek>");
    home.write(QStringLiteral("jpk_vat.xml"), "<JPK><Naglowek><KodFormularza kodSystemowy=\"JPK_VAT (3)\">JPK_VAT"
                                              "</KodFormularza></Naglowek></JPK>");
    struct Case
    {
        const char *what;
        QStringList args;
        int status;
        const char *says; // on stdout, the message the command showed
    };
    // common switches on the single common import file. marker also asks for a first-line marker,
    // which no_marker.txt does not have.
    const QStringList common = {QStringLiteral("set"), QStringLiteral("rb_WspolnyPlik_Checked=TRUE")};
    const QStringList marker = common + QStringList{QStringLiteral("set"), QStringLiteral("chb_wyroznik_Checked=TRUE"),
                                                    QStringLiteral("set"), QStringLiteral("edx_Wyroznik_Text=*JPK*")};
    const Case cases[] = {
        {"import of a missing file",
         common + QStringList{QStringLiteral("import"), home.file(QStringLiteral("missing.txt"))}, 1,
         "Błąd imporu danych:"},
        {"no first-line marker",
         marker + QStringList{QStringLiteral("import"), home.file(QStringLiteral("no_marker.txt"))}, 1,
         "nie zawiera ustalonego wyróżnika"},
        {"no header block", common + QStringList{QStringLiteral("import"), home.file(QStringLiteral("no_blocks.txt"))},
         1, "Brak bloku NAGŁÓWEK"},
        {"load of a broken file",
         {QStringLiteral("load"), home.file(QStringLiteral("broken.xml"))},
         1,
         "Błąd wczytania pliku XML"},
        {"load of a file the program refuses",
         {QStringLiteral("load"), home.file(QStringLiteral("jpk_vat.xml"))},
         1,
         "nie zawiera odpowiedniego atrybutu KodSystemowy"},
        {"a column that sums nothing",
         {QStringLiteral("sum"), QStringLiteral("grid_FAK"), QStringLiteral("P_2A")},
         1,
         "nie jest klasy"},
        {"e-invoices where there are none",
         {QStringLiteral("import-ksef"), home.file(QStringLiteral("broken.xml"))},
         1,
         "Wczytano plików: 1"},
        {"e-invoices with an unknown word",
         {QStringLiteral("import-ksef"), home.path(), QStringLiteral("deep")},
         1,
         ""},
        {"the e-invoice samples",
         {QStringLiteral("import-ksef"), QStringLiteral(TAVRIX_TEST_DATA "/ksef")},
         0,
         "Zaimportowano faktur: 4"},
        {"a step that succeeds", {QStringLiteral("set"), QStringLiteral("ed_NIP_Text=5261040828")}, 0, ""},
    };
    // An empty says passes the stdout check whatever is printed, since every string contains the
    // empty one. Only failing runs must begin stderr with the program-name prefix. The KSeF sample
    // folder must import its 4 invoices with status 0.
    for (const Case &c : cases) {
        const CliRun r = run(QStringList({QStringLiteral("--home"), home.path()}) + c.args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.says))) << c.what << "\n" << r.out.toStdString();
        if (c.status) {
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("tavrix-jpk: "))) << c.what << r.err.toStdString();
        }
    }
}

TEST(Cli, KeepGoingRunsEveryStepAndStillFails)
{
    TempHome home;
    const QStringList failing = {QStringLiteral("--home"),      home.path(),
                                 QStringLiteral("load"),        home.file(QStringLiteral("missing.xml")),
                                 QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))};
    // load fails on the missing file. Without --keep-going, export-json never runs. With
    // --keep-going it runs and writes out.json, yet the run still ends with 1 because one step
    // failed.
    const CliRun stops = run(failing);
    EXPECT_EQ(stops.status, 1);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("out.json"))))
        << "without --keep-going the first failure ends the run";
    const CliRun goesOn = run(QStringList{QStringLiteral("--keep-going")} + failing);
    EXPECT_EQ(goesOn.status, 1);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("out.json"))));

    const CliRun version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("tavrix-jpk 20"))) << version.out.toStdString();
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--keep-going")) && help.out.contains(QStringLiteral("kod wyjścia")));
}

TEST(Cli, AFullDiskKeepsEveryOldFileAndSaysWhy)
{
    // FullDisk provides a small file system that can be filled. Where one cannot be mounted, the
    // test is skipped rather than failed.
    FullDisk disk;
    if (!disk.available())
        GTEST_SKIP()
            << "a small file system cannot be mounted here (needs root); SafeFile's own test injects the failure";
    // the program folder and every file the program writes stand on the full disk
    const QByteArray old = "stara zawartość\n";
    // Every target exists with known content before the disk is filled, so each case can check
    // that its failed write left the old bytes in place.
    for (const char *name : {"JPK_FA4.xml", "out.json", "map.ccv"}) {
        QFile f(disk.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    const QByteArray oldSettings = "[Form_ImportJPK]\r\ned_NIP_Text=5261040828\r\n\r\n";
    const QByteArray oldValidator = "<?xml version=\"1.0\"?>\n<Configuration><Moje>1</Moje></Configuration>\n";
    {
        QFile f(disk.file(QStringLiteral("JPK_FA3_Ustawienia.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(oldSettings) == oldSettings.size());
        QFile v(disk.file(QStringLiteral("ustawienia.xml")));
        ASSERT_TRUE(v.open(QIODevice::WriteOnly) && v.write(oldValidator) == oldValidator.size());
    }
    // The schema and a link to the schema folder are placed in the program folder, so the validate
    // step finds its schema there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                            disk.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd"))));
    QFile::link(QStringLiteral(TAVRIX_SCHEMAS), disk.file(QStringLiteral("schemas")));
    // fill comes after the preparation, which needs room of its own.
    disk.fill();

    const QString home = disk.path();
    const QString sample = QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml");
    struct Case
    {
        const char *what;
        QStringList steps;
        const char *file;
        QByteArray before;
    };
    const Case cases[] = {
        {"generate",
         {QStringLiteral("load"), sample, QStringLiteral("generate"), disk.file(QStringLiteral("JPK_FA4.xml"))},
         "JPK_FA4.xml",
         old},
        {"export-json",
         {QStringLiteral("load"), sample, QStringLiteral("export-json"), disk.file(QStringLiteral("out.json"))},
         "out.json",
         old},
        {"save-map",
         {QStringLiteral("save-map"), QStringLiteral("tab_FAK"), disk.file(QStringLiteral("map.ccv"))},
         "map.ccv",
         old},
        {"--save",
         {QStringLiteral("set"), QStringLiteral("ed_NIP_Text=1132853869"), QStringLiteral("--save")},
         "JPK_FA3_Ustawienia.ini",
         oldSettings},
        // the validator's note of its version is let go on a full disk: a valid file stays valid
        {"the validator's settings", {QStringLiteral("validate"), sample}, "ustawienia.xml", oldValidator},
    };
    for (const Case &c : cases) {
        // The validator case must end with 0 and say nothing about the disk. Every other case must
        // end with 1 and name the full disk in its output.
        const bool validating = QByteArray(c.what).startsWith("the validator");
        const CliRun r = run(QStringList{QStringLiteral("--home"), home, QStringLiteral("--yes")} + c.steps);
        EXPECT_EQ(r.status, validating ? 0 : 1) << c.what << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(QString(r.out + r.err).contains(QStringLiteral("brak miejsca na dysku")), !validating)
            << c.what << "\n"
            << r.out.toStdString() << r.err.toStdString();
        QFile f(disk.file(QString::fromLatin1(c.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.what;
        // The comparison is byte for byte, so a truncated, empty or partly new file fails it.
        EXPECT_EQ(f.readAll(), c.before) << c.what << ": the old file was not kept";
    }
}

TEST(Cli, EveryOutputIsARegularFile)
{
    TempHome home;
    const QString sample = QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml");
    struct Case
    {
        const char *what;
        const char *name;  // the target, made a pipe and then a folder
        QStringList steps; // "%1" stands for the target
    };
    const Case cases[] = {
        {"generate", "cel.xml", {QStringLiteral("load"), sample, QStringLiteral("generate"), QStringLiteral("%1")}},
        {"export-json",
         "cel.json",
         {QStringLiteral("load"), sample, QStringLiteral("export-json"), QStringLiteral("%1")}},
        {"report", "cel.html", {QStringLiteral("check"), QStringLiteral("report"), QStringLiteral("%1")}},
        {"save-map", "cel.ccv", {QStringLiteral("save-map"), QStringLiteral("tab_FAK"), QStringLiteral("%1")}},
        {"--messages",
         "cel.jsonl",
         {QStringLiteral("--messages"), QStringLiteral("%1"), QStringLiteral("set"),
          QStringLiteral("ed_NIP_Text=5261040828")}},
    };
    for (const Case &c : cases) {
        const QString target = home.file(QString::fromLatin1(c.name));
        // Each target is tried first as a FIFO and then as a folder. It is removed between the
        // rounds so that the next mkfifo or mkdir can succeed.
        for (const bool pipe : {true, false}) {
            if (pipe)
                ASSERT_EQ(mkfifo(QFile::encodeName(target).constData(), 0600), 0) << c.what;
            else
                ASSERT_TRUE(QDir(home.path()).mkdir(QString::fromLatin1(c.name))) << c.what;
            QStringList args = {QStringLiteral("--home"), home.path(), QStringLiteral("--yes")};
            for (const QString &step : c.steps)
                args << (step == u"%1" ? target : step);
            const CliRun r = run(args);
            const QString said = r.out + r.err;
            EXPECT_EQ(r.status, 1) << c.what << (pipe ? " pipe" : " folder") << "\n" << said.toStdString();
            // The pipe message may be in Polish or in English; the folder message is checked for
            // the word folder in both.
            EXPECT_TRUE(said.contains(pipe ? QStringLiteral("zwykły plik") : QStringLiteral("folder")) ||
                        said.contains(pipe ? QStringLiteral("regular file") : QStringLiteral("folder")))
                << c.what << (pipe ? " pipe" : " folder") << "\n"
                << said.toStdString();
            const QFileInfo after(target);
            // After the run, a FIFO must still be neither a file nor a folder, and a folder must
            // still be a folder, so nothing was written or renamed over the target.
            EXPECT_TRUE(pipe ? after.exists() && !after.isFile() && !after.isDir() : after.isDir())
                << c.what << ": the target was replaced";
            if (pipe)
                QFile::remove(target);
            else
                QDir(home.path()).rmdir(QString::fromLatin1(c.name));
        }
    }
    // a link to a regular file is followed: the file gets the new content, the link stays
    home.write(QStringLiteral("prawdziwy.xml"), "stary");
    QFile::link(home.file(QStringLiteral("prawdziwy.xml")), home.file(QStringLiteral("link.xml")));
    // Through a symbolic link the write lands in the linked file, and the link itself stays a
    // link.
    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--yes"), QStringLiteral("load"),
                          sample, QStringLiteral("generate"), home.file(QStringLiteral("link.xml"))});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("link.xml"))).isSymLink());
    EXPECT_TRUE(home.read(QStringLiteral("prawdziwy.xml")).contains("<JPK"));
}

TEST(Cli, WhatReachesTheTerminalIsPrintable)
{
    TempHome home;
    // a name with an escape sequence that would clear the screen; its step fails and says so
    const QString odd = home.file(QStringLiteral("zly\x1b[2Jplik\u202E.xml")); // no such file
    const QString messages = home.file(QStringLiteral("m.jsonl"));
    // --keep-going lets check-file run after load has failed, so both failures are printed, and
    // the one from check-file must also reach the messages file.
    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--keep-going"),
                          QStringLiteral("--messages"), messages, QStringLiteral("load"), odd,
                          QStringLiteral("check-file"), home.file(QStringLiteral("brak.xml"))});
    EXPECT_EQ(r.status, 1);
    // Neither ESC (0x1b) nor the right-to-left override U+202E may reach the output; the next
    // check expects each of them shown as a question mark in the file name.
    EXPECT_FALSE(r.out.contains(QChar(0x1b)) || r.err.contains(QChar(0x1b))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x202E)) || r.err.contains(QChar(0x202E)));
    EXPECT_TRUE(r.err.contains(QStringLiteral("zly?[2Jplik?.xml"))) << r.err.toStdString();
    // a check-file that cannot run is in the messages file too
    EXPECT_TRUE(home.read(QStringLiteral("m.jsonl")).contains("brak.xml"))
        << home.read(QStringLiteral("m.jsonl")).constData();
}

TEST(Cli, InputsAreReadThroughACap)
{
    // a file far larger than any of its kind is refused by its size before it is read, and
    // changes nothing (a sparse file: its size costs no disk)
    TempHome home;
    const QString big = home.file(QStringLiteral("duzy.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2 << 30 is 2 147 483 648 bytes, a 2 GiB file that resize makes without writing its
        // contents.
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    struct Case
    {
        const char *what;
        QStringList steps;
    };
    const Case cases[] = {
        {"set-template", {QStringLiteral("set-template"), big}},
        {"load-map", {QStringLiteral("load-map"), QStringLiteral("tab_FAK"), big}},
        {"import-json", {QStringLiteral("import-json"), big}},
    };
    // Each step must refuse the file by its size, with status 1 and the same message.
    for (const Case &c : cases) {
        const CliRun r = run(QStringList{QStringLiteral("--home"), home.path()} + c.steps);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(QString(r.out + r.err).contains(QStringLiteral("plik jest za duży")))
            << c.what << "\n"
            << r.out.toStdString() << r.err.toStdString();
    }
}

TEST(Cli, OnlyRegularFilesAreReadAndANameGivenIsNeverBentAroundAFolderOrADevice)
{
    // A FIFO with no writer, a device or a folder given as an input is refused at once with what
    // it is; none of them waits (the run below would time out) or is read without end.
    TempHome home;
    const QString fifo = home.file(QStringLiteral("potok.xml"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(home.path()).mkdir(QStringLiteral("folder.xml"));
    const QString folder = home.file(QStringLiteral("folder.xml"));
    // an e-invoice folder with a FIFO among its files: that file is said, the rest read
    QDir(home.path()).mkdir(QStringLiteral("efaktury"));
    ASSERT_EQ(mkfifo(QFile::encodeName(home.file(QStringLiteral("efaktury/b.xml"))).constData(), 0600), 0);
    struct Case
    {
        QStringList steps; // "%1" stands for the input
        const char *what;  // the step's name, as said
    };
    const Case cases[] = {
        {{QStringLiteral("load"), QStringLiteral("%1")}, "load"},
        {{QStringLiteral("validate"), QStringLiteral("%1")}, "validate"},
        {{QStringLiteral("check-file"), QStringLiteral("%1")}, "check-file"},
        {{QStringLiteral("set"), QStringLiteral("rb_WspolnyPlik_Checked=TRUE"), QStringLiteral("import"),
          QStringLiteral("%1")},
         "import"},
        {{QStringLiteral("import-json"), QStringLiteral("%1")}, "import-json"},
        {{QStringLiteral("set-template"), QStringLiteral("%1")}, "set-template"},
        {{QStringLiteral("load-map"), QStringLiteral("tab_FAK"), QStringLiteral("%1")}, "load-map"},
        {{QStringLiteral("import-ksef"), QStringLiteral("%1")}, "import-ksef"},
    };
    // Each input path is paired with the words that name its kind in the message. /dev/zero is a
    // device that would give bytes without end.
    const struct
    {
        QString path;
        const char *says;
    } inputs[] = {{fifo, "potok (FIFO)"}, {QStringLiteral("/dev/zero"), "urządzenie"}, {folder, "folder"}};
    // 8 steps times 3 inputs give 24 runs, and all of them must end with 1. Each run must return
    // within run's 60 seconds, so none may block on the FIFO.
    for (const Case &c : cases) {
        for (const auto &in : inputs) {
            QStringList args = {QStringLiteral("--home"), home.path()};
            for (const QString &step : c.steps)
                args << (step == u"%1" ? in.path : step);
            const CliRun r = run(args);
            const QString said = r.out + r.err;
            EXPECT_EQ(r.status, 1) << c.what << " " << in.path.toStdString() << "\n" << said.toStdString();
            // a folder is a legal input of import-ksef (one without e-invoices)
            if (QByteArray(c.what) != "import-ksef" || in.path != folder)
                EXPECT_TRUE(said.contains(QString::fromUtf8(in.says))) << c.what << " " << in.path.toStdString() << "\n"
                                                                       << said.toStdString();
        }
    }
    // Only the message is checked here: the folder is read, and its FIFO is named as a FIFO.
    const CliRun ksef = run(
        {QStringLiteral("--home"), home.path(), QStringLiteral("import-ksef"), home.file(QStringLiteral("efaktury"))});
    EXPECT_TRUE(QString(ksef.out + ksef.err).contains(QStringLiteral("potok (FIFO)"))) << ksef.out.toStdString();

    // generate: a name given as a folder, a device or a FIFO is refused as it is, never written
    // beside it with ".xml" added
    const QString sample = QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml");
    QDir(home.path()).mkdir(QStringLiteral("adir"));
    ASSERT_EQ(mkfifo(QFile::encodeName(home.file(QStringLiteral("afifo"))).constData(), 0600), 0);
    // Each target is a device, a folder or a FIFO. The generate step must refuse each one as it
    // stands.
    for (const QString &target :
         {QStringLiteral("/dev/null"), home.file(QStringLiteral("adir")), home.file(QStringLiteral("afifo"))}) {
        const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--yes"), QStringLiteral("load"),
                              sample, QStringLiteral("generate"), target});
        EXPECT_EQ(r.status, 1) << target.toStdString();
        // No file with .xml added may appear beside the target, and stdout must join "Błąd zapisu
        // JPK do:" directly to the name as given.
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".xml"))) << target.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Błąd zapisu JPK do:") + target)) << r.out.toStdString();
    }
}

TEST(Cli, AMessagesFileThatCannotBeWrittenFailsTheRun)
{
    FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const QString messages = disk.file(QStringLiteral("m.jsonl"));
    disk.fill();
    // Only the messages file needs room: there is no --save and no output step. The run must still
    // end with 1 and say on stderr that the messages file was not written in full.
    const CliRun r = run({QStringLiteral("--home"), disk.path(), QStringLiteral("--messages"), messages,
                          QStringLiteral("set"), QStringLiteral("ed_NIP_Text=5261040828"), QStringLiteral("check")});
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("nie zapisano w całości pliku komunikatów"))) << r.err.toStdString();
}

TEST(Cli, BrokenJsonNamesTheFileAndTheProblem)
{
    TempHome home;
    struct Case
    {
        QByteArray json;
        const char *says;
    };
    const Case cases[] = {
        {"{\"mt_FAK_\":[{\"P_2A\":\"A\"}", "to nie jest poprawny plik JSON (niezakończona lista"},
        {"{\"mt_XYZ_\":[]}", "nieznana część „mt_XYZ_”"},
        {"{\"mt_FAK_\":[{\"P_99\":1}]}", "tabela mt_FAK_ nie ma pola „P_99”"},
        {"{\"mt_FAK_\":[{\"P_1\":\"31.08.2023\"}]}", "mt_FAK_.P_1"},
        {"{\"header\":{\"Nazwisko\":\"x\"}}", "nieznane pole nagłówka „Nazwisko”"},
        {"{\"mt_ZAM_\":[{\"idx\":1e300}]}", "mt_ZAM_.idx"},
        {"{\"mt_ZPOZ_\":[{\"idx_zal\":18446744073709551616}]}", "mt_ZPOZ_.idx_zal"},
        {"{\"mt_ZAM_\":[{\"idx\":1.5}]}", "mt_ZAM_.idx"},
        {"{\"header\":{\"DataOd\":12345}}", "pole nagłówka DataOd"},
        {"{\"header\":{\"KodUrzedu\":true}}", "pole nagłówka KodUrzedu"},
        {"{\"header\":{\"DataDo\":\"2023-02-30\"}}", "pole nagłówka DataDo"},
        // a fault in the last record: the header and the records before it are not taken either
        {"{\"header\":{\"KodUrzedu\":\"0202\"},\"mt_FAK_\":[{\"P_2A\":\"A\"},{\"P_99\":1}]}", "rekord 2"},
        // a part or a field written twice: QJsonDocument would keep one of them without a word
        {"{\"mt_FAK_\":[{\"P_2A\":\"A\"}],\"mt_POZ_\":[],\"mt_FAK_\":[]}",
         "część „mt_FAK_” występuje w pliku więcej niż raz"},
        {"{\"mt_FAK_\":[{\"P_2A\":\"A\"}],\"\\u006dt_FAK_\":[]}", "część „mt_FAK_” występuje"},
        {"{\"mt_FAK_\":[{\"P_2A\":\"A\",\"P_15\":1,\"P_2A\":\"B\"}]}",
         "rekord 1 tabeli mt_FAK_: pole „P_2A” występuje więcej niż raz"},
        {"{\"header\":{\"NIP\":\"1\",\"NIP\":\"2\"}}", "nagłówek: pole „NIP” występuje więcej niż raz"},
        {"{\"mt_FAK_\":[7]}", "rekord 1 tabeli mt_FAK_ nie jest obiektem"},
        {"{\"mt_FAK_\":{}}", "część „mt_FAK_” nie jest listą rekordów"},
        {"[]", "plik nie zawiera obiektu JSON"},
        {"{\"mt_FAK_\":[]} x", "po końcu danych stoją jeszcze znaki"},
    };
    for (const Case &c : cases) {
        home.write(QStringLiteral("in.json"), c.json);
        // KodUrzedu and DataOd are set before import-json. --keep-going lets export-json run after
        // the refused import, so out.json shows what the refusal left: those two header values and
        // four empty tables.
        const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--keep-going"),
                              QStringLiteral("set"), QStringLiteral("ed_KodUrzedu_Text=1471"), QStringLiteral("set"),
                              QStringLiteral("ed_DataOd_Date=2023-08-01"), QStringLiteral("import-json"),
                              home.file(QStringLiteral("in.json")), QStringLiteral("export-json"),
                              home.file(QStringLiteral("out.json"))});
        EXPECT_EQ(r.status, 1) << c.json.constData();
        // stderr must name the file as well as the problem.
        EXPECT_TRUE(r.err.contains(QStringLiteral("in.json"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // a refused file changes nothing
        const QJsonObject out = QJsonDocument::fromJson(home.read(QStringLiteral("out.json"))).object();
        const QJsonObject header = out.value(QStringLiteral("header")).toObject();
        EXPECT_EQ(header.value(QStringLiteral("KodUrzedu")).toString(), QStringLiteral("1471")) << c.json.constData();
        EXPECT_EQ(header.value(QStringLiteral("DataOd")).toString(), QStringLiteral("2023-08-01"))
            << c.json.constData();
        for (const char *table : {"mt_FAK_", "mt_POZ_", "mt_ZAM_", "mt_ZPOZ_"})
            EXPECT_TRUE(out.value(QLatin1String(table)).toArray().isEmpty()) << c.json.constData() << " " << table;
    }
}

TEST(Cli, AJsonFileWithAByteOrderMarkIsRead)
{
    // an editor or a spreadsheet may open UTF-8 with a byte-order mark: it is legal there
    TempHome home;
    // The three leading bytes are the UTF-8 byte-order mark; the one record after them must be
    // read.
    home.write(QStringLiteral("in.json"),
               "\xEF\xBB\xBF{\"header\":{\"NIP\":\"5261040828\"},\"mt_FAK_\":[{\"P_2A\":\"FV/1\"}]}");
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"), home.file(QStringLiteral("in.json")),
             QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(home.read(QStringLiteral("out.json"))).object();
    EXPECT_EQ(out.value(QStringLiteral("mt_FAK_")).toArray().size(), 1);
}

TEST(Cli, ANulInsideAJsonTextIsNeitherKeptNorLostSilently)
{
    TempHome home;
    // P_2A holds a NUL, and P_3A holds U+0001, U+FFFF and a lone high surrogate. The expected XML
    // shows each of these dropped with the rest of its value kept, and stdout must report that 2
    // values changed.
    home.write(QStringLiteral("in.json"),
               "{\"header\":{\"NIP\":\"5261040828\"},"
               "\"mt_FAK_\":[{\"P_2A\":\"FV\\u0000/1\",\"P_3A\":\"Firma\\u0001 \\uFFFF\\ud800X\",\"P_15\":1}]}");
    const QString out = home.file(QStringLiteral("JPK_FA4.xml"));
    // The run generates a file and then loads it back, so the XML written must also be accepted by
    // load.
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"), home.file(QStringLiteral("in.json")),
             QStringLiteral("generate"), out, QStringLiteral("load"), out});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("w 2 wartościach"))) << r.out.toStdString();
    const QByteArray xml = home.read(QStringLiteral("JPK_FA4.xml"));
    EXPECT_TRUE(xml.contains("<P_2A>FV/1</P_2A>")) << "the value goes on after the NUL";
    EXPECT_TRUE(xml.contains("<P_3A>Firma X</P_3A>"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Wczytano dokumentów"))) << "the file the program wrote loads back";
}

TEST(Cli, JsonRoundTripAppliesTheTableRules)
{
    TempHome home;
    home.write(QStringLiteral("in.json"), R"({
      "header": {"DataOd": "2023-08-01", "DataDo": "2023-08-31", "NIP": "5261040828", "PelnaNazwa": "Łąka"},
      "mt_FAK_": [
        {"P_2A": "FV/1", "P_1": "2023-08-02", "P_15": 123.45, "P_16": true, "P_106E_3": null, "KodWaluty": "PLN"},
        {"P_2A": "FV/2", "P_15": -0.004, "RodzajFaktury": "ZAL"}
      ],
      "mt_POZ_": [
        {"P_2B": "FV/1", "P_7": "Śruby M8; ocynk", "P_8B": 1.25, "P_11": 100, "P_12_XII": "13.5"},
        {"P_7": "bez numeru", "P_11": 2.5}
      ],
      "mt_ZAM_": [ {"idx": 7, "P_2AZ": "FV/2", "WartoscZamowienia": 10}, {"idx": 9, "P_2AZ": "FV/3"} ],
      "mt_ZPOZ_": [ {"idx_zal": 9, "P_7Z": "b"}, {"idx_zal": 7, "P_7Z": "a"}, {"P_7Z": "c"} ]
    })");
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"), home.file(QStringLiteral("in.json")),
             QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(home.read(QStringLiteral("out.json"))).object();
    const QJsonObject header = out.value(QStringLiteral("header")).toObject();
    EXPECT_EQ(header.value(QStringLiteral("DataOd")).toString(), QStringLiteral("2023-08-01"));
    EXPECT_EQ(header.value(QStringLiteral("PelnaNazwa")).toString(), QStringLiteral("Łąka"));

    const QJsonArray fak = out.value(QStringLiteral("mt_FAK_")).toArray();
    ASSERT_EQ(fak.size(), 2);
    EXPECT_EQ(fak.at(0).toObject().value(QStringLiteral("P_1")).toString(), QStringLiteral("2023-08-02"));
    EXPECT_EQ(fak.at(0).toObject().value(QStringLiteral("P_15")).toDouble(), 123.45);
    EXPECT_TRUE(fak.at(0).toObject().value(QStringLiteral("P_16")).toBool());
    EXPECT_TRUE(fak.at(0).toObject().value(QStringLiteral("P_106E_3")).isNull());
    // P_17 was never given, yet it is exported as null: every field of the table is written, 58
    // keys for an invoice record.
    EXPECT_TRUE(fak.at(0).toObject().value(QStringLiteral("P_17")).isNull());
    // -0.004 comes back as it was given, not rounded to cents.
    EXPECT_EQ(fak.at(1).toObject().value(QStringLiteral("P_15")).toDouble(), -0.004);
    EXPECT_EQ(fak.at(0).toObject().size(), 58);

    const QJsonArray poz = out.value(QStringLiteral("mt_POZ_")).toArray();
    ASSERT_EQ(poz.size(), 2);
    EXPECT_EQ(poz.at(0).toObject().value(QStringLiteral("P_7")).toString(), QStringLiteral("Śruby M8; ocynk"));
    // the OSS rate is a number; the text earlier versions wrote still reads
    EXPECT_EQ(poz.at(0).toObject().value(QStringLiteral("P_12_XII")).toDouble(), 13.5);
    EXPECT_EQ(poz.at(1).toObject().value(QStringLiteral("P_2B")).toString(), QStringLiteral("FV/2"));

    const QJsonArray zam = out.value(QStringLiteral("mt_ZAM_")).toArray();
    ASSERT_EQ(zam.size(), 2);
    // Orders are numbered again from 1 in file order, so idx 7 and 9 become 1 and 2. The lines'
    // idx_zal follow them: 9 becomes 2, 7 becomes 1, and the line that had none also gets 2.
    EXPECT_EQ(zam.at(0).toObject().value(QStringLiteral("idx")).toInt(), 1);
    EXPECT_EQ(zam.at(1).toObject().value(QStringLiteral("idx")).toInt(), 2);
    const QJsonArray zpoz = out.value(QStringLiteral("mt_ZPOZ_")).toArray();
    ASSERT_EQ(zpoz.size(), 3);
    EXPECT_EQ(zpoz.at(0).toObject().value(QStringLiteral("idx_zal")).toInt(), 2);
    EXPECT_EQ(zpoz.at(1).toObject().value(QStringLiteral("idx_zal")).toInt(), 1);
    EXPECT_EQ(zpoz.at(2).toObject().value(QStringLiteral("idx_zal")).toInt(), 2);

    // exporting what was imported gives it back
    const CliRun again = run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"),
                              home.file(QStringLiteral("out.json")), QStringLiteral("export-json"),
                              home.file(QStringLiteral("out2.json"))});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    // A second import-json and export-json pass over the output must give the same bytes.
    EXPECT_EQ(home.read(QStringLiteral("out.json")), home.read(QStringLiteral("out2.json")));
}

TEST(Cli, TheGeneratorsExportImportsIntoTheRecordsItExpects)
{
    // the generator knows what it wrote: the import of its export, in both styles, gives exactly
    // those records, and they come back unchanged through export-json and import-json
    for (const char *style : {"pl", "iso"}) {
        // A fresh folder for each style. With --expect, the script's output folder also holds
        // expected.json, which the test reads below.
        TempHome home;
        QProcess gen;
        gen.start(QStringLiteral("python3"),
                  {generatorScript(), home.path(), QStringLiteral("--invoices"), QStringLiteral("60"),
                   QStringLiteral("--style"), QString::fromLatin1(style), QStringLiteral("--expect")});
        ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0) << gen.readAllStandardError().toStdString();
        const CliRun r =
            run({QStringLiteral("--home"), home.path(), QStringLiteral("import"), home.file(QStringLiteral("dane.txt")),
                 QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        // The round trip of the export goes through a second, empty folder, and its output is
        // compared with out.json at the end.
        TempHome other; // import-json adds to what is there: the round trip starts empty
        const CliRun back = run({QStringLiteral("--home"), other.path(), QStringLiteral("import-json"),
                                 home.file(QStringLiteral("out.json")), QStringLiteral("export-json"),
                                 home.file(QStringLiteral("again.json"))});
        ASSERT_EQ(back.status, 0) << back.out.toStdString() << back.err.toStdString();
        const QJsonObject expected = QJsonDocument::fromJson(home.read(QStringLiteral("expected.json"))).object();
        const QJsonObject out = QJsonDocument::fromJson(home.read(QStringLiteral("out.json"))).object();
        for (const QString &table : {QStringLiteral("mt_FAK_"), QStringLiteral("mt_POZ_"), QStringLiteral("mt_ZAM_"),
                                     QStringLiteral("mt_ZPOZ_")}) {
            const QJsonArray want = expected.value(table).toArray();
            const QJsonArray got = out.value(table).toArray();
            ASSERT_EQ(want.size(), got.size()) << style << " " << table.toStdString();
            for (qsizetype i = 0; i < want.size(); ++i) {
                const QJsonObject w = want.at(i).toObject();
                const QJsonObject g = got.at(i).toObject();
                // Only keys present in the output are compared. A key that the expected record
                // lacks must be null in the output.
                for (auto it = g.begin(); it != g.end(); ++it)
                    EXPECT_EQ(it.value(), w.value(it.key()).isUndefined() ? QJsonValue() : w.value(it.key()))
                        << style << " " << table.toStdString() << " " << i << " " << it.key().toStdString();
            }
        }
        const QJsonObject header = expected.value(QStringLiteral("header")).toObject();
        for (auto it = header.begin(); it != header.end(); ++it)
            EXPECT_EQ(out.value(QStringLiteral("header")).toObject().value(it.key()), it.value())
                << style << " " << it.key().toStdString();
        // The export of the re-imported records must match the first export byte for byte.
        EXPECT_EQ(home.read(QStringLiteral("out.json")), home.read(QStringLiteral("again.json"))) << style;
    }
}

} // namespace

namespace {

TEST(Cli, GeneratedExportImportsIntoAValidFileInBothStylesAndEveryLocale)
{
    // the system locale must change nothing: a decimal comma in LC_NUMERIC once cut every amount
    const QRegularExpression stamp(QStringLiteral("<DataWytworzeniaJPK>[^<]*</DataWytworzeniaJPK>"));
    // Each style gets its own folder, with generated data and the schema files beside it.
    for (const char *style : {"pl", "iso"}) {
        TempHome home;
        QProcess gen;
        gen.start(QStringLiteral("python3"),
                  {generatorScript(), home.path(), QStringLiteral("--invoices"), QStringLiteral("150"),
                   QStringLiteral("--style"), QString::fromLatin1(style)});
        ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0);
        // "DIR: 150 invoices, 450 invoice lines, 12 orders"
        const QString said = QString::fromUtf8(gen.readAllStandardOutput());
        // The three counts come from the generator's summary line on stdout, and each must match
        // its count element in the file.
        const QRegularExpression counts(QStringLiteral("(\\d+) invoices, (\\d+) invoice lines, (\\d+) orders"));
        const QRegularExpressionMatch m = counts.match(said);
        ASSERT_TRUE(m.hasMatch()) << said.toStdString();
        QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/Schemat_JPK_FA(4)_v1-0.xsd"),
                    home.file(QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd")));
        QFile::link(QStringLiteral(TAVRIX_SCHEMAS ""), home.file(QStringLiteral("schemas")));
        QString written[2];
        // The same data is run under C and under pl_PL.UTF-8, whose decimal separator is a comma.
        const QString locales[2] = {QStringLiteral("C"), QStringLiteral("pl_PL.UTF-8")};
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("JPK_FA4_%1.xml").arg(i);
            const QString out = home.file(name);
            const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("import"),
                                  home.file(QStringLiteral("dane.txt")), QStringLiteral("generate"), out,
                                  QStringLiteral("validate"), out},
                                 locales[i]);
            ASSERT_EQ(r.status, 0) << style << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("zgodna ze schemą XSD"))) << r.out.toStdString();
            const QByteArray xml = home.read(name);
            EXPECT_TRUE(
                xml.contains(QByteArray("<LiczbaFaktur>").append(m.captured(1).toLatin1()).append("</LiczbaFaktur>")))
                << style;
            EXPECT_TRUE(xml.contains(
                QByteArray("<LiczbaWierszyFaktur>").append(m.captured(2).toLatin1()).append("</LiczbaWierszyFaktur>")))
                << style;
            EXPECT_TRUE(xml.contains(
                QByteArray("<LiczbaZamowien>").append(m.captured(3).toLatin1()).append("</LiczbaZamowien>")))
                << style;
            // The creation stamp differs between runs, so it is cut out before the two files are
            // compared.
            written[i] = QString::fromUtf8(xml).replace(stamp, QString());
        }
        // Beyond the equality check, the pattern \d\.\d[1-9] needs some P_15 to end in a nonzero
        // cent digit: 123.45 matches, while 123.40 and 123 do not.
        EXPECT_EQ(written[0], written[1]) << style << ": the Polish locale changed the file";
        // the amounts keep their fractions
        EXPECT_TRUE(QRegularExpression(QStringLiteral("<P_15>\\d+\\.\\d[1-9]</P_15>")).match(written[1]).hasMatch())
            << style;
    }
}

TEST(Cli, DemoWritesAValidFileHere)
{
    TempHome here;
    QProcess p;
    // --demo writes JPK_FA4_demo.xml in the working directory, so the child runs in a temporary
    // folder.
    p.setWorkingDirectory(here.path());
    p.start(QStringLiteral(TAVRIX_CLI), {QStringLiteral("--demo")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("zgodna ze schemą XSD"))) << out.toStdString();
    const QByteArray xml = here.read(QStringLiteral("JPK_FA4_demo.xml"));
    // The demo file must hold five Faktura elements, the kinds KOREKTA and ZAL among them, and two
    // ZamowienieWiersz elements.
    EXPECT_EQ(xml.count("<Faktura>"), 5);
    EXPECT_TRUE(xml.contains("<RodzajFaktury>KOREKTA</RodzajFaktury>"));
    EXPECT_TRUE(xml.contains("<RodzajFaktury>ZAL</RodzajFaktury>"));
    EXPECT_EQ(xml.count("<ZamowienieWiersz>"), 2);
}

TEST(Cli, ImportCommandsFollowTheLayout)
{
    TempHome home;
    // A lone FAK line with the default settings must fail the import, and stderr must name
    // Importuj Dane.
    home.write(QStringLiteral("f.txt"), "FAK;FV/1\n");
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import"), home.file(QStringLiteral("f.txt"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Importuj Dane"))) << r.err.toStdString();
}

} // namespace

namespace {

TEST(Cli, ImportThroughTheUsersApplication)
{
    TempHome home;
    // the application: writes its arguments and a common file to the exchange file
    home.write(QStringLiteral("app.sh"),
               "#!/bin/sh\n"
               "out=\"\"\n"
               "for a in \"$@\"; do case \"$a\" in -plik:*) out=\"${a#-plik:}\";; esac; done\n"
               "printf '%s\\n' \"$@\" > \"$out.args\"\n"
               "printf '[Naglowek_Start]\\n01-08-2023;31-08-2023;1471\\n[Faktury]\\nFAK;FV/1\\nPOZ;A\\n' > \"$out\"\n");
    // The script gets owner read, write and execute, so the program can run it.
    QFile::setPermissions(home.file(QStringLiteral("app.sh")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString exchange = home.file(QStringLiteral("wymiana.txt"));
    // The settings switch on the common file and the user's application, and they give the script
    // and the exchange file by path.
    const QString settings =
        QStringLiteral("[Form_ImportJPK]\r\nrb_WspolnyPlik_Checked=TRUE\r\nchb_Imp_Application_Checked=TRUE\r\n"
                       "cb_separator_ItemIndex=2\r\nfn_Imp_Aplikacja_FileName=%1\r\nfn_Imp_PlikWymiany_FileName=%2\r\n")
            .arg(home.file(QStringLiteral("app.sh")), exchange);
    home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), settings.toUtf8());
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("set"), QStringLiteral("ed_DataOd_Date=2023-08-01"),
             QStringLiteral("set"), QStringLiteral("ed_DataDo_Date=2023-08-31"), QStringLiteral("import-app"),
             QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // The dates set in ISO form must reach the application as -od: and -do: in day-month-year
    // order, after -JPK_FK, followed by -plik: with the exchange file.
    EXPECT_EQ(home.read(QStringLiteral("wymiana.txt.args")),
              "-JPK_FK\n-od:01-08-2023\n-do:31-08-2023\n-plik:" + exchange.toUtf8() + "\n");
    const QJsonObject out = QJsonDocument::fromJson(home.read(QStringLiteral("out.json"))).object();
    EXPECT_EQ(out.value(QStringLiteral("header")).toObject().value(QStringLiteral("KodUrzedu")).toString(),
              QStringLiteral("1471"));
    EXPECT_EQ(out.value(QStringLiteral("mt_FAK_")).toArray().size(), 1);

    // the checks come first, with their messages
    const CliRun missing = run({QStringLiteral("--home"), home.path(), QStringLiteral("import-app")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("Uzupełnij \"Datę od\""))) << missing.out.toStdString();
    // a placeholder that cannot be filled
    const CliRun bad =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("set"), QStringLiteral("ed_DataOd_Date=2023-08-01"),
             QStringLiteral("set"), QStringLiteral("ed_DataDo_Date=2023-08-31"), QStringLiteral("set"),
             QStringLiteral("e_Params_Text=%3:s"), QStringLiteral("import-app")});
    EXPECT_TRUE(bad.out.contains(QStringLiteral("Błąd wywołania polecenia ") + home.file(QStringLiteral("app.sh")) +
                                 QStringLiteral(",")))
        << bad.out.toStdString();
    EXPECT_EQ(bad.status, 1) << "a command that could not be called is a failed step";
}

TEST(Cli, SumOfAColumn)
{
    TempHome home;
    // P_15 values of 1.005 and 2 are summed. The output names the field by its caption KwotaOgółem
    // and by its XML tag.
    home.write(QStringLiteral("in.json"), R"({"mt_FAK_":[{"P_2A":"A","P_15":1.005},{"P_2A":"B","P_15":2}]})");
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"), home.file(QStringLiteral("in.json")),
             QStringLiteral("sum"), QStringLiteral("grid_FAK"), QStringLiteral("P_15")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Suma wg pola [KwotaOgółem] = "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("NazwaXML: <P_15/>")));
    // A sum over P_14_5 is refused with status 1.
    const CliRun hidden = run({QStringLiteral("--home"), home.path(), QStringLiteral("sum"), QStringLiteral("grid_FAK"),
                               QStringLiteral("P_14_5")});
    EXPECT_EQ(hidden.status, 1);
}

} // namespace

namespace {

TEST(Cli, AProgressLineOnATerminalOnly)
{
    // the example's settings and export in a program folder of their own
    TempHome home;
    QFile::copy(QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/JPK_FA3_Ustawienia.ini"),
                home.file(QStringLiteral("JPK_FA3_Ustawienia.ini")));
    // QFile::copy keeps the source's permissions, so the copy is made writable by its owner.
    QFile::setPermissions(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString data = QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/sprzedaz_2023_08.txt");
    // redirected: nothing but the messages
    const CliRun piped = run({QStringLiteral("--home"), home.path(), QStringLiteral("import"), data});
    ASSERT_EQ(piped.status, 0) << piped.out.toStdString() << piped.err.toStdString();
    EXPECT_TRUE(piped.err.isEmpty()) << piped.err.toStdString();

    // on a terminal (script gives the program one): the line, unless --quiet
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "script(1) is not available to provide a terminal";
    for (const bool quiet : {false, true}) {
        QProcess p;
        const QString command =
            QStringLiteral("'%1' --home '%2' %3 import '%4'")
                .arg(QStringLiteral(TAVRIX_CLI), home.path(), quiet ? QStringLiteral("--quiet") : QString(), data);
        // script -qec runs the command on a pseudo-terminal, without its own messages, returns the
        // command's exit code, and sends its log to /dev/null. What the program drew is read from
        // script's stdout.
        p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString screen = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(screen.contains(QStringLiteral(" wierszy · ")), !quiet) << screen.toStdString();
    }
}

TEST(Cli, TheGuideDescribesTheExamplesExportAsItsSettingsDo)
{
    // The guide's field-by-field description of the example's export is what describe-export
    // makes of the example's settings (scripts/guide_tables.sh writes it in), with the schema's
    // own words: its descriptions, what it requires and the values it allows; so are its
    // glossary of the tables' columns and the command line's help.
    TempHome home;
    QFile::copy(QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/JPK_FA3_Ustawienia.ini"),
                home.file(QStringLiteral("JPK_FA3_Ustawienia.ini")));
    const QString out = home.file(QStringLiteral("uklad.md"));
    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("describe-export"), out});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    QFile made(out);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QString layout = QString::fromUtf8(made.readAll());

    // Returns the markdown table row that starts with the field in backticks, up to the end of
    // that line, or an empty string when there is none.
    auto rowOf = [&](const QString &field) {
        const qsizetype at = layout.indexOf(QStringLiteral("| `%1` |").arg(field));
        return at < 0 ? QString() : layout.mid(at, layout.indexOf(u'\n', at) - at);
    };
    const struct
    {
        const char *field;
        const char *says;
    } rows[] = {
        {"RodzajFaktury", "`VAT`, `KOREKTA`, `ZAL`"},
        {"P_12", "`23`, `22`, `8`, `7`, `5`, `4`, `3`, `0`, `zw`, `oo`, `np`"},
        {"P_1", "Data wystawienia | tak | data `DD-MM-RRRR`, np. `02-08-2023`"},
        {"P_15", "| tak | liczba z przecinkiem dziesiętnym"},
        {"P_13_1", "| nie |"},
        {"P_16", "tak/nie: `TAK`"},
        {"P_3A", "| nie |"},
        {"NIP", "| jedno z: `NIP`, `EUPLVATID`, `IMPLVATID` |"},
        {"PelnaNazwa", "| tak |"},
        {"KodUrzedu", "kod z listy schematu"},
        {"NrFaZaliczkowej", "numery poprzednich faktur zaliczkowych"},
        {"P_5A", "wartość domyślna `#(@12:[=PL])`"},
        {"P_5B", "warunek `@IF(13\\|-\\|IGNORE)`"},
    };
    for (const auto &row : rows)
        EXPECT_TRUE(rowOf(QString::fromUtf8(row.field)).contains(QString::fromUtf8(row.says)))
            << row.field << ": " << rowOf(QString::fromUtf8(row.field)).toStdString();
    EXPECT_TRUE(layout.contains(QStringLiteral("Pola oddziela `;` (średnik)"))) << layout.toStdString();

    // the glossary of the tables' columns and --help, as they stand in the guide
    const QString glossaryFile = home.file(QStringLiteral("pola.md"));
    ASSERT_EQ(run({QStringLiteral("--home"), home.path(), QStringLiteral("describe-fields"), glossaryFile}).status, 0);
    QFile glossaryMade(glossaryFile);
    ASSERT_TRUE(glossaryMade.open(QIODevice::ReadOnly));
    const QString glossary = QString::fromUtf8(glossaryMade.readAll());
    EXPECT_TRUE(glossary.contains(QStringLiteral("| KwotaOgółem | `P_15` | Kwota należności ogółem | kwota |")))
        << glossary.toStdString();
    EXPECT_TRUE(glossary.contains(
        QStringLiteral("| RodzajFaktury | `RodzajFaktury` | Rodzaj faktury | tekst: VAT, KOREKTA, ZAL |")))
        << glossary.toStdString();
    // --help is compared inside a fenced block, as the guide quotes it.
    const QString help = QStringLiteral("```\n") + run({QStringLiteral("--help")}).out + QStringLiteral("```\n");

    QFile guide(QStringLiteral(TAVRIX_TEST_DATA "/../../docs/instrukcja.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll());
    // Returns the text between the marker's begin and end comments in the guide. It is empty when
    // either comment is missing or they are out of order.
    auto block = [&](const char *marker) {
        const QString begin = QStringLiteral("<!-- %1: początek -->\n").arg(QString::fromUtf8(marker));
        const qsizetype from = text.indexOf(begin);
        const qsizetype to = text.indexOf(QStringLiteral("<!-- %1: koniec -->").arg(QString::fromUtf8(marker)));
        return from >= 0 && to > from ? text.mid(from + begin.size(), to - from - begin.size()) : QString();
    };
    const char *rerun = "the guide differs from what the program makes: run scripts/guide_tables.sh";
    EXPECT_EQ(block("układ eksportu przykładu"), layout) << rerun;
    EXPECT_EQ(block("słowniczek pól"), glossary) << rerun;
    EXPECT_EQ(block("pomoc wiersza poleceń"), help) << rerun;
}

TEST(ConsoleProgress, TheLineTellsDoneTotalRateAndTimeLeft)
{
    struct Case
    {
        qint64 done, total;
        double seconds;
        const char *unit;
        const char *line;
    };
    // Worked lines: 25000 of 100000 in 2 s is 12 500 per second, and 75 000 remain, which is 6 s.
    // With KiB, 524288 of 2097152 in 10 s shows as 512.0 of 2048.0 MB at 51.2 MB/s with 30 s left.
    // 10 of 79200 at 10 per second leaves 7919 s, 2:11:59. A finished count shows no time left,
    // and thousands are grouped with a space.
    const Case cases[] = {
        {25000, 100000, 2.0, "wierszy", " 25% 25 000 / 100 000 wierszy · 12 500/s · pozostało 0:06"},
        {100000, 100000, 4.0, "rekordów", "100% 100 000 / 100 000 rekordów · 25 000/s"},
        {512 * 1024, 2048 * 1024, 10.0, "KiB", " 25% 512.0 / 2048.0 MB · 51.2 MB/s · pozostało 0:30"},
        {10, 7200 * 11, 1.0, "", "  0% 10 / 79 200 · 10/s · pozostało 2:11:59"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConsolePort::progressLine(c.done, c.total, c.seconds, QString::fromUtf8(c.unit)),
                  QString::fromUtf8(c.line));
}

} // namespace

namespace {

TEST(Cli, CheckFailsOnAnErrorAndReportsEveryFinding)
{
    TempHome home;
    // The NIP has a wrong check digit, which check must report as K01.
    home.write(QStringLiteral("in.json"),
               "{\"header\":{\"NIP\":\"5261040829\"},\"mt_FAK_\":[{\"P_2A\":\"FV/1\",\"P_15\":10}]}");
    const QString messages = home.file(QStringLiteral("m.jsonl"));
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("--keep-going"), QStringLiteral("--messages"),
             messages, QStringLiteral("import-json"), home.file(QStringLiteral("in.json")), QStringLiteral("check"),
             QStringLiteral("report"), home.file(QStringLiteral("r.json"))});
    EXPECT_EQ(r.status, 1) << "a błąd fails the step";
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("K01 błąd: Nagłówek, pole NIP: NIP podmiotu 5261040829 ma błędną sumę kontrolną")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("K05 błąd: Faktura FV/1, pole P_15")));
    int checks = 0;
    // Empty lines parse to empty objects and count for nothing. The check lines in the messages
    // file must number exactly the findings in the report.
    for (const QByteArray &line : home.read(QStringLiteral("m.jsonl")).split('\n'))
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("kind")).toString() == u"check")
            ++checks;
    const QJsonObject report = QJsonDocument::fromJson(home.read(QStringLiteral("r.json"))).object();
    EXPECT_EQ(checks, report.value(QStringLiteral("ustalenia")).toArray().size());
    EXPECT_GE(checks, 2);
    EXPECT_GE(report.value(QStringLiteral("bledy")).toInt(), 2);
}

TEST(Cli, AReportTellsOfTheDataAsTheyAreEvenAfterAFailedCheck)
{
    TempHome home;
    home.write(QStringLiteral("in.json"),
               "{\"header\":{\"NIP\":\"5261040829\"},\"mt_FAK_\":[{\"P_2A\":\"FV/1\",\"P_15\":10}]}");
    // a report with no check before it checks the data first; a "%1" in its name is a name
    const QString odd = home.file(QStringLiteral("raport %1 %2.html"));
    CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"),
                    home.file(QStringLiteral("in.json")), QStringLiteral("report"), odd});
    // A report with no check before it ends with 0, even though the check it ran found errors.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray html = home.read(QStringLiteral("raport %1 %2.html"));
    EXPECT_TRUE(html.contains("K05")) << html.constData();
    EXPECT_TRUE(html.contains("Źródło: dane w tabelach<br>Błędy: ")) << html.constData();
    // a check that finds errors fails, and the report after it is still written
    r = run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"), home.file(QStringLiteral("in.json")),
             QStringLiteral("check"), QStringLiteral("report"), home.file(QStringLiteral("r.json")),
             QStringLiteral("generate"), home.file(QStringLiteral("JPK.xml"))});
    // With check before it, the run fails at check, the report is still written with its findings,
    // and generate never runs.
    EXPECT_EQ(r.status, 1);
    EXPECT_GE(
        QJsonDocument::fromJson(home.read(QStringLiteral("r.json"))).object().value(QStringLiteral("bledy")).toInt(),
        2);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK.xml")))) << "the run stops after the report";
    // check-file fails on a schema error as check and validate do
    QFile sample(QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // KodWaluty ZZZ breaks the schema, so check-file must fail with an XSD error.
    home.write(QStringLiteral("zly.xml"),
               sample.readAll().replace("<KodWaluty>PLN</KodWaluty>", "<KodWaluty>ZZZ</KodWaluty>"));
    r = run(
        {QStringLiteral("--home"), home.path(), QStringLiteral("check-file"), home.file(QStringLiteral("zly.xml"))});
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("XSD błąd"))) << r.out.toStdString();
}

TEST(Cli, TheGeneratorsExportHasNoError)
{
    TempHome home;
    QProcess gen;
    // 300 generated invoices must pass check with no error and status 0.
    gen.start(QStringLiteral("python3"),
              {generatorScript(), home.path(), QStringLiteral("--invoices"), QStringLiteral("300")});
    ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0);
    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("import"),
                          home.file(QStringLiteral("dane.txt")), QStringLiteral("check")});
    EXPECT_EQ(r.status, 0) << r.out.right(2000).toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Błędy: 0,"))) << r.out.right(2000).toStdString();
}

} // namespace

namespace {

// Ctrl+C while a long step runs: the step stops as "Przerwij" stops it in the window, the
// old file stays, no temporary file is left, and the run ends with 130.
TEST(Cli, CtrlCStopsTheRunningStepAndKeepsTheOldFile)
{
    TempHome home;
    QJsonArray invoices, lines;
    // 60 000 invoices with a line each make every step long, so the signal arrives in the middle
    // of one.
    for (int i = 1; i <= 60000; ++i) {
        const QString number = QStringLiteral("FV/%1").arg(i);
        invoices.append(QJsonObject{{QStringLiteral("P_2A"), number}, {QStringLiteral("P_15"), 123.0}});
        lines.append(QJsonObject{{QStringLiteral("P_2B"), number}, {QStringLiteral("P_11"), 100.0}});
    }
    home.write(QStringLiteral("dane.json"),
               QJsonDocument(QJsonObject{{QStringLiteral("mt_FAK_"), invoices}, {QStringLiteral("mt_POZ_"), lines}})
                   .toJson(QJsonDocument::Compact));
    home.write(QStringLiteral("JPK_FA4.xml"), "stary plik");
    QProcess p;
    // the steps take seconds in any build: the signal comes while one of them runs
    QStringList args{QStringLiteral("--home"), home.path(), QStringLiteral("--yes"), QStringLiteral("import-json"),
                     home.file(QStringLiteral("dane.json"))};
    for (int i = 0; i < 40; ++i)
        args << QStringLiteral("generate") << home.file(QStringLiteral("JPK_FA4.xml"));
    p.start(QStringLiteral(TAVRIX_CLI), args);
    ASSERT_TRUE(p.waitForStarted());
    // SIGINT comes after 700 ms, during import-json or one of the 40 generate steps.
    QThread::msleep(700);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus 2, the number of SIGINT, the usual code for a run ended by Ctrl+C.
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardOutput().toStdString();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral(": przerwano (Ctrl+C)"))) << err.toStdString();
    // the old file stays unless a generate ended before the signal; never a torn one
    const QByteArray now = home.read(QStringLiteral("JPK_FA4.xml"));
    EXPECT_TRUE(now == "stary plik" || now.trimmed().endsWith("</JPK>")) << now.right(200).toStdString();
    // Besides the data and the JPK file, any file left in the folder, such as a temporary one,
    // fails the test.
    QStringList left = QDir(home.path()).entryList(QDir::Files);
    left.removeAll(QStringLiteral("JPK_FA4.xml"));
    left.removeAll(QStringLiteral("dane.json"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

} // namespace

namespace {

// Whatever the program folder, the schemas shipped with the program are found: a file
// validates with the network switched off, and so does an e-invoice.
TEST(Cli, OfflineWhateverTheProgramFolder)
{
    TempHome home; // a folder with no schema in it
    // The home folder holds no schema, so validation must use the schemas the program finds by
    // itself, and its output must not contain resolve.
    const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("validate"),
                          QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("zgodna ze schemą XSD"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("resolve"))) << r.out.toStdString();
    const CliRun d = run({QStringLiteral("--home"), home.path(), QStringLiteral("load-xsd")});
    EXPECT_EQ(d.status, 0) << d.out.toStdString() << d.err.toStdString();
    EXPECT_TRUE(d.out.contains(QStringLiteral("<xsd:schema")) || d.out.contains(QStringLiteral("<xs:schema")))
        << d.out.left(400).toStdString();
    // each field's documentation as readable text before the source: element, words, type, required
    EXPECT_TRUE(d.out.contains(QStringLiteral("    P_1 — Data wystawienia — typ: TDataT — wymagany\n")))
        << d.out.left(2000).toStdString();
    EXPECT_TRUE(d.out.contains(QStringLiteral("P_19A — Jeśli pole P_19 równa się")) &&
                d.out.contains(QStringLiteral("— typ: TZnakowyJPK — opcjonalny\n")));
    // The readable field list must come before the schema's own source.
    EXPECT_LT(d.out.indexOf(QStringLiteral("P_1 — Data wystawienia")), d.out.indexOf(QStringLiteral("<xsd:schema")));
}

} // namespace

namespace {

TEST(Cli, SettingsThatCannotWorkAreRefusedWithTheirKeyAndValue)
{
    // The example's settings with one value changed: an import that could only give empty or
    // wrong records fails before it reads a line, naming the key and the value; a settings file
    // that begins with a UTF-8 byte-order mark is read as any other.
    QFile demo(QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/JPK_FA3_Ustawienia.ini"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray settings = demo.readAll();
    const QString data = QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/sprzedaz_2023_08.txt");
    // the row of P_1 in the invoice mapping table: name, description, type, position
    const QByteArray p1Row("P_1\xFB"
                           "DataWystawienia\xFB"
                           "Date\xFB"
                           "3\xFB");
    // The P_1 row of the demo's mapping table is found as bytes. withPosition rebuilds only its
    // position column.
    ASSERT_TRUE(settings.contains(p1Row));
    auto withPosition = [&](const QByteArray &position) {
        QByteArray bytes = settings;
        const QByteArray row = QByteArray("P_1\xFB"
                                          "DataWystawienia\xFB"
                                          "Date\xFB") +
                               position + '\xFB';
        return bytes.replace(p1Row, row);
    };
    // Replaces the line cb_separator_ItemIndex=2 with the value given.
    auto withSeparator = [&](const QByteArray &value) {
        QByteArray bytes = settings;
        const QByteArray line = QByteArray("cb_separator_ItemIndex=") + value;
        return bytes.replace("cb_separator_ItemIndex=2", line);
    };
    struct Case
    {
        QByteArray settings;
        const char *says; // empty: the import succeeds
    };
    const Case cases[] = {
        {withSeparator("99"), "„cb_separator_ItemIndex=99”"},
        {withSeparator("-1"), "„cb_separator_ItemIndex=-1”"},
        {withSeparator("\x9C"
                       "rednik"),
         "„cb_separator_ItemIndex=średnik”"}, // Windows-1250, as the file is
        {withPosition("99999"), "wiersz 2 (pole P_1): pozycja „99999”"},
        {withPosition("-5"), "pozycja „-5”"},
        {withPosition("trzy"), "pozycja „trzy”"},
        {QByteArray("\xEF\xBB\xBF") + settings, ""},
        {withPosition(""), ""}, // no position: the field is not read from the line
    };
    for (const Case &c : cases) {
        TempHome home;
        home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), c.settings);
        // Each case runs under the Polish locale in its own folder, with its changed settings
        // file.
        const CliRun r =
            run({QStringLiteral("--home"), home.path(), QStringLiteral("import"), data}, QStringLiteral("pl_PL.UTF-8"));
        const QString said = r.out + r.err;
        // An empty says means the import must succeed with 5 invoices. Otherwise the run must
        // fail, name the key or the position, and never reach Zaimportowano.
        if (!*c.says) {
            EXPECT_EQ(r.status, 0) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("Zaimportowano faktur: 5"))) << said.toStdString();
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.says << "\n" << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << c.says << "\n" << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Zaimportowano"))) << said.toStdString();
    }
}

} // namespace

namespace {

TEST(Cli, EveryFailedStepReachesTheMessagesFileInPolish)
{
    // a step that fails with a reason no message told (a missing file, a refused JSON, a write
    // that fails) still leaves its line in the messages file, in Polish
    TempHome home;
    home.write(QStringLiteral("zly.json"), "{\"mt_FAK_\":[]");
    QDir(home.path()).mkdir(QStringLiteral("folder.json"));
    struct Case
    {
        QStringList steps;
        const char *says;
    };
    const Case cases[] = {
        {{QStringLiteral("load"), home.file(QStringLiteral("brak.xml"))}, "nie ma takiego pliku"},
        {{QStringLiteral("import-json"), home.file(QStringLiteral("zly.json"))}, "to nie jest poprawny plik JSON"},
        {{QStringLiteral("export-json"), home.file(QStringLiteral("folder.json"))}, "to folder, a nie plik"},
        {{QStringLiteral("set-template"), home.file(QStringLiteral("brak.xml"))}, "nie ma takiego pliku"},
    };
    for (const Case &c : cases) {
        const QString messages = home.file(QStringLiteral("m.jsonl"));
        // The messages file is removed before each case, so a line left by an earlier case cannot
        // satisfy a later one.
        QFile::remove(messages);
        const CliRun r =
            run(QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("--messages"), messages} + c.steps);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        bool found = false;
        for (const QByteArray &line : home.read(QStringLiteral("m.jsonl")).split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            // The line must carry kind failure, the failed step's name and the Polish reason.
            if (object.value(QStringLiteral("kind")).toString() == u"failure" &&
                object.value(QStringLiteral("step")).toString() == c.steps.first() &&
                object.value(QStringLiteral("text")).toString().contains(QString::fromUtf8(c.says)))
                found = true;
        }
        EXPECT_TRUE(found) << c.says << "\n" << home.read(QStringLiteral("m.jsonl")).constData();
    }
}

} // namespace

namespace {

TEST(Cli, LoadMapRefusesWhatIsNoMappingTableAndSaysACut)
{
    TempHome home;
    const QString saved = home.file(QStringLiteral("fak.ccv"));
    ASSERT_EQ(run({QStringLiteral("--home"), home.path(), QStringLiteral("save-map"), QStringLiteral("tab_FAK"), saved})
                  .status,
              0);
    const QByteArray table = home.read(QStringLiteral("fak.ccv"));
    // A saved table ends with byte 1, the row end that the cases below build on.
    ASSERT_TRUE(table.endsWith('\1'));
    QByteArray random(4096, '\0');
    // A fixed byte pattern, the same on every run.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QByteArray utf16;
    // Each character is written low byte first, as UTF-16LE.
    for (const QChar ch : QStringLiteral("Nazwa pola;Opis pola\n"))
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    // the first row's width again and again, past the cap
    const QByteArray firstRow = table.left(table.indexOf('\1') + 1);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int status;
        const char *says;
    };
    // Among the cases, the torn row cuts the last five bytes and puts a row end back. The 1200
    // copies of the first row pass the cap: the first 1000 are read, and the load succeeds and
    // says so.
    const Case cases[] = {
        {"empty", QByteArray(), 1, "plik jest pusty"},
        {"random bytes", random, 1, "to nie jest plik tabeli połączeń"},
        {"UTF-16", utf16, 1, "to nie jest plik tabeli połączeń"},
        {"a torn row", table.left(table.size() - 5) + '\1', 1, "to nie jest plik tabeli połączeń (wiersz"},
        {"the saved table", table, 0, ""},
        {"1,200 rows", firstRow.repeated(1200), 0, "ma 1200 wierszy; wczytano pierwsze 1000"},
    };
    for (const Case &c : cases) {
        home.write(QStringLiteral("in.ccv"), c.bytes);
        const CliRun r = run({QStringLiteral("--home"), home.path(), QStringLiteral("load-map"),
                              QStringLiteral("tab_FAK"), home.file(QStringLiteral("in.ccv"))});
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.says))) << c.what << "\n" << r.out.toStdString();
    }
}

} // namespace

namespace {

TEST(Cli, TheVatRegisterIsValidatedAndReconciled)
{
    TempHome home;
    const QString data = QStringLiteral(TAVRIX_TEST_DATA "/jpk_v7/");
    // a JPK_V7 file is checked offline by its own schema
    const CliRun ministry = run({QStringLiteral("--home"), home.path(), QStringLiteral("validate"),
                                 data + QStringLiteral("jpk-v7m3-official-person.xml")});
    EXPECT_EQ(ministry.status, 0) << ministry.out.toStdString() << ministry.err.toStdString();
    EXPECT_TRUE(ministry.out.contains(QStringLiteral("zgodna ze schemą")));
    QFile sample(data + QStringLiteral("uzgodnienie_ewidencja.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray agreeing = sample.readAll();
    // A word where K_19 wants an amount breaks the schema, and the output must name the schema
    // file used.
    home.write(QStringLiteral("zla_ewidencja.xml"), QByteArray(agreeing).replace("<K_19>1000.00<", "<K_19>tysiąc<"));
    const CliRun invalid = run({QStringLiteral("--home"), home.path(), QStringLiteral("validate"),
                                home.file(QStringLiteral("zla_ewidencja.xml"))});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_TRUE(invalid.out.contains(QStringLiteral("14090/schemat.xsd"))) << invalid.out.toStdString();

    // the step fails on an error and passes on the register that agrees
    const QStringList invoices = {QStringLiteral("--home"), home.path(), QStringLiteral("import-json"),
                                  data + QStringLiteral("uzgodnienie_faktury.json")};
    const CliRun agrees =
        run(invoices + QStringList{QStringLiteral("reconcile"), data + QStringLiteral("uzgodnienie_ewidencja.xml")});
    EXPECT_EQ(agrees.status, 0) << agrees.out.toStdString() << agrees.err.toStdString();
    EXPECT_TRUE(agrees.out.contains(QStringLiteral("Błędy: 0, ostrzeżenia: 0")));
    // K_20 raised by 1.00 makes the register disagree with the invoices, and the report must carry
    // the register's value.
    home.write(QStringLiteral("ewidencja.xml"), QByteArray(agreeing).replace("<K_20>230.00<", "<K_20>231.00<"));
    const CliRun differs = run({QStringLiteral("--home"), home.path(), QStringLiteral("--keep-going"),
                                QStringLiteral("import-json"), data + QStringLiteral("uzgodnienie_faktury.json"),
                                QStringLiteral("reconcile"), home.file(QStringLiteral("ewidencja.xml")),
                                QStringLiteral("report"), home.file(QStringLiteral("u.json"))});
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(differs.out.contains(QStringLiteral("U04 błąd: Faktura FV/1/02/2026, pole K_20")))
        << differs.out.toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("u.json")).contains("\"jpk_v7\":\"231.00\""));
    // the guide's own command: the findings of a reconciliation that found errors still reach
    // the report, the run says 1, and the steps after the report are said to be skipped
    const CliRun guide =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"),
             data + QStringLiteral("uzgodnienie_faktury.json"), QStringLiteral("reconcile"),
             home.file(QStringLiteral("ewidencja.xml")), QStringLiteral("report"), home.file(QStringLiteral("u.html")),
             QStringLiteral("generate"), home.file(QStringLiteral("jpk.xml"))});
    EXPECT_EQ(guide.status, 1);
    EXPECT_TRUE(home.read(QStringLiteral("u.html")).contains("231,00") ||
                home.read(QStringLiteral("u.html")).contains("231.00"))
        << guide.err.toStdString();
    // generate after the failing reconcile and the report does not run, and stderr says that the
    // further steps were skipped.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("jpk.xml"))));
    EXPECT_TRUE(guide.err.contains(QStringLiteral("pominięto dalsze kroki")) &&
                guide.err.contains(QStringLiteral("generate")))
        << guide.err.toStdString();
    // a step that failed without findings lets no report through
    const CliRun missing =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("reconcile"),
             home.file(QStringLiteral("nie_ma.xml")), QStringLiteral("report"), home.file(QStringLiteral("v.html"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("v.html"))));
}

TEST(Cli, TheKsefNumberComesFromThePackageAndNeverReachesTheJpkFile)
{
    TempHome home;
    const QString number = QStringLiteral("5261040828-20260203-0A1B2C-3D4E5F-AB");
    QDir().mkpath(home.file(QStringLiteral("paczka")));
    // The e-invoice file is named by the lower-case number, and the exported NrKSeF must equal the
    // number as given, in upper case.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVRIX_TEST_DATA "/ksef/fa3_vat.xml"),
                            home.file(QStringLiteral("paczka/") + number.toLower() + QStringLiteral(".xml"))));
    const CliRun imported =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("import-ksef"), home.file(QStringLiteral("paczka")),
             QStringLiteral("no-schema"), QStringLiteral("export-json"), home.file(QStringLiteral("out.json"))});
    ASSERT_EQ(imported.status, 0) << imported.out.toStdString() << imported.err.toStdString();
    const QJsonArray fak = QJsonDocument::fromJson(home.read(QStringLiteral("out.json")))
                               .object()
                               .value(QStringLiteral("mt_FAK_"))
                               .toArray();
    ASSERT_EQ(fak.size(), 1);
    EXPECT_EQ(fak.at(0).toObject().value(QStringLiteral("NrKSeF")).toString(), number);

    // through JSON and into the JPK_FA file: the number stays the program's own
    const CliRun written = run({QStringLiteral("--home"), home.path(), QStringLiteral("import-json"),
                                QStringLiteral(TAVRIX_TEST_DATA "/jpk_v7/uzgodnienie_faktury.json"),
                                QStringLiteral("generate"), home.file(QStringLiteral("jpk.xml"))});
    // The second run generates from another JSON file. The JPK file must contain neither the field
    // name NrKSeF nor a piece of the number.
    ASSERT_TRUE(QFile::exists(home.file(QStringLiteral("jpk.xml"))))
        << written.out.toStdString() << written.err.toStdString();
    const QByteArray jpk = home.read(QStringLiteral("jpk.xml"));
    EXPECT_TRUE(jpk.contains("FV/1/02/2026"));
    EXPECT_FALSE(jpk.contains("NrKSeF"));
    EXPECT_FALSE(jpk.contains("0A1B2C"));
}

} // namespace

namespace {

// Ctrl+C while a check's findings are printed stops the printing at once, not after the last of
// a few hundred thousand.
TEST(Cli, CtrlCStopsPrintingTheFindings)
{
    TempHome home;
    QJsonArray invoices;
    constexpr int kInvoices = 60000; // each lacks the fields the schema requires: several findings each
    for (int i = 1; i <= kInvoices; ++i)
        invoices.append(QJsonObject{{QStringLiteral("P_2A"), QStringLiteral("FV/%1").arg(i)}});
    home.write(QStringLiteral("dane.json"),
               QJsonDocument(QJsonObject{{QStringLiteral("mt_FAK_"), invoices}}).toJson(QJsonDocument::Compact));
    QProcess p;
    p.start(QStringLiteral(TAVRIX_CLI),
            {QStringLiteral("--home"), home.path(), QStringLiteral("--quiet"), QStringLiteral("import-json"),
             home.file(QStringLiteral("dane.json")), QStringLiteral("check")});
    ASSERT_TRUE(p.waitForStarted());
    // the printing has begun: the rest waits in the pipe, which this test stops reading
    QByteArray out;
    // Reading stops once 500 K11 findings have come. The unread output stays in the pipe, and the
    // signal must end the printing before all the findings are out.
    while (out.count("K11 ") < 500 && p.state() == QProcess::Running && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    ASSERT_GE(out.count("K11 "), 500) << "the check printed its findings";
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(120000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    // Fewer K11 lines than invoices means the printing did not run to its end.
    EXPECT_LT(out.count("K11 "), kInvoices) << "the printing stopped at the signal";
}

} // namespace

namespace {

// The guide's monthly run over an export where one amount is written with a point under the
// decimal comma the settings name: the import fails and nothing goes on to a file for the
// office, unless the numbers are accepted as they were stored.
TEST(Cli, AMisreadNumberFailsTheMonthlyRunUnlessAccepted)
{
    TempHome home;
    const QString demo = QStringLiteral(TAVRIX_TEST_DATA "/../../data/demo/");
    QFile settings(demo + QStringLiteral("JPK_FA3_Ustawienia.ini"));
    QFile exportFile(demo + QStringLiteral("sprzedaz_2023_08.txt"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly) && exportFile.open(QIODevice::ReadOnly));
    home.write(QStringLiteral("JPK_FA3_Ustawienia.ini"), settings.readAll());
    QByteArray bytes = exportFile.readAll();
    // The demo export holds this net and tax pair; only the net amount's comma becomes a point.
    ASSERT_TRUE(bytes.contains(";1000,00;230,00;"));
    bytes.replace(";1000,00;230,00;", ";1000.00;230,00;"); // one net amount, hundredfold under ","
    home.write(QStringLiteral("sprzedaz.txt"), bytes);
    const QStringList monthly = {QStringLiteral("import"),
                                 home.file(QStringLiteral("sprzedaz.txt")),
                                 QStringLiteral("check"),
                                 QStringLiteral("generate"),
                                 home.file(QStringLiteral("JPK.xml")),
                                 QStringLiteral("validate"),
                                 home.file(QStringLiteral("JPK.xml"))};
    // check, generate and validate follow the import, so a failed import leaves no JPK.xml.
    const CliRun failed = run(QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("--yes")} + monthly);
    EXPECT_EQ(failed.status, 1) << failed.out.toStdString();
    EXPECT_TRUE(failed.out.contains(QStringLiteral("1000.00"))) << failed.out.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("import: "))) << failed.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("JPK.xml")))) << "no file for the office";

    // --accept-misread-numbers lets the import pass, and stdout must still name the number.
    const CliRun accepted = run(QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("--yes"),
                                            QStringLiteral("--accept-misread-numbers")} +
                                monthly);
    EXPECT_FALSE(accepted.err.contains(QStringLiteral("import: "))) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.out.contains(QStringLiteral("1000.00"))) << "still named";
}

} // namespace

namespace {

TEST(Cli, AGeneratedFileThatFailsItsCheckIsNamedAsWritten)
{
    // "out.txt" is written as "out.xml" (the schema's pattern); the failure names that file
    TempHome home;
    home.write(QStringLiteral("in.json"), "{\"header\":{\"NIP\":\"5261040828\"},\"mt_FAK_\":[{\"P_2A\":\"FV/1\"}]}");
    // chb_Weryfikuj_Checked switches on the check of the written file. This run must end with 1
    // and write its file as out.xml.
    const CliRun r =
        run({QStringLiteral("--home"), home.path(), QStringLiteral("--yes"), QStringLiteral("set"),
             QStringLiteral("chb_Weryfikuj_Checked=TRUE"), QStringLiteral("import-json"),
             home.file(QStringLiteral("in.json")), QStringLiteral("generate"), home.file(QStringLiteral("out.txt"))});
    EXPECT_EQ(r.status, 1);
    // The name in the message is absolute with native separators, so the test builds it the same
    // way.
    const QString written =
        QDir::toNativeSeparators(QFileInfo(home.file(QStringLiteral("out.xml"))).absoluteFilePath());
    ASSERT_TRUE(QFile::exists(written)) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(written)) << r.err.toStdString();
}

} // namespace
