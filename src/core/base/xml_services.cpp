/*
 * Turns libxml2's parser and tree into Qt strings and Polish messages. Every parse goes through
 * parse(), which first runs the shape guard over the bytes and then has libxml2 read them with a
 * context whose _private points at an XmlFirstError sink fed by collectError. parseFile,
 * parseBytes and parseText differ only in where the bytes come from and how the offending source
 * line is found afterwards. parserReason turns a libxml2 code and its English text into the Polish
 * reason, both for the sink's take and for the streaming scan. The node helpers read names, text
 * and attributes off a parsed tree, and setText writes text into one.
 */
#include "base/xml_services.h"

#include "base/input_file.h"
#include "base/xml_shape.h"
#include "base/xml_text.h"

#include <QFile>
#include <QRegularExpression>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

// Keeps only the first error of level XML_ERR_ERROR or worse: warnings are skipped, and once one
// error is held every later one is ignored, so the reason shown is where libxml2 first stumbled.
// The column comes from int2, where libxml2 puts it for parser errors.
void XmlFirstError::take(xmlErrorPtr error)
{
    if (seen || !error || error->level < XML_ERR_ERROR)
        return;
    seen = true;
    first.code = error->code;
    first.reason = Xml::parserReason(error->code, QString::fromUtf8(error->message).trimmed());
    first.line = error->line;
    first.column = error->int2;
}

QString XmlString::toString() const
{
    return Xml::str(m_s);
}

namespace {

// NONET keeps the parser off the network, and NOBLANKS drops whitespace-only text between
// elements; the streaming scan sets only NONET.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

} // namespace

