/*
 * Tests the schema page and its download. SchemaDownload reads the schema address written in the
 * design template and loads the field descriptions and the re-indented XSD from the schema beside
 * the program. When that file is missing, it fetches it from the template's address while a
 * DownloadView shows progress; RecordingView keeps what that view was shown. loadPage runs one
 * such command and tells its Report to a RecordingPort, whose messages the tests compare.
 * ShippedSchemasAway keeps the program's shipped schemas out for its scope, and LoopbackServer
 * serves a temporary folder over local HTTP.
 */
#include "base/program_files.h"
#include "jpk/jpk_template.h"
#include "support/loopback_server.h"
#include "support/recording_port.h"
#include "support/shipped_schemas.h"
#include "support/temp_home.h"
#include "validate/schema_download.h"
#include "validate/schema_locator.h"
#include "validate/validator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kSchema = QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd");

// Keeps everything the download shows, and answers progress with !cancel, so with cancel set every
// progress report asks the download to stop.
class RecordingView : public DownloadView
{
public:
    void setUp(const QString &caption, const QString &, const QString &address) override
    {
        this->caption = caption;
        this->address = address;
    }
    void begins(qint64 expected) override { this->expected = expected; }
    bool progress(const QString &text, qint64) override
    {
        texts << text;
        return !cancel;
    }
    void over(const QString &text) override { last = text; }

    QString caption, address, last;
    QStringList texts;
    // Stays -1 until begins reports the expected size.
    qint64 expected = -1;
    bool cancel = false;
};

// Adds an xsi:noNamespaceSchemaLocation attribute holding address to the template's root element.
// The replace needs the xmlns line exactly as written, two leading spaces included; without it,
// the template is returned with no attribute.
QString templateWith(const QString &address)
{
    QString t = designTemplate();
    t.replace(QStringLiteral("  xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\">"),
              QStringLiteral("  xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\"\n"
                             "  xsi:noNamespaceSchemaLocation=\"%1\">")
                  .arg(address));
    return t;
}

TEST(SchemaAddress, FromTheTemplate)
{
    // The plain design template holds no such attribute, so there is no address and nothing to
    // download.
    EXPECT_EQ(SchemaDownload::schemaAddressOfTemplate(designTemplate()), QString());
    EXPECT_EQ(SchemaDownload::schemaAddressOfTemplate(templateWith(QStringLiteral("http://host/a.xsd"))),
              QStringLiteral("http://host/a.xsd"));
    EXPECT_EQ(SchemaDownload::schemaAddressOfTemplate(QStringLiteral("<a noNamespaceSchemaLocation=\"\"/>\n"
                                                                     "<b noNamespaceSchemaLocation=\"x\"/>")),
              QString()); // the first such line ends the search
    // A value with no closing quote gives no address, rather than the rest of the text.
    EXPECT_EQ(SchemaDownload::schemaAddressOfTemplate(QStringLiteral("noNamespaceSchemaLocation=\"unclosed")),
              QString());
}

// The schema page's command: the load, then what it reported, told once.
bool loadPage(RecordingPort &port, DownloadView &view, const QString &programDir, const QString &templ, QString *text)
{
    Report report;
    const bool ok = SchemaDownload::loadDescriptions(&port, report, &view, programDir, templ, text);
    // The returned flag and the report must agree, so a test that checks only ok also checks the
    // report.
    EXPECT_EQ(ok, !report.failed());
    // Telling the report after the command is what turns it into the port's messages.
    port.tell(report);
    return ok;
}

TEST(SchemaPage, SchemaBesideTheProgramIsShownReindented)
{
    TempHome home;
    // TAVRIX_SCHEMAS is the folder of the shipped schemas; a copy placed in the home folder is the
    // schema beside the program.
    QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/") + kSchema, home.file(kSchema));
    RecordingPort port;
    RecordingView view;
    QString text;
    ASSERT_TRUE(loadPage(port, view, home.path(), designTemplate(), &text));
    EXPECT_TRUE(port.messages.isEmpty());
    EXPECT_TRUE(view.caption.isEmpty()); // no download
    // the fields' documentation as readable text first, then the schema's source re-indented
    EXPECT_TRUE(text.startsWith(QStringLiteral("Opis pól według schematu ") + kSchema)) << text.left(200).toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("\n\nŹródło schematu (XSD):\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<xsd:schema")));
    // Re-indenting puts the import two spaces in, one level under the schema element.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  <xsd:import ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Numer identyfikacyjny VAT podatnika w procedurze importu")));
    // prompt names the file the page reads, which is the schema beside the program.
    EXPECT_EQ(SchemaDownload::prompt(home.path()), QStringLiteral("Wczytaj dane z pliku: ") + home.file(kSchema));
}

