/*
 * Finds, downloads and shows the invoice schema. downloadToFile streams an HTTP answer into a
 * temporary file beside the target through writeBody, while onProgress feeds the DownloadView and
 * WorkProgress and lets either stop the transfer; both callbacks share one Transfer record. Only
 * an answer that completes, stays under the size limit, has a 2xx status and passes the caller's
 * check is renamed to the target. loadDescriptions chains the rest: it takes the program folder's
 * schema or downloads one, reads it, reformats it with libxml and puts the fields' readable
 * documentation before it.
 */
#include "validate/schema_download.h"

#include "base/input_file.h"
#include "validate/schema_elements.h"

#include "base/program_files.h"

#include "base/report.h"
#include "base/safe_file.h"
#include "base/work_progress.h"
#include "base/xml_services.h"
#include "validate/curl_calls.h"
#include "validate/schema_locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <libxml/parser.h>

DownloadView::~DownloadView() = default;

namespace {

const QString kSchemaName = QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd");

// The state writeBody and onProgress share through libcurl's user pointers; it lives on
// downloadToFile's stack for the length of easyPerform. expected stays -1 until a total is
// reported, and the flags tell afterwards which callback ended the transfer.
struct Transfer
{
    SafeFile *file;
    DownloadView *view;
    WorkProgress *port;
    qint64 expected = -1;
    qint64 written = 0;
    bool begun = false;
    bool cancelled = false;
    bool tooLarge = false;
};

// Bytes are counted before writing, so the chunk that would cross kMaxSchemaBytes is never
// written. Returning anything but size*count makes libcurl abort with a write error; a failed file
// write also returns 0, and then only the curl code tells why.
size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    t->written += qint64(size * count);
    if (t->written > SchemaLocator::kMaxSchemaBytes) {
        t->tooLarge = true; // an endless answer ends here
        return 0;
    }
    return t->file->write(data, qsizetype(size * count)) ? size * count : 0;
}

// begins runs once, at the first positive total; a server that sends no length never triggers it,
// and the progress text then shows 0 as the total.
int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (!t->begun && total > 0) {
        t->begun = true;
        t->expected = total;
        t->view->begins(total);
    }
    // easyPerform blocks this thread, so events are processed here to keep the window answering
    // and to see a cancel request.
    t->port->processEvents();
    // "Przerwij" in the window, Ctrl+C on the command line
    if (t->port->cancelRequested() ||
        !t->view->progress(QStringLiteral("Pobieranie=%1/%2").arg(now).arg(t->expected > 0 ? t->expected : 0), now)) {
        t->cancelled = true;
        return 1; // closes the connection
    }
    return 0;
}

} // namespace

