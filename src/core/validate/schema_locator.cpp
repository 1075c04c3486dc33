/*
 * Routes every external address libxml2 loads through one process-wide loader, installed when the
 * SchemaLocator singleton is first created. Outside a NetworkScope, local paths go to libxml2's
 * default loader, and remote addresses become local files only from the catalogs or the cache.
 * Inside a scope, only .xsd addresses are accepted, each file is checked to be an XML Schema, and
 * resolve may download a missing one into the cache. Downloads go through libcurl with host, size
 * and time limits into a temporary file, which is renamed into the cache only after the schema
 * check passes. Scope depth and cancel port are per thread; the catalogs, cache folder and
 * remembered failures belong to the one locator.
 */
#include "validate/schema_locator.h"

#include "base/safe_file.h"
#include "base/work_progress.h"
#include "base/xml_scan.h"
#include "base/xml_services.h"
#include "validate/curl_calls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <libxml/catalog.h>
#include <libxml/parserInternals.h>

namespace {

// Nesting depth of live NetworkScope objects on this thread; above zero means a schema is being
// compiled and downloads are allowed.
thread_local int g_networkScopes = 0;
thread_local WorkProgress *g_port = nullptr; // the innermost scope's port, for "Przerwij"
// libxml2's loader from before the hook was installed; every actual file read is delegated to it.
xmlExternalEntityLoader g_defaultLoader = nullptr;

bool isRemote(const QString &url)
{
    // ftp counts as remote, so it goes through resolve, but download accepts only http and https,
    // so an ftp address loads only from a catalog or the cache.
    return url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive) ||
           url.startsWith(u"ftp://", Qt::CaseInsensitive);
}

xmlParserInputPtr loadLocal(const QString &file, const char *originalUrl, const char *id, xmlParserCtxtPtr ctxt)
{
    const QByteArray path = QFile::encodeName(file);
    xmlParserInputPtr input = g_defaultLoader(path.constData(), id, ctxt);
    // The input is renamed to the original remote address. A relative include or import inside it
    // then resolves against that address and comes back through this loader. Resolving against the
    // cache file's flattened name would point nowhere.
    if (input && originalUrl) {
        // relative addresses inside the loaded schema resolve against its own address
        xmlFree(const_cast<char *>(input->filename));
        input->filename = reinterpret_cast<const char *>(xmlStrdup(reinterpret_cast<const xmlChar *>(originalUrl)));
    }
    return input;
}

bool endsWithXsd(const QString &address)
{
    const QString path = isRemote(address) ? QUrl(address).path() : address;
    return path.endsWith(QStringLiteral(".xsd"), Qt::CaseInsensitive);
}

xmlParserInputPtr tavrixLoader(const char *url, const char *id, xmlParserCtxtPtr ctxt)
{
    // A null address becomes empty, which is neither remote nor .xsd.
    const QString address = QString::fromUtf8(url ? url : "");
    SchemaLocator &locator = SchemaLocator::instance();
    if (g_networkScopes == 0) {
        if (!isRemote(address))
            return g_defaultLoader(url, id, ctxt);
        const QString local = locator.resolve(address);
        // When resolve finds nothing, libxml2 gets null and resolve has already recorded why in
        // m_lastFailure.
        return local.isEmpty() ? nullptr : loadLocal(local, url, id, ctxt);
    }
    // While a schema is compiled, only schemas are loaded: an address that does not name an
    // .xsd document (a DTD, an external entity, any other file) is refused, and so is a
    // document that is not a plain XML Schema.
    if (!endsWithXsd(address)) {
        locator.refuse(
            QStringLiteral("%1: only .xsd schema documents are loaded while a schema is compiled").arg(address));
        return nullptr;
    }
    // A file: URL becomes a local path so that checkSchemaFile can scan it; a plain path is used
    // as given.
    const QString local = isRemote(address)                                   ? locator.resolve(address)
                          : address.startsWith(u"file:", Qt::CaseInsensitive) ? QUrl(address).toLocalFile()
                                                                              : address;
    if (local.isEmpty())
        return nullptr;
    // Every schema, local or remote, is scanned before libxml2 reads it; refuse keeps only the
    // first reason of a run.
    if (const Result<> schema = SchemaLocator::checkSchemaFile(local); !schema) {
        locator.refuse(QStringLiteral("%1: %2").arg(address, schema.reason()));
        return nullptr;
    }
    // A local address goes to the default loader under its own name; only a remote one needs the
    // renaming in loadLocal.
    return isRemote(address) ? loadLocal(local, url, id, ctxt) : g_defaultLoader(url, id, ctxt);
}

struct CappedBody
{
    SafeFile *file;
    qint64 written = 0;
    bool tooLarge = false;
};

