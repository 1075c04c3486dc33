/*
 * Loads a JPK_FA file into the header controls and the four document tables. load first scans the
 * whole file in one stream (scanRecords), which checks that it is well formed, names its root and
 * reads the records in their usual order. readHeader then opens a second reader and copies the
 * first Naglowek and Podmiot1 into a small document of its own. Runs sets whether readRecords
 * takes further passes, each with a fresh reader that expands one depth-1 record at a time and
 * hands it to readRecord. Reader errors go through onReaderError into m_readError and
 * m_readFailed, and any failure makes load truncate each table back to the row count it had
 * before.
 */
#include "jpk/jpk_reader.h"
#include "base/input_file.h"

#include "base/characters.h"
#include "base/controls.h"
#include "base/settings_file.h"
#include "base/work_progress.h"
#include "base/xml_scan.h"
#include "base/xml_services.h"
#include "jpk/node_path.h"
#include "jpk/reader_runs.h"
#include "tables/document_tables.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#include <libxml/xmlreader.h>
#include <limits>
#include <memory>
#include <string_view>

namespace {

// Frees the libxml text reader when a ReaderPtr leaves scope, so every early return in the readers
// below releases its parser.
struct ReaderDeleter
{
    void operator()(xmlTextReader *r) const { xmlFreeTextReader(r); }
};
using ReaderPtr = std::unique_ptr<xmlTextReader, ReaderDeleter>;

// The first error of a reader, kept for the message instead of going to stderr.
void onReaderError(void *arg, xmlErrorPtr error)
{
    // arg is the pair passed to openReader: the error to fill and the flag telling that one is
    // already held. Warnings (level below XML_ERR_ERROR) and every error after the first are
    // ignored, so the message names the first real error.
    auto *sink = static_cast<std::pair<XmlError *, bool *> *>(arg);
    if (!error || error->level < XML_ERR_ERROR || *sink->second)
        return;
    *sink->second = true;
    sink->first->code = error->code;
    sink->first->reason = Xml::parserReason(error->code, QString::fromUtf8(error->message).trimmed());
    sink->first->line = error->line;
    sink->first->column = error->int2;
}

ReaderPtr openReader(const QString &path, std::pair<XmlError *, bool *> *sink)
{
    // the file was read once already; one put in its place since then is read only if regular
    if (!checkInput(path))
        return nullptr;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. The sink is the
    // handler's argument, so it must outlive the reader; each caller keeps it on its own stack
    // frame for that reason.
    ReaderPtr reader(xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET));
    if (reader)
        xmlTextReaderSetStructuredErrorHandler(reader.get(), onReaderError, sink);
    return reader;
}

// True only for a text node made entirely of white space.
bool isBlankText(const xmlNode *node)
{
    return node && (node->type == XML_TEXT_NODE) && xmlIsBlankNode(const_cast<xmlNode *>(node));
}

// The next sibling as the program's DOM sees it: text that is only white space is not a node.
// White space, comments and processing instructions are no part of the records.
bool isPassedOver(const xmlNode *n)
{
    return isBlankText(n) || n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE;
}

// Used by readRecord to walk the order lines, so blank text, comments and processing instructions
// between two lines do not end the run of lines.
xmlNode *nextSibling(xmlNode *node)
{
    xmlNode *n = node->next;
    while (n && isPassedOver(n))
        n = n->next;
    return n;
}

// An element that holds only blank text, comments or processing instructions counts as empty;
// readRecord neither counts nor appends such an order line.
bool hasChildNodes(const xmlNode *node)
{
    for (const xmlNode *c = node->children; c; c = c->next)
        if (!isPassedOver(c))
            return true;
    return false;
}

// Positions the reader on the first child of the document element; false when it has none.
bool toFirstChildOfRoot(xmlTextReader *reader)
{
    int ret;
    // Reads until the first element at depth 0, the root. After its start tag, one more read lands
    // either on its first child at depth 1 or on the root's end tag at depth 0; only the first
    // case returns true.
    while ((ret = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderDepth(reader) == 0 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
            if (xmlTextReaderIsEmptyElement(reader))
                return false;
            return xmlTextReaderRead(reader) == 1 && xmlTextReaderDepth(reader) == 1;
        }
    }
    return false;
}

bool isCommentOrInstruction(xmlTextReader *reader)
{
    const int type = xmlTextReaderNodeType(reader);
    return type == XML_READER_TYPE_COMMENT || type == XML_READER_TYPE_PROCESSING_INSTRUCTION;
}

