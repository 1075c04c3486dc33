// The link of a detail table to its master (invoice lines to invoices, order lines to orders):
// the key index, the range of a master's details and the notices between them.
#include "tables/table_storage.h"

namespace {
quint32 hashText(QStringView text)
{
    return quint32(qHash(text, 0));
}

// The slot that holds the key `matches` recognises in a row, or -(the free slot to put it in) - 1.
template <typename Slots, typename Matches> long probe(const Slots &keys, quint32 hash, Matches matches)
{
    const size_t mask = keys.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (keys[i].head < 0)
            return -long(i) - 1;
        if (keys[i].hash == hash && matches(keys[i].head))
            return long(i);
    }
}
} // namespace

// A key is hashed and compared as the text keyText gives; a text key straight from its column.
quint32 DocumentTable::keyHash(int row) const
{
    const Column &c = m_columns[size_t(m_keyField)];
    return c.type == FieldType::String ? hashText(c.text(row)) : hashText(keyText(c.get(row)));
}

bool DocumentTable::keyEquals(int row, QStringView key) const
{
    const Column &c = m_columns[size_t(m_keyField)];
    return c.type == FieldType::String ? c.text(row).view() == key : keyText(c.get(row)) == key;
}

bool DocumentTable::sameKey(int row, int other) const
{
    const Column &c = m_columns[size_t(m_keyField)];
    switch (c.type) {
    case FieldType::String:
        return c.utf8(row) == c.utf8(other);
    case FieldType::Integer:
        return c.ints[size_t(row)] == c.ints[size_t(other)];
    default:
        return keyText(c.get(row)) == keyText(c.get(other));
    }
}

void DocumentTable::indexInsert(int row)
{
    if (m_keyField < 0 || isNullAt(row, m_keyField))
        return;
    if (m_nextWithKey.size() <= size_t(row))
        m_nextWithKey.resize(size_t(row) + 1, -1);
    if (m_master && !m_linkKeyNull && keyEquals(row, m_linkKey))
        m_rangeStale = true;
    // the lines of one document come one after another: the slot of the last insertion is
    // tried first, valid while no slot has come, gone or moved since
    long slot = m_lastSlot >= 0 && m_lastShape == m_indexShape && sameKey(row, m_keySlots[size_t(m_lastSlot)].head)
                    ? m_lastSlot
                    : -1;
    if (slot < 0) {
        if ((m_keys + 1) * 4 > m_keySlots.size() * 3) {
            // twice the slots, each key where its hash puts it
            std::vector<KeySlot> old(std::max<size_t>(16, m_keySlots.size() * 2));
            old.swap(m_keySlots);
            for (const KeySlot &k : old)
                if (k.head >= 0)
                    m_keySlots[size_t(-probe(m_keySlots, k.hash, [](int) { return false; }) - 1)] = k;
            ++m_indexShape;
        }
        const quint32 hash = keyHash(row);
        slot = probe(m_keySlots, hash, [&](int head) { return sameKey(row, head); });
        if (slot < 0) {
            slot = -slot - 1;
            m_keySlots[size_t(slot)] = {hash, row, row, 1};
            m_nextWithKey[size_t(row)] = -1;
            ++m_keys;
            ++m_indexShape;
            m_lastSlot = int(slot);
            m_lastShape = m_indexShape;
            return;
        }
        m_lastSlot = int(slot);
        m_lastShape = m_indexShape;
    }
    // rows keep their row order within a key
    KeySlot &k = m_keySlots[size_t(slot)];
    if (k.tail < row) {
        m_nextWithKey[size_t(k.tail)] = row;
        m_nextWithKey[size_t(row)] = -1;
        k.tail = row;
    } else if (row < k.head) {
        m_nextWithKey[size_t(row)] = k.head;
        k.head = row;
    } else {
        int at = k.head;
        while (m_nextWithKey[size_t(at)] >= 0 && m_nextWithKey[size_t(at)] < row)
            at = m_nextWithKey[size_t(at)];
        m_nextWithKey[size_t(row)] = m_nextWithKey[size_t(at)];
        m_nextWithKey[size_t(at)] = row;
    }
    ++k.count;
}

