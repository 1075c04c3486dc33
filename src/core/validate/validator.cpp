#include "validate/validator.h"
#include "base/input_file.h"

#include "validate/schema_reasons.h"

#include "base/program_files.h"
#include "base/safe_file.h"
#include "base/work_progress.h"
#include "base/xml_scan.h"
#include "base/xml_services.h"
#include "validate/schema_locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <libxml/parser.h>
#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>
#include <limits>

namespace {

const QStringList &acceptedRoots()
{
    static const QStringList names = {QStringLiteral("Deklaracja"),
                                      QStringLiteral("ZgloszenieZaw"),
                                      QStringLiteral("ZgloszenieRej"),
                                      QStringLiteral("ZgloszenieNIP"),
                                      QStringLiteral("Dokument"),
                                      QStringLiteral("Wniosek"),
                                      QStringLiteral("JPK")};
    return names;
}

bool inLocationSet(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'.' || u == u'/' || (u >= u'0' && u <= u':') || (u >= u'A' && u <= u'Z') || u == u'\\' ||
           (u >= u'a' && u <= u'z');
}

struct ValidationSink
{
    bool seen = false;
    int code = 0;
    QString reason;
    int line = 0;
    int column = 0;
};

void onValidationError(void *data, xmlErrorPtr e)
{
    auto *sink = static_cast<ValidationSink *>(data);
    if (sink->seen || !e || e->level < XML_ERR_ERROR)
        return;
    sink->seen = true;
    sink->code = e->code;
    sink->reason = QString::fromUtf8(e->message).trimmed();
    sink->line = e->line;
    sink->column = e->int2;
}

QString settingsPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("ustawienia.xml"));
}

} // namespace

int ValidatedStream::read(void *context, char *buffer, int len)
{
    auto *r = static_cast<ValidatedStream *>(context);
    const qint64 n = r->file->read(buffer, len);
    if (n < 0)
        return -1;
    const qint64 before = r->done >> 18;
    r->done += n;
    if (r->port && (r->done >> 18) != before) { // every 256 KiB: the gauge moves and the window repaints
        if (r->showProgress)
            r->port->progressPosition(int(r->done >> 10));
        r->port->processEvents();
        if (r->port->cancelRequested())
            return -1; // libxml2 stops; the command ends once it has let go of the file
    }
    return int(n);
}

JpkValidator::JpkValidator(WorkProgress *port, const QString &programDir) : m_progress(port), m_programDir(programDir)
{
    // a few lines of the validator's own: a file of megabytes is none of ours, and is neither
    // read into memory nor replaced
    const QString path = settingsPath(programDir);
    if (QFileInfo::exists(path)) {
        Result<QByteArray> bytes = readFileCapped(path, kMaxSettingsXml);
        if (bytes)
            m_settings = std::move(*bytes);
        else
            m_settingsUnread = true;
    }
}

JpkValidator::~JpkValidator()
{
    storeSettings();
}

void JpkValidator::storeSettings()
{
    if (m_settingsStored)
        return;
    m_settingsStored = true;
    // Keep everything the file held; store Configuration/Form1/FormVersion = 0.
    const QString path = settingsPath(m_programDir);
    QFile existing(path);
    if (m_settingsUnread || (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner)))
        return;
    XmlError parseError;
    XmlDocPtr doc = m_settings.isEmpty() ? nullptr : Xml::parseText(QString::fromUtf8(m_settings), &parseError);
    if (!m_settings.isEmpty() && (!doc || !xmlDocGetRootElement(doc.get()))) {
        // what the user or another program put there is not ours to throw away
        m_report.info(QStringLiteral("Plik %1 nie jest poprawnym plikiem XML; pozostawiono go bez zmian.\r")
                          .arg(QDir::toNativeSeparators(path)) +
                      Xml::parserMessage(parseError));
        return;
    }
    if (!doc) {
        doc.reset(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
        xmlDocSetRootElement(
            doc.get(), xmlNewDocNode(doc.get(), nullptr, reinterpret_cast<const xmlChar *>("Configuration"), nullptr));
    }
    auto child = [](xmlNode *parent, const char *name) {
        for (xmlNode *c = parent->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar *>(name)))
                return c;
        return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar *>(name), nullptr);
    };
    xmlNode *form = child(xmlDocGetRootElement(doc.get()), "Form1");
    Xml::setText(child(form, "FormVersion"), QStringLiteral("0"));
    xmlChar *bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    // the validator's own note of its form's version: a home that cannot take it (read-only,
    // full) changes nothing of the check, so a failed write is let go without a word
    if (bytes)
        (void)writeFileSafely(path, QByteArrayView(reinterpret_cast<const char *>(bytes), size));
    xmlFree(bytes);
}