// A text node counts as white space too when every byte is 32 or less. This is the same rule
// storeText uses to trim a value.
bool isWhitespaceNode(xmlTextReader *reader)
{
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
        return true;
    if (type == XML_READER_TYPE_TEXT) {
        const xmlChar *v = xmlTextReaderConstValue(reader);
        for (; v && *v; ++v)
            if (*v > 32)
                return false;
        return true;
    }
    return false;
}

} // namespace

JpkReader::JpkReader(const WorkContext &context, bool append)
    : m_ws(context), m_progress(context.progress), m_append(append)
{
}

// Uses its own sink, so a failed read leaves the load's error untouched. It stops at the first
// Naglowek at depth 1, and xmlTextReaderNext skips the subtrees of the siblings before it. A first
// KodFormularza with an unknown code gives 0, as does a Naglowek with no KodFormularza. For
// example, "JPK_FA (3)" matches at v = 3.
int JpkReader::structureVersion(const QString &path)
{
    // KodFormularza's kodSystemowy in the first Naglowek among the children of JPK
    XmlError ignored;
    bool failed = false;
    std::pair<XmlError *, bool *> sink(&ignored, &failed);
    ReaderPtr reader = openReader(path, &sink);
    if (!reader || !toFirstChildOfRoot(reader.get()))
        return 0;
    while (xmlTextReaderDepth(reader.get()) == 1) {
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT &&
            Xml::str(xmlTextReaderConstLocalName(reader.get())) == u"Naglowek") {
            // The expanded subtree belongs to the reader and is only walked here, before the
            // reader moves on.
            xmlNode *naglowek = xmlTextReaderExpand(reader.get());
            for (xmlNode *n = naglowek ? naglowek->children : nullptr; n; n = n->next) {
                if (n->type != XML_ELEMENT_NODE || Xml::localName(n) != u"KodFormularza")
                    continue;
                const QString code = Xml::attribute(n, QStringLiteral("kodSystemowy"));
                for (int v = 1; v <= 4; ++v)
                    if (code == QStringLiteral("JPK_FA (%1)").arg(v))
                        return v;
                return 0;
            }
            return 0;
        }
        if (xmlTextReaderNext(reader.get()) != 1)
            break;
    }
    return 0;
}