size_t writeToFile(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<CappedBody *>(user);
    // The count grows before the check, so the chunk that crosses kMaxSchemaBytes (8 MiB, 8388608
    // bytes) is not written at all.
    body->written += qint64(size * count);
    if (body->written > SchemaLocator::kMaxSchemaBytes) {
        body->tooLarge = true;
        // tooLarge lets download tell this cut apart from a disk write failure, which ends libcurl
        // the same way.
        return 0; // libcurl ends the transfer
    }
    // Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR.
    return body->file->write(data, qsizetype(size * count)) ? size * count : 0;
}

// libcurl asks about once a second even while the server is silent: the window stays alive
// and "Przerwij" ends the wait (the cancel itself is raised once libxml2 has returned)
int onTransferTick(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Without a port there is no window to keep alive and nothing to cancel, so the transfer goes
    // on.
    if (!g_port)
        return 0;
    g_port->processEvents();
    // Nonzero ends the transfer with CURLE_ABORTED_BY_CALLBACK, which download reports as
    // cancelled by the user.
    return g_port->cancelRequested() ? 1 : 0;
}

} // namespace

SchemaLocator &SchemaLocator::instance()
{
    // Built on the first call, and building it installs the loader hook, so instance() must run
    // before libxml2 loads anything through it.
    static SchemaLocator locator;
    return locator;
}

SchemaLocator::SchemaLocator()
{
    xmlInitParser();
    // The previous loader is saved before being replaced, since both loader paths above delegate
    // to it.
    g_defaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(tavrixLoader);
    m_cacheDir = defaultCacheDir();
}

SchemaLocator::~SchemaLocator()
{
    for (xmlCatalogPtr c : m_catalogs)
        xmlFreeCatalog(c);
    m_catalogs.clear();
}

QString SchemaLocator::defaultCacheDir()
{
    // Falls back to the temp folder when the platform reports no cache location; the folder itself
    // is created only when a download needs it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("tavrix-jpk/schemas"));
}

void SchemaLocator::configure(const QStringList &catalogFiles, const QString &cacheDir)
{
    // Catalogs are reparsed only when the list changes, so repeated calls with the same files keep
    // the loaded ones.
    if (catalogFiles != m_catalogFiles) {
        m_catalogFiles = catalogFiles;
        loadCatalogs();
    }
    const QString dir = cacheDir.isEmpty() ? defaultCacheDir() : cacheDir;
    // A new cache folder clears the remembered failures, since an address that failed may already
    // be cached there.
    if (dir != m_cacheDir)
        m_failedAddresses.clear();
    m_cacheDir = dir;
}

void SchemaLocator::loadCatalogs()
{
    for (xmlCatalogPtr c : m_catalogs)
        xmlFreeCatalog(c);
    m_catalogs.clear();
    for (const QString &file : std::as_const(m_catalogFiles)) {
        // A missing catalog file is skipped, and so is one libxml2 cannot load.
        if (!QFile::exists(file))
            continue;
        if (xmlCatalogPtr c = xmlLoadACatalog(QFile::encodeName(file).constData()))
            m_catalogs.push_back(c);
    }
}

QString SchemaLocator::cacheFileFor(const QString &url) const
{
    QString name;
    name.reserve(url.size());
    for (QChar c : url)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : QChar(u'_');
    return QDir(m_cacheDir).filePath(name);
}

bool SchemaLocator::hostAllowed(const QString &url)
{
    // Unset or empty means every host may be reached; set means only loopback hosts.
    if (qEnvironmentVariableIsEmpty("TAVRIX_NO_NETWORK"))
        return true;
    const QString host = QUrl(url).host();
    // The "127." prefix covers every IPv4 loopback address.
    return host == u"localhost" || host.startsWith(u"127.") || host == u"::1";
}

bool SchemaLocator::officialAddress(const QString &url)
{
    const QUrl u(url);
    if (u.scheme() != u"http" && u.scheme() != u"https")
        return false;
    const QString host = u.host().toLower();
    // Hosts must match exactly; another subdomain of these is not accepted.
    if (host == u"jpk.mf.gov.pl" || host == u"crd.gov.pl" || host == u"www.crd.gov.pl")
        return true;
    // the test suite's loopback server stands for the Ministry's (it is then the only one reached)
    return !qEnvironmentVariableIsEmpty("TAVRIX_NO_NETWORK") &&
           (host == u"localhost" || host.startsWith(u"127.") || host == u"::1");
}

