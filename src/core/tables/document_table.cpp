/*
 * Keeps a document table in typed columns, with deleted rows only marked in m_erasedBits and
 * counted per block in m_erasedInBlock. rowOfPosition and positionOfRow translate between the
 * positions an unlinked table presents and its stored rows; a linked detail presents m_range
 * instead. The user's record moves from Viewing to Adding (written in place at row m_rowCount) or
 * Changing (a copy in m_buffer), then to post or cancel. A worker's beginAppend/commitAppend uses
 * the same spare row without touching that state, and views are not signalled while m_suspended is
 * nonzero.
 */
#include "tables/document_table.h"

#include "tables/table_storage.h"

#include "base/busy.h"
#include "base/characters.h"

#include <QtAlgorithms>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

DocumentTable::DocumentTable(TableKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_fields(&tableFields(kind))
{
    setObjectName(tableName(kind));
    // Each column takes the type of its field, and every typed getter and setter checks that type
    // before reading or writing.
    m_columns.resize(m_fields->size());
    for (qsizetype i = 0; i < m_fields->size(); ++i)
        m_columns[size_t(i)].type = m_fields->at(i).type;
    // Only POZ and ZPOZ get a key field for the link index; every other kind keeps m_keyField at
    // -1, so post and setStoredValue skip the index for them.
    if (kind == TableKind::POZ)
        m_keyField = fieldIndex(QStringLiteral("P_2B"));
    else if (kind == TableKind::ZPOZ)
        m_keyField = fieldIndex(QStringLiteral("idx_zal"));
}

DocumentTable::~DocumentTable()
{
    clearMaster();
    // A detail that outlives this table must not keep a pointer to it, so each detail's back
    // pointer is nulled.
    for (DocumentTable *detail : std::as_const(m_details))
        detail->m_master = nullptr;
}

int DocumentTable::fieldIndex(const QString &name) const
{
    // names are looked up for every cell of an import or a generation: one hash per table kind
    static const auto build = [](TableKind kind) {
        // Each name goes in twice, as written and lowercased. For example, "p_2b" misses the exact
        // lookup below but finds P_2B's index through its lowercase entry.
        QHash<QString, int> h;
        const QList<FieldDef> &fields = tableFields(kind);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            h.insert(fields.at(i).name, int(i));
            h.insert(fields.at(i).name.toLower(), int(i));
        }
        return h;
    };
    // The array is indexed by int(m_kind), so its order has to follow the numeric values of
    // TableKind.
    static const QHash<QString, int> byName[4] = {build(TableKind::FAK), build(TableKind::POZ), build(TableKind::ZAM),
                                                  build(TableKind::ZPOZ)};
    const QHash<QString, int> &h = byName[int(m_kind)];
    const auto exact = h.constFind(name); // names mostly come as the table writes them
    if (exact != h.cend())
        return *exact;
    return h.value(name.toLower(), -1);
}

QString DocumentTable::keyText(const QVariant &value)
{
    // An Int and a LongLong holding the same number give the same decimal text, so both find the
    // same index entry.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QString::number(value.toLongLong());
    return value.toString();
}

bool DocumentTable::isNullAt(int row, int field) const
{
    return m_columns[field].isNull(row);
}

QVariant DocumentTable::valueAt(int row, int field) const
{
    return m_columns[field].get(row);
}

QString DocumentTable::stringAt(int row, int field) const
{
    const Column &c = m_columns[field];
    return c.type == FieldType::String ? c.string(row) : keyText(c.get(row));
}

TableText DocumentTable::textAt(int row, int field) const
{
    const Column &c = m_columns[field];
    return c.type == FieldType::String ? c.text(row) : TableText();
}

QUtf8StringView DocumentTable::utf8At(int row, int field) const
{
    const Column &c = m_columns[field];
    return c.type == FieldType::String ? c.utf8(row) : QUtf8StringView();
}

