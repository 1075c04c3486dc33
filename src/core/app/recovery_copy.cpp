/*
 * Saves the four document tables, including the record open unsaved in each, together with the
 * header control values, into one binary copy, and loads such a copy back into empty tables.
 * Writing is incremental: begin puts the head in a buffer, repeated step calls add each table's
 * field list and rows until step returns true, and finish appends a tail holding the length and
 * CRC-32 of everything before it; write runs all three at once. Values are little-endian, texts
 * are a count followed by UTF-16 units, and each field of a row starts with a presence byte.
 * mapCopy checks the mark, version, tail and checksum before summary or restore read anything, and
 * Reader then refuses any count the remaining bytes cannot hold.
 */
#include "app/recovery_copy.h"

#include "base/controls.h"
#include "base/safe_file.h"
#include "tables/document_tables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

constexpr char kMark[] = "TAVRIX-JPK-ODZYSK\n";
constexpr qsizetype kMarkSize = sizeof(kMark) - 1;
constexpr char kEndMark[] = "KONIEC\n";
constexpr qsizetype kEndMarkSize = sizeof(kEndMark) - 1;
// the end: the end mark, the length of all that precedes it and the CRC-32 of all that precedes it
constexpr qsizetype kTailSize = kEndMarkSize + 8 + 4;
// Checked by mapCopy, summary and restore; a copy with any other version number is refused rather
// than read.
constexpr quint32 kVersion = 2;

// Continues a running zlib CRC-32 in parts of at most 2^30 bytes, because crc32 takes its length
// as uInt; 3 GiB goes in three calls.
quint32 crcOf(quint32 crc, const char *data, qint64 size)
{
    while (size > 0) {
        const uInt part = uInt(std::min<qint64>(size, 1 << 30));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), part));
        data += part;
        size -= part;
    }
    return crc;
}
constexpr qsizetype kChunk = 1 << 20; // bytes gathered before they go to the file