void DocumentTable::indexRemove(int row)
{
    if (m_keyField < 0 || m_keySlots.empty() || isNullAt(row, m_keyField))
        return;
    const long slot = probe(m_keySlots, keyHash(row), [&](int head) { return sameKey(row, head); });
    if (slot < 0)
        return;
    KeySlot &k = m_keySlots[size_t(slot)];
    if (k.head == row) {
        k.head = m_nextWithKey[size_t(row)];
    } else {
        int at = k.head;
        while (at >= 0 && m_nextWithKey[size_t(at)] != row)
            at = m_nextWithKey[size_t(at)];
        if (at < 0)
            return; // not in the index
        m_nextWithKey[size_t(at)] = m_nextWithKey[size_t(row)];
        if (k.tail == row)
            k.tail = at;
    }
    m_nextWithKey[size_t(row)] = -1;
    if (m_master && !m_linkKeyNull && keyEquals(row, m_linkKey))
        m_rangeStale = true;
    if (--k.count == 0)
        dropKeySlot(size_t(slot));
}

// Frees a slot; the keys after it that their hash would put at or before it move back, so that
// a search never stops at a free slot before its key.
void DocumentTable::dropKeySlot(size_t slot)
{
    const size_t mask = m_keySlots.size() - 1;
    size_t hole = slot;
    for (size_t j = (slot + 1) & mask; m_keySlots[j].head >= 0; j = (j + 1) & mask) {
        const size_t home = m_keySlots[j].hash & mask;
        const bool stays = hole <= j ? hole < home && home <= j : hole < home || home <= j;
        if (!stays) {
            m_keySlots[hole] = m_keySlots[j];
            hole = j;
        }
    }
    m_keySlots[hole] = KeySlot{};
    --m_keys;
    ++m_indexShape;
}

void DocumentTable::indexRebuild()
{
    m_keySlots.clear();
    m_keys = 0;
    ++m_indexShape;
    m_lastSlot = -1;
    m_nextWithKey.assign(size_t(m_rowCount), -1);
    for (int row = 0; row < m_rowCount; ++row)
        if (!isErased(row))
            indexInsert(row);
    m_rangeStale = true;
}

std::vector<int> DocumentTable::rowsWithKey(const QString &key) const
{
    std::vector<int> rows;
    if (m_keyField < 0 || m_keySlots.empty())
        return rows;
    const long slot = probe(m_keySlots, hashText(key), [&](int head) { return keyEquals(head, key); });
    if (slot < 0)
        return rows;
    rows.reserve(size_t(m_keySlots[size_t(slot)].count));
    for (int row = m_keySlots[size_t(slot)].head; row >= 0; row = m_nextWithKey[size_t(row)])
        rows.push_back(row);
    return rows;
}

QString DocumentTable::masterKey() const
{
    return m_master ? keyText(m_master->value(m_masterField)) : QString();
}

void DocumentTable::refreshRange()
{
    if (!m_master) {
        m_range = nullptr;
        return;
    }
    // the range stays as it is while the same key is linked and no row of it came or went
    if (m_range && !m_rangeStale)
        return;
    m_rangeRows = m_linkKeyNull ? std::vector<int>() : rowsWithKey(m_linkKey);
    m_range = &m_rangeRows;
    m_rangeStale = false;
}

void DocumentTable::masterMoved()
{
    if (m_state != State::Viewing)
        post();
    const QVariant key = m_master ? m_master->value(m_masterField) : QVariant();
    m_linkKeyNull = !key.isValid();
    m_linkKey = m_linkKeyNull ? QString() : keyText(key);
    m_rangeStale = true;
    refreshRange();
    m_pos = recordCount() > 0 ? 0 : -1;
    m_eof = false;
    if (!m_suspended) {
        emit reset();
        emit currentChanged();
    }
    notifyDetails();
    if (afterMove)
        afterMove(*this);
}

void DocumentTable::notifyDetails()
{
    for (DocumentTable *detail : std::as_const(m_details))
        detail->masterMoved();
}

void DocumentTable::setMaster(DocumentTable *master, const QString &masterField, const QString &detailField)
{
    clearMaster();
    if (!master || fieldIndex(detailField) != m_keyField)
        return;
    m_master = master;
    m_masterField = master->fieldIndex(masterField);
    master->m_details.append(this);
    masterMoved();
}

void DocumentTable::clearMaster()
{
    if (!m_master)
        return;
    const int row = presentedRow(m_pos);
    m_master->m_details.removeAll(this);
    m_master = nullptr;
    m_range = nullptr;
    // with the link off every record is presented: stay on the record that was current
    m_pos = row >= 0 ? positionOfRow(row) : (recordCount() > 0 ? 0 : -1);
    m_eof = false;
    if (!m_suspended) {
        emit reset();
        emit currentChanged();
    }
}