// Codes with a fixed Polish wording return at once. A few codes pull names and lines out of the
// English text by regex and fall back when it does not match. Any code the switch does not return
// for is checked for the parser's limit texts and, failing those, reported as "kod N" followed by
// the English text. Example: code 0 with "huge text node" reaches the limit check.
QString Xml::parserReason(int code, const QString &english)
{
    // Compiles the pattern on each call and gives an empty string when the text does not match.
    auto captured = [&](const char *pattern, int n) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(english);
        return m.hasMatch() ? m.captured(n) : QString();
    };
    switch (code) {
    case XML_ERR_DOCUMENT_EMPTY:
        // libxml2 says "empty" of any content without an element: a file of zeros, "hello",
        // two byte-order marks
        return QStringLiteral("Dokument jest pusty albo nie jest dokumentem XML (nie zawiera żadnego elementu)");
    case XML_ERR_DOCUMENT_END:
        return QStringLiteral("Dodatkowa treść po końcu dokumentu");
    case XML_ERR_DOCUMENT_START:
        return QStringLiteral("Oczekiwano znacznika początkowego, nie znaleziono „<”");
    case XML_ERR_TAG_NOT_FINISHED: {
        const QString name = captured("tag (\\S+) line (\\d+)", 1);
        const QString line = captured("tag (\\S+) line (\\d+)", 2);
        return name.isEmpty() ? QStringLiteral("Przedwczesny koniec danych")
                              : QStringLiteral("Przedwczesny koniec danych w elemencie ") + name +
                                    QStringLiteral(" (otwartym w wierszu ") + line + u')';
    }
    case XML_ERR_TAG_NAME_MISMATCH: {
        const QString open = captured("mismatch: (\\S+) line (\\d+) and (\\S+)", 1);
        const QString line = captured("mismatch: (\\S+) line (\\d+) and (\\S+)", 2);
        const QString close = captured("mismatch: (\\S+) line (\\d+) and (\\S+)", 3);
        if (!open.isEmpty())
            return QStringLiteral("Znacznik otwierający ") + open + QStringLiteral(" (wiersz ") + line +
                   QStringLiteral(") nie pasuje do zamykającego ") + close;
        // Without the mismatch shape in the text, this falls through to the generic "kod N"
        // reason.
        break;
    }
    case XML_ERR_GT_REQUIRED:
        return QStringLiteral("Brak końca znacznika początkowego („>”)");
    case XML_ERR_LTSLASH_REQUIRED:
        return QStringLiteral("Brak znacznika końcowego");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY: {
        // When the text has no quoted name the result names an empty entity, „”.
        const QString name = captured("Entity '([^']*)'", 1);
        return QStringLiteral("Nieznana encja „") + name + QStringLiteral("”");
    }
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
        return QStringLiteral("Znak niedozwolony w XML");
    case XML_ERR_INVALID_ENCODING:
        return QStringLiteral("Dane nie są poprawnym tekstem w kodowaniu dokumentu (UTF-8)");
    case XML_ERR_UNSUPPORTED_ENCODING:
        return QStringLiteral("Nieobsługiwane kodowanie dokumentu");
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
        return QStringLiteral("Atrybut bez wartości w cudzysłowie");
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return QStringLiteral("Atrybut powtórzony w jednym elemencie");
    case XML_ERR_NAME_REQUIRED:
        return QStringLiteral("Oczekiwano nazwy elementu lub atrybutu");
    case XML_ERR_LT_IN_ATTRIBUTE:
        return QStringLiteral("Znak „<” w wartości atrybutu");
    case XML_ERR_HYPHEN_IN_COMMENT:
    case XML_ERR_COMMENT_NOT_FINISHED:
        return QStringLiteral("Niepoprawny lub niezakończony komentarz");
    case XML_ERR_CDATA_NOT_FINISHED:
        return QStringLiteral("Niezakończona sekcja CDATA");
    case XML_ERR_EXT_ENTITY_STANDALONE:
    case XML_ERR_ENTITY_PROCESSING:
        // These codes get no wording of their own: they end in the generic reason with the English
        // text.
        break;
    case XML_ERR_SPACE_REQUIRED:
        return QStringLiteral("Brak wymaganego odstępu (np. między atrybutami albo w deklaracji)");
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_VERSION_MISSING:
        return QStringLiteral("Niepoprawna deklaracja XML: brak wersji (<?xml version=\"1.0\"?>)");
    case XML_ERR_XMLDECL_NOT_FINISHED:
        return QStringLiteral("Niezakończona deklaracja XML (brak „?>”)");
    case XML_ERR_RESERVED_XML_NAME:
        return QStringLiteral("Deklaracja XML może stać tylko na samym początku dokumentu");
    case XML_ERR_EQUAL_REQUIRED:
        return QStringLiteral("Brak „=” po nazwie atrybutu");
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
        return QStringLiteral("Wartość bez cudzysłowu na początku albo na końcu");
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED:
        return QStringLiteral("Niepoprawna instrukcja przetwarzania („<?…?>”)");
    case XML_ERR_DOCTYPE_NOT_FINISHED:
        return QStringLiteral("Niezakończona deklaracja DOCTYPE");
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return QStringLiteral("Brak średnika po odwołaniu do encji („&…;”)");
    case XML_ERR_NAME_TOO_LONG:
        return QStringLiteral("Nazwa elementu lub atrybutu jest za długa");
    case XML_ERR_NOT_WELL_BALANCED:
        return QStringLiteral("Znaczniki nie są poprawnie zagnieżdżone");
    case XML_NS_ERR_XML_NAMESPACE:
    case XML_NS_ERR_QNAME:
        return QStringLiteral("Niepoprawna deklaracja albo nazwa przestrzeni nazw");
    case XML_ERR_ENCODING_NAME:
        return QStringLiteral("Niepoprawna nazwa kodowania w deklaracji XML");
    case XML_ERR_NO_MEMORY:
        return QStringLiteral("za mało pamięci");
    case XML_NS_ERR_UNDEFINED_NAMESPACE: {
        // The pattern wants a space after the prefix; without one the prefix comes out empty.
        const QString prefix = captured("prefix (\\S+) ", 1);
        return QStringLiteral("Nieznany prefiks przestrzeni nazw ") + prefix;
    }
    default:
        break;
    }
    // the parser's own limits, which the program keeps
    if (english.contains(QStringLiteral("huge text node")))
        return QStringLiteral("Tekst jednego elementu przekracza limit parsera (10 000 000 bajtów)");
    if (english.contains(QStringLiteral("Excessive depth")))
        return QStringLiteral("Elementy zagnieżdżone głębiej, niż pozwala parser (256 poziomów)");
    return QStringLiteral("Błąd składni XML (kod %1): ").arg(code) + english;
}