namespace SchemaDownload {

// Takes the value on the first line holding the key, e.g. noNamespaceSchemaLocation="a.xsd" gives
// a.xsd. Only 255 characters after the key are searched; an empty value or no closing quote gives
// an empty result, and later lines are not tried.
QString schemaAddressOfTemplate(const QString &templ)
{
    const QString key = QStringLiteral("noNamespaceSchemaLocation=\"");
    for (const QString &line : templ.split(u'\n')) {
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            continue;
        const QString rest = line.mid(at + key.size(), 255);
        const qsizetype quote = rest.indexOf(u'"');
        return quote > 0 ? rest.left(quote) : QString();
    }
    return QString();
}

// Returns true only when the target holds the checked answer; each failure is reported once
// through report. Until the rename, the temporary file is removed when answer goes out of scope.
bool downloadToFile(WorkProgress *port, Report &report, DownloadView *view, const QString &heading,
                    const QString &address, const QString &target,
                    const std::function<QString(const QString &)> &problem)
{
    // the answer goes to a file of its own first: only what passes the check takes the name
    QTemporaryFile answer(QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral("pobierane-XXXXXX.xsd")));
    if (!answer.open()) {
        report.fail(Report::Code::Io, QStringLiteral("Błąd pobierania ") + address + QStringLiteral("\r") +
                                          QStringLiteral("%1: %2").arg(target, fileReason(answer)));
        return false;
    }
    // the progress window opens only once there is a file to download into
    SafeFile file(answer.fileName());
    if (!file.open()) {
        report.fail(Report::Code::Io, QStringLiteral("Błąd pobierania ") + address + QStringLiteral("\r") +
                                          QStringLiteral("%1: %2").arg(target, file.errorString()));
        return false;
    }
    view->setUp(QStringLiteral("Pobieranie pliku ") + heading, heading, address);
    Transfer t{&file, view, port};
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    QString failure;
    const CurlCalls *c = nullptr;
    // The host check comes first, so with the network off libcurl is never loaded.
    if (!SchemaLocator::hostAllowed(address))
        failure = QStringLiteral("sieć jest wyłączona (TAVRIX_NO_NETWORK)");
    else
        c = CurlCalls::get(&failure); // nullptr: failure says why
    if (!c) {
        // nothing fetched; failure holds the reason
    } else if (CURL *curl = c->easyInit()) {
        const QByteArray url = address.toUtf8();
        curl_slist *headers = nullptr;
        headers = c->slistAppend(headers, "Accept: text/html,*/*");
        headers = c->slistAppend(headers, "Content-Type: text/html; charset=ISO-8859-1");
        c->easySetopt(curl, CURLOPT_URL, url.constData());
        c->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
        c->easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "iso-8859-2, identity");
        c->easySetopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
        c->easySetopt(curl, CURLOPT_COOKIEFILE, "");
        c->easySetopt(curl, CURLOPT_PROXY, "");
        // With redirects not followed, a 3xx answer reaches the status check below and fails
        // there.
        c->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // no secure transport: an https address fails like any other download error
        c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        c->easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
        SchemaLocator::limitTransfer(curl);
        // HTTP statuses of 400 and above end the transfer as a curl error, before any body is
        // written.
        c->easySetopt(curl, CURLOPT_FAILONERROR, 1L);
        c->easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        c->easySetopt(curl, CURLOPT_WRITEDATA, &t);
        c->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        c->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        c->easySetopt(curl, CURLOPT_XFERINFODATA, &t);
        code = c->easyPerform(curl);
        // Read even after a failed perform; status stays 0 when no answer came.
        c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        c->easyCleanup(curl);
        c->slistFreeAll(headers);
        // Order matters: an abort from either callback also leaves a curl error code, so the flags
        // are checked before code to give the real reason.
        if (t.cancelled)
            failure = QStringLiteral("Przerwano przez użytkownika");
        else if (t.tooLarge)
            failure = SchemaLocator::tooLargeReason();
        else if (code != CURLE_OK)
            failure = SchemaLocator::curlReason(code, errorText);
        else if (status < 200 || status > 299) // a redirect is not followed: it is no schema
            failure = QStringLiteral("serwer odpowiedział kodem %1, a nie plikiem").arg(status);
    } else {
        failure = QStringLiteral("nie udało się uruchomić klienta HTTP");
    }
    const bool ok = failure.isEmpty();
    view->over(ok ? QStringLiteral("Pobrano") : QStringLiteral("Przerwano"));
    if (!ok) {
        // The partial download is discarded; the temporary file is removed with answer.
        file.cancel();
        report.fail(Report::Code::Io, QStringLiteral("Błąd pobierania z ") + address + QStringLiteral("\r") + failure);
        return false;
    }
    if (!file.commit()) {
        report.fail(Report::Code::Io,
                    QStringLiteral("Błąd pobierania ") + address + QStringLiteral("\r") + file.errorString());
        return false;
    }
    // The check reads the committed temporary file, so it sees exactly the bytes that would take
    // the target's name.
    if (const QString wrong = problem ? problem(answer.fileName()) : QString(); !wrong.isEmpty()) {
        // a login page or any answer that is not what was asked for is kept nowhere
        report.fail(Report::Code::Io, QStringLiteral("Błąd pobierania z ") + address +
                                          QStringLiteral("\rOdpowiedź serwera nie jest oczekiwanym plikiem (") + wrong +
                                          QStringLiteral("); nie zapisano jej."));
        return false;
    }
    // QFile::rename does not replace an existing file, so the old target is removed first; if the
    // rename then fails the old schema is already gone.
    QFile::remove(target);
    if (!answer.rename(target)) {
        report.fail(Report::Code::Io, QStringLiteral("Błąd pobierania ") + address + QStringLiteral("\r") +
                                          QStringLiteral("%1: %2").arg(target, fileReason(answer)));
        return false;
    }
    // The file now has the target's name and must outlive answer.
    answer.setAutoRemove(false);
    port->processEvents();
    return true;
}