qint64 DocumentTable::intAt(int row, int field) const
{
    const Column &c = m_columns[field];
    // Another field type reads 0. A column whose used flag is false reads kNullInt on every row.
    if (c.type != FieldType::Integer)
        return 0;
    return c.used ? c.ints[row] : kNullInt;
}

double DocumentTable::floatAt(int row, int field) const
{
    const Column &c = m_columns[field];
    // Another type, an unused column or a null cell all read 0.0.
    return c.type == FieldType::Float && c.used && !c.floatNull[row] ? c.floats[row] : 0.0;
}

qint64 DocumentTable::dayAt(int row, int field) const
{
    const Column &c = m_columns[field];
    // Null reads as the least qint64, so a null date sorts before every real day.
    if (c.type != FieldType::Date || !c.used || c.dates[row] == kNullDate)
        return std::numeric_limits<qint64>::min();
    return c.dates[row];
}

DocumentTable::Record DocumentTable::recordAt(int row) const
{
    Record r;
    r.reserve(fieldCount());
    for (int f = 0; f < fieldCount(); ++f)
        r.append(m_columns[f].get(row));
    return r;
}

bool DocumentTable::isFrozen() const
{
    return m_busy && m_busy->isBusy();
}

// The user's change while a long command runs: a path the window should have closed.
bool DocumentTable::refusedWhileBusy() const
{
    // Returns false when no busy state is set. When it refuses, a debug build asserts unless tests
    // cleared assertOnFrozenChange.
    if (!isFrozen())
        return false;
    Q_ASSERT_X(!assertOnFrozenChange, "DocumentTable", "the user's change while a command runs");
    return true;
}

int DocumentTable::recordCount() const
{
    // Unlinked, this counts the stored rows minus the marked ones. Linked, it is the size of the
    // current master key's range, or 0 when that range is absent.
    if (!m_master)
        return m_rowCount - m_erased;
    return m_range ? int(m_range->size()) : 0;
}

int DocumentTable::presentedRow(int position) const
{
    // Any position outside 0..recordCount()-1 gives -1, which callers treat as no current record.
    if (position < 0 || position >= recordCount())
        return -1;
    return m_master ? (*m_range)[position] : rowOfPosition(position);
}

int DocumentTable::positionOfStoredRow(int row) const
{
    if (row < 0 || row >= m_rowCount || isErased(row))
        return -1;
    if (!m_master)
        return positionOfRow(row);
    // A linked table whose master key has no range presents nothing. Otherwise a linear find over
    // the range gives the position.
    if (!m_range)
        return -1;
    const auto found = std::find(m_range->begin(), m_range->end(), row);
    return found == m_range->end() ? -1 : int(found - m_range->begin());
}

bool DocumentTable::isErased(int row) const
{
    return isMarked(m_erasedBits, size_t(row));
}