bool JpkReader::readHeader(const QString &path, int *version)
{
    // The first Naglowek and Podmiot1 among the children of JPK, read as one small document.
    std::pair<XmlError *, bool *> sink(&m_readError, &m_readFailed);
    ReaderPtr reader = openReader(path, &sink);
    // The expanded nodes are not kept past the next move of the reader. They are therefore
    // deep-copied (xmlDocCopyNode with 1) under a JPK root of this document, and the NodePath
    // lookups below work on that root.
    XmlDocPtr holder(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlNode *root = xmlNewDocNode(holder.get(), nullptr, reinterpret_cast<const xmlChar *>("JPK"), nullptr);
    xmlDocSetRootElement(holder.get(), root);
    bool haveNaglowek = false, havePodmiot = false;
    if (reader && toFirstChildOfRoot(reader.get())) {
        while (!(haveNaglowek && havePodmiot) && xmlTextReaderDepth(reader.get()) == 1) {
            if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT) {
                const QString local = Xml::str(xmlTextReaderConstLocalName(reader.get()));
                // For any name other than Naglowek this refers to havePodmiot. The next condition
                // still checks the name, so only the first Naglowek and the first Podmiot1 are
                // copied. The loop ends once both are held.
                bool &have = local == u"Naglowek" ? haveNaglowek : havePodmiot;
                if ((local == u"Naglowek" || local == u"Podmiot1") && !have) {
                    if (xmlNode *expanded = xmlTextReaderExpand(reader.get())) {
                        xmlAddChild(root, xmlDocCopyNode(expanded, holder.get(), 1));
                        have = true;
                    }
                }
            }
            if (xmlTextReaderNext(reader.get()) != 1)
                break;
        }
    }
    xmlNode *naglowek = NodePath::findOrReport(&m_report, root, QStringLiteral("Naglowek"), false);
    Controls &c = (*m_ws.controls);
    *version = 4;
    if (naglowek) {
        if (xmlNode *kod = NodePath::findOrReport(&m_report, naglowek, QStringLiteral("KodFormularza"), false)) {
            const QString code = Xml::attribute(kod, QStringLiteral("kodSystemowy"));
            struct Known
            {
                const char *code;
                int version;
            };
            // Codes are compared exactly. Any other code makes readHeader return false, and load
            // then rolls back.
            const Known known[] = {{"JPK_FA (4)", 4}, {"JPK_FA (3)", 3}, {"JPK_FA (2)", 2}, {"JPK_FA (1)", 1}};
            int v = 0;
            for (const Known &k : known)
                if (code == QLatin1String(k.code))
                    v = k.version;
            if (v == 0) {
                // a refusal is a failure: the step ends so, and nothing after it works on no data
                m_report.fail(
                    Report::Code::Refused,
                    QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"JPK_FA (4)\""));
                return false;
            }
            // an older structure is converted: the command asked the user before the load
            *version = v;
        }
        c.setText(
            QStringLiteral("ed_DataWytworzeniaJPK_Text"),
            NodePath::readValue(&m_report, naglowek, QStringLiteral("DataWytworzeniaJPK"), QString(), false, false));
        c.setDate(QStringLiteral("ed_DataOd_Date"),
                  NodePath::readDate(&m_report, naglowek, QStringLiteral("DataOd"), true));
        c.setDate(QStringLiteral("ed_DataDo_Date"),
                  NodePath::readDate(&m_report, naglowek, QStringLiteral("DataDo"), true));
        c.setText(QStringLiteral("ed_KodUrzedu_Text"),
                  NodePath::readValue(&m_report, naglowek, QStringLiteral("KodUrzedu"), QString(), false, false));
    }
    if (xmlNode *podmiot = NodePath::findOrReport(&m_report, root, QStringLiteral("Podmiot1"), false)) {
        if (xmlNode *ident =
                NodePath::findOrReport(&m_report, podmiot, QStringLiteral("IdentyfikatorPodmiotu"), false)) {
            c.setText(QStringLiteral("ed_NIP_Text"), NodePath::readText(ident, QStringLiteral("NIP")));
            // EUPLVATID and IMPLVATID are read only for structure 4; for older files those
            // controls keep their values.
            if (*version == 4) {
                c.setText(QStringLiteral("ed_EUPLVATID_Text"), NodePath::readText(ident, QStringLiteral("EUPLVATID")));
                c.setText(QStringLiteral("ed_IMPLVATID_Text"), NodePath::readText(ident, QStringLiteral("IMPLVATID")));
            }
            c.setText(QStringLiteral("ed_PelnaNazwa_Text"),
                      NodePath::readValue(&m_report, ident, QStringLiteral("PelnaNazwa"), QString(), false, false));
        }
        if (xmlNode *adres = NodePath::findOrReport(&m_report, podmiot, QStringLiteral("AdresPodmiotu"), false)) {
            // Each address element goes to the control of the same name, e.g. Ulica to
            // ed_Ulica_Text.
            for (const char *name : {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu",
                                     "Miejscowosc", "KodPocztowy"})
                c.setText(QStringLiteral("ed_%1_Text").arg(QString::fromLatin1(name)),
                          NodePath::readText(adres, QString::fromLatin1(name)));
        }
    }
    return true;
}

