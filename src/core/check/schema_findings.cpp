#include "check/schema_findings.h"
#include "base/input_file.h"

#include "base/program_files.h"
#include "base/work_progress.h"
#include "base/xml_services.h"
#include "jpk/jpk_template.h"
#include "tables/display_text.h"
#include "validate/schema_elements.h"
#include "validate/validator.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>
#include <limits>
#include <memory>
#include <optional>

namespace {

struct RawError
{
    int line;
    QString message;
    int record = -1; // the record it belongs to when known; otherwise found by its line
};

void collectAll(void *data, xmlErrorPtr error)
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    auto *errors = static_cast<QList<RawError> *>(data);
    if (errors->size() < 100000) // a file broken everywhere still gives a report of bounded size
        errors->append({error->line, QString::fromUtf8(error->message).trimmed()});
}

// One record of the file: where it starts and what names it.
struct Record
{
    int startLine;
    QString kind;
    int number;          // its number among the records of its kind
    QString invoice;     // P_2A, P_2B or P_2AZ
    int line = 0;        // a line's number among its invoice's lines
    QList<int> subLines; // the start lines of an order's ZamowienieWiersz
    int index = 0;       // its place among the file's top-level elements
};

QString childText(xmlNode *node, const char *name)
{
    for (xmlNode *c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar *>(name)))
            return XmlString(xmlNodeGetContent(c)).toString().trimmed();
    return QString();
}

// Grosze in 128 bits: ten million amounts of 16 integer digits add up without overflow.
__extension__ typedef __int128 Grosze;

// An amount of the file in grosze, exactly as written ("-1234.5" → -123450, every one of 18
// digits kept); false for what is no xs:decimal of at most two decimals.
bool groszeOf(const QString &written, Grosze *value)
{
    const QString text = written.trimmed();
    qsizetype i = 0;
    const bool negative = i < text.size() && text.at(i) == u'-';
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    Grosze units = 0;
    int digits = 0, decimals = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9' || digits >= 30 || decimals >= 2)
            return false;
        units = units * 10 + (c.unicode() - u'0');
        ++digits;
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0)
        return false;
    for (int d = std::max(decimals, 0); d < 2; ++d)
        units *= 10;
    *value = negative ? -units : units;
    return true;
}

// Grosze as the file writes an amount: "-1234.50".
QString groszeText(Grosze value)
{
    const bool negative = value < 0;
    __extension__ unsigned __int128 v = negative ? -static_cast<unsigned __int128>(value) : value;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v > 0);
    while (digits.size() < 3)
        digits.prepend(u'0');
    digits.insert(digits.size() - 2, u'.');
    return negative ? u'-' + digits : digits;
}

// Whether grosze fit the schema's amount type (18 digits, 2 of them after the point).
bool fitsAmount(Grosze value)
{
    const Grosze most = Grosze(1'000'000'000'000'000'000LL); // 10^18 grosze
    return value < most && value > -most;
}

// The control sums a file states and what its records add up to.
struct ControlSums
{
    struct Sum
    {
        const char *ctrl, *count, *value; // the control element and its two children
        qint64 records = 0;               // counted from the records
        Grosze total = 0;                 // their amounts added up
        QString statedCount, statedValue;
        int line = 0; // where the control element starts, 0: the file has none
        bool present = false;
    };
    Sum sums[3] = {{"FakturaCtrl", "LiczbaFaktur", "WartoscFaktur", 0, 0, {}, {}, 0, false},
                   {"FakturaWierszCtrl", "LiczbaWierszyFaktur", "WartoscWierszyFaktur", 0, 0, {}, {}, 0, false},
                   {"ZamowienieCtrl", "LiczbaZamowien", "WartoscZamowien", 0, 0, {}, {}, 0, false}};
};