int DocumentTable::rowOfPosition(int position) const
{
    // With nothing deleted, positions and stored rows coincide.
    if (m_erased == 0)
        return position;
    // a walk in order (a writer, a sum, a grid painting down) moves on from the last answer
    int row = -1;
    int remaining = position;
    // The fast path applies only for a position at most 63 past the cached one. It steps forward
    // from the cached row and counts live rows: for example, cached position 10 at row 12 and a
    // request for position 12 takes the next two live rows after row 12.
    if (m_cachePosition >= 0 && position >= m_cachePosition && position - m_cachePosition < 64) {
        row = m_cacheRow;
        remaining = position - m_cachePosition;
        while (remaining > 0) {
            ++row;
            if (!isErased(row))
                --remaining;
        }
    } else {
        // whole blocks first, then whole words, then the bits of one word
        size_t block = 0;
        for (;; ++block) {
            const int first = int(block << kBlockBits);
            // The last block may be partial, so its row count is capped at m_rowCount - first
            // before the erased rows are subtracted.
            const int live = std::min(1 << kBlockBits, m_rowCount - first) - m_erasedInBlock[block];
            if (remaining < live)
                break;
            remaining -= live;
        }
        size_t word = block * kWordsPerBlock;
        for (;; ++word) {
            const int first = int(word * 64);
            const int rowsInWord = std::min(64, m_rowCount - first);
            // Rows past m_rowCount have no erased bit, so the mask keeps them from counting as
            // live. For example, 5 rows in the last word give the mask 0b11111.
            const quint64 valid = rowsInWord == 64 ? ~quint64(0) : (quint64(1) << rowsInWord) - 1;
            const int live = qPopulationCount(~m_erasedBits[word] & valid);
            if (remaining < live)
                break;
            remaining -= live;
        }
        // By now the wanted row lies in this word, and remaining counts the live rows to skip
        // inside it.
        row = int(word * 64);
        for (;; ++row) {
            if (!isErased(row) && remaining-- == 0)
                break;
        }
    }
    // Every answer is cached, including ones from the slow path, so the next call of a walk in
    // order takes the fast path.
    m_cachePosition = position;
    m_cacheRow = row;
    return row;
}

int DocumentTable::positionOfRow(int row) const
{
    // The position is the row minus the deleted rows before it. Those are counted from whole
    // blocks, then from the earlier words of the row's block, then from the bits below the row in
    // its own word.
    if (m_erased == 0)
        return row;
    const size_t block = size_t(row) >> kBlockBits;
    int erased = 0;
    for (size_t b = 0; b < block; ++b)
        erased += m_erasedInBlock[b];
    const size_t word = size_t(row) / 64;
    for (size_t w = block * kWordsPerBlock; w < word; ++w)
        erased += qPopulationCount(m_erasedBits[w]);
    // The mask keeps the bits of the rows below `row` in its word. For example, with rows 3 and 10
    // deleted in word 0 and row 65 deleted, row 70 gives 70 - 3 = 67.
    erased += qPopulationCount(m_erasedBits[word] & ((quint64(1) << (row % 64)) - 1));
    return row - erased;
}

QVariant DocumentTable::convert(int field, const QVariant &value) const
{
    // An invalid or null value becomes a null QVariant, whatever the field's type.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const FieldDef &def = m_fields->at(field);
    switch (def.type) {
    case FieldType::String: {
        // A date given to a string field is stored as ISO text.
        QString s = value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString();
        if (s.size() > def.size)
            s.truncate(Characters::first(s, def.size).size());
        return s;
    }
    case FieldType::Float:
        return value.toDouble();
    case FieldType::Date:
        return value.toDate();
    case FieldType::Boolean:
        return value.toBool();
    case FieldType::Integer:
        return value.toLongLong();
    }
    return QVariant();
}

QVariant DocumentTable::value(int field) const
{
    if (field < 0 || field >= fieldCount())
        return QVariant();
    // Adding reads the record written in place at the spare row and Changing reads the edit copy,
    // so a form always shows the pending value.
    if (m_state == State::Adding)
        return m_columns[field].get(m_rowCount);
    if (m_state == State::Changing)
        return m_buffer.at(field);
    const int row = presentedRow(m_pos);
    return row < 0 ? QVariant() : m_columns[field].get(row);
}

void DocumentTable::setValue(int field, const QVariant &value)
{
    if (field < 0 || field >= fieldCount() || refusedWhileBusy())
        return;
    // From Viewing, edit() copies the current record first. When there is no current record or a
    // command runs, the value is dropped.
    if (m_state == State::Viewing && !edit())
        return;
    // An added record is written straight to its spare row, and an edit only to m_buffer until
    // post.
    if (m_state == State::Adding)
        storeValue(m_rowCount, field, convert(field, value));
    else
        m_buffer[field] = convert(field, value);
    emit pendingEdited();
}

