/*
 * Writes the workspace's header controls and its four document tables to one JSON object, and
 * reads such a file back in. exportFile builds the text by hand through a SafeFile, flushing every
 * megabyte so memory stays bounded and a stop can leave any old file in place. importFile first
 * walks the whole file with JsonWalk, recording only where each record starts and how many keys it
 * has, so that a broken or repeated part is refused before any table changes. It then validates
 * the header, parses the records one by one and appends them in kKinds order. Any error, stop or
 * exception truncates the tables back to their earlier row counts.
 */
#include "app/json_exchange.h"

#include "app/json_walk.h"
#include "app/workspace.h"
#include "base/characters.h"
#include "base/safe_file.h"
#include "base/user_port.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Sets both the export order and the import order, and an import index k refers to this array. ZAM
// must come before ZPOZ so that the order rows are known before their lines arrive.
const TableKind kKinds[] = {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ};

void appendJsonString(QByteArray &out, const QString &text)
{
    // QJsonDocument escapes exactly as JSON wants; reuse it for one value
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The compact form of a one-element array is ["…"], so dropping its first and last bytes
    // leaves the quoted, escaped string: ["a\"b"] gives "a\"b".
    out.append(quoted.constData() + 1, quoted.size() - 2);
}

void appendJsonValue(QByteArray &out, const QVariant &value, FieldType type)
{
    // An invalid variant is written as null whatever the field's type.
    if (!value.isValid()) {
        out += "null";
        return;
    }
    switch (type) {
    case FieldType::String:
        appendJsonString(out, value.toString());
        break;
    case FieldType::Date:
        out += '"' + value.toDate().toString(Qt::ISODate).toLatin1() + '"';
        break;
    case FieldType::Float: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so those become null. Any other number is written with the
        // shortest digits that read back to the same double.
        out += qIsFinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : QByteArray("null");
        break;
    }
    case FieldType::Boolean:
        out += value.toBool() ? "true" : "false";
        break;
    case FieldType::Integer:
        out += QByteArray::number(value.toLongLong());
        break;
    }
}

// A whole number that a double holds exactly (|n| <= 2^53); 1e300 or 2^64 is none.
bool jsonInteger(const QJsonValue &v, qint64 *n)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    constexpr double kExact = 9007199254740992.0; // 2^53
    // The negated range test also refuses NaN, and the trunc test refuses fractions such as 2.5.
    if (!(d >= -kExact && d <= kExact) || d != std::trunc(d))
        return false;
    *n = qint64(d);
    return true;
}

Result<QVariant> jsonToField(const QJsonValue &v, FieldType type)
{
    // null, or a missing key, gives an invalid variant, which leaves the field empty.
    if (v.isNull() || v.isUndefined())
        return QVariant();
    switch (type) {
    case FieldType::String:
        if (v.isString())
            return v.toString();
        // A number is accepted for a text field as its shortest form: 13.5 gives "13.5".
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case FieldType::Date:
        if (v.isString()) {
            const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
            // Only an ISO date such as "2023-08-02" is accepted, and a year below 1 is refused.
            if (d.isValid() && d.year() >= 1)
                return d;
        }
        break;
    case FieldType::Float:
        if (v.isDouble())
            return v.toDouble();
        if (v.isString()) { // P_12_XII was a text in files of earlier versions: "13.5" still reads
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok && qIsFinite(d))
                return d;
        }
        break;
    case FieldType::Boolean:
        if (v.isBool())
            return v.toBool();
        break;
    case FieldType::Integer: {
        qint64 n = 0;
        if (jsonInteger(v, &n))
            return n;
        break;
    }
    }
    // Any value of the wrong JSON kind ends here, and the refused value is quoted in its compact
    // JSON form.
    return Failure(QStringLiteral("wartość %1 nie pasuje do typu pola")
                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))));
}