// The records of the file that hold one of `errorLines` (sorted), in their order, read as a
// stream; the control sums of all on the way. Only those with an error are kept: a file of a
// million records with three errors keeps three.
// Lets the user's events run now and then in a long walk; "Przerwij" or Ctrl+C ends it
// (CommandCancelled).
struct Breather
{
    WorkProgress *port;
    int count = 0;
    void operator()()
    {
        if (port && (++count & 0xfff) == 0)
            port->pump();
    }
};

QList<Record> recordsOf(const QString &path, ControlSums *control, const std::vector<int> &errorLines,
                        Breather &breathe)
{
    QList<Record> records;
    std::optional<Record> pending;
    size_t e = 0;
    // the record before `nextStart` is kept when an error line falls in it
    auto settle = [&](int nextStart) {
        if (!pending)
            return;
        while (e < errorLines.size() && errorLines[e] < pending->startLine)
            ++e;
        if (e < errorLines.size() && errorLines[e] < nextStart)
            records << *pending;
        pending.reset();
    };
    int index = -1;
    std::unique_ptr<xmlTextReader, void (*)(xmlTextReader *)> reader(
        checkInput(path) ? xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET) : nullptr,
        xmlFreeTextReader);
    if (!reader)
        return records;
    xmlTextReaderSetStructuredErrorHandler(
        reader.get(), [](void *, xmlErrorPtr) {}, nullptr);
    QHash<QString, int> counts, linesOfInvoice;
    int ret = xmlTextReaderRead(reader.get());
    while (ret == 1) {
        const int depth = xmlTextReaderDepth(reader.get());
        if (depth == 1 && xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT) {
            breathe();
            const QString name = Xml::str(xmlTextReaderConstLocalName(reader.get()));
            Record r{xmlTextReaderGetParserLineNumber(reader.get()), name, 0, QString(), 0, {}};
            r.index = ++index;
            if (xmlNode *node = xmlTextReaderExpand(reader.get())) {
                r.startLine = std::min(r.startLine, int(xmlGetLineNo(node)));
                // what the control sums count and add up: P_15, P_11, WartoscZamowienia
                const struct
                {
                    const char *record, *amount;
                    int sum;
                } counted[] = {
                    {"Faktura", "P_15", 0}, {"FakturaWiersz", "P_11", 1}, {"Zamowienie", "WartoscZamowienia", 2}};
                for (const auto &c : counted) {
                    if (name != QLatin1String(c.record))
                        continue;
                    ControlSums::Sum &sum = control->sums[c.sum];
                    ++sum.records;
                    Grosze value = 0;
                    if (groszeOf(childText(node, c.amount), &value))
                        sum.total += value;
                }
                for (ControlSums::Sum &sum : control->sums) {
                    if (name != QLatin1String(sum.ctrl))
                        continue;
                    sum.present = true;
                    sum.line = r.startLine;
                    sum.statedCount = childText(node, sum.count);
                    sum.statedValue = childText(node, sum.value);
                }
                if (name == u"Faktura")
                    r.invoice = childText(node, "P_2A");
                else if (name == u"FakturaWiersz") {
                    r.invoice = childText(node, "P_2B");
                    r.line = ++linesOfInvoice[r.invoice];
                } else if (name == u"Zamowienie") {
                    r.invoice = childText(node, "P_2AZ");
                    for (xmlNode *c = node->children; c; c = c->next)
                        if (c->type == XML_ELEMENT_NODE &&
                            xmlStrEqual(c->name, reinterpret_cast<const xmlChar *>("ZamowienieWiersz")))
                            r.subLines << int(xmlGetLineNo(c));
                }
            }
            r.number = ++counts[r.kind];
            settle(r.startLine);
            pending = std::move(r);
            ret = xmlTextReaderNext(reader.get());
            continue;
        }
        ret = xmlTextReaderRead(reader.get());
    }
    settle(std::numeric_limits<int>::max());
    return records;
}