// A worker's value goes to the record it is adding; otherwise the typed setters are the
// user's setValue.
void DocumentTable::writeRow(int row, int field, const QVariant &value)
{
    storeValue(row, field, convert(field, value));
}

void DocumentTable::setText(int field, QStringView text)
{
    if (field < 0 || field >= fieldCount())
        return;
    // The in-place write applies only to a string column of a record being added. Every other case
    // goes through writeRow or setValue with a QString.
    const bool inPlace = m_appending || m_state == State::Adding;
    if (!inPlace || m_columns[field].type != FieldType::String) {
        if (m_appending)
            writeRow(m_rowCount, field, text.toString());
        else
            setValue(field, text.toString());
        return;
    }
    // The busy check covers only the user's Adding, because a worker's append runs while the table
    // is frozen.
    if (!m_appending && refusedWhileBusy())
        return;
    m_columns[field].setString(m_rowCount, Characters::first(text, m_fields->at(field).size));
}

void DocumentTable::setUtf8Text(int field, QUtf8StringView text)
{
    if (field < 0 || field >= fieldCount())
        return;
    // Outside a worker's append, or for a non-string column, the text is decoded to UTF-16 and
    // goes through setText.
    if (!m_appending || m_columns[field].type != FieldType::String) {
        setText(field, QString::fromUtf8(text.data(), text.size()));
        return;
    }
    // the longest start with no more characters than the field holds: a character begins at
    // each byte that does not continue one
    const qsizetype max = m_fields->at(field).size;
    qsizetype bytes = 0;
    // A character starts at each byte not of the form 10xxxxxx. The loop stops at the byte that
    // would start character max+1. For example, with max 2, the bytes 61 C3 A9 62 ("aé" then "b")
    // stop at 62, keeping 3 bytes.
    for (qsizetype characters = 0; bytes < text.size(); ++bytes)
        if ((static_cast<unsigned char>(text.data()[bytes]) & 0xC0) != 0x80 && ++characters > max)
            break;
    m_columns[field].setUtf8(m_rowCount, text.data(), size_t(bytes));
}

// A typed value of a worker's record goes straight to its column (no QVariant per cell on
// the import's path); otherwise it is the user's setValue.
void DocumentTable::setTyped(int field, const QVariant &value)
{
    if (m_appending)
        writeRow(m_rowCount, field, value);
    else
        setValue(field, value);
}

void DocumentTable::setFloat(int field, double value)
{
    if (field < 0 || field >= fieldCount())
        return;
    // A float goes straight to its column for a worker's append, or for the user's added record
    // when no command runs. Any other case goes through setTyped and convert.
    if (m_appending && m_columns[field].type == FieldType::Float)
        m_columns[field].setFloat(m_rowCount, value);
    else if (!m_appending && m_state == State::Adding && m_columns[field].type == FieldType::Float &&
             !refusedWhileBusy())
        m_columns[field].setFloat(m_rowCount, value);
    else
        setTyped(field, value);
}

void DocumentTable::setDate(int field, const QDate &value)
{
    if (field < 0 || field >= fieldCount())
        return;
    if (m_appending && m_columns[field].type == FieldType::Date) {
        // A valid date is stored as its Julian day, an invalid one as null.
        if (value.isValid())
            m_columns[field].setDate(m_rowCount, qint32(value.toJulianDay()));
        else
            m_columns[field].setNull(m_rowCount);
        return;
    }
    setTyped(field, value.isValid() ? QVariant(value) : QVariant());
}

void DocumentTable::setBoolean(int field, bool value)
{
    if (field < 0 || field >= fieldCount())
        return;
    if (m_appending && m_columns[field].type == FieldType::Boolean)
        m_columns[field].setBool(m_rowCount, value);
    else
        setTyped(field, value);
}

void DocumentTable::setInteger(int field, qint64 value)
{
    if (field < 0 || field >= fieldCount())
        return;
    if (m_appending && m_columns[field].type == FieldType::Integer)
        m_columns[field].setInt(m_rowCount, value);
    else
        setTyped(field, value);
}