QString JpkValidator::attributeHint(const QString &value)
{
    // the whole value, unless a character before the last one is a space or control
    qsizetype cut = -1;
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value.at(i).unicode() <= 32) {
            cut = i;
            break;
        }
    }
    if (cut < 0)
        return value;
    qsizetype start = cut + 1;
    while (start < value.size() && value.at(start).unicode() <= 32)
        ++start;
    return value.mid(start);
}

QString JpkValidator::cutSchemaLocation(const QString &value)
{
    QString result = value;
    const qsizetype p = value.toLower().indexOf(QStringLiteral(".xsd"));
    if (p >= 0)
        result = value.left(p + 4);
    const qsizetype n = result.size();
    // leftwards from the character just before the last four
    for (qsizetype i = n - 5; i >= 0; --i) {
        if (!inLocationSet(result.at(i))) {
            result = result.mid(i + 1);
            break;
        }
    }
    return result;
}

bool JpkValidator::prepare()
{
    if (fromDocument) {
        nameSpace.clear();
        schemaLocation.clear();
    }
    XmlRootInfo root;
    XmlError error;
    if (!Xml::scanFile(documentPath, &root, &error)) {
        m_report.fail(Report::Code::InvalidInput,
                      QStringLiteral("Błąd wczytania pliku XML:\r") + Xml::parserMessage(error));
        return false;
    }
    if (!root.found || !acceptedRoots().contains(root.localName)) {
        m_report.info(QStringLiteral("Nie odnaleziono bloku właściwego dla dokumentów klasy deklaracji XML."));
        m_report.fail(Report::Code::InvalidInput, QStringLiteral("Dokumnet XML - pusty lub nie udało się go wczytać."));
        return false;
    }
    if (!root.namespaceUri.isEmpty())
        nameSpace = root.namespaceUri;
    // The VAT register and declaration (JPK_V7M, JPK_V7K) are checked by their own schemas, which
    // the program has with it; any other file by the program's JPK_FA(4) schema, and a file of
    // another structure is told as such.
    if (!fromDocument && nameSpace.startsWith(u"http://crd.gov.pl/wzor/") &&
        structureName(nameSpace).startsWith(u"JPK_V7")) {
        schemaLocation = officialSchemaAddress(nameSpace);
        fromDocument = true;
    }
    // Without the program's own schema, the schema is the one the program knows for the
    // document's namespace: shipped (the catalogs), cached, or fetched from the official address
    // the namespace names. What the document says of its own schema (xsi:schemaLocation, a
    // DOCTYPE) is never followed: a file would choose what checks it, and what is fetched.
    if (schemaLocation.isEmpty())
        schemaLocation = officialSchemaAddress(nameSpace);
    return true;
}

