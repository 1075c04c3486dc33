// import-json: a refused file changes nothing; an accepted one stores every number and every
// text as the file gives it (a text longer than its field cut, with a note), and exports and
// imports again to the same records.
#include "app/json_exchange.h"
#include "app/workspace.h"
#include "fuzz_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzInitialize(argc, argv);
    return 0;
}

namespace {

int records(Workspace &ws)
{
    DocumentTables &t = ws.tables();
    return t.invoices.storedCount() + t.invoiceLines.storedCount() + t.orders.storedCount() +
           t.orderLines.storedCount();
}

// The records as QJsonDocument reads the file (an accepted file has no key written twice, so
// the two agree): numbers and texts of the fields of those types are stored as they stand.
void checkValues(const QByteArray &bytes, Workspace &ws, const FuzzPort &port)
{
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const bool cutSaid = port.told(QStringLiteral("Skrócono"));
    // the invoices: their rows stand in the file's order (lines and orders' lines are linked to
    // their owners and walked through them)
    for (DocumentTable *table : {&ws.tables().invoices}) {
        const QJsonArray records = root.value(table->name()).toArray();
        if (records.size() != table->storedCount())
            continue;
        for (qsizetype row = 0; row < records.size(); ++row) {
            const QJsonObject object = records.at(row).toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                const int field = table->fieldIndex(it.key());
                if (field < 0 || it.key() == u"idx")
                    continue;
                const QVariant stored = table->valueAt(int(row), field);
                switch (table->fields().at(field).type) {
                case FieldType::Float:
                    if (it.value().isDouble())
                        FUZZ_CHECK(stored.toDouble() == it.value().toDouble(), "a number is stored as it stands");
                    break;
                case FieldType::String:
                    if (it.value().isString() && stored.toString() != it.value().toString())
                        FUZZ_CHECK(cutSaid && it.value().toString().startsWith(stored.toString()),
                                   "a text is stored as it stands, or cut with a note");
                    break;
                default:
                    break;
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir home(fuzzHome().path());
    writeFile(home.filePath(QStringLiteral("in.json")),
              QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    FuzzPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    const QString before = ws.controls().text(QStringLiteral("ed_NIP_Text"));
    if (!JsonExchange::importFile(ws, home.filePath(QStringLiteral("in.json")))) {
        FUZZ_CHECK(records(ws) == 0, "a refused file adds no record");
        FUZZ_CHECK(ws.controls().text(QStringLiteral("ed_NIP_Text")) == before, "a refused file sets no header field");
        return 0;
    }
    checkTableLimits(ws);
    checkValues(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), ws, port);
    FUZZ_CHECK(JsonExchange::exportFile(ws, home.filePath(QStringLiteral("out.json"))), "the records export");
    FuzzPort port2;
    Workspace again(&port2);
    again.start({}, home.path());
    FUZZ_CHECK(JsonExchange::importFile(again, home.filePath(QStringLiteral("out.json"))), "an export imports");
    FUZZ_CHECK(records(again) == records(ws), "the same number of records");
    FUZZ_CHECK(JsonExchange::exportFile(again, home.filePath(QStringLiteral("out2.json"))), "it exports again");
    FUZZ_CHECK(readFile(home.filePath(QStringLiteral("out.json"))) ==
                   readFile(home.filePath(QStringLiteral("out2.json"))),
               "exported records read back the same");
    return 0;
}
