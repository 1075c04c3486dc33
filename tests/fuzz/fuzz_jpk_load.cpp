// Loading a JPK file: a load that fails keeps nothing of the file; a start tag of an absurd
// shape is refused; no text is longer than its field; no amount is stored other than its text
// says without a note; a file that loads is written again as well-formed XML.
#include "app/workspace.h"
#include "base/xml_services.h"
#include "base/xml_shape.h"
#include "fuzz_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace {

// Each amount of an invoice of a JPK_FA(4) file, read here by the schema's own definition of
// xs:decimal: a number of that form is stored as it reads, any other text is named in a note.
// The invoices are checked only where the file's and the table's invoices pair up one to one.
void checkAmounts(const QByteArray &bytes, const DocumentTable &invoices, int firstRow, const FuzzPort &port)
{
    static const QString kNamespace = QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/");
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const XmlDocPtr doc = Xml::parseBytes(bytes, QString(), nullptr);
    const xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !root->ns || Xml::str(root->ns->href) != kNamespace)
        return;
    QList<const xmlNode *> records;
    for (const xmlNode *n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && n->ns && Xml::str(n->ns->href) == kNamespace &&
            Xml::str(n->name) == u"Faktura")
            records << n;
    if (records.size() != invoices.storedCount() - firstRow)
        return;
    const bool noted = port.told(QStringLiteral("Liczb niezgodnych z typem pola"));
    for (qsizetype r = 0; r < records.size(); ++r) {
        QSet<QString> seen, twice;
        for (const xmlNode *c = records[r]->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && !seen.contains(Xml::str(c->name)))
                seen.insert(Xml::str(c->name));
            else if (c->type == XML_ELEMENT_NODE)
                twice.insert(Xml::str(c->name));
        for (const xmlNode *c = records[r]->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE || !c->ns || Xml::str(c->ns->href) != kNamespace)
                continue;
            const QString name = Xml::str(c->name);
            const int field = invoices.fieldIndex(name);
            if (field < 0 || invoices.fields().at(field).type != FieldType::Float || twice.contains(name))
                continue;
            QString text = Xml::elementText(c);
            while (!text.isEmpty() && text.front().unicode() <= 32)
                text.remove(0, 1);
            while (!text.isEmpty() && text.back().unicode() <= 32)
                text.chop(1);
            bool ok = false;
            const double expected = text.toDouble(&ok);
            if (decimal.match(text).hasMatch() && ok && std::isfinite(expected)) {
                FUZZ_CHECK(invoices.valueAt(int(firstRow + r), field).toDouble() == expected,
                           "an amount of the schema's form is stored as its text reads");
            } else if (!text.isEmpty()) {
                FUZZ_CHECK(noted, "an amount of no schema form is named in a note");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir home(fuzzHome().path());
    const QString in = home.filePath(QStringLiteral("in.xml"));
    writeFile(in, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    FuzzPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    DocumentTables &t = ws.tables();
    ws.controls().setChecked(QStringLiteral("chb_FAK_append_Checked"), true);
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("moja"));
    t.invoices.post();
    const int failuresBefore = port.failureCount();
    XmlShapeGuard shape;
    const bool crowded = !shape.pass(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool loaded = ws.loadJpk(in);
    // (the reason given may be a fault that stands before the crowded tag)
    FUZZ_CHECK(!crowded || !loaded, "a file with a tag of more attributes than allowed is refused");
    checkTableLimits(ws);
    if (port.failureCount() > failuresBefore && port.last.startsWith(QStringLiteral("Błąd wczytania pliku XML"))) {
        FUZZ_CHECK(t.invoices.storedCount() == 1 && t.invoiceLines.storedCount() == 0 && t.orders.storedCount() == 0 &&
                       t.orderLines.storedCount() == 0,
                   "a failed load keeps nothing of the file");
        return 0;
    }
    if (loaded)
        checkAmounts(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), t.invoices, 1, port);
    generateWellFormed(ws);
    return 0;
}