QString SchemaLocator::resolve(const QString &url)
{
    const QByteArray u = url.toUtf8();
    for (xmlCatalogPtr c : m_catalogs) {
        const xmlChar *key = reinterpret_cast<const xmlChar *>(u.constData());
        // A URI entry is tried first and a system entry only when there is none. A target that
        // does not exist on disk is passed over for the next catalog.
        XmlString found(xmlACatalogResolveURI(c, key));
        XmlString system(found.isNull() ? xmlACatalogResolveSystem(c, key) : nullptr);
        const QString target = !found.isNull() ? found.toString() : system.toString();
        if (!target.isEmpty()) {
            const QString file = target.startsWith(u"file:") ? QUrl(target).toLocalFile() : target;
            if (QFile::exists(file))
                return file;
        }
    }
    const QString cached = cacheFileFor(url);
    // A cached file is used even outside a NetworkScope; only fetching needs one.
    if (QFile::exists(cached))
        return cached;
    if (g_networkScopes == 0) {
        m_lastFailure =
            QStringLiteral("%1: schemy nie ma w katalogu schem ani w pamięci podręcznej, a tu nie wolno jej pobrać")
                .arg(url);
        return QString();
    }
    // An address that already failed is not fetched again: its reason is repeated until
    // forgetFailedAddresses or a new cache folder.
    const auto failed = m_failedAddresses.constFind(url);
    if (failed != m_failedAddresses.cend()) {
        m_lastFailure = *failed;
        return QString();
    }
    QDir().mkpath(m_cacheDir);
    if (const Result<> fetched = download(url, cached); !fetched) {
        // Both the failure map and m_lastFailure get the reason, so the caller sees it and later
        // lookups skip the wait.
        m_failedAddresses.insert(url, fetched.reason());
        m_lastFailure = fetched.reason();
        return QString();
    }
    return cached;
}

void SchemaLocator::sweepAbandonedDownloads(const QString &folder)
{
    // Cutoff: 60 + 10 + 60 = 130 seconds ago, longer than the limits let one download run.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-(kTotalSeconds + kConnectSeconds + 60));
    const QFileInfoList left =
        QDir(folder).entryInfoList({QStringLiteral("download-??????.xsd*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : left)
        if (f.lastModified().toUTC() < before)
            QFile::remove(f.absoluteFilePath());
}

Result<> SchemaLocator::download(const QString &url, const QString &target)
{
    // Scheme, then the network switch, then the host, so each refusal names its own reason before
    // anything touches the disk.
    if (!url.startsWith(u"http://", Qt::CaseInsensitive) && !url.startsWith(u"https://", Qt::CaseInsensitive))
        return Failure(QStringLiteral("%1: program pobiera pliki tylko przez http i https").arg(url));
    if (!hostAllowed(url))
        return Failure(QStringLiteral("%1: sieć jest wyłączona (TAVRIX_NO_NETWORK)").arg(url));
    if (!officialAddress(url))
        return Failure(QStringLiteral("%1: program pobiera schemy tylko z oficjalnych adresów Ministerstwa Finansów "
                                      "(jpk.mf.gov.pl, crd.gov.pl)")
                           .arg(url));
    // a download cut off by a killed process (a second Ctrl+C ends it at once) leaves its file:
    // one older than the longest download can take is no one's any more
    sweepAbandonedDownloads(QFileInfo(target).absolutePath());
    // the download goes to a file of its own first: only a schema is ever put into the cache
    QTemporaryFile file(QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral("download-XXXXXX.xsd")));
    // The temporary file lies in the target's folder, so the rename below stays within one file
    // system.
    if (!file.open())
        return Failure(QStringLiteral("%1: %2").arg(target, file.errorString()));
    SafeFile body(file.fileName());
    if (!body.open())
        return Failure(QStringLiteral("%1: %2").arg(target, body.errorString()));
    QString why;
    const CurlCalls *c = CurlCalls::get(&why);
    if (!c)
        return Failure(QStringLiteral("%1: %2").arg(url, why));
    CURL *curl = c->easyInit();
    if (!curl)
        return Failure(QStringLiteral("%1: the HTTP client could not start").arg(url));
    // libcurl writes its own message here; curlReason uses it for HTTP errors and unlisted codes.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    c->easySetopt(curl, CURLOPT_URL, address.constData());
    c->easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // a redirect is not followed: the schema comes from the address asked for, or not at all
    c->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    limitTransfer(curl);
    // An HTTP status of 400 or more ends the transfer with CURLE_HTTP_RETURNED_ERROR rather than
    // saving an error page.
    c->easySetopt(curl, CURLOPT_FAILONERROR, 1L);
    CappedBody capped{&body};
    c->easySetopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    c->easySetopt(curl, CURLOPT_WRITEDATA, &capped);
    // Progress must be switched on for libcurl to call onTransferTick.
    c->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    c->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferTick);
    const CURLcode code = c->easyPerform(curl);
    long status = 0;
    // The status is read before cleanup frees the handle.
    c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    c->easyCleanup(curl);
    // A cancel is checked before the size cut, and both before the generic code, because each of
    // them also ends the transfer with a libcurl error.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        body.cancel();
        return Failure(url + QStringLiteral(": Przerwano przez użytkownika"));
    }
    if (capped.tooLarge) {
        body.cancel();
        return Failure(QStringLiteral("%1: %2").arg(url, tooLargeReason()));
    }
    if (code != CURLE_OK) {
        body.cancel();
        return Failure(QStringLiteral("%1: %2").arg(url, curlReason(code, errorText)));
    }
    // With redirects off, a 301 or 302 finishes as CURLE_OK with a 3xx status and is refused here.
    if (status < 200 || status > 299) {
        body.cancel();
        return Failure(
            QStringLiteral("%1: serwer odpowiedział kodem %2, a nie schemą").arg(url, QString::number(status)));
    }
    // The body is committed before the scan, so checkSchemaFile reads the whole file; on any
    // failure from here the temporary file is removed with `file`.
    if (!body.commit())
        return Failure(QStringLiteral("%1: %2").arg(target, body.errorString()));
    if (const Result<> schema = checkSchemaFile(file.fileName()); !schema)
        return Failure(QStringLiteral("%1: %2").arg(url, schema.reason()));
    // QFile::rename does not overwrite, so an older cache file is removed first.
    QFile::remove(target);
    if (!file.rename(target))
        return Failure(QStringLiteral("%1: %2").arg(target, file.errorString()));
    // After the rename the file is the cache file, and the destructor must not delete it.
    file.setAutoRemove(false);
    return {};
}

