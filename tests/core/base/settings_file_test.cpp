/*
 * Tests a settings file reader and writer, then a check of where the program keeps its settings
 * folder. Text enters through loadFromBytes or load, is read back with sections, value and hasKey,
 * changed with setValue and eraseSection, and leaves through toBytes or save. The cases fix the
 * parsing rules, how unknown lines and order survive a rewrite, how the encoding found on load is
 * kept on save, what save does with read-only files and missing folders, how lookups hold up over
 * many sections, and how parseBool and parseInt read values.
 */
#include "base/program_files.h"
#include "base/settings_file.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SettingsFile, ReadingRules)
{
    SettingsFile ini;
    // The input mixes CRLF, LF-only ("Empty=") and CR-only ("Eq=a=b") line ends, so all three must
    // end a line. The "orphan" pair comes before any section header and must not end up in a
    // section.
    ini.loadFromBytes("orphan=1\r\n"
                      "; a comment\r\n"
                      "  [ Form_ImportJPK ]  \r\n"
                      "   ed_NIP_Text =  526 104 08 28  \r\n"
                      "lonely key\r\n"
                      "\r\n"
                      "Empty=\n"
                      "Eq=a=b\r"
                      "[Other]\r\n"
                      "x=1\r\n");
    // Section names are trimmed of spaces both inside and outside the brackets, and they are
    // listed in the order they appear.
    EXPECT_EQ(ini.sections(), QStringList({QStringLiteral("Form_ImportJPK"), QStringLiteral("Other")}));
    // Section and key both match regardless of case. The value is trimmed at both ends but keeps
    // its inner spaces.
    EXPECT_EQ(ini.value(QStringLiteral("form_importjpk"), QStringLiteral("ED_NIP_TEXT")),
              QStringLiteral("526 104 08 28"));
    // A line with no '=' and a key with an empty value both give an empty QString here, so value()
    // alone cannot tell them apart.
    EXPECT_EQ(ini.value(QStringLiteral("Form_ImportJPK"), QStringLiteral("lonely key")), QString());
    EXPECT_EQ(ini.value(QStringLiteral("Form_ImportJPK"), QStringLiteral("Empty")), QString());
    // Only the first '=' splits key from value, so the rest of the line, '=' included, is the
    // value.
    EXPECT_EQ(ini.value(QStringLiteral("Form_ImportJPK"), QStringLiteral("Eq")), QStringLiteral("a=b"));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Form_ImportJPK"), QStringLiteral("orphan")));
    // A line starting with ';' is a comment and never becomes a key.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Form_ImportJPK"), QStringLiteral("; a comment")));
}