TEST(SchemaPage, MissingSchemaWithoutAnAddress)
{
    const ShippedSchemasAway away; // the download road, without the schemas shipped with the program
    TempHome home;
    RecordingPort port;
    RecordingView view;
    QString text;
    // With no schema and no address in the template, the page fails at once: one message naming
    // the missing file, and no file written.
    EXPECT_FALSE(loadPage(port, view, home.path(), designTemplate(), &text));
    ASSERT_EQ(port.messages.size(), 1);
    EXPECT_EQ(port.messages.first().text, QStringLiteral("Brak pliku : ") + home.file(kSchema));
    EXPECT_FALSE(QFile::exists(home.file(kSchema)));
}

TEST(SchemaPage, DownloadsOverHttpAndFailsCleanly)
{
    const ShippedSchemasAway away; // the download road, without the schemas shipped with the program
    TempHome served;
    // served holds what the server answers; s.xsd is a whole copy of the schema.
    QFile::copy(QStringLiteral(TAVRIX_SCHEMAS "/") + kSchema, served.file(QStringLiteral("s.xsd")));
    LoopbackServer server(served.path());
    ASSERT_GT(server.port(), 0);

    // what a hotel's or a captive portal's network answers instead of the schema
    served.write(QStringLiteral("login.xsd"), "<html><body><form>Zaloguj się</form></body></html>");
    // a schema, but of another structure
    served.write(QStringLiteral("other.xsd"), "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                              "targetNamespace=\"urn:inna\"/>");
    struct Case
    {
        QString address;
        bool cancel;
        bool ok;
        const char *says = ""; // in the first message of a failure
    };
    // Besides success, the cases are a 404, https to the plain-HTTP port, the broken/, redirect/
    // and endless/ paths as the loopback server answers them, a download the view cancels, a login
    // page and a schema of another target namespace. says is the text the first failure message
    // must contain; where it is empty, any reason passes.
    const Case cases[] = {
        {server.url(QStringLiteral("s.xsd")), false, true},
        {server.url(QStringLiteral("brak.xsd")), false, false},
        {QStringLiteral("https://127.0.0.1:%1/s.xsd").arg(server.port()), false, false},
        {server.url(QStringLiteral("broken/s.xsd")), false, false},
        {server.url(QStringLiteral("s.xsd")), true, false},
        {server.url(QStringLiteral("redirect/s.xsd")), false, false}, // 302: once an empty schema was kept
        {server.url(QStringLiteral("login.xsd")), false, false, "to nie jest schema XML (element główny <html>)"},
        {server.url(QStringLiteral("other.xsd")), false, false, "to schema innej struktury"},
        {server.url(QStringLiteral("endless/s.xsd")), false, false, "większa niż 8 MiB"},
    };
    for (const Case &c : cases) {
        // A fresh home for each case, so a file left by one case cannot make the next one look
        // successful.
        TempHome home;
        RecordingPort port;
        RecordingView view;
        view.cancel = c.cancel;
        QString text;
        const bool ok = loadPage(port, view, home.path(), templateWith(c.address), &text);
        EXPECT_EQ(ok, c.ok) << c.address.toStdString();
        // The progress window opens for every case, cancelled and failed ones included, with one
        // caption and the template's address.
        EXPECT_EQ(view.caption, QStringLiteral("Pobieranie pliku Pobieranie:") + kSchema);
        EXPECT_EQ(view.address, c.address);
        // The schema file exists afterwards exactly when the download succeeded.
        EXPECT_EQ(QFile::exists(home.file(kSchema)), c.ok) << "a failed download leaves no file";
        if (c.ok) {
            EXPECT_EQ(view.last, QStringLiteral("Pobrano"));
            EXPECT_TRUE(view.texts.last().startsWith(QStringLiteral("Pobieranie=87345/")));
            EXPECT_TRUE(text.contains(QStringLiteral("<xsd:schema")));
            EXPECT_TRUE(port.messages.isEmpty());
        } else {
            // an answer that came whole but is no schema was downloaded, then refused
            EXPECT_EQ(view.last, *c.says && !QByteArray(c.says).startsWith("większa") ? QStringLiteral("Pobrano")
                                                                                      : QStringLiteral("Przerwano"));
            // A failure always gives two messages: the download error, then the page's
            // missing-file message for the schema it could not load.
            ASSERT_EQ(port.messages.size(), 2) << c.address.toStdString();
            EXPECT_TRUE(port.messages.at(0).text.contains(QString::fromUtf8(c.says)))
                << port.messages.at(0).text.toStdString();
            // Not even a partial file is left in the home folder.
            EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList()) << "nothing of it is kept";
            EXPECT_TRUE(port.messages.at(0).text.startsWith(QStringLiteral("Błąd pobierania z ") + c.address + u'\r'));
            EXPECT_EQ(port.messages.at(1).text, QStringLiteral("Brak pliku : ") + home.file(kSchema));
        }
    }
}

