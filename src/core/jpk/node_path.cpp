/*
 * Finds libxml2 nodes with a small path syntax, then reads, writes or removes their text. find
 * resolves the path from the start node one "|" segment at a time, using findChild for "^"
 * segments and search for the rest, with nameMatches deciding every comparison. Readers return a
 * default text, or the zero date, when a node is missing or a date is malformed. Writers change
 * only a node that already exists, or delete it for an empty value when asked.
 */
#include "jpk/node_path.h"

#include "base/number_text.h"

#include "base/controls.h"
#include "base/report.h"
#include "base/settings_file.h"
#include "base/xml_services.h"

namespace NodePath {

bool nameMatches(const QString &nodeName, const QString &pattern)
{
    QStringView pat(pattern);
    if (pat.startsWith(u'^'))
        pat = pat.mid(1);
    QStringView name(nodeName);
    // When the pattern has no colon, the node's prefix is dropped: "P_2" matches "tns:P_2", while
    // "tns:P_2" must equal the whole qualified name.
    if (!pat.contains(u':')) {
        const qsizetype colon = name.indexOf(u':');
        if (colon >= 0)
            name = name.mid(colon + 1);
    }
    // Everything from the first "*" on is ignored: "P_1*" matches "P_1" and "P_13", and a lone "*"
    // matches any name.
    const qsizetype star = pat.indexOf(u'*');
    if (star >= 0)
        return name.startsWith(pat.left(star));
    return name == pat;
}

xmlNode *findChild(xmlNode *parent, const QString &pattern)
{
    if (!parent)
        return nullptr;
    // Only the first matching direct child in document order is returned; deeper descendants are
    // never looked at.
    for (xmlNode *child = parent->children; child; child = child->next)
        if (nameMatches(Xml::nodeName(child), pattern))
            return child;
    return nullptr;
}

namespace {

// Depth-first: the node itself, then, unless noSiblings, its later and earlier siblings, then each
// child's subtree with the same flag.
xmlNode *search(xmlNode *node, const QString &pattern, bool noSiblings)
{
    if (nameMatches(Xml::nodeName(node), pattern))
        return node;
    if (!noSiblings) {
        for (xmlNode *s = node->next; s; s = s->next)
            if (nameMatches(Xml::nodeName(s), pattern))
                return s;
        for (xmlNode *s = node->prev; s; s = s->prev)
            if (nameMatches(Xml::nodeName(s), pattern))
                return s;
    }
    for (xmlNode *child = node->children; child; child = child->next)
        if (xmlNode *found = search(child, pattern, noSiblings))
            return found;
    return nullptr;
}

} // namespace

xmlNode *find(xmlNode *start, const QString &path, bool noSiblings)
{
    if (!start)
        return nullptr;
    xmlNode *current = start;
    QString rest = path;
    qsizetype bar;
    // Every segment before the last is resolved with noSiblings forced true, and a failed segment
    // ends the lookup with nullptr.
    while ((bar = rest.indexOf(u'|')) >= 0) {
        const QString segment = rest.left(bar);
        current = segment.startsWith(u'^') ? findChild(current, segment.mid(1)) : find(current, segment, true);
        if (!current)
            return nullptr;
        rest = rest.mid(bar + 1);
    }
    if (rest.startsWith(u'^'))
        return findChild(current, rest.mid(1));
    // Only the final segment uses the caller's noSiblings. For "Fa|^P_2", Fa is found in or below
    // start, then P_2 among Fa's direct children.
    return search(current, rest, noSiblings);
}

xmlNode *findOrReport(Report *report, xmlNode *start, const QString &path, bool noSiblings)
{
    xmlNode *node = find(start, path, noSiblings);
    if (!node && report) {
        report->info(QStringLiteral("Nie odnaleziono <%1>").arg(path));
    }
    return node;
}

void remove(Report *report, xmlNode *start, const QString &path)
{
    xmlNode *node = find(start, path, false);
    if (!node)
        return;
    // A parentless node or the document itself is not unlinked; the report notes the path and the
    // node's name instead.
    if (!node->parent || node->type == XML_DOCUMENT_NODE) {
        if (report)
            report->info(QStringLiteral("Błąd usunięcia węzła <%1> (%2)").arg(path, Xml::nodeName(node)));
        return;
    }
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

QString readValue(Report *report, xmlNode *start, const QString &path, const QString &defaultText, bool noSiblings,
                  bool quiet)
{
    xmlNode *node = quiet ? find(start, path, noSiblings) : findOrReport(report, start, path, noSiblings);
    return node ? Xml::elementText(node) : defaultText;
}

QString readText(xmlNode *start, const QString &path)
{
    return readValue(nullptr, start, path, QString(), false, true);
}

QDate readDate(Report *report, xmlNode *start, const QString &path, bool quiet)
{
    // The default "*" is not ten characters long, so a missing node ends as the zero date.
    return dateOfText(readValue(report, start, path, QStringLiteral("*"), false, quiet));
}

QDate dateOfText(const QString &text)
{
    const QString t = trimControl(text);
    // The characters at positions 4 and 7 are not compared; only the three number parts are
    // checked.
    if (t.size() != 10)
        return zeroDate();
    bool okY = false, okM = false, okD = false;
    const int y = t.mid(0, 4).toInt(&okY);
    const int m = t.mid(5, 2).toInt(&okM);
    const int d = t.mid(8, 2).toInt(&okD);
    // a year below 1 ("-001", "0000") is as impossible as a 13th month
    if (!okY || !okM || !okD || y < 1 || !QDate::isValid(y, m, d))
        return zeroDate();
    return QDate(y, m, d);
}

void setText(Report *report, xmlNode *start, const QString &path, const QString &value, bool removeIfEmpty)
{
    // A missing node is left missing and is never created.
    if (value.isEmpty() && removeIfEmpty) {
        remove(report, start, path);
        return;
    }
    if (xmlNode *node = find(start, path, false))
        Xml::setText(node, value);
}

void setTextOrRemove(Report *report, xmlNode *start, const QString &path, const QString &value)
{
    setText(report, start, path, value, true);
}

QString dateText(const QDate &date)
{
    // The zero date, invalid dates and dates before year 1 become "", which setDateOrRemove turns
    // into removal of the element.
    if (!date.isValid() || date == zeroDate() || date.year() < 1)
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

void setDate(Report *report, xmlNode *start, const QString &path, bool removeIfEmpty, const QDate &date)
{
    setText(report, start, path, dateText(date), removeIfEmpty);
}

void setDateOrRemove(Report *report, xmlNode *start, const QString &path, const QDate &date)
{
    setDate(report, start, path, true, date);
}

QString floatText(double number, int decimals)
{
    return NumberText::fixed(number, decimals);
}

void setFloat(Report *report, xmlNode *start, const QString &path, int decimals, double number)
{
    setText(report, start, path, floatText(number, decimals), false);
}

} // namespace NodePath