// The schema's own words for each element: the first sentence of its documentation, begun
// in lower case to follow the finding's own words.
QHash<QString, QString> documentationOf(const QString &schemaPath)
{
    QHash<QString, QString> docs;
    if (!QFile::exists(schemaPath))
        return docs;
    const QHash<QString, SchemaElement> elements = SchemaElements::read({schemaPath});
    for (auto it = elements.cbegin(); it != elements.cend(); ++it) {
        QString text = it.value().documentation;
        if (text.isEmpty())
            continue;
        text[0] = text.at(0).toLower();
        docs.insert(it.key(), text);
    }
    return docs;
}

bool structural(const QString &message)
{
    return message.contains(QStringLiteral("This element is not expected")) ||
           message.contains(QStringLiteral("Missing child element"));
}

// After a duplicated, missing or swapped element the validator checks nothing more of that
// record. A record like that is checked again alone: its elements put in the schema's order
// (as the design template lists them), repeats and strangers left out (they are reported
// already), each missing element stood in by the template's own; what that copy shows within
// the record's own elements is what the first pass could not see.
class RecordRecheck
{
public:
    explicit RecordRecheck(xmlSchemaPtr schema) : m_schema(schema)
    {
        XmlError error;
        m_template = Xml::parseText(designTemplate(), &error);
    }

    // The errors of the record `node` (a depth-1 element of the file) found in its repaired copy.
    QList<RawError> errorsOf(xmlNode *node, int record)
    {
        QList<RawError> found;
        if (!m_template)
            return found;
        // a fresh copy of the template document, its record of this kind replaced by the repaired one
        XmlDocPtr doc(xmlCopyDoc(m_template.get(), 1));
        xmlNode *slot = nullptr;
        for (xmlNode *c = xmlDocGetRootElement(doc.get())->children; c && !slot; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, node->name))
                slot = c;
        if (!slot)
            return found;
        xmlNode *copy = xmlDocCopyNode(node, doc.get(), 1);
        m_placeholders.clear();
        repair(copy, slot);
        xmlReplaceNode(slot, copy);
        xmlFreeNode(slot);
        m_record = copy;
        m_found = &found;
        m_recordIndex = record;
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(m_schema);
        if (!valid)
            return found;
        xmlSchemaSetValidStructuredErrors(valid, &RecordRecheck::collect, this);
        xmlSchemaValidateDoc(valid, doc.get());
        xmlSchemaFreeValidCtxt(valid);
        return found;
    }

private:
    // The children of `node` in the order of the template's `model`; what is missing comes from the model.
    void repair(xmlNode *node, xmlNode *model)
    {
        std::vector<xmlNode *> children;
        for (xmlNode *c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                children.push_back(c);
        std::vector<xmlNode *> ordered;
        for (xmlNode *m = model->children; m; m = m->next) {
            if (m->type != XML_ELEMENT_NODE)
                continue;
            const bool repeats = xmlStrEqual(m->name, reinterpret_cast<const xmlChar *>("ZamowienieWiersz"));
            bool any = false;
            for (xmlNode *&c : children) {
                if (!c || !xmlStrEqual(c->name, m->name) || (any && !repeats))
                    continue;
                any = true;
                if (m->children && xmlFirstElementChild(m))
                    repair(c, m);
                ordered.push_back(c);
                c = nullptr;
            }
            if (!any) {
                xmlNode *stand = xmlDocCopyNode(m, node->doc, 1);
                m_placeholders.insert(stand);
                ordered.push_back(stand);
            }
        }
        for (xmlNode *c : children)
            if (c) { // a repeat or a stranger: already reported
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            }
        for (xmlNode *c : ordered) {
            xmlUnlinkNode(c);
            xmlAddChild(node, c);
        }
    }

    static void collect(void *data, xmlErrorPtr error)
    {
        auto *self = static_cast<RecordRecheck *>(data);
        if (!error || error->level < XML_ERR_ERROR)
            return;
        // only what lies in the record's own elements
        bool inRecord = false;
        for (auto *n = static_cast<xmlNode *>(error->node); n; n = n->parent) {
            if (self->m_placeholders.contains(n))
                return;
            if (n == self->m_record) {
                inRecord = true;
                break;
            }
        }
        const QString message = QString::fromUtf8(error->message).trimmed();
        if (inRecord && !structural(message))
            self->m_found->append({error->line, message, self->m_recordIndex});
    }

    xmlSchemaPtr m_schema;
    XmlDocPtr m_template;
    QSet<xmlNode *> m_placeholders;
    xmlNode *m_record = nullptr;
    QList<RawError> *m_found = nullptr;
    int m_recordIndex = -1;
};