// Fills the pending record from one JSON object; idxField (if >= 0) is left to the table's rule.
// A text longer than its field is cut, and said in `cut` ("mt_FAK_ 3, P_2A: „…” (70 znaków, zostało 60)").
Result<> fillRecord(DocumentTable &table, const QJsonObject &object, int skipField, qsizetype record, QStringList *cut)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const int f = table.fieldIndex(it.key());
        // One unknown key refuses the whole record rather than being ignored.
        if (f < 0)
            return Failure(QStringLiteral("tabela %1 nie ma pola „%2”").arg(table.name(), it.key()));
        // the key field is left to the table's rule, but a value that fits no number is still refused
        const Result<QVariant> value = jsonToField(it.value(), table.fields().at(f).type);
        if (!value)
            return Failure(QStringLiteral("%1.%2: %3").arg(table.name(), it.key(), value.reason()));
        if (f == skipField)
            continue;
        const FieldDef &def = table.fields().at(f);
        // The note is written here, and the value goes on to setNew as it was read; def.size is
        // the field's limit in characters.
        if (def.type == FieldType::String && Characters::longerThan(value->toString(), def.size))
            *cut << Characters::cutNote(QStringLiteral("%1 nr %2").arg(table.name(), QString::number(record)), def.name,
                                        value->toString(), def.size);
        table.setNew(f, *value);
    }
    return {};
}

} // namespace

