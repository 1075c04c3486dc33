#pragma once

// The storage of the document tables, shared by the files of DocumentTable: the typed column
// and its arena, and the row bitmaps. Not for use outside the tables.
#include "tables/document_table.h"
#include "tables/pod_array.h"
#include "tables/table_text.h"

#include <QDate>
#include <limits>
#include <vector>

inline constexpr qint32 kNullDate = std::numeric_limits<qint32>::min();
inline constexpr qint64 kNullInt = std::numeric_limits<qint64>::min();
inline constexpr int kBlockBits = 12; // the deleted-row counts are kept per 4096 rows
inline constexpr int kWordsPerBlock = (1 << kBlockBits) / 64;

// Whether row r is marked in a bitmap of one bit a row (rows past its end are not).
inline bool isMarked(const std::vector<quint64> &marked, size_t r)
{
    return r / 64 < marked.size() && (marked[r / 64] >> (r % 64)) & 1U;
}

// The first marked row (the rows before it stay where they are), or `rows` when none is.
inline size_t firstMarked(const std::vector<quint64> &marked, size_t rows)
{
    for (size_t w = 0; w < marked.size(); ++w)
        if (marked[w])
            return std::min(rows, w * 64 + size_t(qCountTrailingZeroBits(marked[w])));
    return rows;
}

// How many of the first `rows` rows are marked.
inline size_t countMarked(const std::vector<quint64> &marked, size_t rows)
{
    size_t n = 0;
    for (size_t w = 0; w < marked.size() && w * 64 < rows; ++w) {
        quint64 bits = marked[w];
        if (rows - w * 64 < 64)
            bits &= (quint64(1) << (rows - w * 64)) - 1;
        n += size_t(qPopulationCount(bits));
    }
    return n;
}

// Keeps the elements whose row is not marked; the order stays.
template <typename T> inline void dropMarked(PodArray<T> &values, const std::vector<quint64> &marked)
{
    size_t kept = firstMarked(marked, values.size());
    for (size_t r = kept; r < values.size(); ++r)
        if (!isMarked(marked, r))
            values[kept++] = values[r];
    values.resize(kept, T());
}

// Typed storage of one field: no heap object per cell. A field nobody filled keeps no
// storage at all. Strings live in one UTF-8 arena per column; a replaced or deleted string
// leaves garbage that is compacted when it grows.
struct DocumentTable::Column
{
    FieldType type = FieldType::String;
    size_t rows = 0;
    bool used = false;
    PodArray<double> floats;
    PodArray<quint8> floatNull;
    PodArray<qint32> dates; // Julian day
    PodArray<qint8> bools;  // -1 null
    PodArray<qint64> ints;
    PodArray<char> bytes;
    // a string's place in the arena and its length in bytes: 6 bytes a cell (a field holds at
    // most 256 characters, at most 1 KiB of UTF-8; an arena at most 4 GiB)
    PodArray<quint32> start;
    PodArray<qint16> length; // -1 null
    size_t garbage = 0;

    void resizeStorage(size_t n)
    {
        switch (type) {
        case FieldType::Float:
            floats.resize(n, 0.0);
            floatNull.resize(n, 1);
            break;
        case FieldType::Date:
            dates.resize(n, kNullDate);
            break;
        case FieldType::Boolean:
            bools.resize(n, -1);
            break;
        case FieldType::Integer:
            ints.resize(n, kNullInt);
            break;
        case FieldType::String:
            for (size_t r = n; r < length.size(); ++r)
                if (length[r] > 0)
                    garbage += size_t(length[r]);
            start.resize(n, 0);
            length.resize(n, -1);
            break;
        }
    }

    void resize(size_t n)
    {
        if (used)
            resizeStorage(n);
        rows = n;
    }

    void allocate()
    {
        if (used)
            return;
        used = true;
        resizeStorage(rows);
    }

    void clear()
    {
        const FieldType kind = type;
        *this = Column();
        type = kind;
    }

    void dropRows(const std::vector<quint64> &marked)
    {
        if (used) {
            switch (type) {
            case FieldType::Float:
                dropMarked(floats, marked);
                dropMarked(floatNull, marked);
                break;
            case FieldType::Date:
                dropMarked(dates, marked);
                break;
            case FieldType::Boolean:
                dropMarked(bools, marked);
                break;
            case FieldType::Integer:
                dropMarked(ints, marked);
                break;
            case FieldType::String:
                for (size_t r = firstMarked(marked, length.size()); r < length.size(); ++r)
                    if (isMarked(marked, r) && length[r] > 0) {
                        garbage += size_t(length[r]);
                        length[r] = -1;
                    }
                dropMarked(start, marked);
                dropMarked(length, marked);
                // the texts of a few deleted records wait in the arena until they are many
                compactWhenWasteful();
                break;
            }
        }
        rows -= countMarked(marked, rows);
    }

    bool isNull(int row) const
    {
        if (!used)
            return true;
        switch (type) {
        case FieldType::Float:
            return floatNull[row] != 0;
        case FieldType::Date:
            return dates[row] == kNullDate;
        case FieldType::Boolean:
            return bools[row] < 0;
        case FieldType::Integer:
            return ints[row] == kNullInt;
        case FieldType::String:
            return length[row] < 0;
        }
        return true;
    }