// The records (by their place in `records`) whose check stopped at a structural error, checked
// again; what they show that the first pass did not is added to `raw`.
void recheckStructural(const QString &path, xmlSchemaPtr schema, const QList<Record> &records, QList<RawError> *raw,
                       Breather &breathe)
{
    QHash<int, int> affected; // a record's place among the top-level elements → its place in `records`
    int last = -1;
    for (const RawError &r : std::as_const(*raw)) {
        if (!structural(r.message))
            continue;
        const auto after = std::upper_bound(records.cbegin(), records.cend(), r.line,
                                            [](int line, const Record &rec) { return line < rec.startLine; });
        if (after != records.cbegin()) {
            const Record &rec = *(after - 1);
            affected.insert(rec.index, int(after - records.cbegin()) - 1);
            last = std::max(last, rec.index);
        }
    }
    if (affected.isEmpty())
        return;
    std::unique_ptr<xmlTextReader, void (*)(xmlTextReader *)> reader(
        checkInput(path)
            ? xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES)
            : nullptr,
        xmlFreeTextReader);
    if (!reader)
        return;
    xmlTextReaderSetStructuredErrorHandler(
        reader.get(), [](void *, xmlErrorPtr) {}, nullptr);
    RecordRecheck recheck(schema);
    QSet<QPair<int, QString>> known;
    for (const RawError &r : std::as_const(*raw))
        known.insert({r.line, r.message});
    int index = -1;
    int ret = xmlTextReaderRead(reader.get());
    while (ret == 1 && index < last) { // the rest of the file needs no second look
        if (xmlTextReaderDepth(reader.get()) == 1 && xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT) {
            breathe();
            ++index;
            if (affected.contains(index))
                if (xmlNode *node = xmlTextReaderExpand(reader.get()))
                    for (const RawError &e : recheck.errorsOf(node, affected.value(index)))
                        if (!known.contains({e.line, e.message}) && raw->size() < 100000)
                            raw->append(e);
            ret = xmlTextReaderNext(reader.get());
            continue;
        }
        ret = xmlTextReaderRead(reader.get());
    }
    // the errors in the order of the file
    std::stable_sort(raw->begin(), raw->end(), [](const RawError &a, const RawError &b) { return a.line < b.line; });
}

} // namespace