namespace {

// What libxml2 says of a schema it could not read, in the user's words.
QString schemaParseReason(const QString &english, int line)
{
    const auto quoted = [&](const char *pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(english);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    if (const QString resource = quoted("Failed to parse the XML resource '([^']*)'"); !resource.isEmpty())
        return QStringLiteral("nie udało się odczytać dokumentu schemy %1").arg(resource);
    if (const QString entity = quoted("failed to load (?:external entity|HTTP resource) \"([^\"]*)\"");
        !entity.isEmpty())
        return QStringLiteral("nie udało się wczytać pliku %1").arg(entity);
    if (english.contains(QStringLiteral("Document is empty")))
        return QStringLiteral("dokument schemy jest pusty albo nie jest XML");
    if (english.contains(QStringLiteral("is not a schema")) || english.contains(QStringLiteral("not a schema")))
        return QStringLiteral("wskazany dokument nie jest schemą XML");
    return line > 0 ? QStringLiteral("schema jest niepoprawna (wiersz %1)").arg(line)
                    : QStringLiteral("schema jest niepoprawna");
}

} // namespace

xmlSchemaPtr compileSchemaFile(const QString &programDir, const QString &location, QString *failure, WorkProgress *port)
{
    SchemaLocator &locator = SchemaLocator::instance();
    QStringList catalogs = ProgramFiles::schemaCatalogs(programDir);
    if (catalogs.isEmpty()) // a catalog added later is still found
        catalogs << QDir(programDir).filePath(QStringLiteral("schemas/catalog.xml"));
    locator.configure(catalogs, locator.cacheDir());
    locator.clearFailure();
    ValidationSink schemaErrors;
    xmlSchemaPtr schema = nullptr;
    {
        SchemaLocator::NetworkScope network(port);
        const QByteArray path = QFile::exists(location) ? QFile::encodeName(location) : location.toUtf8();
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.constData());
        if (parser) {
            xmlSchemaSetParserStructuredErrors(parser, onValidationError, &schemaErrors);
            schema = xmlSchemaParse(parser);
            xmlSchemaFreeParserCtxt(parser);
        }
    }
    if (port && port->cancelRequested()) { // "Przerwij" during a download
        if (schema)
            xmlSchemaFree(schema);
        throw CommandCancelled{};
    }
    if (!schema) {
        // the program's own reason (a download that failed, a file refused) first: it is the cause
        QStringList why;
        if (!locator.lastFailure().isEmpty())
            why << locator.lastFailure();
        else if (schemaErrors.seen)
            why << schemaParseReason(schemaErrors.reason, schemaErrors.line);
        *failure = QStringLiteral("nie udało się wczytać schemy %1").arg(location) +
                   (why.isEmpty() ? QString() : QStringLiteral(": ") + why.join(QStringLiteral("; ")));
    }
    return schema;
}

QString JpkValidator::officialSchemaAddress(const QString &nameSpace)
{
    if (nameSpace.isEmpty() || !nameSpace.endsWith(u'/') || !SchemaLocator::officialAddress(nameSpace))
        return QString();
    return nameSpace + QStringLiteral("schemat.xsd");
}

QString JpkValidator::structureName(const QString &nameSpace)
{
    static const struct
    {
        const char *nameSpace;
        const char *name;
    } known[] = {
        {"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/", "JPK_FA(4)"},
        {"http://jpk.mf.gov.pl/wzor/2019/09/27/09271/", "JPK_FA(3)"},
        {"http://jpk.mf.gov.pl/wzor/2019/03/21/03211/", "JPK_FA(2)"},
        {"http://jpk.mf.gov.pl/wzor/2016/03/09/03095/", "JPK_FA(1)"},
        {"http://crd.gov.pl/wzor/2025/12/19/14090/", "JPK_V7M(3)"},
        {"http://crd.gov.pl/wzor/2025/12/19/14089/", "JPK_V7K(3)"},
        {"http://crd.gov.pl/wzor/2025/06/25/13775/", "e-faktura FA(3)"},
        {"http://crd.gov.pl/wzor/2023/06/29/12648/", "e-faktura FA(2)"},
    };
    for (const auto &k : known)
        if (nameSpace == QLatin1String(k.nameSpace))
            return QString::fromLatin1(k.name);
    return QString();
}