namespace {

// libxml2 hands structured errors the parser context; the sink rides in its _private.
void collectError(void *data, xmlErrorPtr error)
{
    static_cast<XmlFirstError *>(static_cast<xmlParserCtxtPtr>(data)->_private)->take(error);
}

// Returns a document only when the shape guard passes, libxml2 gives a document, the context calls
// it well-formed and the sink holds no error; otherwise it returns null and fills error when one
// is given. A refusal by the shape guard means libxml2 never sees the bytes, and its line is
// counted up to the refused tag.
XmlDocPtr parse(const QByteArray &bytes, const QString &url, XmlError *error, const QString &textForLines)
{
    XmlShapeGuard shape;
    if (!shape.pass(bytes.constData(), bytes.size())) {
        if (error) {
            *error = XmlError();
            error->line = XmlShapeGuard::lineAt(bytes.constData(), bytes.size(), shape.tagOffset());
            error->reason = shape.refusal(error->line);
        }
        return nullptr;
    }
    XmlFirstError sink;
    // The sink lives on this stack frame; the context points at it only until it is freed below.
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        if (error)
            error->reason = QStringLiteral("za mało pamięci");
        return nullptr;
    }
    ctxt->_private = &sink;
    // Routes each structured error of this context to collectError, and so to the sink.
    ctxt->sax->serror = collectError;
    xmlDoc *doc =
        xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), url.toUtf8().constData(), nullptr, kParseOptions);
    // Read before the context is freed, since the context carries the flag.
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (doc && wellFormed && !sink.seen)
        return XmlDocPtr(doc);
    xmlFreeDoc(doc);
    if (error) {
        *error = sink.first;
        // The sink can hold nothing when libxml2 marked the document not well-formed without an
        // error of error level, so a generic reason stands in.
        if (error->reason.isEmpty())
            error->reason = QStringLiteral("dokument nie jest poprawnym XML");
        // textForLines is empty for files and bytes, so the source text stays empty until a caller
        // such as parseFile fills it.
        error->sourceText = Xml::lineOfText(textForLines, error->line);
    }
    return nullptr;
}

} // namespace