// Appends the value's bytes in little-endian order, so the copy reads back the same on any host.
template <typename T> void put(QByteArray &out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// A 32-bit count of UTF-16 units, then the units themselves, two bytes each; Reader::getText reads
// this layout back.
void putText(QByteArray &out, QStringView text)
{
    put<quint32>(out, quint32(text.size()));
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The double's bit pattern goes out as a 64-bit integer, so the value comes back exactly, NaN and
// infinities included.
void putDouble(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put<quint64>(out, bits);
}

// Reads a copy front to back; any read past its end marks the copy damaged.
class Reader
{
public:
    Reader(const uchar *data, qint64 size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    qint64 at() const { return m_at; }
    // Once a read has failed, every later one returns a zero T, so a caller may read a whole group
    // and test ok() once.
    template <typename T> T get()
    {
        if (!take(sizeof(T)))
            return T();
        T value;
        std::memcpy(&value, m_data + m_at - qint64(sizeof(T)), sizeof(T));
        return qFromLittleEndian(value);
    }
    double getDouble()
    {
        const quint64 bits = get<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text of count UTF-16 units, valid until the next text is read: the copy's bytes have no
    // alignment, so the units are copied into storage of the reader's own first.
    QStringView getChars(qint64 count)
    {
        // A negative count, or one whose bytes run past the end, fails and gives an empty view.
        if (count < 0 || !take(count * 2))
            return {};
        m_chars.resize(size_t(count));
        std::memcpy(m_chars.data(), m_data + m_at - count * 2, size_t(count) * 2);
        return QStringView(m_chars.data(), count);
    }
    QStringView getText() { return getChars(get<quint32>()); }
    // What is left to read: a count read from the copy is never believed beyond it.
    qint64 left() const { return m_size - m_at; }
    bool expect(const char *bytes, qsizetype size)
    {
        if (!take(size) || std::memcmp(m_data + m_at - size, bytes, size_t(size)) != 0)
            m_ok = false;
        return m_ok;
    }

private:
    // Compares count with the bytes left instead of adding it to m_at, so a huge count from a
    // damaged copy cannot overflow; a failure sticks.
    bool take(qint64 count)
    {
        if (!m_ok || count > m_size - m_at) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }
    const uchar *m_data;
    qint64 m_size;
    qint64 m_at = 0;
    bool m_ok = true;
    std::vector<char16_t> m_chars; // the last text read, aligned
};

const DocumentTable *tableAt(const DocumentTables &tables, int index)
{
    // Index 0 to 3 is the order the tables are written and read in: invoices, invoice lines,
    // orders, order lines; no other index is valid.
    const DocumentTable *all[] = {&tables.invoices, &tables.invoiceLines, &tables.orders, &tables.orderLines};
    return all[index];
}

qint64 liveRows(const DocumentTable &table)
{
    // Deleted rows are still stored, but step skips them, so they are left out of the count
    // written ahead of the rows.
    return table.storedCount() - table.deletedRows();
}

// The stored row the open record changes (-1: none), and whether a new one is being added.
int changedRow(const DocumentTable &table)
{
    if (table.state() != DocumentTable::State::Changing || table.position() < 0)
        return -1;
    return table.presentedRow(table.position());
}

bool adding(const DocumentTable &table)
{
    return table.state() == DocumentTable::State::Adding;
}

// Encodes one field of an open record in the same layout writeRow uses for a stored row, so
// restore reads both alike: a presence byte, then the value.
void putValue(QByteArray &b, FieldType type, const QVariant &value)
{
    if (!value.isValid()) {
        put<quint8>(b, 0);
        return;
    }
    put<quint8>(b, 1);
    switch (type) {
    case FieldType::String: {
        const QString text = value.toString();
        // Field texts carry a 16-bit length, unlike putText's 32-bit one; restore reads it back
        // with get<quint16>.
        put<quint16>(b, quint16(text.size()));
        b.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        break;
    }
    case FieldType::Float:
        putDouble(b, value.toDouble());
        break;
    case FieldType::Date:
        put<qint64>(b, value.toDate().toJulianDay());
        break;
    case FieldType::Boolean:
        put<quint8>(b, value.toBool() ? 1 : 0);
        break;
    case FieldType::Integer:
        put<qint64>(b, value.toLongLong());
        break;
    }
}

// The copy mapped into memory, with its whole length checked against its end mark.
struct Mapped
{
    // QFile unmaps when it closes, so the file is kept open in the same struct for as long as data
    // is used.
    QFile file;
    const uchar *data = nullptr;
    qint64 size = 0;
};

Result<> mapCopy(const QString &path, Mapped &m)
{
    m.file.setFileName(path);
    if (!m.file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("%1: nie można otworzyć kopii (%2)").arg(path, m.file.errorString()));
    m.size = m.file.size();
    const QString notWhole = QStringLiteral("%1: to nie jest kopia tabel programu albo jest niepełna").arg(path);
    // The smallest possible copy is the mark, the 4-byte version and the 19-byte tail (7-byte end
    // mark, 8-byte length, 4-byte CRC).
    if (m.size < kMarkSize + 4 + kTailSize)
        return Failure(notWhole, ErrorCode::Damaged);
    m.data = m.file.map(0, m.size);
    if (!m.data)
        return Failure(QStringLiteral("%1: nie można odczytać kopii (%2)").arg(path, m.file.errorString()));
    if (std::memcmp(m.data, kMark, size_t(kMarkSize)) != 0)
        return Failure(notWhole, ErrorCode::Damaged);
    Reader head(m.data + kMarkSize, 4);
    if (head.get<quint32>() != kVersion)
        return Failure(QStringLiteral("%1: kopia w nieznanej wersji albo uszkodzona").arg(path), ErrorCode::Damaged);
    Reader tail(m.data + m.size - kTailSize, kTailSize);
    const bool marked = tail.expect(kEndMark, kEndMarkSize);
    const qint64 length = qint64(tail.get<quint64>());
    const quint32 crc = tail.get<quint32>();
    // The recorded length must reach exactly to the tail, so a copy cut short or with bytes added
    // after it is refused.
    if (!marked || length != m.size - kTailSize)
        return Failure(notWhole, ErrorCode::Damaged);
    // every byte of the copy is checked before one of them is believed
    if (crcOf(0, reinterpret_cast<const char *>(m.data), length) != crc)
        return Failure(QStringLiteral("%1: kopia jest uszkodzona (suma kontrolna się nie zgadza)").arg(path),
                       ErrorCode::Damaged);
    // From here size excludes the tail, so a Reader over data ends where the tables end and
    // restore can require every byte to be read.
    m.size = length;
    return {};
}

} // namespace

RecoveryCopy::RecoveryCopy(const DocumentTables &tables, const Controls &controls)
    : m_tables(tables), m_controls(controls)
{
}

RecoveryCopy::~RecoveryCopy() = default;

QString RecoveryCopy::failure(const QString &what) const
{
    // Reads m_file's error text, so callers build this message before abandon() resets m_file.
    return QStringLiteral("Nie udało się zapisać kopii niezapisanych zmian (%1): %2").arg(what, m_file->errorString());
}

Result<> RecoveryCopy::begin(const QString &path)
{
    // Starting again drops any copy still being written.
    abandon();
    m_file = std::make_unique<SafeFile>(path);
    if (!m_file->open()) {
        const QString why = failure(path);
        abandon();
        return Failure(why);
    }
    m_buffer.clear();
    // Room for one chunk plus slack, since a row can push the buffer past kChunk before step
    // flushes it.
    m_buffer.reserve(kChunk + (64 << 10));
    m_written = 0;
    // zlib's initial CRC value; flushBuffer continues it over every byte handed to the file.
    m_crc = quint32(crc32(0, nullptr, 0));
    m_table = 0;
    // m_row -1 tells step that the current table's head has not been written yet.
    m_row = -1;
    // The head only goes into the buffer; it reaches the file with the first flush.
    writeHead();
    return {};
}

void RecoveryCopy::abandon()
{
    // commit is called only in finish, so an abandoned file is cancelled without it and the
    // unflushed buffer is dropped.
    if (m_file)
        m_file->cancel();
    m_file.reset();
    m_buffer.clear();
}

bool RecoveryCopy::writeHead()
{
    QByteArray &b = m_buffer;
    b.append(kMark, kMarkSize);
    put<quint32>(b, kVersion);
    // summary reads back the time and invoice count, and restore reads every field here in this
    // same order, so a change here must be made in both.
    put<qint64>(b, QDateTime::currentMSecsSinceEpoch());
    put<qint64>(b, liveRows(m_tables.invoices));
    const QStringList names = Controls::headerFieldNames();
    put<quint32>(b, quint32(names.size()));
    for (const QString &name : names) {
        const QString key = Controls::headerControlKey(name);
        putText(b, key);
        const QVariant value = m_controls.value(key);
        if (value.typeId() == QMetaType::QDate) {
            put<quint8>(b, 1);
            // An invalid date is written as the smallest qint64, which restore turns back into a
            // null QDate.
            put<qint64>(b,
                        value.toDate().isValid() ? value.toDate().toJulianDay() : std::numeric_limits<qint64>::min());
        } else {
            put<quint8>(b, 0);
            putText(b, value.toString());
        }
    }
    put<quint8>(b, m_tables.lineLinkOn() ? 1 : 0);
    put<qint64>(b, m_tables.lastOrderIdx());
    return true;
}

void RecoveryCopy::writeTableHead(int table)
{
    const DocumentTable &t = *tableAt(m_tables, table);
    put<quint32>(m_buffer, quint32(t.fieldCount()));
    for (const FieldDef &def : t.fields()) {
        putText(m_buffer, def.name);
        put<quint8>(m_buffer, quint8(def.type));
    }
    // A new record not yet stored counts as one more row; step writes it after the stored rows.
    put<qint64>(m_buffer, liveRows(t) + (adding(t) ? 1 : 0));
}

// Writes the values of the record being edited or added, as they stand unsaved, in place of a
// stored row.
void RecoveryCopy::writeOpenRecord(int table)
{
    const DocumentTable &t = *tableAt(m_tables, table);
    for (int f = 0; f < t.fieldCount(); ++f)
        putValue(m_buffer, t.fields().at(f).type, t.value(f));
}

void RecoveryCopy::writeRow(int table, int row)
{
    const DocumentTable &t = *tableAt(m_tables, table);
    QByteArray &b = m_buffer;
    const int fields = t.fieldCount();
    for (int f = 0; f < fields; ++f) {
        if (t.isNullAt(row, f)) {
            put<quint8>(b, 0);
            continue;
        }
        put<quint8>(b, 1);
        switch (t.fields().at(f).type) {
        case FieldType::String: {
            // The view is taken from textRead, which stays in scope until its bytes have been
            // appended.
            const TableText textRead = t.textAt(row, f);
            const QStringView text = textRead;
            put<quint16>(b, quint16(text.size()));
            b.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            break;
        }
        case FieldType::Float:
            putDouble(b, t.floatAt(row, f));
            break;
        case FieldType::Date:
            put<qint64>(b, t.dayAt(row, f));
            break;
        case FieldType::Boolean:
            put<quint8>(b, t.valueAt(row, f).toBool() ? 1 : 0);
            break;
        case FieldType::Integer:
            put<qint64>(b, t.intAt(row, f));
            break;
        }
    }
}

bool RecoveryCopy::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    // The CRC is updated over exactly the bytes handed to the file, so it covers the same bytes
    // finish records as the length.
    m_crc = crcOf(m_crc, m_buffer.constData(), m_buffer.size());
    const bool ok = m_file->write(m_buffer);
    m_written += m_buffer.size();
    m_buffer.resize(0); // the capacity stays for the next chunk
    return ok;
}

Result<bool> RecoveryCopy::step(int budgetMs)
{
    if (!m_file)
        return Failure(QStringLiteral("Kopia niezapisanych zmian nie jest zapisywana"));
    QElapsedTimer clock;
    clock.start();
    // The clock is read once every 512 rows, so timing costs little per row.
    int sinceLook = 0;
    // m_table and m_row keep the place between calls: a step that returned false resumes here at
    // the same table and row.
    while (m_table < 4) {
        const DocumentTable &t = *tableAt(m_tables, m_table);
        if (m_row < 0) {
            writeTableHead(m_table);
            m_row = 0;
        }
        const int changed = changedRow(t);
        for (; m_row < t.storedCount(); ++m_row) {
            // The stored row being changed is replaced by its open record, so the copy holds the
            // unsaved edit.
            if (m_row == changed)
                writeOpenRecord(m_table);
            else if (!t.isDeletedRow(m_row))
                writeRow(m_table, m_row);
            if (m_buffer.size() >= kChunk && !flushBuffer()) {
                const QString why = failure(QStringLiteral("zapis"));
                abandon();
                return Failure(why);
            }
            if (++sinceLook == 512) {
                sinceLook = 0;
                if (clock.elapsed() >= budgetMs) {
                    // The row is already written, but the return skips the loop's own increment,
                    // so without this the next step would write it twice.
                    ++m_row;
                    return false;
                }
            }
        }
        // The added record follows the stored rows, matching the extra row counted by
        // writeTableHead.
        if (adding(t))
            writeOpenRecord(m_table);
        ++m_table;
        m_row = -1;
    }
    return true;
}

Result<> RecoveryCopy::finish()
{
    // finish is refused until step has returned true, which leaves m_table at 4.
    if (!m_file || m_table < 4)
        return Failure(QStringLiteral("Kopia niezapisanych zmian nie jest gotowa"));
    // the end mark and the length of all that precedes it
    const qint64 length = m_written + m_buffer.size();
    if (!flushBuffer()) {
        const QString why = failure(QStringLiteral("zapis"));
        abandon();
        return Failure(why);
    }
    m_buffer.append(kEndMark, kEndMarkSize);
    put<quint64>(m_buffer, quint64(length));
    put<quint32>(m_buffer, m_crc);
    // The tail goes to the file directly, not through flushBuffer, so it is left out of both the
    // length and the CRC, as mapCopy expects.
    if (!m_file->write(m_buffer) || !m_file->commit()) {
        const QString why = failure(QStringLiteral("zapis"));
        abandon();
        return Failure(why);
    }
    m_file.reset();
    return {};
}

Result<> RecoveryCopy::write(const QString &path, const DocumentTables &tables, const Controls &controls)
{
    RecoveryCopy copy(tables, controls);
    if (Result<> begun = copy.begin(path); !begun)
        return begun;
    for (;;) {
        // Runs the steps back to back with no pause between them, so the whole copy is written
        // within this call.
        Result<bool> done = copy.step(1000);
        if (!done)
            return Failure(done.reason());
        if (*done)
            return copy.finish();
    }
}

Result<RecoveryCopy::Summary> RecoveryCopy::summary(const QString &path)
{
    Mapped m;
    if (Result<> mapped = mapCopy(path, m); !mapped)
        return Failure(mapped.reason(), mapped.code());
    Reader r(m.data, m.size);
    r.expect(kMark, kMarkSize);
    const quint32 version = r.get<quint32>();
    Summary s;
    // mapCopy has already checked the CRC, so the head is read only for its time and invoice
    // count.
    s.written = QDateTime::fromMSecsSinceEpoch(r.get<qint64>());
    s.invoices = r.get<qint64>();
    if (!r.ok() || version != kVersion || s.invoices < 0)
        return Failure(QStringLiteral("%1: kopia w nieznanej wersji albo uszkodzona").arg(path), ErrorCode::Damaged);
    return s;
}

Result<> RecoveryCopy::restore(const QString &path, DocumentTables &tables, Controls &controls,
                               const std::function<void()> &pump)
{
    // Only empty tables are accepted, so the copy's rows never mix with rows already present.
    for (DocumentTable *t : tables.all())
        if (t->storedCount() > 0)
            return Failure(QStringLiteral("Kopię niezapisanych zmian można odtworzyć tylko do pustych tabel"));
    Mapped m;
    if (Result<> mapped = mapCopy(path, m); !mapped)
        return mapped;
    const QString damaged = QStringLiteral("%1: kopia jest uszkodzona (bajt %2)");
    Reader r(m.data, m.size);
    r.expect(kMark, kMarkSize);
    if (r.get<quint32>() != kVersion || !r.ok())
        return Failure(QStringLiteral("%1: kopia w nieznanej wersji albo uszkodzona").arg(path), ErrorCode::Damaged);
    r.get<qint64>(); // when it was written
    r.get<qint64>(); // the invoice count
    // each count is believed only as far as the bytes left can hold what it counts
    const quint32 headerFields = r.get<quint32>();
    // Each header entry takes at least 5 bytes, a 4-byte key length and a 1-byte tag, so 100 bytes
    // left allow at most 20 entries.
    if (headerFields > r.left() / 5)
        return Failure(damaged.arg(path).arg(r.at()), ErrorCode::Damaged);
    QList<std::pair<QString, QVariant>> header;
    for (quint32 i = 0; i < headerFields && r.ok(); ++i) {
        const QString key = r.getText().toString();
        if (r.get<quint8>() == 1) {
            const qint64 day = r.get<qint64>();
            header.append({key, day == std::numeric_limits<qint64>::min() ? QDate() : QDate::fromJulianDay(day)});
        } else {
            header.append({key, r.getText().toString()});
        }
    }
    const bool lineLink = r.get<quint8>() == 1;
    const qint64 lastOrderIdx = r.get<qint64>();
    if (!r.ok())
        return Failure(damaged.arg(path).arg(r.at()), ErrorCode::Damaged);

    // the records go in as they were: no rule of a new record fills or renumbers anything
    struct Rules
    {
        std::function<void(DocumentTable &)> onNewRecord;
        std::function<bool(DocumentTable &)> beforeStore;
    };
    Rules kept[4];
    const auto all = tables.all();
    for (int k = 0; k < 4; ++k) {
        // std::exchange empties the callbacks while rows are appended and keeps them to put back
        // afterwards; views are suspended over the same span.
        kept[k] = {std::exchange(all[k]->onNewRecord, {}), std::exchange(all[k]->beforeStore, {})};
        all[k]->suspendViews();
    }
    const auto putBack = [&] {
        for (int k = 0; k < 4; ++k) {
            // A row broken off by a read failure or an exception is still open, so it is abandoned
            // and no partial record is stored.
            if (all[k]->isAppending())
                all[k]->abandonAppend();
            all[k]->onNewRecord = kept[k].onNewRecord;
            all[k]->beforeStore = kept[k].beforeStore;
        }
    };
    QString problem;
    ErrorCode problemCode = ErrorCode::Damaged;
    try {
        for (int k = 0; k < 4 && problem.isEmpty(); ++k) {
            DocumentTable &t = *all[k];
            const quint32 fields = r.get<quint32>();
            // The copy may hold fewer fields than the table but never more; fields it lacks are
            // not set in any restored row.
            if (fields > quint32(t.fieldCount())) {
                problem = damaged.arg(path).arg(r.at());
                break;
            }
            std::vector<int> target;
            std::vector<FieldType> types;
            for (quint32 f = 0; f < fields && r.ok(); ++f) {
                const QString name = r.getText().toString();
                const auto type = FieldType(r.get<quint8>());
                const int at = t.fieldIndex(name);
                // Fields are matched by name, not by position, and the stored type must match as
                // well.
                if (at < 0 || t.fields().at(at).type != type) {
                    problemCode = ErrorCode::Failed; // a newer program's copy, not a damaged one
                    problem = QStringLiteral("%1: kopia zawiera pole %2.%3, którego ta wersja programu nie zna")
                                  .arg(path, t.name(), name);
                    break;
                }
                target.push_back(at);
                types.push_back(type);
            }
            // a record takes at least a byte a field (its null mark), and a table without fields
            // has no records
            const qint64 rows = r.get<qint64>();
            // With 3 fields and 30 bytes left, at most 10 rows are accepted.
            if (problem.isEmpty() && r.ok() && (rows < 0 || (fields == 0 ? rows != 0 : rows > r.left() / fields))) {
                problem = damaged.arg(path).arg(r.at());
                break;
            }
            for (qint64 row = 0; row < rows && r.ok() && problem.isEmpty(); ++row) {
                t.beginAppend();
                for (size_t f = 0; f < target.size(); ++f) {
                    // A 0 presence byte leaves the field unset, which is how a null is restored.
                    if (r.get<quint8>() == 0)
                        continue;
                    const int field = target[f];
                    switch (types[f]) {
                    case FieldType::String:
                        t.setText(field, r.getChars(r.get<quint16>()));
                        break;
                    case FieldType::Float:
                        t.setFloat(field, r.getDouble());
                        break;
                    case FieldType::Date:
                        t.setDate(field, QDate::fromJulianDay(r.get<qint64>()));
                        break;
                    case FieldType::Boolean:
                        t.setBoolean(field, r.get<quint8>() == 1);
                        break;
                    case FieldType::Integer:
                        t.setInteger(field, r.get<qint64>());
                        break;
                    }
                }
                // A read that ran off the end leaves the row uncommitted; putBack abandons it.
                if (!r.ok())
                    break;
                t.commitAppend();
                // Every 4096 rows, at rows 4095, 8191 and so on, the caller's pump gets a turn.
                if ((row & 4095) == 4095 && pump)
                    pump();
            }
        }
    } catch (...) {
        // On an exception the callbacks and views are put back before the exception is passed on.
        putBack();
        for (DocumentTable *t : all)
            t->resumeViews();
        throw;
    }
    putBack();
    // Every byte up to the tail must be consumed; bytes left over after the last table also count
    // as damage.
    if (problem.isEmpty() && (!r.ok() || r.at() != m.size))
        problem = damaged.arg(path).arg(r.at());
    if (!problem.isEmpty()) {
        // Any problem empties all four tables, so a copy is restored whole or not at all.
        for (DocumentTable *t : all)
            t->truncate(0);
    } else {
        tables.setLastOrderIdx(int(lastOrderIdx));
        for (const auto &[key, value] : std::as_const(header)) {
            // Header keys that Controls does not know are skipped.
            if (!Controls::find(key))
                continue;
            if (value.typeId() == QMetaType::QDate)
                controls.setDate(key, value.toDate());
            else
                controls.setText(key, value.toString());
        }
    }
    for (DocumentTable *t : all)
        t->resumeViews();
    if (!problem.isEmpty())
        return Failure(problem, problemCode);
    // The line link is set only after views resume, from the flag stored in the head.
    if (lineLink)
        tables.linkLinesToInvoices();
    else
        tables.lineLinkOff();
    return {};
}