void DocumentTable::setNew(int field, const QVariant &value)
{
    // Without an append in progress, a debug build asserts and a release build ignores the call.
    Q_ASSERT(m_appending);
    if (m_appending && field >= 0 && field < fieldCount())
        writeRow(m_rowCount, field, value);
}

QVariant DocumentTable::newValue(int field) const
{
    if (!m_appending || field < 0 || field >= fieldCount())
        return QVariant();
    return m_columns[field].get(m_rowCount);
}

bool DocumentTable::newIsNull(int field) const
{
    // With no append in progress or an out-of-range field, the result also counts as null.
    return !m_appending || field < 0 || field >= fieldCount() || m_columns[field].isNull(m_rowCount);
}

QVariant DocumentTable::anchorValue(int field) const
{
    // m_lastAppended counts only while it is still a stored row. Otherwise the current record's
    // value is returned.
    if (m_lastAppended >= 0 && m_lastAppended < m_rowCount && field >= 0 && field < fieldCount())
        return m_columns[field].get(m_lastAppended);
    return value(field);
}

void DocumentTable::setStoredValue(int row, int field, const QVariant &value)
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= fieldCount())
        return;
    // The link index chains rows by key, so a key cell's row leaves the index before the write and
    // joins again under the new key. The row may then enter or leave the presented range, so views
    // get a full reset.
    const bool key = field == m_keyField;
    if (key)
        indexRemove(row);
    writeRow(row, field, value);
    if (key) {
        indexInsert(row);
        m_rangeStale = true;
        refreshRange();
        if (!m_suspended)
            emit reset();
        return;
    }
    if (!m_suspended) {
        // A linked table passes -1 here, so a non-key change there emits no rowChanged.
        const int pos = m_master ? -1 : positionOfRow(row);
        if (pos >= 0 && !isErased(row))
            emit rowChanged(pos);
    }
}

void DocumentTable::beginAppend()
{
    Q_ASSERT(!m_appending);
    if (m_appending)
        abandonAppend();
    // a pending edit of the user's is posted before a worker runs; outside a command it is posted here
    if (m_state != State::Viewing && !isFrozen())
        post();
    // When post was refused, the user's added record is still in Adding. It is dropped because the
    // worker's record takes the same spare row m_rowCount.
    if (m_state == State::Adding)
        cancel();
    m_appending = true;
    // One spare row past the stored ones holds the worker's record until commit or abandon.
    resizeColumns(m_rowCount + 1);
    if (onNewRecord)
        onNewRecord(*this);
}

bool DocumentTable::commitAppend()
{
    if (!m_appending)
        return false;
    // A refusal from the beforeStore rule drops the spare row, and the table keeps its earlier row
    // count.
    if (beforeStore && !beforeStore(*this)) {
        abandonAppend();
        return false;
    }
    m_appending = false;
    markAdded();
    const int row = m_rowCount++;
    // An empty bitmap means nothing was ever deleted, and it stays empty. Once it exists it grows
    // with the rows: for example, 65 rows need (65 + 63) / 64 = 2 words.
    if (!m_erasedBits.empty()) {
        m_erasedBits.resize((size_t(m_rowCount) + 63) / 64, 0);
        m_erasedInBlock.resize((size_t(m_rowCount) + (1 << kBlockBits) - 1) >> kBlockBits, 0);
    }
    indexInsert(row);
    refreshRange();
    m_lastAppended = row;
    const int count = recordCount();
    // The range is in row order and the new row is the largest, so it is either the range's last
    // row or not in the range at all.
    const bool presented = !m_master || (m_range && !m_range->empty() && m_range->back() == row);
    if (presented && !m_suspended)
        emit rowsAppended(count - 1, count - 1);
    if (m_pos < 0 && count > 0) {
        // the first record of an empty table becomes current, as a form expects
        m_pos = 0;
        m_eof = false;
        notifyDetails();
        if (!m_suspended)
            emit currentChanged();
    }
    if (afterStore)
        afterStore(*this);
    return true;
}