namespace Xml {

QString str(const xmlChar *s)
{
    // A null libxml2 string gives a null QString, not an empty one.
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// The whole file is read into memory and its path is handed to libxml2 as the document's URL; the
// offending line is then read again from the file, because parse was given no text to take it
// from.
XmlDocPtr parseFile(const QString &path, XmlError *error)
{
    QFile file;
    if (Result<> opened = openInput(file, path); !opened) {
        if (error) {
            *error = XmlError();
            error->reason =
                QStringLiteral("Nie można odczytać pliku „%1”: %2").arg(path, withoutPath(opened.reason(), path));
        }
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    XmlDocPtr doc = parse(bytes, path, error, QString());
    if (!doc && error && error->line > 0)
        error->sourceText = lineOfFile(path, error->line);
    return doc;
}

XmlDocPtr parseBytes(const QByteArray &bytes, const QString &url, XmlError *error)
{
    return parse(bytes, url, error, QString());
}

// Strips the encoding pseudo-attribute from a leading XML declaration, so the UTF-8 bytes are not
// misread. Example: <?xml version="1.0" encoding="windows-1250"?> becomes <?xml version="1.0"?>.
// The original text is kept for finding the offending line.
XmlDocPtr parseText(const QString &text, XmlError *error)
{
    // the text is Unicode already: parse its UTF-8 form whatever the declaration says
    QByteArray bytes = text.toUtf8();
    static const QRegularExpression encodingDecl(
        QStringLiteral(R"(^(\s*<\?xml[^>]*?)\sencoding\s*=\s*["'][^"']*["'])"));
    const QRegularExpressionMatch m = encodingDecl.match(text);
    if (m.hasMatch())
        bytes = (m.captured(1) + text.mid(m.capturedEnd())).toUtf8();
    return parse(bytes, QString(), error, text);
}

// Elements come out with their prefix as bound ("tns:item"), text, CDATA, comments and documents
// as DOM-style "#…" names, and every other kind with its libxml2 name as it stands.
QString nodeName(const xmlNode *node)
{
    if (!node)
        return QString();
    switch (node->type) {
    case XML_ELEMENT_NODE:
        if (node->ns && node->ns->prefix)
            return str(node->ns->prefix) + u':' + str(node->name);
        return str(node->name);
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
        return QStringLiteral("#document");
    default:
        return str(node->name);
    }
}

// Elements and attributes give the name without any prefix; every other kind answers as nodeName
// does.
QString localName(const xmlNode *node)
{
    if (!node)
        return QString();
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)
        return str(node->name);
    return nodeName(node);
}

// A text or CDATA node gives its own content. For an element, example: <a>x<!--c-->y</a> gives
// "xy", <a>x<b/></a> gives an empty string because of the child element, and <a/> gives an empty
// string.
QString elementText(const xmlNode *node)
{
    if (!node)
        return QString();
    if (isText(node))
        return str(node->content);
    if (node->type != XML_ELEMENT_NODE)
        return QString();
    // its text and CDATA pieces, whatever comments and processing instructions stand between
    // them (as the records' fields are read); an element inside it leaves it without a value
    const xmlNode *only = nullptr;
    int pieces = 0;
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return QString();
        if (isText(child) && child->content) {
            only = child;
            ++pieces;
        }
    }
    // One piece or none is returned directly; only two or more pieces are joined as bytes and
    // decoded once.
    if (pieces <= 1)
        return only ? str(only->content) : QString();
    QByteArray text;
    for (const xmlNode *child = node->children; child; child = child->next)
        if (isText(child) && child->content)
            text += reinterpret_cast<const char *>(child->content);
    return QString::fromUtf8(text);
}

QString namespaceUri(const xmlNode *node)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns ? str(node->ns->href) : QString();
}

bool isText(const xmlNode *node)
{
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

// Matches the name as written: the prefix is compared with the attribute's namespace prefix, not
// with its URI, so "xsi:type" finds only an attribute written with the prefix xsi.
QString attribute(const xmlNode *node, const QString &qualifiedName)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return QString();
    // namespace declarations are attributes as written, too
    if (qualifiedName == u"xmlns" || qualifiedName.startsWith(u"xmlns:")) {
        // "xmlns" and "xmlns:" both give an empty prefix and so look up the default declaration;
        // "xmlns:tns" looks for the declaration of tns on this element only.
        const QByteArray prefix = qualifiedName.size() > 5 ? qualifiedName.mid(6).toUtf8() : QByteArray();
        for (const xmlNs *ns = node->nsDef; ns; ns = ns->next) {
            const bool same = prefix.isEmpty() ? ns->prefix == nullptr
                                               : ns->prefix && prefix == reinterpret_cast<const char *>(ns->prefix);
            if (same)
                return str(ns->href);
        }
        return QString();
    }
    const qsizetype colon = qualifiedName.indexOf(u':');
    const QByteArray prefix = colon >= 0 ? qualifiedName.left(colon).toUtf8() : QByteArray();
    // Without a colon, colon is -1 and mid(0) takes the whole name as the local part.
    const QByteArray local = qualifiedName.mid(colon + 1).toUtf8();
    for (const xmlAttr *a = node->properties; a; a = a->next) {
        if (local != reinterpret_cast<const char *>(a->name))
            continue;
        const bool prefixed = a->ns && a->ns->prefix;
        // An unprefixed name matches only an unprefixed attribute, and a prefixed one only an
        // attribute with that very prefix.
        if (prefix.isEmpty() ? prefixed : !(prefixed && prefix == reinterpret_cast<const char *>(a->ns->prefix)))
            continue;
        // The value's text and entity children are joined into one string.
        return XmlString(xmlNodeListGetString(node->doc, a->children, 1)).toString();
    }
    return QString();
}

