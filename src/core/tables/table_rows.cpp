// Rows as stored: writing whole records and values, deleting (a mark first, the rows dropped
// later), cutting the tables back.
#include "tables/table_storage.h"

#include "base/busy.h"

void DocumentTable::truncate(int rows)
{
    // back to the checkpoint's rows with only records added since: its records again
    if (rows == m_checkpointRows && rows <= m_rowCount)
        m_changes = m_checkpointChanges;
    else
        markEdited();
    abandonAppend();
    if (m_state != State::Viewing)
        cancel();
    dropDeletedRows();
    m_lastAppended = -1;
    const int keep = std::max(rows, 0);
    for (int row = m_rowCount - 1; row >= keep; --row)
        indexRemove(row);
    if (keep < m_rowCount) {
        m_rowCount = keep;
        resizeColumns(keep);
    }
    refreshRange();
    if (m_pos >= recordCount())
        m_pos = recordCount() - 1;
    notifyDetails();
    if (!m_suspended) {
        emit reset();
        emit currentChanged();
    }
}

void DocumentTable::dropFirst(int rows)
{
    markEdited();
    abandonAppend();
    if (m_state != State::Viewing)
        cancel();
    dropDeletedRows();
    m_lastAppended = -1;
    const int n = std::min(std::max(rows, 0), m_rowCount);
    if (n == 0)
        return;
    const int current = bookmark();
    for (int row = 0; row < n; ++row)
        eraseRow(row);
    dropDeletedRows();
    refreshRange();
    if (!m_master)
        m_pos = current >= n ? current - n : (recordCount() > 0 ? 0 : -1);
    else if (m_pos >= recordCount())
        m_pos = recordCount() - 1;
    m_eof = false;
    notifyDetails();
    if (!m_suspended) {
        emit reset();
        emit currentChanged();
    }
}

void DocumentTable::empty()
{
    markEdited();
    if (refusedWhileBusy())
        return;
    cancel();
    for (Column &c : m_columns)
        c.clear();
    m_rowCount = 0;
    m_erased = 0;
    m_erasedBits.clear();
    m_erasedInBlock.clear();
    m_cachePosition = -1;
    m_lastAppended = -1;
    indexRebuild(); // no rows: an empty index
    refreshRange();
    m_pos = -1;
    m_eof = false;
    notifyDetails();
    if (!m_suspended) {
        emit reset();
        emit currentChanged();
    }
}

// Marks the row; its cells stay where they are until the stored rows are counted.
void DocumentTable::eraseRow(int row)
{
    markEdited();
    indexRemove(row);
    if (m_erasedBits.empty()) {
        m_erasedBits.assign((size_t(m_rowCount) + 63) / 64, 0);
        m_erasedInBlock.assign((size_t(m_rowCount) + (1 << kBlockBits) - 1) >> kBlockBits, 0);
    }
    m_erasedBits[size_t(row) / 64] |= quint64(1) << (row % 64);
    ++m_erasedInBlock[size_t(row) >> kBlockBits];
    ++m_erased;
    m_cachePosition = -1;
    refreshRange();
}

void DocumentTable::dropDeletedRows()
{
    if (m_erased == 0)
        return;
    markEdited();

    // the last record added moves down by the deleted rows before it (none if it went)
    if (m_lastAppended >= 0 && m_lastAppended < m_rowCount && !isErased(m_lastAppended))
        m_lastAppended -= int(countMarked(m_erasedBits, size_t(m_lastAppended)));
    else
        m_lastAppended = -1;
    for (Column &c : m_columns)
        c.dropRows(m_erasedBits);
    m_rowCount -= m_erased;
    m_erased = 0;
    m_erasedBits.clear();
    m_erasedInBlock.clear();
    m_cachePosition = -1;
    // the link index holds stored rows: made again over the rows as they now stand
    indexRebuild();
    refreshRange(); // positions count live records: the current one keeps its place
}

void DocumentTable::writeRecord(int row, const Record &record)
{
    for (int f = 0; f < fieldCount(); ++f)
        storeValue(row, f, record.value(f));
}

void DocumentTable::storeValue(int row, int field, const QVariant &v)
{
    if (row < m_rowCount) // a stored record changes (a record being added is not one yet)
        markEdited();
    Column &c = m_columns[field];
    if (!v.isValid() || v.isNull()) {
        c.setNull(row);
        return;
    }
    switch (c.type) {
    case FieldType::Float:
        c.setFloat(row, v.toDouble());
        break;
    case FieldType::Date:
        if (v.toDate().isValid())
            c.setDate(row, qint32(v.toDate().toJulianDay()));
        else
            c.setNull(row);
        break;
    case FieldType::Boolean:
        c.setBool(row, v.toBool());
        break;
    case FieldType::Integer:
        c.setInt(row, v.toLongLong());
        break;
    case FieldType::String:
        c.setString(row, v.toString());
        break;
    }
}

void DocumentTable::resizeColumns(int rows)
{
    for (Column &c : m_columns)
        c.resize(size_t(rows));
}