TEST(SchemaPage, NoProgressWindowWithoutAFileToWriteAndTheOwnDeclarationKept)
{
    const ShippedSchemasAway away; // the download road, without the schemas shipped with the program
    RecordingPort port;
    RecordingView view;
    QString text;
    TempHome home;
    // A folder that does not exist, so the download has nowhere to be written.
    const QString nowhere = home.file(QStringLiteral("no/such/folder"));
    EXPECT_FALSE(loadPage(port, view, nowhere, templateWith(QStringLiteral("http://127.0.0.1:9/s.xsd")), &text));
    EXPECT_TRUE(view.caption.isEmpty()) << "the progress window stays closed";
    ASSERT_FALSE(port.messages.isEmpty());
    // The message starts "Błąd pobierania" followed directly by the address, without the " z " of
    // the failures that opened the window.
    EXPECT_TRUE(port.messages.first().text.startsWith(QStringLiteral("Błąd pobierania http://127.0.0.1:9/s.xsd\r")));

    struct Case
    {
        const char *source;
        const char *starts;
    };
    // reformat keeps an XML declaration as written, quotes and encoding included, and starts the
    // schema element on the next line. A source without a declaration starts with the schema
    // element.
    const Case cases[] = {
        {"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>", "<xs:schema"},
        {"<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>",
         "<?xml version=\"1.0\"?>\n<xs:schema"},
        {"<?xml version='1.0' encoding='windows-1250'?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>",
         "<?xml version='1.0' encoding='windows-1250'?>\n<xs:schema"},
    };
    for (const Case &c : cases) {
        // reformat returns a Result whose reason explains a refused source.
        const Result<QString> out = SchemaDownload::reformat(QString::fromUtf8(c.source));
        ASSERT_TRUE(out) << out.reason().toStdString();
        EXPECT_TRUE(out->startsWith(QString::fromUtf8(c.starts))) << out->toStdString();
    }
}

} // namespace

namespace {

TEST(SchemaPage, ABrokenSchemaBesideTheProgramNeverHidesTheShippedOne)
{
    // a page a download stored under the schema's name once: the shipped schema is used, and the
    // page is named
    TempHome home;
    home.write(kSchema, "<html><body>Zaloguj się do sieci hotelowej</body></html>");
    QString refused;
    // mainSchema returns the path to use and writes the refusal into the string it is given.
    const QString used = ProgramFiles::mainSchema(home.path(), &refused);
    EXPECT_FALSE(used.isEmpty());
    EXPECT_NE(used, home.file(kSchema));
    EXPECT_TRUE(refused.contains(kSchema) && refused.contains(QStringLiteral("element główny <html>")))
        << refused.toStdString();

    RecordingPort port;
    RecordingView view;
    QString text;
    // The page loads from the shipped schema without opening the download window.
    ASSERT_TRUE(loadPage(port, view, home.path(), designTemplate(), &text));
    EXPECT_TRUE(text.contains(QStringLiteral("<xsd:schema")));
    EXPECT_TRUE(view.caption.isEmpty()); // no download

    bool valid = false;
    Report report;
    // Validation also uses the shipped schema and succeeds, but its first message says that the
    // file in the program folder was skipped.
    valid = validateFile(&port, home.path(), QStringLiteral(TAVRIX_TEST_DATA "/jpk_fa4/minimal_valid.xml"), report);
    port.tell(report);
    EXPECT_TRUE(valid);
    ASSERT_FALSE(port.messages.isEmpty());
    EXPECT_TRUE(port.messages.first().text.startsWith(QStringLiteral("Pominięto plik schemy w folderze programu")))
        << port.messages.first().text.toStdString();
}

} // namespace

namespace {

// A download cut off by a killed process leaves its file in the cache; the next download takes
// away what is older than any download may take, and leaves one that may still be running.
TEST(SchemaCache, FilesOfAbandonedDownloadsAreSweptAway)
{
    // Three empty files: two download- files and one cached schema. All but download-XyZ789.xsd
    // are dated an hour back.
    TempHome cache;
    for (const char *name : {"download-AbC123.xsd", "download-XyZ789.xsd", "schemat.xsd"}) {
        cache.write(QString::fromLatin1(name), "");
        QFile f(cache.file(QString::fromLatin1(name)));
        // Opened read-write because QFile::setFileTime works only on an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        if (QByteArray(name) != "download-XyZ789.xsd")
            ASSERT_TRUE(
                f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // The sweep removes only the old download- file. The recent one may belong to a download still
    // running, and schemat.xsd is no download file, whatever its age.
    SchemaLocator::sweepAbandonedDownloads(cache.path());
    EXPECT_FALSE(QFile::exists(cache.file(QStringLiteral("download-AbC123.xsd")))) << "abandoned an hour ago";
    EXPECT_TRUE(QFile::exists(cache.file(QStringLiteral("download-XyZ789.xsd")))) << "may be another program's";
    EXPECT_TRUE(QFile::exists(cache.file(QStringLiteral("schemat.xsd")))) << "a schema of the cache stays";
}

} // namespace