xmlSchemaPtr JpkValidator::compileSchema(QString *failure) const
{
    m_namespaceMismatch = QString();
    if (schemaLocation.isEmpty()) {
        m_unknownStructure = true;
        *failure =
            QStringLiteral("Program nie zna schemy dokumentu %1 (%2). Sprawdza pliki według schem, które ma przy "
                           "sobie, i schem pobranych z oficjalnych adresów Ministerstwa Finansów "
                           "(jpk.mf.gov.pl, crd.gov.pl) dla przestrzeni nazw dokumentu; adresu schemy "
                           "podanego w samym dokumencie nie używa.")
                .arg(QDir::toNativeSeparators(documentPath), nameSpace.isEmpty()
                                                                 ? QStringLiteral("bez przestrzeni nazw")
                                                                 : QStringLiteral("przestrzeń nazw %1").arg(nameSpace));
        return nullptr;
    }
    m_unknownStructure = false;
    xmlSchemaPtr schema = compileSchemaFile(m_programDir, schemaLocation, failure, m_progress);
    if (schema && Xml::str(schema->targetNamespace) != nameSpace) {
        m_namespaceMismatch = Xml::str(schema->targetNamespace);
        *failure = namespaceMismatchText();
    }
    return schema;
}

QString JpkValidator::namespaceMismatchText() const
{
    auto named = [](const QString &ns) {
        const QString name = structureName(ns);
        if (ns.isEmpty())
            return QStringLiteral("bez przestrzeni nazw (to nie jest plik JPK)");
        return name.isEmpty() ? QStringLiteral("o przestrzeni nazw %1 (struktura nieznana programowi)").arg(ns)
                              : QStringLiteral("%1 (przestrzeń nazw %2)").arg(name, ns);
    };
    return QStringLiteral("Plik %1 jest dokumentem %2, a program sprawdza go według schemy %3 – %4. Taki plik "
                          "sprawdza się według schemy jego własnej struktury.")
        .arg(QDir::toNativeSeparators(documentPath), named(nameSpace), QDir::toNativeSeparators(schemaLocation),
             named(m_namespaceMismatch));
}

void JpkValidator::useSchemaBesideProgram()
{
    // the schema beside the program, else the one the program was installed with
    QString refused;
    const QString beside = ProgramFiles::mainSchema(m_programDir, &refused);
    if (!refused.isEmpty())
        m_report.info(QStringLiteral("Pominięto plik schemy w folderze programu, bo nie jest schemą JPK_FA(4): %1.%2")
                          .arg(refused, beside.isEmpty() ? QString()
                                                         : QStringLiteral(" Użyto schemy dołączonej do programu: %1.")
                                                               .arg(QDir::toNativeSeparators(beside))));
    if (!beside.isEmpty()) {
        schemaLocation = beside;
        fromDocument = false;
    }
}

