/*
 * Holds the helpers every fuzz target shares. There is one process-wide QCoreApplication, created
 * on the first initialization, and one scratch folder reused by every run. It also has small file
 * read and write helpers and two invariant checks that a target runs after filling a Workspace.
 * generateWellFormed sets the workspace's output name to out.xml in the scratch folder, and scans
 * the file only when generation reports success. checkTableLimits walks the string fields of four
 * tables.
 */
#include "fuzz_support.h"

#include "app/workspace.h"
#include "base/xml_scan.h"
#include "base/xml_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

QCoreApplication *g_app = nullptr;

} // namespace

void fuzzInitialize(int *argc, char ***argv)
{
    if (!g_app)
        g_app = new QCoreApplication(*argc, *argv); // lives as long as the fuzzer
    qputenv("TAVRIX_NO_NETWORK", "1");
}

const QTemporaryDir &fuzzHome()
{
    // A function-local static: it is created on the first call and shared by every later run, so
    // files left by one input stay until a target removes them.
    static QTemporaryDir dir;
    return dir;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void generateWellFormed(Workspace &ws)
{
    const QString out = QDir(fuzzHome().path()).filePath(QStringLiteral("out.xml"));
    ws.controls().setText(QStringLiteral("fn_JPK_Text"), out);
    // When generation returns false, nothing is checked; only a file that was written must scan as
    // well-formed XML.
    if (ws.generateJpk()) {
        XmlRootInfo root;
        XmlError error;
        FUZZ_CHECK(Xml::scanFile(out, &root, &error), "a written file is well-formed");
    }
}

void checkTableLimits(Workspace &ws)
{
    DocumentTables &t = ws.tables();
    // Only String fields are checked, and each stored text's length in characters is compared with
    // the field's size.
    for (DocumentTable *table : {&t.invoices, &t.invoiceLines, &t.orders, &t.orderLines}) {
        const QList<FieldDef> &fields = table->fields();
        for (int f = 0; f < fields.size(); ++f) {
            if (fields.at(f).type != FieldType::String)
                continue;
            for (int r = 0; r < table->storedCount(); ++r) {
                const TableText textRead = table->textAt(r, f);
                const QStringView text = textRead;
                // a surrogate pair is one character of the field
                const qsizetype characters =
                    text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
                // Example: three UTF-16 units holding one BMP character and one surrogate pair
                // count as 3 − 1 = 2 characters, because only the low surrogate is subtracted.
                FUZZ_CHECK(characters <= fields.at(f).size, "no text is longer than its field");
            }
        }
    }
}
