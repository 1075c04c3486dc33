/*
 * Reads XML Schema files with libxml2 and turns what they say about their elements into two forms:
 * a table keyed by element name (read) and an indented text for a reader (readableText). Both walk
 * the parsed tree recursively. For each named element they ask the same helpers: its
 * documentation, whether it or an enclosing group has minOccurs="0", which choice it is a branch
 * of, and its enumeration values. read first gathers the named simple types of every file into one
 * shared map. Once all files are walked, it fills the values of elements typed by name, so a type
 * declared in a later file still counts. withFolder builds the path list that read takes, main
 * schema first.
 */
#include "validate/schema_elements.h"

#include "base/xml_services.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {

// True only for an element node with this local name; the namespace prefix is not compared, so
// xs:element and any other prefix's element both match.
bool named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(name));
}

QString firstSentence(xmlNode *documentation)
{
    // simplified() turns line breaks and runs of spaces into single spaces, so the search for ". "
    // below also finds a sentence that ended at a line break.
    QString text = XmlString(xmlNodeGetContent(documentation)).toString().simplified();
    // a sentence ends at a full stop before a capital: "art. 106e ust. 5" goes on
    for (qsizetype dot = text.indexOf(QStringLiteral(". ")); dot > 0; dot = text.indexOf(QStringLiteral(". "), dot + 1))
        if (dot + 2 < text.size() && text.at(dot + 2).isUpper()) {
            // Example: "Data wystawienia. Podaje się…" has its dot at index 16 and a capital P two
            // places on, so the text becomes "Data wystawienia".
            text.truncate(dot);
            break;
        }
    // A one-sentence text keeps its closing full stop through the loop, because ". " never matches
    // at the very end; it is dropped here.
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The element's own documentation: the annotation that is its direct child.
QString documentationOf(xmlNode *element)
{
    // Only annotations that are direct children count, so the documentation of a nested type or
    // child element is never taken; the first documentation found wins.
    for (xmlNode *a = element->children; a; a = a->next) {
        if (!named(a, "annotation"))
            continue;
        for (xmlNode *d = a->children; d; d = d->next)
            if (named(d, "documentation"))
                return firstSentence(d);
    }
    return {};
}

// The enumeration of an anonymous simple type declared inside the element.
QStringList valuesOf(xmlNode *element)
{
    QStringList values;
    // Descends through restriction, union and similar wrappers of the inline type, but stops at a
    // nested element or complex type.
    const std::function<void(xmlNode *)> walk = [&](xmlNode *node) {
        for (xmlNode *n = node; n; n = n->next) {
            if (named(n, "element") || named(n, "complexType"))
                continue; // the values of a child element are its own
            if (named(n, "enumeration"))
                values.append(Xml::attribute(n, QStringLiteral("value")));
            else if (n->type == XML_ELEMENT_NODE)
                walk(n->children);
        }
    };
    // Only inline simpleType children are searched; an element with type="…" gets nothing here and
    // is filled by read from the named-type map afterwards.
    for (xmlNode *n = element->children; n; n = n->next)
        if (named(n, "simpleType"))
            walk(n->children);
    return values;
}

// An element may be left out when it says so, or when a group around it does (a sequence of
// fields given only in some cases), up to the type that holds it.
bool leftOut(xmlNode *element)
{
    if (Xml::attribute(element, QStringLiteral("minOccurs")) == QLatin1String("0"))
        return true;
    // Climbs through enclosing sequence, choice or group nodes. The first one carrying
    // minOccurs="0" makes the element optional. Reaching complexType, element or schema first ends
    // the climb with false, so an outer element's optionality is not inherited.
    for (xmlNode *p = element->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
        if (named(p, "complexType") || named(p, "element") || named(p, "schema"))
            return false;
        if (Xml::attribute(p, QStringLiteral("minOccurs")) == QLatin1String("0"))
            return true;
    }
    return false;
}

// The elements of the choice the element is a branch of: NIP, EUPLVATID or IMPLVATID.
QStringList choiceOf(xmlNode *element)
{
    QStringList names;
    xmlNode *p = element->parent;
    // Only a choice that is the direct parent counts; a choice wrapping a sequence that holds the
    // element gives an empty list.
    if (!p || !named(p, "choice"))
        return names;
    // The list includes the element itself, so a choice of three gives three names, and a choice
    // of one gives one.
    for (xmlNode *n = p->children; n; n = n->next)
        if (named(n, "element"))
            names.append(Xml::attribute(n, QStringLiteral("name")));
    return names;
}

// The named simple types with an enumeration: a type="tns:TKod…" gets its values from here.
void readTypes(xmlNode *node, QHash<QString, QStringList> &types)
{
    // Walks the siblings and all their descendants, so simple types nested anywhere in the file
    // are found.
    for (xmlNode *n = node; n; n = n->next) {
        if (named(n, "simpleType")) {
            const QString name = Xml::attribute(n, QStringLiteral("name"));
            if (!name.isEmpty()) {
                QStringList values;
                for (xmlNode *r = n->children; r; r = r->next)
                    if (named(r, "restriction"))
                        for (xmlNode *e = r->children; e; e = e->next)
                            if (named(e, "enumeration"))
                                values.append(Xml::attribute(e, QStringLiteral("value")));
                // The map is shared across files and checked before inserting, so the first
                // enumerated declaration of a type name wins; a type without enumeration is not
                // stored at all.
                if (!values.isEmpty() && !types.contains(name))
                    types.insert(name, values);
            }
        }
        if (n->type == XML_ELEMENT_NODE)
            readTypes(n->children, types);
    }
}

// The whole documentation of an element, as one paragraph.
QString fullDocumentationOf(xmlNode *element)
{
    // Unlike documentationOf, keeps every documentation of every direct annotation, whole rather
    // than cut at the first sentence.
    QStringList parts;
    for (xmlNode *a = element->children; a; a = a->next)
        if (named(a, "annotation"))
            for (xmlNode *d = a->children; d; d = d->next)
                if (named(d, "documentation"))
                    parts << XmlString(xmlNodeGetContent(d)).toString().simplified();
    return parts.join(u' ');
}

// What kind of value an element holds, in a few words: its named type, or what its own type
// restricts (the base, a length, the values allowed), or that it holds other elements.
QString typeWords(xmlNode *element)
{
    const QString type = Xml::attribute(element, QStringLiteral("type"));
    // Only the local part of a named type is shown: "tns:TKodKraju" gives "TKodKraju"; a name
    // without a prefix is kept whole.
    if (!type.isEmpty())
        return type.section(u':', -1);
    for (xmlNode *n = element->children; n; n = n->next) {
        if (named(n, "complexType"))
            return QStringLiteral("złożony (zawiera elementy)");
        if (!named(n, "simpleType"))
            continue;
        // Only the first restriction is described, since the function returns from inside this
        // loop.
        for (xmlNode *r = n->children; r; r = r->next) {
            if (!named(r, "restriction"))
                continue;
            QStringList words{Xml::attribute(r, QStringLiteral("base")).section(u':', -1)};
            QStringList values;
            for (xmlNode *f = r->children; f; f = f->next) {
                if (named(f, "enumeration"))
                    values << Xml::attribute(f, QStringLiteral("value"));
                else if (f->type == XML_ELEMENT_NODE && Xml::attribute(f, QStringLiteral("value")).size() > 0 &&
                         !named(f, "pattern"))
                    words << QStringLiteral("%1 %2").arg(QString::fromUtf8(reinterpret_cast<const char *>(f->name)),
                                                         Xml::attribute(f, QStringLiteral("value")));
            }
            if (!values.isEmpty())
                words << QStringLiteral("wartości: ") + values.join(QStringLiteral(", "));
            return words.join(QStringLiteral(", "));
        }
    }
    // Empty when there is neither a type attribute nor an inline type with a restriction; the line
    // then has no "typ:" part.
    return QString();
}

} // namespace