// Matches by namespace URI instead; an empty URI asks for the attribute that is in no namespace.
QString attributeNs(const xmlNode *node, const QString &localName, const QString &namespaceUri)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return QString();
    const QByteArray local = localName.toUtf8();
    const QByteArray ns = namespaceUri.toUtf8();
    return XmlString(xmlGetNsProp(node, reinterpret_cast<const xmlChar *>(local.constData()),
                                  ns.isEmpty() ? nullptr : reinterpret_cast<const xmlChar *>(ns.constData())))
        .toString();
}

QString doctypeSystemId(const xmlDoc *doc)
{
    if (!doc)
        return QString();
    // The internal subset is preferred, and the external one is used when there is none.
    const xmlDtd *dtd = doc->intSubset ? doc->intSubset : doc->extSubset;
    return dtd ? str(dtd->SystemID) : QString();
}

// The text is first passed through XmlText::safe, and the return value says whether that altered
// it; it does not report success, and a null node also gives false. On an element, all children,
// elements included, are replaced by one text node.
bool setText(xmlNode *node, const QString &raw)
{
    if (!node)
        return false;
    bool changed = false;
    const QString text = XmlText::safe(raw, &changed);
    if (isText(node)) {
        const QByteArray bytes = text.toUtf8();
        xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar *>(bytes.constData()), int(bytes.size()));
        return changed;
    }
    while (node->children) {
        xmlNode *child = node->children;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    const QByteArray bytes = text.toUtf8();
    xmlAddChild(node,
                xmlNewDocTextLen(node->doc, reinterpret_cast<const xmlChar *>(bytes.constData()), int(bytes.size())));
    return changed;
}

QString lineOfFile(const QString &path, int line, qint64 *offset)
{
    if (offset)
        *offset = 0;
    QFile file(path);
    if (line < 1 || !file.open(QIODevice::ReadOnly))
        return QString();
    // count line ends in chunks; CR LF, LF and a lone CR each end a line
    qint64 pos = 0;
    int current = 1;
    char previous = 0;
    QByteArray chunk;
    while (current < line) {
        chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            return QString();
        for (qsizetype i = 0; i < chunk.size() && current < line; ++i) {
            const char c = chunk.at(i);
            if (c == '\n' && previous != '\r')
                ++current;
            else if (c == '\r')
                ++current;
            previous = c;
            if (current == line) {
                pos += i + 1;
                // When the CR is the last byte of the chunk, the next byte is peeked from the
                // file, so a CR LF split across chunks is still skipped whole. previous also
                // carries across chunks for the same reason.
                if (c == '\r' && (i + 1 < chunk.size() ? chunk.at(i + 1) == '\n' : file.peek(1) == "\n"))
                    ++pos;
                break;
            }
        }
        // The whole chunk went by without reaching the line.
        if (current < line)
            pos += chunk.size();
    }
    if (offset)
        *offset = pos;
    file.seek(pos);
    QByteArray text;
    // Reads up to the first CR or LF, and stops soon after the line passes 1 MiB.
    while (true) {
        const QByteArray part = file.read(4096);
        if (part.isEmpty())
            break;
        const qsizetype end = [&] {
            for (qsizetype i = 0; i < part.size(); ++i)
                if (part.at(i) == '\n' || part.at(i) == '\r')
                    return i;
            return qsizetype(-1);
        }();
        if (end >= 0) {
            text += part.left(end);
            break;
        }
        text += part;
        if (text.size() > (1 << 20))
            break;
    }
    // A UTF-8 byte-order mark at the start of the file is not part of the first line's text.
    if (line == 1 && text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return QString::fromUtf8(text);
}

// Here only CR LF and LF end a line, and a line past the last gives an empty string.
QString lineOfText(const QString &text, int line)
{
    if (line < 1)
        return QString();
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    return line <= lines.size() ? lines.at(line - 1) : QString();
}

QString parserMessage(const XmlError &error)
{
    return error.reason + QStringLiteral("\r\nLine: ") + QString::number(error.line) + QStringLiteral("\r\n") +
           error.sourceText.left(40);
}

} // namespace Xml