Result<> SchemaLocator::checkSchemaFile(const QString &file)
{
    XmlRootInfo root;
    XmlError error;
    if (!Xml::scanFile(file, &root, &error))
        return Failure(error.reason);
    if (root.hasDoctype)
        return Failure(QStringLiteral("pobrany dokument ma deklarację DOCTYPE – program takiej schemy nie przyjmuje"));
    // Both the local name and the namespace must match; an HTML page or another XML document fails
    // here.
    if (root.localName != u"schema" || root.namespaceUri != u"http://www.w3.org/2001/XMLSchema")
        return Failure(QStringLiteral("pobrany dokument nie jest schemą XML (XML Schema), np. strona serwera"));
    return {};
}

QString SchemaLocator::tooLargeReason()
{
    // kMaxSchemaBytes shifted right by 20 gives 8, shown as 8 MiB.
    return QStringLiteral("odpowiedź serwera jest większa niż %1 MiB – to nie jest schema; pobieranie przerwano")
        .arg(kMaxSchemaBytes >> 20);
}

QString SchemaLocator::curlReason(int code, const char *errorText)
{
    switch (CURLcode(code)) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("serwer przestał odpowiadać albo przesyła zbyt wolno (przekroczono czas)");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("nie znaleziono serwera (brak połączenia z internetem albo błędny adres)");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("nie udało się połączyć z serwerem");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("serwer zerwał połączenie przed końcem odpowiedzi");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("program nie pobiera plików tym protokołem");
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("serwer odpowiedział błędem (%1)").arg(QString::fromUtf8(errorText));
    case CURLE_WRITE_ERROR:
        return QStringLiteral("nie udało się zapisać pobieranego pliku");
    default:
        break;
    }
    // libcurl's own message is preferred when it wrote one; otherwise the code's generic text is
    // used.
    return QStringLiteral("błąd pobierania (%1)")
        .arg(QString::fromUtf8(errorText && errorText[0] ? errorText
                                                         : CurlCalls::get(nullptr)->easyStrerror(CURLcode(code))));
}

void SchemaLocator::refuse(const QString &why)
{
    // resolve sets m_lastFailure directly, so its reason replaces one noted here, while a second
    // refuse does not.
    if (m_lastFailure.isEmpty())
        m_lastFailure = why;
}

void SchemaLocator::limitTransfer(void *handle)
{
    CURL *curl = static_cast<CURL *>(handle);
    const CurlCalls *c = CurlCalls::get(nullptr); // a handle is there: the library is open
    c->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // under one byte a second for kStallSeconds: the server has stopped answering
    c->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    c->easySetopt(curl, CURLOPT_TIMEOUT, kTotalSeconds);
    // libcurl then uses no signals for its timeouts, which matters when transfers run off the main
    // thread.
    c->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// The outer port is saved so that it comes back when this scope ends. A scope without a port keeps
// the outer one, so "Przerwij" still works in a nested compilation.
SchemaLocator::NetworkScope::NetworkScope(WorkProgress *port) : m_outerPort(g_port)
{
    ++g_networkScopes;
    if (port)
        g_port = port;
}

SchemaLocator::NetworkScope::~NetworkScope()
{
    // Scopes must end in reverse order of creation on their thread, as stack objects do, or the
    // depth and port would be restored wrongly.
    --g_networkScopes;
    g_port = m_outerPort;
}