// kind 0 is an invoice, 1 an invoice line and 2 an order with its lines inside it. Each record is
// counted before its fields are stored, so noteUnread can name it. store looks up the field
// through the name cache of the table's kind. It counts each cut text in m_cut, and for an unread
// number it notes the element's whole content (xmlNodeGetContent, freed right after).
void JpkReader::readRecord(int kind, xmlNode *node)
{
    DocumentTables &t = (*m_ws.tables);
    auto store = [this](const xmlNode *child, DocumentTable &table) {
        const int field = fieldOf(child, table, int(table.kind()));
        bool unread = false;
        if (!setFieldFromElement(child, table, field, &unread))
            ++m_cut;
        if (unread) {
            xmlChar *text = xmlNodeGetContent(child);
            noteUnread(table, field, text ? reinterpret_cast<const char *>(text) : "");
            xmlFree(text);
        }
    };
    switch (kind) {
    case 0:
        ++m_invoices;
        t.invoices.beginAppend();
        // (the JPK_FA(1) kind "POZ" becomes VAT once the whole file is read, in load)
        for (xmlNode *child = node->children; child; child = child->next)
            store(child, t.invoices);
        t.invoices.commitAppend();
        break;
    case 1:
        ++m_lines;
        t.invoiceLines.beginAppend();
        for (xmlNode *child = node->children; child; child = child->next)
            store(child, t.invoiceLines);
        t.invoiceLines.commitAppend();
        break;
    case 2: {
        ++m_orders;
        t.orders.beginAppend();
        // The order's own fields are the children before the first ZamowienieWiersz. From that
        // element on, each following sibling with the same qualified name is a line, until the
        // first sibling of another name. Children after the lines are not stored. With no line,
        // firstLine stays null and the loop does not run.
        xmlNode *firstLine = nullptr;
        for (xmlNode *child = node->children; child; child = child->next) {
            if (Xml::localName(child) == u"ZamowienieWiersz") {
                firstLine = child;
                break;
            }
            store(child, t.orders);
        }
        t.orders.commitAppend();
        const QString lineName = Xml::nodeName(firstLine);
        for (xmlNode *line = firstLine; line && Xml::nodeName(line) == lineName; line = nextSibling(line)) {
            if (!hasChildNodes(line))
                continue;
            ++m_orderLines;
            t.orderLines.beginAppend();
            for (xmlNode *child = line->children; child; child = child->next)
                store(child, t.orderLines);
            t.orderLines.commitAppend();
        }
        break;
    }
    }
}

// Runs passes from firstPass up to pass 2. Each pass opens a new reader and clears the name cache,
// because cached pointers belong to the old parser's dictionary. It walks the depth-1 siblings
// with xmlTextReaderNext. runs.sibling picks the kind of each sibling, and a kind of -1 means it
// is not read in this pass. A reader error stops at once. When endPass returns false, no further
// pass is needed.
bool JpkReader::readRecords(const QString &path, Runs &runs, int firstPass)
{
    for (int pass = firstPass; pass < 3; ++pass) {
        std::pair<XmlError *, bool *> sink(&m_readError, &m_readFailed);
        ReaderPtr reader = openReader(path, &sink);
        if (!reader)
            return false;
        forgetFieldNames(); // the names are keyed by this parser's dictionary
        runs.startPass();
        if (toFirstChildOfRoot(reader.get())) {
            do {
                // Ends at the root's end tag or at any node not at depth 1.
                if (xmlTextReaderDepth(reader.get()) != 1 ||
                    xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_END_ELEMENT)
                    break;
                if (isWhitespaceNode(reader.get()) || isCommentOrInstruction(reader.get()))
                    continue;
                const bool element = xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT;
                const QString qname = element ? Xml::str(xmlTextReaderConstName(reader.get())) : QString();
                const QString local = element ? Xml::str(xmlTextReaderConstLocalName(reader.get())) : QString();
                const int kind = runs.sibling(element, qname, local);
                if (kind >= 0) {
                    if (xmlNode *node = xmlTextReaderExpand(reader.get()))
                        readRecord(kind, node);
                    // Progress is updated every 1024 records (e.g. at 1024 and 2048), in KiB, as
                    // bytes shifted right by 10.
                    if ((++m_records & 0x3ff) == 0) {
                        m_progress->progressPosition(int(xmlTextReaderByteConsumed(reader.get()) >> 10));
                        m_progress->pump();
                    }
                }
            } while (xmlTextReaderNext(reader.get()) == 1);
        }
        if (m_readFailed)
            return false;
        if (!runs.endPass())
            break;
    }
    return true;
}