namespace SchemaElements {

QString readableText(const QString &schemaPath)
{
    XmlError error;
    XmlDocPtr doc = Xml::parseFile(schemaPath, &error);
    // An unreadable or malformed file gives an empty string, not a header alone.
    if (!doc)
        return QString();
    QString text = QStringLiteral("Opis pól według schematu %1\n(element — opis — typ — czy wymagany)\n\n")
                       .arg(QFileInfo(schemaPath).fileName());
    const std::function<void(xmlNode *, int)> walk = [&](xmlNode *node, int depth) {
        for (xmlNode *n = node; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            // Wrappers such as complexType, sequence and choice add no line and no depth, so an
            // element's children appear one level under it.
            if (!named(n, "element")) {
                walk(n->children, depth);
                continue;
            }
            const QString name = Xml::attribute(n, QStringLiteral("name"));
            // The element gets no line, but its children are still walked at the same depth.
            if (name.isEmpty()) { // a reference to an element declared elsewhere
                walk(n->children, depth);
                continue;
            }
            QStringList line{name};
            const QString words = fullDocumentationOf(n);
            if (!words.isEmpty())
                line << words;
            const QString type = typeWords(n);
            if (!type.isEmpty())
                line << QStringLiteral("typ: ") + type;
            const QStringList choice = choiceOf(n);
            // leftOut is checked first, so an optional branch of a choice is shown as optional; a
            // choice of one element is shown as plain required.
            line << (leftOut(n)          ? QStringLiteral("opcjonalny")
                     : choice.size() > 1 ? QStringLiteral("wymagany jeden z: ") + choice.join(QStringLiteral(", "))
                                         : QStringLiteral("wymagany"));
            // Two spaces per level: a child of a top-level element is indented by two, a
            // grandchild by four.
            text += QString(depth * 2, u' ') + line.join(QStringLiteral(" — ")) + u'\n';
            walk(n->children, depth + 1);
        }
    };
    // Starts at the root's children, so the xs:schema element itself gets no line.
    walk(xmlDocGetRootElement(doc.get())->children, 0);
    return text;
}

QHash<QString, SchemaElement> read(const QStringList &schemaPaths)
{
    QHash<QString, SchemaElement> elements;
    QHash<QString, QStringList> types;
    // Element name to the local type name whose enumeration it must take once all files are read.
    QHash<QString, QString> typeOf;
    for (const QString &path : schemaPaths) {
        XmlError error;
        XmlDocPtr doc = Xml::parseFile(path, &error);
        // An unreadable file is skipped; the others still contribute.
        if (!doc)
            continue;
        xmlNode *root = xmlDocGetRootElement(doc.get());
        // Types are read before elements, but the lookup waits until after the loop.
        readTypes(root, types);
        const std::function<void(xmlNode *)> walk = [&](xmlNode *node) {
            for (xmlNode *n = node; n; n = n->next) {
                if (n->type != XML_ELEMENT_NODE)
                    continue;
                if (named(n, "element")) {
                    const QString name = Xml::attribute(n, QStringLiteral("name"));
                    if (!name.isEmpty() && elements.contains(name)) {
                        // a name declared twice: the first declaration with words gives them
                        QString &words = elements[name].documentation;
                        // Only the documentation is taken from a later declaration; optional,
                        // choice and values stay from the first one.
                        if (words.isEmpty())
                            words = documentationOf(n);
                    } else if (!name.isEmpty()) {
                        SchemaElement e;
                        e.documentation = documentationOf(n);
                        e.optional = leftOut(n);
                        e.choice = choiceOf(n);
                        e.values = valuesOf(n);
                        const QString type = Xml::attribute(n, QStringLiteral("type"));
                        // Remembered only when there is no inline enumeration; the prefix is
                        // dropped, so types are matched by local name across files.
                        if (e.values.isEmpty() && !type.isEmpty())
                            typeOf.insert(name, type.section(u':', -1));
                        elements.insert(name, e);
                    }
                }
                // Recurses into every element, so local element declarations nested inside types
                // are recorded as well.
                walk(n->children);
            }
        };
        walk(root);
    }
    for (auto it = typeOf.cbegin(); it != typeOf.cend(); ++it)
        elements[it.key()].values = types.value(it.value());
    return elements;
}

QStringList withFolder(const QString &mainSchema, const QString &folder)
{
    // The main schema always comes first, which matters because read keeps the first declaration
    // of a name.
    QStringList paths{mainSchema};
    if (folder.isEmpty())
        return paths;
    const QDir dir(folder);
    // Folder files follow in name order; one whose path string equals mainSchema is left out.
    for (const QString &name : dir.entryList({QStringLiteral("*.xsd")}, QDir::Files, QDir::Name))
        if (dir.filePath(name) != mainSchema)
            paths.append(dir.filePath(name));
    return paths;
}

} // namespace SchemaElements