bool JpkValidator::validate()
{
    if (!prepare())
        return false;

    if (Result<> readable = checkInput(documentPath); !readable) {
        m_report.error(Report::Code::InvalidInput, QStringLiteral("Błąd utworzenia obiektu weryfikacji"),
                       QStringLiteral("XML CoDOMDocument60.Create:") + readable.reason());
        return false;
    }

    // Add the schema under the document's namespace.
    QString failure;
    xmlSchemaPtr schema = compileSchema(&failure);

    if (!m_namespaceMismatch.isNull() || m_unknownStructure) {
        // another structure than the schema's, or one the program does not know: said as what
        // it is, not as a fault of the network
        if (schema)
            xmlSchemaFree(schema);
        m_report.error(Report::Code::InvalidInput, QStringLiteral("Błąd weryfikatora"), failure);
        return false;
    }
    ValidationSink result;
    if (failure.isEmpty()) {
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        if (!valid) {
            failure = QStringLiteral("the validator could not be created");
        } else {
            xmlSchemaSetValidStructuredErrors(valid, onValidationError, &result);
            // the document is read as a stream through our own reader, which tells the
            // progress in KiB read (the command line shows it)
            QFile file;
            int status = -1;
            if (openInput(file, documentPath)) {
                ValidatedStream progress{&file, m_progress, true};
                m_progress->progressUnit(QStringLiteral("KiB"));
                m_progress->progressShow(0, int(std::min<qint64>(file.size() >> 10, std::numeric_limits<int>::max())));
                xmlParserInputBufferPtr input =
                    xmlParserInputBufferCreateIO(ValidatedStream::read, nullptr, &progress, XML_CHAR_ENCODING_NONE);
                status = input ? xmlSchemaValidateStream(valid, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr) : -1;
                m_progress->progressHide();
            }
            xmlSchemaFreeValidCtxt(valid);
            if (status != 0 && !result.seen) {
                result.seen = true;
                result.code = status;
                result.reason = QStringLiteral("the document could not be validated");
            }
        }
    }
    if (schema)
        xmlSchemaFree(schema);
    if (m_progress->cancelRequested())
        throw CommandCancelled{};

    if (!failure.isEmpty()) {
        const QString report = QStringLiteral("<Blad typ=\"Problem z weryfikatorem XSD\">\r<NameSpace>") + nameSpace +
                               QStringLiteral("</NameSpace>\r") + QStringLiteral("<Schema>") + schemaLocation +
                               QStringLiteral("</Schema>") + QStringLiteral("\r") + QStringLiteral("<Komunikat>") +
                               failure + QStringLiteral("</Komunikat>\r</Blad>") + QStringLiteral("\r\r") +
                               QStringLiteral("Sprawdź czy :\r") +
                               QStringLiteral("- masz niezbędne do weryfikacji aktywne połączenie z internetem.\r") +
                               QStringLiteral("- nie ma problemów ze stroną zawierającą adres wzorców weryfikacji XSD");
        m_report.error(Report::Code::InvalidInput, QStringLiteral("Błąd weryfikatora"), report);
        return false;
    }
    if (result.seen && result.code != 0) {
        reportValidationError(result.code, result.reason, result.line, result.column);
        return false;
    }
    m_report.info(QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(documentPath));
    // without the program's own schema at hand, the one the document names was used: said
    if (fromDocument)
        m_report.info(
            QStringLiteral("Sprawdzono według schemy dla przestrzeni nazw dokumentu: %1").arg(schemaLocation));
    return true;
}

void JpkValidator::reportValidationError(int code, const QString &reason, int line, int column)
{
    qint64 offset = 0;
    const QString source = Xml::lineOfFile(documentPath, line, &offset);
    const qint64 filePos = offset + (column > 0 ? column : 0);
    // the reason in the user's words, as "Sprawdź plik" gives it; libxml2's own text follows
    QString element, value;
    const QString polish = SchemaReasons::polishReason(reason, &element, &value);
    const QString said = element.isEmpty() ? polish : QStringLiteral("%1: %2").arg(element, polish);
    const QString text =
        QStringLiteral("Wg ") + schemaLocation + QStringLiteral("\r\n\r\n") +
        // one arg() for all: the reason and the line hold the file's own text,
        // which may hold "%1"
        QStringLiteral("%1\rLine: %2, LinePos: %3, FilePos: %4\rsrcText: %5\r\r(%6)")
            .arg(said, QString::number(line), QString::number(column), QString::number(filePos), source, reason);
    m_report.error(Report::Code::InvalidInput,
                   QStringLiteral("Błąd budowy - ErrorCode: ") + QString::number(qint32(code)), text);
}

bool validateFile(WorkProgress *port, const QString &programDir, const QString &path, Report &report)
{
    bool ok = false;
    {
        JpkValidator validator(port, programDir);
        validator.documentPath = path;
        validator.useSchemaBesideProgram();
        ok = validator.validate();
        validator.storeSettings();
        report = validator.report();
    }
    return ok;
}
