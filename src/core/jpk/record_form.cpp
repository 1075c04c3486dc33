/*
 * Precomputes the serialized bytes of one record element, so that table rows can be written
 * without building nodes for each row. The constructor clones a template and keeps only the
 * children the plan maps to fields. It fills each kept child with a unique marker, serializes the
 * copy, and cuts the output at the markers into a head, per-field leads and ends, and a tail.
 * write rebuilds a record from those pieces around each row's value. m_usable is set only when
 * every marker was found exactly once and followed by its expected end.
 */
#include "jpk/record_form.h"

#include "base/number_text.h"
#include "base/xml_services.h"
#include "base/xml_text.h"
#include "jpk/jpk_writer.h"
#include "tables/document_table.h"

#include <libxml/xmlsave.h>

namespace {

// libxml2 output callback: appends to the QByteArray passed as context and reports every byte as
// taken.
int appendToBytes(void *context, const char *buffer, int len)
{
    static_cast<QByteArray *>(context)->append(buffer, len);
    return len;
}

} // namespace

bool appendFieldFloat(QByteArray &out, double value, const FieldDef &field)
{
    const int decimals = fieldDecimals(field);
    return decimals == 2 ? NumberText::appendFixed(out, value, 2) : NumberText::appendTrimmed(out, value, 2, decimals);
}

RecordForm::RecordForm(xmlNode *templ, xmlNode *parent, const std::vector<int> &plan, xmlDoc *doc, int depth,
                       int format)
{
    xmlNode *copy = JpkWriter::cloneInScope(templ, parent);
    if (!copy)
        return;
    std::vector<QByteArray> markers;
    std::vector<QByteArray> closing;
    size_t i = 0;
    for (xmlNode *child = copy->children; child; ++i) {
        xmlNode *next = child->next;
        // Children beyond the plan's length, children planned as -1, and non-element nodes are
        // removed from the copy; next is read first because the current child may be freed.
        const int field = i < plan.size() ? plan[i] : -1;
        if (field < 0 || child->type != XML_ELEMENT_NODE) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else {
            // Built from this object's address and the child's index, so each marker differs from
            // the others.
            const QByteArray marker = "tavrix" + QByteArray::number(quintptr(this), 16) + 'x' +
                                      QByteArray::number(qulonglong(markers.size())) + 'x';
            Xml::setText(child, QString::fromLatin1(marker));
            markers.push_back(marker);
            // The end tag is rebuilt with the prefix as libxml2 writes it, so that the text after
            // each marker can be checked against it.
            QByteArray qname = child->ns && child->ns->prefix
                                   ? QByteArray(reinterpret_cast<const char *>(child->ns->prefix)) + ':'
                                   : QByteArray();
            qname += reinterpret_cast<const char *>(child->name);
            closing.push_back("</" + qname + '>');
            m_fields.push_back(field);
        }
        child = next;
    }
    QByteArray bytes;
    if (!markers.empty()) {
        xmlOutputBufferPtr out = xmlOutputBufferCreateIO(appendToBytes, nullptr, &bytes, nullptr);
        if (out) {
            xmlNodeDumpOutput(out, doc, copy, depth, format, "UTF-8");
            xmlOutputBufferClose(out);
        }
    }
    xmlFreeNode(copy);
    if (markers.empty())
        return;
    // HEAD, then per child: its lead (indentation and start tag), the value, its end
    // (end tag and line break), then TAIL
    qsizetype at = 0;
    for (size_t k = 0; k < markers.size(); ++k) {
        const qsizetype value = bytes.indexOf(markers[k], at);
        // A missing marker, or one found twice, returns early and leaves m_usable false.
        if (value < 0 || bytes.indexOf(markers[k], value + 1) >= 0)
            return;
        if (k == 0) {
            // the first child's lead starts at its start tag and the indentation before it
            qsizetype start = bytes.lastIndexOf('<', value);
            // Spaces before the first start tag belong to that child's lead, so dropping the first
            // field also drops its indentation.
            while (start > 0 && bytes.at(start - 1) == ' ')
                --start;
            if (start <= 0)
                return;
            m_head = bytes.left(start);
            at = start;
        }
        m_leads.push_back(bytes.mid(at, value - at));
        // With format on, the end includes the newline after the end tag; any other bytes after
        // the marker make the constructor give up.
        const QByteArray end = closing[k] + (format ? "\n" : "");
        if (bytes.mid(value + markers[k].size(), end.size()) != end)
            return;
        m_ends.push_back(end);
        at = value + markers[k].size() + end.size();
    }
    m_tail = bytes.mid(at);
    m_usable = true;
}

bool RecordForm::write(QByteArray &out, const DocumentTable &table, int row, int *cleaned) const
{
    out.resize(0); // keeps its room for the next record
    out += m_head;
    bool any = false;
    for (size_t k = 0; k < m_fields.size(); ++k) {
        const qsizetype before = out.size();
        out += m_leads[k];
        // A field with no value is rolled back to before its lead, so neither its start tag nor
        // its indentation remains.
        if (!valueInto(out, table, row, m_fields[k], cleaned)) {
            out.resize(before);
            continue;
        }
        any = true;
        out += m_ends[k];
    }
    out += m_tail;
    return any;
}

bool RecordForm::valueInto(QByteArray &out, const DocumentTable &table, int row, int field, int *cleaned)
{
    const FieldType type = table.fields().at(field).type;
    // A null float writes no element.
    if (type == FieldType::Float) // as fieldText writes it
        return !table.isNullAt(row, field) &&
               appendFieldFloat(out, table.floatAt(row, field), table.fields().at(field));
    if (type != FieldType::String) {
        const QString text = JpkWriter::fieldText(table, row, field);
        if (text.isEmpty())
            return false;
        out += text.toLatin1(); // numbers, dates and booleans are ASCII
        return true;
    }
    // String values are escaped straight from the table's UTF-8 bytes; cleaned counts each value
    // where appendEscapedUtf8 reported a change.
    const QUtf8StringView text = table.utf8At(row, field);
    if (text.isEmpty())
        return false;
    bool changed = false;
    const bool any = XmlText::appendEscapedUtf8(out, QByteArrayView(text.data(), text.size()), &changed);
    if (changed && cleaned)
        ++*cleaned;
    // a value made only of characters XML forbids is no value: its element goes
    return any;
}