void DocumentTable::abandonAppend()
{
    if (!m_appending)
        return;
    m_appending = false;
    resizeColumns(m_rowCount);
}

void DocumentTable::scrolled()
{
    // Every move clears the end flag, refreshes the details and runs the afterMove rule.
    m_eof = false;
    notifyDetails();
    if (!m_suspended)
        emit currentChanged();
    if (afterMove)
        afterMove(*this);
}

void DocumentTable::first()
{
    if (m_state != State::Viewing)
        post();
    m_pos = recordCount() > 0 ? 0 : -1;
    scrolled();
}

void DocumentTable::next()
{
    if (m_state != State::Viewing)
        post();
    // At the last record the cursor stays where it is and only m_eof is set, with no signal.
    if (m_pos + 1 < recordCount()) {
        ++m_pos;
        scrolled();
    } else {
        m_eof = true;
    }
}

bool DocumentTable::moveTo(int position)
{
    if (position < 0 || position >= recordCount())
        return false;
    if (m_state != State::Viewing && !post())
        return false;
    // Moving to the current position raises no signal and does not run afterMove.
    if (position == m_pos && !m_eof)
        return true;
    m_pos = position;
    scrolled();
    return true;
}

void DocumentTable::append()
{
    if (refusedWhileBusy())
        return;
    if (m_state != State::Viewing)
        post();
    m_state = State::Adding;
    // the new record is written in place, one row past the stored ones
    resizeColumns(m_rowCount + 1);
    if (onNewRecord)
        onNewRecord(*this);
    // the new, empty record is what a form shows now, and its details (none yet) what the
    // detail grids show
    if (!m_suspended)
        emit currentChanged();
    notifyDetails();
}

bool DocumentTable::edit()
{
    if (m_state != State::Viewing)
        return true;
    if (refusedWhileBusy())
        return false;
    const int row = presentedRow(m_pos);
    if (row < 0)
        return false;
    // The stored row stays untouched until post writes m_buffer back.
    m_buffer = recordAt(row);
    m_state = State::Changing;
    return true;
}

void DocumentTable::cancel()
{
    const State was = m_state;
    // Shrinking the columns to m_rowCount drops the added record's spare row.
    if (was == State::Adding)
        resizeColumns(m_rowCount);
    m_state = State::Viewing;
    m_buffer.clear();
    if (m_suspended || was == State::Viewing)
        return;
    // a form that showed the new record or the edits shows the stored record again
    if (was == State::Changing && m_pos >= 0)
        emit rowChanged(m_pos);
    emit currentChanged();
    if (was == State::Adding) // the details of the record that is current again
        notifyDetails();
}

