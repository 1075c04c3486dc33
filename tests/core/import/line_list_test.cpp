/*
 * Tests LineList, which reads a text file in a chosen code page into lines, finds whole lines, and
 * can release a range of lines to read them back from the file later. Each test writes bytes to a
 * temporary home directory, reads them, and compares the lines with what the file holds. A refused
 * file is judged by its reason text, which must begin with the file's path. The release tests use
 * a multi-megabyte export and also replace or append to the file after the first read. The last
 * test checks that a cancel request from the progress object stops the first read by throwing
 * CommandCancelled.
 */
#include "base/work_progress.h"
#include "import/line_list.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

using Page = LineList::CodePage;

// Reads every line through line(i), as a caller would, so released lines are read back from the
// file rather than taken from memory.
QStringList linesOf(const LineList &list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.line(i);
    return lines;
}

// Each case pairs raw bytes and a code page with the expected lines. For example, "a\r\r\nb\r\n"
// gives "a", an empty line and "b": the first CR ends "a", and the CR LF after it ends an empty
// line.
TEST(LineList, LineBreaksAndCodePages)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        Page page;
        QStringList lines;
    };
    const Case cases[] = {
        {"LF, CR LF and a lone CR each end a line",
         "a\nb\r\nc\rd",
         Page::Utf8,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"empty lines stay, a break at the end adds none",
         "\n\nx\r\n\r\n",
         Page::Utf8,
         {QString(), QString(), QStringLiteral("x"), QString()}},
        {"CR LF throughout, and a last line without a break",
         "a;1\r\n\r\nb;2\r\nc",
         Page::Windows1250,
         {QStringLiteral("a;1"), QString(), QStringLiteral("b;2"), QStringLiteral("c")}},
        {"a CR before CR LF is a line break of its own",
         "a\r\r\nb\r\n",
         Page::Utf8,
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"a CR at the very end ends the last line", "a\r\nb\r", Page::Utf8, {QStringLiteral("a"), QStringLiteral("b")}},
        {"spaces are kept", "  a ;b  \n", Page::Utf8, {QStringLiteral("  a ;b  ")}},
        {"an empty file has no lines", "", Page::Windows1250, {}},
        {"a UTF-8 byte order mark is no text", "\xEF\xBB\xBFŁódź\n", Page::Utf8, {QStringLiteral("Łódź")}},
        {"Windows-1250",
         "\xA3\xF3"
         "d\x9F;\x8C"
         "l\xEA\xBF"
         "a\r\n",
         Page::Windows1250,
         {QStringLiteral("Łódź;Ślęża")}},
        {"DOS 852",
         "\x9D\xA2"
         "d\xAB\n",
         Page::Ibm852,
         {QStringLiteral("Łódź")}},
    };
    // One file name is rewritten for each case, and a fresh LineList is made each time, so no
    // lines carry over from the previous case.
    TempHome home;
    for (const Case &c : cases) {
        home.write(QStringLiteral("in.txt"), c.bytes);
        LineList list;
        const Result<> read = list.read(home.file(QStringLiteral("in.txt")), c.page);
        // A Result is true on success; its reason is streamed so that a wrongly refused case shows
        // why it was refused.
        EXPECT_TRUE(read) << c.what << ": " << read.reason().toStdString();
        EXPECT_EQ(linesOf(list), c.lines) << c.what;
    }
}

TEST(LineList, FindComparesWholeLinesInTheFilesCodePage)
{
    TempHome home;
    home.write(QStringLiteral("in.txt"), "[Faktury]\r\nFAK;1\r\n[Faktury_Koniec]\r\n[Zamówienia]\r\n[Faktury]\r\n");
    LineList list;
    ASSERT_TRUE(list.read(home.file(QStringLiteral("in.txt")), Page::Utf8));
    EXPECT_EQ(list.find(QStringLiteral("[Faktury]"), 0), 0);
    EXPECT_EQ(list.find(QStringLiteral("[Faktury]"), 1), 4);
    EXPECT_EQ(list.find(QStringLiteral("[Zamówienia]"), 0), 3);
    EXPECT_EQ(list.find(QStringLiteral("[Faktury"), 0), -1) << "a part of a line is no match";
    EXPECT_EQ(list.find(QStringLiteral("[Brak]"), 0), -1);
}

// Each case checks only that the reason starts with the path and contains a fragment in the
// program's own Polish wording, so the rest of the message may change freely.
TEST(LineList, TextThatIsNotTextIsRefusedNamingTheFileAndLine)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        Page page;
        const char *says;
    };
    const Case cases[] = {
        {"a NUL byte", QByteArray("a\nb\nc\0d\ne", 9), Page::Windows1250, "wiersz 3 zawiera znak o kodzie 0"},
        {"bytes that are no UTF-8", "ok\nok\n\xC3\x28 zle\n", Page::Utf8,
         "nie są tekstem w stronie kodowej UTF-8 (wiersz 3)"},
        {"a byte code page 852 leaves undefined, after a long run of plain letters",
         "FAK;FV/1/2026;Kowalski\nFAK;FV/2/2026;Nowak \xAA i syn\n", Page::Ibm852,
         "nie są tekstem w stronie kodowej DOS-CP852 (wiersz 2)"},
    };
    TempHome home;
    for (const Case &c : cases) {
        home.write(QStringLiteral("in.txt"), c.bytes);
        LineList list;
        const QString why = list.read(home.file(QStringLiteral("in.txt")), c.page).reason();
        EXPECT_TRUE(why.startsWith(home.file(QStringLiteral("in.txt")))) << c.what << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.what << ": " << why.toStdString();
        // A refused file leaves the list empty; the lines before the bad one are not kept either.
        EXPECT_EQ(list.count(), 0) << c.what;
    }
    // A path with no file behind it is refused too, with the path first in the reason.
    LineList missing;
    EXPECT_TRUE(missing.read(home.file(QStringLiteral("brak.txt")), Page::Utf8)
                    .reason()
                    .startsWith(home.file(QStringLiteral("brak.txt"))));
}