namespace JsonExchange {

Result<> exportFile(Workspace &workspace, const QString &path)
{
    // Nothing is written to path itself unless commit succeeds, so any early return leaves a file
    // that was there before.
    SafeFile file(path);
    if (!file.open())
        return Failure(QStringLiteral("%1: %2").arg(path, file.errorString()));

    QByteArray out = "{\"header\":{";
    bool firstField = true;
    // Header keys follow headerFieldNames. A date control equal to zeroDate() is written as null,
    // and every other control is written as text.
    for (const QString &name : Workspace::headerFieldNames()) {
        const QString key = Workspace::headerControlKey(name);
        out += firstField ? "" : ",";
        firstField = false;
        appendJsonString(out, name);
        out += ':';
        const QVariant v = workspace.controls().value(key);
        if (v.typeId() == QMetaType::QDate)
            appendJsonValue(out, v.toDate() == zeroDate() ? QVariant() : v, FieldType::Date);
        else
            appendJsonValue(out, v, FieldType::String);
    }
    out += '}';

    for (TableKind kind : kKinds) {
        DocumentTable &table = *workspace.tables().table(kind);
        // Table and field names are written as Latin-1 without escaping. Each record starts on a
        // new line.
        out += ",\n\"" + table.name().toLatin1() + "\":[";
        for (int row = 0; row < table.storedCount(); ++row) {
            out += row ? ",\n{" : "\n{";
            for (int f = 0; f < table.fieldCount(); ++f) {
                const FieldDef &def = table.fields().at(f);
                if (f)
                    out += ',';
                out += '"' + def.name.toLatin1() + "\":";
                appendJsonValue(out, table.valueAt(row, f), def.type);
            }
            out += '}';
            // Once the buffer passes 1 << 20 bytes (1 MiB), it is written out and cleared, which
            // keeps memory bounded for large tables.
            if (out.size() > (1 << 20)) {
                workspace.port()->pump(); // stopped, the temporary file goes and an old one stays
                if (!file.write(out))
                    return Failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
                out.clear();
            }
        }
        out += ']';
    }
    out += "}\n";
    // commit runs only after the last write has succeeded, and a failure in either reports the
    // file's error.
    if (!file.write(out) || !file.commit())
        return Failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return {};
}

Result<> importFile(Workspace &workspace, const QString &path)
{
    // The file is read whole, up to kMaxJsonFile bytes; a larger file fails with readFileCapped's
    // reason.
    Result<QByteArray> read = readFileCapped(path, kMaxJsonFile);
    if (!read)
        return Failure(read.reason());
    QByteArray bytes = std::move(*read);
    // a byte-order mark may open a UTF-8 file (editors and spreadsheets write one): no content
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Every structural error names the byte offset in the file where it was found.
    auto notJson = [&](const QString &why, qsizetype at) {
        return Failure(
            QStringLiteral("%1: to nie jest poprawny plik JSON (%2, bajt %3)").arg(path, why, QString::number(at)));
    };

    // The file's parts are found first, without building them: a repeated part, an unknown one
    // or a broken bracket is refused before anything changes. The records are then parsed one at
    // a time, which keeps the memory near the file's size and lets "Przerwij" stop the work.
    struct Slice
    {
        qsizetype begin, size, keys;
    };
    // One list of record slices per entry of kKinds. begin is a byte offset into bytes, size is
    // the value's length, and keys is the key count reported by walk.value.
    std::vector<Slice> records[4];
    std::optional<Slice> headerSlice;
    JsonWalk walk(bytes);
    if (!walk.take('{'))
        return Failure(QStringLiteral("%1: plik nie zawiera obiektu JSON").arg(path));
    QSet<QString> parts;
    // An empty object {} is accepted: it has no parts, so nothing is added and the header stays as
    // it is.
    if (!walk.take('}')) {
        for (;;) {
            QString part;
            if (!walk.key(&part) || !walk.take(':'))
                return notJson(walk.error().isEmpty() ? QStringLiteral("brak „:” po nazwie") : walk.error(), walk.at());
            if (parts.contains(part))
                return Failure(QStringLiteral("%1: część „%2” występuje w pliku więcej niż raz").arg(path, part));
            parts.insert(part);
            const DocumentTable *table = workspace.tables().tableByName(part);
            if (part == u"header") {
                if (walk.peek() != '{')
                    return Failure(QStringLiteral("%1: „header” nie jest obiektem").arg(path));
                Slice slice{walk.at(), 0, 0};
                // walk.value steps over the whole object without building it and counts its keys
                // for the repeated-key check in parse.
                if (!walk.value(&slice.keys))
                    return notJson(walk.error(), walk.errorAt());
                slice.size = walk.at() - slice.begin;
                headerSlice = slice;
            } else if (!table) {
                return Failure(QStringLiteral("%1: nieznana część „%2”").arg(path, part));
            } else {
                if (!walk.take('['))
                    return Failure(QStringLiteral("%1: część „%2” nie jest listą rekordów").arg(path, part));
                std::vector<Slice> &list =
                    records[int(std::find(std::begin(kKinds), std::end(kKinds), table->kind()) - std::begin(kKinds))];
                if (!walk.take(']')) {
                    for (;;) {
                        // peek comes first so that at() points at the value's first byte, which
                        // parse later checks to be "{".
                        walk.peek();
                        Slice slice{walk.at(), 0, 0};
                        if (!walk.value(&slice.keys))
                            return notJson(walk.error(), walk.errorAt());
                        slice.size = walk.at() - slice.begin;
                        list.push_back(slice);
                        if (walk.take(']'))
                            break;
                        if (!walk.take(','))
                            return notJson(walk.atEnd() ? QStringLiteral("niezakończona lista")
                                                        : QStringLiteral("brak „,” między rekordami"),
                                           walk.at());
                    }
                }
            }
            if (walk.take('}'))
                break;
            if (!walk.take(','))
                return notJson(walk.atEnd() ? QStringLiteral("niezakończony obiekt")
                                            : QStringLiteral("brak „,” między częściami"),
                               walk.at());
        }
    }
    // Any bytes after the closing brace, other than what JsonWalk skips, refuse the file.
    if (!walk.atEnd())
        return notJson(jsonErrorText(QJsonParseError::GarbageAtEnd), walk.at());

    // One value of the file, parsed where it stands: the object, or why it is none ("" when it is
    // no object at all).
    auto parse = [&](const Slice &slice, QJsonObject *object, const QString &what) -> Result<> {
        if (bytes.at(slice.begin) != '{')
            return Failure(QStringLiteral("%1: %2 nie jest obiektem").arg(path, what));
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromRawData(bytes.constData() + slice.begin, slice.size), &error);
        if (error.error != QJsonParseError::NoError)
            return notJson(jsonErrorText(error.error), slice.begin + error.offset);
        *object = doc.object();
        if (object->size() != slice.keys)
            return Failure(QStringLiteral("%1: %2: pole „%3” występuje więcej niż raz")
                               .arg(path, what, repeatedKey(QByteArrayView(bytes).sliced(slice.begin, slice.size))));
        return {};
    };

    // The header is checked before anything changes, and set only when every record is in.
    QJsonObject header;
    // The whole header is validated before any table changes. Each key must be known, each value
    // must be text or null, and a key ending in "_Date" must be empty or an ISO date.
    if (headerSlice) {
        if (const Result<> parsed = parse(*headerSlice, &header, QStringLiteral("nagłówek")); !parsed)
            return parsed;
    }
    for (auto it = header.begin(); it != header.end(); ++it) {
        const QString key = Workspace::headerControlKey(it.key());
        if (key.isEmpty())
            return Failure(QStringLiteral("%1: nieznane pole nagłówka „%2”").arg(path, it.key()));
        if (!it.value().isString() && !it.value().isNull())
            return Failure(
                QStringLiteral("%1: pole nagłówka %2: wartość musi być tekstem albo null").arg(path, it.key()));
        const QString text = it.value().toString();
        if (key.endsWith(QStringLiteral("_Date")) && !text.isEmpty() && !QDate::fromString(text, Qt::ISODate).isValid())
            return Failure(
                QStringLiteral("%1: pole nagłówka %2: „%3” nie jest datą rrrr-mm-dd").arg(path, it.key(), text));
    }