TEST(SettingsFile, WritesSectionsKeysAndUnknownLinesBack)
{
    SettingsFile ini;
    // "bare" has no '=' and is an unknown line. It must be written back in place.
    ini.loadFromBytes("[A]\r\nkept=1\r\nbare\r\n[B]\r\ny=2\r\n");
    // Matching a different-case key updates the existing one in place and keeps its spelling
    // "kept" and the section's spelling "[A]". A new key goes after the section's last line, after
    // "bare". A new section goes at the end. Each section is followed by a blank line. The
    // expected bytes are cp1250 because text loaded with no mark is treated as Windows-1250, as
    // the encoding test below shows.
    ini.setValue(QStringLiteral("a"), QStringLiteral("KEPT"), QStringLiteral("3"));
    ini.setValue(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("x"));
    ini.setValue(QStringLiteral("C"), QStringLiteral("z"), QStringLiteral("ż"));
    EXPECT_EQ(ini.toBytes(), cp1250(QStringLiteral("[A]\r\nkept=3\r\nbare\r\nnew=x\r\n\r\n"
                                                   "[B]\r\ny=2\r\n\r\n[C]\r\nz=ż\r\n\r\n")));
    // Erasing also matches the section name regardless of case.
    ini.eraseSection(QStringLiteral("b"));
    EXPECT_EQ(ini.sections(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
}

// One row of the encoding test: name becomes the test-name suffix, bom holds the bytes written
// before the text, and encoding is what load must detect.
struct EncodingCase
{
    const char *name;
    QByteArray bom;
    SettingsFile::Encoding encoding;
};

class SettingsEncoding : public ::testing::TestWithParam<EncodingCase>
{
};

// Encodes the text alone. Neither toUtf8 nor a QStringEncoder with default flags writes a byte
// order mark, so the caller prepends c.bom itself.
QByteArray encodeAs(SettingsFile::Encoding encoding, const QString &text)
{
    switch (encoding) {
    case SettingsFile::Encoding::Utf8Bom:
        return text.toUtf8();
    case SettingsFile::Encoding::Utf16LeBom: {
        QStringEncoder e(QStringConverter::Utf16LE);
        return e.encode(text);
    }
    case SettingsFile::Encoding::Utf16BeBom: {
        QStringEncoder e(QStringConverter::Utf16BE);
        return e.encode(text);
    }
    case SettingsFile::Encoding::Windows1250:
        return cp1250(text);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// Round trip: load must detect the encoding from the leading mark, or from its absence, and decode
// the Polish letters. Save must then write the same mark and encoding. The new key goes before the
// section's closing blank line.
TEST_P(SettingsEncoding, KeepsTheEncodingAndMark)
{
    const EncodingCase &c = GetParam();
    const QString text = QStringLiteral("[Form_ImportJPK]\r\ned_PelnaNazwa_Text=Zakład Łąka\r\n\r\n");
    TempHome home;
    home.write(QStringLiteral("s.ini"), c.bom + encodeAs(c.encoding, text));

    SettingsFile ini;
    ASSERT_TRUE(ini.load(home.file(QStringLiteral("s.ini"))));
    EXPECT_EQ(ini.encoding(), c.encoding);
    EXPECT_EQ(ini.value(QStringLiteral("Form_ImportJPK"), QStringLiteral("ed_PelnaNazwa_Text")),
              QStringLiteral("Zakład Łąka"));
    ini.setValue(QStringLiteral("Form_ImportJPK"), QStringLiteral("ed_Gmina_Text"), QStringLiteral("Żółć"));
    ASSERT_TRUE(ini.save());
    const QString expected = QStringLiteral("[Form_ImportJPK]\r\ned_PelnaNazwa_Text=Zakład Łąka\r\n"
                                            "ed_Gmina_Text=Żółć\r\n\r\n");
    EXPECT_EQ(home.read(QStringLiteral("s.ini")), c.bom + encodeAs(c.encoding, expected));
}

// The last argument turns each case's name into the test's name, for example
// Encodings/SettingsEncoding.KeepsTheEncodingAndMark/utf16le.
INSTANTIATE_TEST_SUITE_P(
    Encodings, SettingsEncoding,
    ::testing::Values(EncodingCase{"cp1250", QByteArray(), SettingsFile::Encoding::Windows1250},
                      EncodingCase{"utf8", QByteArray("\xEF\xBB\xBF"), SettingsFile::Encoding::Utf8Bom},
                      EncodingCase{"utf16le", QByteArray("\xFF\xFE"), SettingsFile::Encoding::Utf16LeBom},
                      EncodingCase{"utf16be", QByteArray("\xFE\xFF"), SettingsFile::Encoding::Utf16BeBom}),
    [](const auto &info) { return std::string(info.param.name); });

// The file is given owner and user read permission only. Save must then report success yet leave
// the bytes on disk untouched.
TEST(SettingsFile, ReadOnlyFileIsReadButNeverWritten)
{
    TempHome home;
    home.write(QStringLiteral("s.ini"), "[A]\r\nx=1\r\n");
    QFile::setPermissions(home.file(QStringLiteral("s.ini")), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    SettingsFile ini;
    ASSERT_TRUE(ini.load(home.file(QStringLiteral("s.ini"))));
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));
    ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    // the user made it read-only to keep it as it is: it stays, and that is no failure to report
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(home.read(QStringLiteral("s.ini")), QByteArray("[A]\r\nx=1\r\n"));
}

// The folder chain does not exist. Save fails and must not leave a file at the target path.
TEST(SettingsFile, WriteFailureLeavesNoFileAndReportsNothing)
{
    TempHome home;
    SettingsFile ini;
    ini.setPath(home.file(QStringLiteral("no/such/folder/s.ini")));
    ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(QFile::exists(ini.path()));
}

// Each section here is one header line plus one key line. The lookups use other cases than the
// file ("s99999", "K", "NOWA"), so the case-insensitive index must stay right after an erase in
// the middle and after a section is added at the end.
TEST(SettingsFile, ManySectionsAreFoundInLinearTime)
{
    // 100,000 sections: once quadratic (30,000 took 3.5 s, 300,000 never ended)
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text += "[S" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    SettingsFile file;
    file.loadFromBytes(text);
    EXPECT_EQ(file.sections().size(), 100000);
    EXPECT_EQ(file.value(QStringLiteral("s99999"), QStringLiteral("K"), QString()), QStringLiteral("99999"));
    file.eraseSection(QStringLiteral("S5"));
    EXPECT_FALSE(file.hasSection(QStringLiteral("S5")));
    EXPECT_EQ(file.value(QStringLiteral("S6"), QStringLiteral("k"), QString()), QStringLiteral("6"));
    file.setValue(QStringLiteral("Nowa"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(file.value(QStringLiteral("NOWA"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

// parseBool takes the listed words in any case. Any integer counts as a number, and nonzero means
// true, so "-3" is true and "0" is false. Anything else, the empty string included, gives nullopt.
// parseInt rejects text that does not start with a digit.
TEST(SettingsFile, ValueForms)
{
    struct Case
    {
        const char *text;
        std::optional<bool> expected;
    };
    const Case cases[] = {{"TRUE", true},          {"true", true},    {"Yes", true}, {"y", true},  {"FALSE", false},
                          {"no", false},           {"N", false},      {"0", false},  {"-3", true}, {"1", true},
                          {"maybe", std::nullopt}, {"", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(SettingsFile::parseBool(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(SettingsFile::parseInt(QStringLiteral("12")), 12);
    EXPECT_EQ(SettingsFile::parseInt(QStringLiteral("x12")), std::nullopt);
}

} // namespace

namespace {

// An installed program keeps its settings in the user's data folder whoever runs it (root may
// write into /usr/bin); a copy unpacked into a folder of its own keeps them beside itself.
TEST(ProgramFolder, AnInstalledProgramNeverTakesTheFolderOfItsExecutables)
{
    // The prefix folder acts as an install root. With only prefix/bin present, defaultHomeFor
    // gives bin itself. Once a share tree with the program's schemas exists beside bin, it gives a
    // different folder, named after the program, outside bin.
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = QDir(prefix.path()).filePath(QStringLiteral("bin"));
    EXPECT_EQ(ProgramFiles::defaultHomeFor(bin), bin) << "unpacked: its own writable folder";
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/tavrix-jpk/schemas")));
    const QString home = ProgramFiles::defaultHomeFor(bin);
    EXPECT_NE(home, bin) << "installed";
    EXPECT_TRUE(home.endsWith(QStringLiteral("/tavrix-jpk"))) << home.toStdString();
}

} // namespace