// Returns the text parsed and dumped indented as UTF-8, or the parser's reason with its line.
Result<QString> reformat(const QString &text)
{
    XmlError parseError;
    XmlDocPtr doc = Xml::parseText(text, &parseError);
    if (!doc)
        return Failure(parseError.reason + QStringLiteral(" (line %1)").arg(parseError.line));
    xmlChar *bytes = nullptr;
    int size = 0;
    // the text is shown as Unicode: dump as UTF-8, then put the source's own declaration back
    // (or none, when it had none): nothing is added to what the file says of itself
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    QString out = QString::fromUtf8(reinterpret_cast<const char *>(bytes), size);
    xmlFree(bytes);
    static const QRegularExpression declaration(QStringLiteral(R"(^\s*(<\?xml\s[^>]*\?>))"));
    const QRegularExpressionMatch own = declaration.match(text);
    // libxml's first line is its own declaration; it is replaced by the source's, e.g. a source
    // declaring another encoding keeps that line, and a source with none gets none.
    if (out.startsWith(QStringLiteral("<?xml"))) {
        const qsizetype end = out.indexOf(u'\n');
        out = (own.hasMatch() ? own.captured(1) + u'\n' : QString()) + out.mid(end + 1);
    }
    return out;
}

QString prompt(const QString &programDir)
{
    return QStringLiteral("Wczytaj dane z pliku: ") + QDir::toNativeSeparators(QDir(programDir).filePath(kSchemaName));
}

bool loadDescriptions(WorkProgress *port, Report &report, DownloadView *view, const QString &programDir,
                      const QString &templ, QString *pageText)
{
    // the program folder's own schema, else the one shipped with the program, else a download
    QString path = ProgramFiles::mainSchema(programDir);
    // No schema in the program folder: download one under kSchemaName there. A missing address or
    // failed download adds a NotFound failure after anything downloadToFile reported.
    if (path.isEmpty()) {
        path = QDir(programDir).filePath(kSchemaName);
        const QString address = schemaAddressOfTemplate(templ);
        if (address.isEmpty() || !downloadToFile(port, report, view, QStringLiteral("Pobieranie:") + kSchemaName,
                                                 address, path, ProgramFiles::mainSchemaProblem)) {
            report.fail(Report::Code::NotFound, QStringLiteral("Brak pliku : ") + path);
            return false;
        }
    }
    QFile file;
    if (Result<> opened = openInput(file, path); !opened) {
        report.fail(Report::Code::Io, opened.reason());
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    // fromUtf8 keeps a byte-order mark as U+FEFF; it is dropped so the text starts with the XML
    // itself.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Result<QString> formatted = reformat(text);
    if (!formatted) {
        *pageText = text; // the file as read, unformatted
        report.fail(Report::Code::InvalidInput, formatted.reason());
        return false;
    }
    // each field's documentation as readable text first, the schema's source after it
    const QString readable = SchemaElements::readableText(path);
    *pageText = readable.isEmpty() ? std::move(*formatted)
                                   : readable + QStringLiteral("\n\nŹródło schematu (XSD):\n\n") + *formatted;
    return true;
}

} // namespace SchemaDownload