    DocumentTables &tables = workspace.tables();
    // The row counts from before the import, for truncating back to in giveBack.
    int before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = tables.table(kKinds[k])->storedCount();
    tables.suspendViews();
    // a file refused on its way, or a stop, leaves the tables as they were
    auto giveBack = [&] {
        // Tables are truncated from the last kind to the first, so lines go before the records
        // they belong to. Views are then resumed and the lines relinked.
        for (int k = 3; k >= 0; --k)
            tables.table(kKinds[k])->truncate(before[k]);
        tables.resumeViews();
        tables.linkLinesToInvoices();
    };
    QString error;
    QHash<qint64, int> orderRows; // the file's idx → the stored row of that order
    QStringList cut;
    // An exception, such as one raised when a stop is asked for during pump, is passed on only
    // after the tables have been given back.
    try {
        for (int k = 0; k < 4 && error.isEmpty(); ++k) {
            const TableKind kind = kKinds[k];
            DocumentTable &table = *tables.table(kind);
            // The idx of an order and the idx_zal of an order line are validated but not stored
            // from the file; the table's own rule sets them.
            const int keyField = kind == TableKind::ZAM    ? table.fieldIndex(QStringLiteral("idx"))
                                 : kind == TableKind::ZPOZ ? table.fieldIndex(QStringLiteral("idx_zal"))
                                                           : -1;
            for (size_t i = 0; i < records[k].size(); ++i) {
                // The port is pumped once every 1024 records, at i = 1023, 2047 and so on.
                if ((i & 0x3ff) == 0x3ff)
                    workspace.port()->pump(); // "Przerwij" (Ctrl+C) gives back what was added
                const QString number = QString::number(i + 1);
                QJsonObject object;
                if (const Result<> parsed =
                        parse(records[k][i], &object, QStringLiteral("rekord %1 tabeli %2").arg(number, table.name()));
                    !parsed) {
                    error = parsed.reason();
                    break;
                }
                if (kind == TableKind::ZPOZ) {
                    const QJsonValue owner = object.value(QStringLiteral("idx_zal"));
                    // a line names its order by the file's idx; a line that names none belongs to the last order
                    qint64 wanted = -1;
                    jsonInteger(owner, &wanted);
                    // The line is anchored to the stored row of the order whose idx it names; when
                    // the name is not found, it goes to the last stored order.
                    tables.orders.setAppendAnchor(orderRows.value(wanted, tables.orders.storedCount() - 1));
                }
                // Each record is a begin, fill and commit sequence; a failed fill abandons the
                // pending record before the error is kept.
                table.beginAppend();
                if (const Result<> filled = fillRecord(table, object, keyField, qsizetype(i + 1), &cut); !filled) {
                    table.abandonAppend();
                    error =
                        QStringLiteral("%1: rekord %2 tabeli %3: %4").arg(path, number, table.name(), filled.reason());
                    break;
                }
                table.commitAppend();
                if (kind == TableKind::ZAM) {
                    qint64 own = 0;
                    // A repeated idx in the file replaces the earlier entry, so later lines go to
                    // the later order.
                    if (jsonInteger(object.value(QStringLiteral("idx")), &own))
                        orderRows.insert(own, table.lastAppendedRow());
                }
            }
        }
    } catch (...) {
        giveBack();
        throw;
    }
    if (!error.isEmpty()) {
        giveBack();
        return Failure(error);
    }
    // On success the views are resumed and the lines linked before the header controls are set.
    tables.resumeViews();
    tables.linkLinesToInvoices();
    // every value was checked above
    for (auto it = header.begin(); it != header.end(); ++it)
        (void)workspace.controls().setFromText(Workspace::headerControlKey(it.key()), it.value().toString());
    // All the cut texts are reported together in one message after the import.
    if (!cut.isEmpty())
        workspace.port()->info(applicationTitle(), Characters::cutMessage(cut));
    return {};
}

} // namespace JsonExchange