bool DocumentTable::post()
{
    if (m_state == State::Viewing)
        return true;
    if (refusedWhileBusy())
        return false;
    // A refusal from the beforeStore rule leaves the record pending in its state, and post returns
    // false.
    if (beforeStore && !beforeStore(*this))
        return false;
    if (m_state == State::Adding) {
        markAdded();
        const int row = m_rowCount++;
        if (!m_erasedBits.empty()) {
            m_erasedBits.resize((size_t(m_rowCount) + 63) / 64, 0);
            m_erasedInBlock.resize((size_t(m_rowCount) + (1 << kBlockBits) - 1) >> kBlockBits, 0);
        }
        indexInsert(row);
        m_state = State::Viewing;
        refreshRange();
        // The new record becomes current where it is presented.
        const int count = recordCount();
        int pos = -1;
        // The new record becomes current when it is presented: always for an unlinked table, and
        // for a linked one only when its key equals the current master's. Otherwise m_pos is only
        // kept within the count.
        if (!m_master) {
            pos = count - 1;
        } else if (m_range && !m_range->empty() && m_range->back() == row) {
            pos = count - 1;
        }
        if (pos >= 0) {
            m_pos = pos;
            if (!m_suspended)
                emit rowsAppended(pos, pos);
        } else if (m_pos >= count) {
            m_pos = count - 1;
        }
        m_eof = false;
        notifyDetails();
        if (!m_suspended)
            emit currentChanged();
    } else {
        const int row = presentedRow(m_pos);
        const bool keyed = m_keyField >= 0;
        // The key is compared as keyText, so a change from Int 5 to LongLong 5 does not count as a
        // change of key.
        const QVariant oldKey = keyed ? valueAt(row, m_keyField) : QVariant();
        if (keyed)
            indexRemove(row);
        writeRecord(row, m_buffer);
        m_state = State::Viewing;
        m_buffer.clear();
        bool keyChanged = false;
        if (keyed) {
            indexInsert(row);
            const QVariant newKey = valueAt(row, m_keyField);
            keyChanged = oldKey.isValid() != newKey.isValid() || keyText(oldKey) != keyText(newKey);
        }
        // the key's entry may have been taken out and put back: the range is looked up again
        refreshRange();
        if (keyChanged) {
            if (m_master && m_pos >= recordCount())
                m_pos = recordCount() - 1;
            if (!m_suspended)
                emit reset();
        } else if (!m_suspended) {
            emit rowChanged(m_pos);
        }
        notifyDetails();
    }
    if (afterStore)
        afterStore(*this);
    return true;
}

bool DocumentTable::remove()
{
    if (refusedWhileBusy())
        return false;
    // Removing a record that is being added only cancels it, and the delete rules do not run.
    if (m_state == State::Adding) {
        cancel();
        return true;
    }
    // A pending edit is discarded, not posted, before the delete.
    if (m_state == State::Changing)
        cancel();
    const int row = presentedRow(m_pos);
    if (row < 0)
        return false;
    if (beforeDelete && !beforeDelete(*this))
        return false;
    // the rule may have moved or changed things: delete the record that is current now
    const int pos = m_pos;
    const int target = presentedRow(pos);
    if (target < 0)
        return false;
    // a view is told before the row goes, while it can still read it
    if (!m_suspended)
        emit rowAboutToBeRemoved(pos);
    eraseRow(target);
    const int count = recordCount();
    // For example, deleting the last of 3 records at position 2 leaves position 1, and deleting
    // the only record leaves -1.
    if (m_pos >= count)
        m_pos = count - 1;
    m_eof = false;
    if (!m_suspended)
        emit rowRemoved(pos);
    scrolled();
    if (afterDelete)
        afterDelete(*this);
    return true;
}

int DocumentTable::bookmark() const
{
    return presentedRow(m_pos);
}

void DocumentTable::gotoBookmark(int row)
{
    if (row < 0)
        return;
    // In an unlinked table, a deleted row leaves the cursor where it is, and a row past the end
    // moves to the last record.
    if (!m_master) {
        if (row < m_rowCount && !isErased(row))
            moveTo(positionOfRow(row));
        else if (row >= m_rowCount)
            moveTo(recordCount() - 1);
        return;
    }
    if (m_range) {
        // The range is in row order, so a binary search finds the row. A row outside the range
        // leaves the cursor where it is.
        const auto it = std::lower_bound(m_range->begin(), m_range->end(), row);
        if (it != m_range->end() && *it == row)
            moveTo(int(it - m_range->begin()));
    }
}

void DocumentTable::suspendViews()
{
    // Suspensions nest; only the outermost resume signals views again.
    ++m_suspended;
}

void DocumentTable::resumeViews()
{
    // A resume with nothing suspended is ignored, and only the last matching resume emits reset
    // and currentChanged.
    if (m_suspended > 0 && --m_suspended == 0) {
        emit reset();
        emit currentChanged();
    }
}