    QUtf8StringView utf8(int row) const
    {
        const qint16 len = used ? length[row] : qint16(-1);
        return len <= 0 ? QUtf8StringView() : QUtf8StringView(bytes.data() + start[row], len);
    }

    TableText text(int row) const { return TableText(utf8(row)); }

    QString string(int row) const
    {
        const QUtf8StringView v = utf8(row);
        if (v.isEmpty())
            return QString();
        QString s(v.size(), Qt::Uninitialized); // never more units than bytes
        s.truncate(TableText::decode(v, reinterpret_cast<char16_t *>(s.data())));
        return s;
    }

    QVariant get(int row) const
    {
        if (isNull(row))
            return QVariant();
        switch (type) {
        case FieldType::Float:
            return floats[row];
        case FieldType::Date:
            return QDate::fromJulianDay(dates[row]);
        case FieldType::Boolean:
            return bools[row] != 0;
        case FieldType::Integer:
            return ints[row];
        case FieldType::String:
            return string(row);
        }
        return QVariant();
    }

    void setNull(int row)
    {
        if (!used)
            return;
        switch (type) {
        case FieldType::Float:
            floatNull[row] = 1;
            floats[row] = 0.0;
            break;
        case FieldType::Date:
            dates[row] = kNullDate;
            break;
        case FieldType::Boolean:
            bools[row] = -1;
            break;
        case FieldType::Integer:
            ints[row] = kNullInt;
            break;
        case FieldType::String:
            if (length[row] > 0)
                garbage += size_t(length[row]);
            length[row] = -1;
            break;
        }
    }

    void setFloat(int row, double v)
    {
        allocate();
        floatNull[row] = 0;
        floats[row] = v;
    }
    void setDate(int row, qint32 julianDay)
    {
        allocate();
        dates[row] = julianDay;
    }
    void setBool(int row, bool v)
    {
        allocate();
        bools[row] = v ? 1 : 0;
    }
    void setInt(int row, qint64 v)
    {
        allocate();
        ints[row] = v;
    }
    void setString(int row, QStringView s)
    {
        allocate();
        // encoded at the arena's end, where it stays unless the row before holds it already
        const size_t at = bytes.size();
        checkRoom(TableUtf8::maxBytes(size_t(s.size())));
        bytes.extend(TableUtf8::maxBytes(size_t(s.size())));
        const size_t written = TableUtf8::encode(s, bytes.data() + at);
        const size_t len = TableUtf8::cutAt(bytes.data() + at, written, std::numeric_limits<qint16>::max());
        setStored(row, at, len);
    }

    // The same for a text already in UTF-8 (well formed: the e-invoices' parser checked it).
    void setUtf8(int row, const char *text, size_t size)
    {
        allocate();
        const size_t at = bytes.size();
        checkRoom(size);
        bytes.append(text, size);
        setStored(row, at, TableUtf8::cutAt(bytes.data() + at, size, std::numeric_limits<qint16>::max()));
    }

    // A place in the arena is 32 bits: `more` bytes must still have one.
    void checkRoom(size_t more) const
    {
        if (more > std::numeric_limits<quint32>::max() - bytes.size())
            throw std::length_error("kolumna tekstów tabeli przekroczyłaby 4 GiB; podziel dane na mniejsze części");
    }

    // Row `row` takes the `len` bytes written at the arena's end from `at`.
    void setStored(int row, size_t at, size_t len)
    {
        if (length[row] > 0)
            garbage += size_t(length[row]);
        // a text the row before holds already is kept once: an export repeats the seller, the
        // currency, the rate and the invoice's number on each of its lines. A text is never
        // changed where it stands (a new one is appended), so rows may share it.
        if (row > 0 && len > 0 && length[row - 1] == qint16(len) &&
            std::memcmp(bytes.data() + start[row - 1], bytes.data() + at, len) == 0) {
            bytes.shrink(at);
            start[row] = start[row - 1];
            length[row] = qint16(len);
            return;
        }
        bytes.shrink(at + len);
        start[row] = quint32(at);
        length[row] = qint16(len);
        compactWhenWasteful();
    }

    // The arena is rewritten once half of it is texts no record holds.
    void compactWhenWasteful()
    {
        if (garbage > 4096 && garbage > bytes.size() / 2)
            compact();
    }

    // The garbage is counted by the rows that let go of a text, so a text rows shared counts
    // once for each of them: the count may exceed what the arena holds.
    void compact()
    {
        PodArray<char> packed;
        packed.reserve(bytes.size() - std::min(garbage, bytes.size()));
        // rows that shared a text in a row share it still
        quint32 lastFrom = 0;
        qint16 lastLength = -1;
        quint32 lastTo = 0;
        for (size_t r = 0; r < start.size(); ++r) {
            if (length[r] <= 0)
                continue;
            const quint32 from = start[r];
            if (from == lastFrom && length[r] == lastLength) {
                start[r] = lastTo;
                continue;
            }
            lastFrom = from;
            lastLength = length[r];
            lastTo = quint32(packed.size());
            start[r] = lastTo;
            packed.append(bytes.data() + from, size_t(length[r]));
        }
        bytes.swap(packed);
        garbage = 0;
    }
};