// An export of some megabytes whose lines all differ, so a chunk read back to the wrong place or
// left as zeros shows.
QByteArray numberedLines(int count, const QByteArray &prefix)
{
    // The prefix goes ahead of the first line, so a byte order mark moves the byte offset of every
    // line by three.
    QByteArray bytes = prefix;
    for (int i = 0; i < count; ++i)
        bytes += "FAK;" + QByteArray::number(i) + ";Żółta łąka nr " + QByteArray::number(i * 7) + ";1704,72\r\n";
    return bytes;
}

TEST(LineList, ReleasedLinesAreReadAgainAsTheFileHasThem)
{
    struct Case
    {
        const char *what;
        QByteArray prefix; // what the file holds before its first line
        Page page;
        int first, last; // the lines a walk gives back
    };
    const Case cases[] = {
        {"all of a UTF-8 file with a byte order mark", "\xEF\xBB\xBF", Page::Utf8, 0, -1},
        {"the middle of a UTF-8 file", "", Page::Utf8, 20000, 90000},
        {"a Windows-1250 file from its second line", "", Page::Windows1250, 1, -1},
    };
    TempHome home;
    for (const Case &c : cases) {
        const QByteArray bytes = numberedLines(120000, c.prefix); // about 5 MiB
        QByteArray encoded = bytes;
        if (c.page == Page::Windows1250)
            encoded = QStringEncoder("windows-1250").encode(QString::fromUtf8(bytes));
        home.write(QStringLiteral("in.txt"), encoded);
        LineList list;
        ASSERT_TRUE(list.read(home.file(QStringLiteral("in.txt")), c.page)) << c.what;
        const QStringList before = linesOf(list);
        // A negative last in a case stands for count(), so the release reaches the end of the
        // file. Every line read afterwards must equal the copy taken before.
        list.release(c.first, c.last < 0 ? list.count() : c.last);
        EXPECT_EQ(linesOf(list), before) << c.what;
        // a line the whole release held, read first after it
        list.release(0, list.count());
        EXPECT_EQ(list.line(60000), before.at(60000)) << c.what;
        EXPECT_EQ(list.find(before.at(100000), 0), 100000) << c.what;
    }
}

TEST(LineList, AFileChangedOnTheDiskIsNeverReadHalfOldHalfNew)
{
    TempHome home;
    const QString path = home.file(QStringLiteral("in.txt"));
    const QByteArray bytes = numberedLines(120000, {});
    {
        // written anew under the same name: the file that was read is read again, whole
        home.write(QStringLiteral("in.txt"), bytes);
        LineList list;
        ASSERT_TRUE(list.read(path, Page::Utf8));
        const QStringList before = linesOf(list);
        list.release(0, list.count());
        home.write(QStringLiteral("other.txt"), numberedLines(120000, "X"));
        // Removing the file and renaming another one to the same path puts different bytes under
        // the same name. The lines must still be those of the first file, so reopening by path
        // alone would fail this check.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(home.file(QStringLiteral("other.txt")), path));
        EXPECT_EQ(linesOf(list), before);
    }
    {
        // changed where it stands: a released line is refused, naming the file
        home.write(QStringLiteral("in.txt"), bytes);
        LineList list;
        ASSERT_TRUE(list.read(path, Page::Utf8));
        const QString last = list.line(list.count() - 1);
        list.release(0, list.count());
        QFile file(path);
        // Appending changes the file in place. Reading a released line must then throw
        // LineList::Unreadable, with a message that starts with the path.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("FAK;dopisana\r\n");
        file.close();
        try {
            list.line(60000);
            ADD_FAILURE() << "a line of a changed file was read";
        } catch (const LineList::Unreadable &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(path)) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("zmienił się"))) << e.what();
        }
        // the chunk at the end was never given back: it is read as it was
        EXPECT_EQ(list.line(list.count() - 1), last);
    }
}

} // namespace

namespace {

// "Przerwij" while a large export is first read stops the reading, in every code page.
TEST(LineList, TheFirstReadingStopsWhenTheUserAsks)
{
    // Asks to cancel on its first processEvents call; calls records how many times the reader
    // looked at the progress object.
    struct Stopper : SilentProgress
    {
        int calls = 0;
        void processEvents() override
        {
            if (++calls == 1)
                requestCancel();
        }
    };
    TempHome home;
    QByteArray line = "FAK;FV/1/08/2023;02-08-2023;1000,00;230,00;1230,00\r\n";
    QByteArray text;
    // 40 << 20 is 40 MiB of repeated lines, so the reading lasts long enough to consult the
    // progress object.
    while (text.size() < (40 << 20))
        text += line;
    home.write(QStringLiteral("duzy.txt"), text);
    for (LineList::CodePage page : {LineList::CodePage::Windows1250, LineList::CodePage::Utf8}) {
        Stopper stop;
        LineList lines;
        // The cast to void discards the Result of read, because only the thrown CommandCancelled
        // is expected.
        EXPECT_THROW((void)lines.read(home.file(QStringLiteral("duzy.txt")), page, &stop), CommandCancelled);
        EXPECT_EQ(stop.calls, 1) << "stopped at the first look";
    }
}

} // namespace