bool JpkReader::load(const QString &path)
{
    DocumentTables &t = (*m_ws.tables);
    // The order of this array is kept by rollBack and dropFirst, which both work from order lines
    // back to invoices.
    DocumentTable *const tables[4] = {&t.invoices, &t.invoiceLines, &t.orders, &t.orderLines};
    int before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = tables[k]->storedCount();
    // a load that fails keeps nothing of the file: what it added is taken back
    auto rollBack = [&] {
        for (int k = 3; k >= 0; --k)
            tables[k]->truncate(before[k]);
        t.resumeViews();
    };
    t.suspendViews();
    m_progress->progressUnit(QStringLiteral("KiB"));
    // The bar's maximum is the file size in KiB, clamped to int; e.g. a 5 MiB file gives 5120.
    m_progress->progressShow(0, int(std::min<qint64>(QFileInfo(path).size() >> 10, std::numeric_limits<int>::max())));
    // One stream checks the whole file and reads the records that stand in their usual order.
    Runs runs;
    runs.startPass();
    XmlRootInfo root;
    XmlError error;
    const bool wellFormed = scanRecords(path, runs, &root, &error);
    m_progress->progressHide();
    // Cancellation is checked once the scan ends. The tables are rolled back before
    // CommandCancelled is thrown.
    if (m_progress->cancelRequested()) {
        rollBack();
        throw CommandCancelled{};
    }
    if (!wellFormed) {
        rollBack();
        m_report.fail(Report::Code::InvalidInput,
                      QStringLiteral("Błąd wczytania pliku XML\r") + Xml::parserMessage(error));
        return false;
    }
    // Only the root's local name is compared, so a prefixed JPK root is accepted.
    if (root.localName != u"JPK") {
        rollBack();
        m_report.fail(Report::Code::Refused, QStringLiteral("Plik XML nie zawiera bloku <JPK>"));
        m_report.info(QStringLiteral("Plik nie zawierał żadnych pozycji"));
        return false;
    }
    if (!readHeader(path, &m_version)) {
        rollBack();
        return false;
    }
    // runs out of their usual order take further passes
    if (runs.endPass()) {
        m_progress->progressShow(0,
                                 int(std::min<qint64>(QFileInfo(path).size() >> 10, std::numeric_limits<int>::max())));
        readRecords(path, runs, 1);
        m_progress->progressHide();
    }
    if (m_readFailed) {
        rollBack();
        // The message also shows the text of the file's line where the first error was met.
        m_readError.sourceText = Xml::lineOfFile(path, m_readError.line);
        m_report.fail(Report::Code::InvalidInput,
                      QStringLiteral("Błąd wczytania pliku XML\r") + Xml::parserMessage(m_readError));
        return false;
    }
    if (m_version == 1) {
        // in JPK_FA(1) "POZ" was an invoice kind of its own; it is a VAT invoice now
        const int kind = t.invoices.fieldIndex(QStringLiteral("RodzajFaktury"));
        // Only the rows this load added (from before[0] on) are converted from POZ to VAT.
        for (int row = before[0]; row < t.invoices.storedCount(); ++row) {
            if (t.invoices.textAt(row, kind).view() == u"POZ")
                t.invoices.setStoredValue(row, kind, QStringLiteral("VAT"));
        }
    }
    // without appending, the file's records take the place of those the tables held
    if (!m_append)
        for (int k = 3; k >= 0; --k)
            tables[k]->dropFirst(before[k]);
    // Without appending, dropFirst has already removed the rows held before the load. The views
    // resume only after that, and the lines are then linked to the invoices.
    t.resumeViews();
    t.linkLinesToInvoices();

    QString summary;
    // For example, 3 invoices with 10 lines give "3 - Faktur (pozycji:10)"; an order line is
    // appended only when there are orders.
    if (m_invoices > 0)
        summary = QStringLiteral("%1 - Faktur (pozycji:%2)").arg(m_invoices).arg(m_lines);
    if (m_orders > 0)
        summary += QStringLiteral("\r\n%1 - Zamówień (pozycji:%2)").arg(m_orders).arg(m_orderLines);
    if (m_invoices > 0 || m_orders > 0)
        m_report.info(QStringLiteral("Wczytano dokumentów:\r\n") + summary);
    else
        m_report.info(QStringLiteral("Plik nie zawierał żadnych pozycji"));
    if (m_cut > 0)
        m_report.info(QStringLiteral("Skrócono %1 wartości dłuższych niż ich pola w tabelach.").arg(m_cut));
    if (m_unreadCount > 0) {
        // a number the schema's type does not allow is no number: the field got 0,00, and the
        // control sums written from it would differ from the file's
        QString text =
            QStringLiteral("Liczb niezgodnych z typem pola w schemie (zapisano 0,00): %1").arg(m_unreadCount);
        for (const QString &note : std::as_const(m_unread))
            text += QStringLiteral("\r\n  ") + note;
        // m_unread holds at most 20 notes, because noteUnread stops keeping them past that. For
        // example, 25 unread numbers give 20 notes and "… i 5 więcej".
        if (m_unreadCount > m_unread.size())
            text += QStringLiteral("\r\n  … i %1 więcej").arg(m_unreadCount - m_unread.size());
        m_report.info(text);
    }
    // A file that held no invoice and no order returns false even though its header was read into
    // the controls.
    return m_invoices > 0 || m_orders > 0;
}
