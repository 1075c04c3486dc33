// The writer fed with fuzzed table contents and, when the input carries one, a fuzzed
// template: whatever it writes is well-formed XML that the reader loads back.
#include "app/workspace.h"
#include "base/xml_scan.h"
#include "base/xml_services.h"
#include "fuzz_support.h"
#include "jpk/jpk_template.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // When the input holds a 0xFF byte, everything before the first one becomes the template and
    // is removed, so the values come only from what follows it.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // "TEMPLATE\xFF values…": a template of its own before the first 0xFF byte
    QString templ = designTemplate();
    const qsizetype mark = bytes.indexOf('\xFF');
    if (mark >= 0) {
        templ = QString::fromUtf8(bytes.left(mark));
        bytes.remove(0, mark + 1);
    }
    const QDir home(fuzzHome().path());
    FuzzPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    // The template is set before any value goes in; with no 0xFF byte it stays the design
    // template.
    ws.setJpkTemplate(templ);
    // the values: text fields of invoices, lines and orders, and the header's name
    const QStringList values = QString::fromUtf8(bytes).split(u'\n');
    ws.controls().setText(QStringLiteral("ed_PelnaNazwa_Text"), values.value(0));
    DocumentTables &t = ws.tables();
    const char *invoiceFields[] = {"P_2A", "P_3A", "P_3B", "P_19A", "KodWaluty"};
    // Value 0 is the header's name, and each later value i goes to invoice field k = i % 5. For
    // example, i = 1 (k 1) opens an invoice with P_2A, P_3A and P_15 = 1/3, and i = 5 (k 0)
    // overwrites that invoice's P_2A. Every value also adds an invoice line keyed by itself, so a
    // line's P_2B need not match any invoice's P_2A.
    for (qsizetype i = 1; i < values.size(); ++i) {
        const int k = int(i % 5);
        if (k == 1 || t.invoices.storedCount() == 0) {
            t.invoices.append();
            t.invoices.setValue(QStringLiteral("P_2A"), values.at(i));
            t.invoices.setValue(QStringLiteral("P_15"), double(i) / 3.0);
            t.invoices.post();
        }
        t.invoices.edit();
        t.invoices.setValue(QString::fromLatin1(invoiceFields[k]), values.at(i));
        t.invoices.post();
        t.invoiceLines.append();
        t.invoiceLines.setValue(QStringLiteral("P_2B"), values.at(i));
        t.invoiceLines.setValue(QStringLiteral("P_7"), values.at(i));
        t.invoiceLines.post();
        // Only k == 3 (i = 3, 8, 13…) also adds an order and an order line holding the same value.
        if (k == 3) {
            t.orders.append();
            t.orders.setValue(QStringLiteral("P_2AZ"), values.at(i));
            t.orders.post();
            t.orderLines.append();
            t.orderLines.setValue(QStringLiteral("P_7Z"), values.at(i));
            t.orderLines.post();
        }
    }
    const QString out = home.filePath(QStringLiteral("out.xml"));
    QFile::remove(out);
    ws.controls().setText(QStringLiteral("fn_JPK_Text"), out);
    // A refused generation ends the run without a finding; only a written file is checked.
    if (!ws.generateJpk())
        return 0;
    XmlRootInfo root;
    XmlError error;
    FUZZ_CHECK(Xml::scanFile(out, &root, &error), "a written file is well-formed");
    // Only a file whose root is named JPK is loaded back, since a fuzzed template can write
    // another root.
    if (root.localName == u"JPK") {
        FuzzPort readPort;
        // A separate workspace and port on the same folder read the file, so the check sees only
        // the load's messages.
        Workspace reader(&readPort);
        reader.start({}, home.path());
        reader.loadJpk(out);
        FUZZ_CHECK(!readPort.last.startsWith(QStringLiteral("Błąd wczytania pliku XML")), "a written file loads back");
    }
    return 0;
}