namespace SchemaFindings {

Result<QList<Finding>> check(const QString &path, const QString &home, WorkProgress *user)
{
    QList<Finding> found;
    QList<Finding> *findings = &found;
    SilentProgress quiet; // no progress of its own: the check shows its own
    JpkValidator validator(&quiet, home);
    validator.documentPath = path;
    validator.useSchemaBesideProgram();
    if (!validator.prepare())
        return Failure(validator.report().error());
    if (user && user->cancelRequested())
        throw CommandCancelled{};
    QString failure;
    const std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> schema(validator.compileSchema(&failure), xmlSchemaFree);
    if (!failure.isEmpty())
        return Failure(
            QStringLiteral("Schemat %1 nie nadaje się do sprawdzenia: %2").arg(validator.schemaLocation, failure));
    QList<RawError> raw;
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema.get());
    int status = -1;
    if (valid) {
        xmlSchemaSetValidStructuredErrors(valid, collectAll, &raw);
        // the file is read through our own reader, which lets events run every 256 KiB and
        // stops libxml2 when the user stopped the command
        QFile file;
        if (openInput(file, path)) {
            ValidatedStream stream{&file, user};
            xmlParserInputBufferPtr input =
                xmlParserInputBufferCreateIO(ValidatedStream::read, nullptr, &stream, XML_CHAR_ENCODING_NONE);
            status = input ? xmlSchemaValidateStream(valid, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr) : -1;
        }
        xmlSchemaFreeValidCtxt(valid);
    }
    if (user && user->cancelRequested())
        throw CommandCancelled{};
    if (status < 0 && raw.isEmpty())
        return Failure(QStringLiteral("%1: plik nie dał się sprawdzić").arg(path));
    ControlSums control;
    std::vector<int> errorLines;
    for (const RawError &r : std::as_const(raw))
        errorLines.push_back(r.line);
    std::sort(errorLines.begin(), errorLines.end());
    Breather breathe{user};
    const QList<Record> records = recordsOf(path, &control, errorLines, breathe);
    recheckStructural(path, schema.get(), records, &raw, breathe);
    const QString schemaFile =
        QFile::exists(validator.schemaLocation) ? validator.schemaLocation : ProgramFiles::mainSchema(home);
    const QHash<QString, QString> docs = documentationOf(schemaFile);
    for (const RawError &r : std::as_const(raw)) {
        Finding f;
        f.level = Finding::Level::Error;
        f.code = QStringLiteral("XSD");
        f.message = polishReason(r.message, &f.field, &f.value);
        f.description = docs.value(f.field);
        // the record the line falls in: the last one that starts at or before it
        const auto after = r.record >= 0 && r.record < records.size()
                               ? records.cbegin() + r.record + 1
                               : std::upper_bound(records.cbegin(), records.cend(), r.line,
                                                  [](int line, const Record &rec) { return line < rec.startLine; });
        if (after == records.cbegin()) {
            f.kind = QStringLiteral("JPK");
        } else {
            const Record &rec = *(after - 1);
            f.kind = rec.kind;
            f.record = rec.number;
            f.invoice = rec.invoice;
            f.line = rec.line;
            if (rec.kind == u"Zamowienie") {
                const qsizetype sub =
                    std::upper_bound(rec.subLines.cbegin(), rec.subLines.cend(), r.line) - rec.subLines.cbegin();
                if (sub > 0 && f.field != u"ZamowienieWiersz") {
                    f.kind = QStringLiteral("ZamowienieWiersz");
                    f.line = int(sub);
                }
            }
        }
        f.fileLine = r.line;
        findings->append(f);
    }
    // K12: the control sums agree with the records (a missing control element is the
    // schema's finding)
    for (const ControlSums::Sum &sum : control.sums) {
        if (!sum.present)
            continue;
        auto finding = [&](const char *field, const QString &stated, const QString &counted, const QString &what) {
            Finding f;
            f.level = Finding::Level::Error;
            f.code = QStringLiteral("K12");
            f.kind = QString::fromLatin1(sum.ctrl);
            f.field = QString::fromLatin1(field);
            f.description = docs.value(f.field);
            f.value = stated;
            f.fileLine = sum.line;
            f.message = QStringLiteral("suma kontrolna %1 podaje %2, a %3 %4").arg(f.field, stated, what, counted);
            findings->append(f);
        };
        bool ok = false;
        const qint64 count = sum.statedCount.toLongLong(&ok);
        if (ok && count != sum.records)
            finding(sum.count, sum.statedCount, QString::number(sum.records), QStringLiteral("rekordów w pliku jest"));
        Grosze value = 0;
        if (groszeOf(sum.statedValue, &value) && value != sum.total)
            finding(sum.value, sum.statedValue, groszeText(sum.total),
                    fitsAmount(sum.total) ? QStringLiteral("suma wartości rekordów wynosi")
                                          : QStringLiteral("suma wartości rekordów (większa, niż pozwala typ kwoty "
                                                           "w schemie: 16 cyfr przed przecinkiem) wynosi"));
    }
    return found;
}

} // namespace SchemaFindings
