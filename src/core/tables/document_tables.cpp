#include "tables/document_tables.h"

DocumentTables::DocumentTables(QObject *parent)
    : QObject(parent), invoices(TableKind::FAK), invoiceLines(TableKind::POZ), orders(TableKind::ZAM),
      orderLines(TableKind::ZPOZ)
{
    for (QString &label : m_labels)
        label = QStringLiteral("(*)");

    // Orders are numbered from a counter that never goes back, so idx stays unique.
    orders.onNewRecord = [this](DocumentTable &t) { // idx is the first field
        if (t.isAppending())
            t.setNew(0, ++m_lastOrderIdx);
        else
            t.setValue(0, ++m_lastOrderIdx);
    };

    // the rules run for every record of an import: field positions are looked up once
    const int p2b = invoiceLines.fieldIndex(QStringLiteral("P_2B"));
    const int p2a = invoices.fieldIndex(QStringLiteral("P_2A"));
    const int idxZal = orderLines.fieldIndex(QStringLiteral("idx_zal"));
    const int idx = orders.fieldIndex(QStringLiteral("idx"));
    // a line without its invoice number belongs to the invoice added last by the command that
    // adds it (a worker), or to the current one (the user's new line)
    invoiceLines.beforeStore = [this, p2b, p2a](DocumentTable &t) {
        if (t.isAppending()) {
            if (!t.newIsNull(p2b))
                return true;
            // an import's line: the number of the invoice read last, copied as it is stored
            const int anchor = invoices.lastAppendedRow();
            if (anchor >= 0 && anchor < invoices.storedCount() && !invoices.isNullAt(anchor, p2a))
                t.setText(p2b, invoices.textAt(anchor, p2a));
            else
                t.setNew(p2b, invoices.anchorValue(p2a));
        } else if (t.isNull(p2b)) {
            t.setValue(p2b, invoices.value(p2a));
        }
        return true;
    };
    orderLines.beforeStore = [this, idxZal, idx](DocumentTable &t) {
        if (t.isAppending())
            t.setNew(idxZal, orders.anchorValue(idx));
        else
            t.setValue(idxZal, orders.value(idx));
        return true;
    };
    // a renamed invoice takes its lines and its order along when the one who edits it says so
    // (without an answer the number stays: the rest of the edit is stored)
    invoices.beforeStore = [this, p2a, p2b](DocumentTable &t) {
        if (t.isAppending() || t.state() != DocumentTable::State::Changing)
            return true;
        const int row = t.bookmark();
        InvoiceRename rename;
        rename.oldNumber = t.stringAt(row, p2a);
        rename.newNumber = t.value(p2a).toString();
        if (rename.oldNumber.isEmpty() || rename.oldNumber == rename.newNumber)
            return true;
        const std::vector<int> lines = invoiceLines.rowsWithKey(rename.oldNumber);
        const int p2az = orders.fieldIndex(QStringLiteral("P_2AZ"));
        std::vector<int> orderRows;
        for (int r = 0; r < orders.storedCount(); ++r)
            if (orders.textAt(r, p2az).view() == rename.oldNumber)
                orderRows.push_back(r);
        if (lines.empty() && orderRows.empty())
            return true;
        rename.lines = int(lines.size());
        rename.orders = int(orderRows.size());
        if (!carryRename || !carryRename(rename)) {
            t.setValue(p2a, rename.oldNumber);
            return true;
        }
        for (int line : lines)
            invoiceLines.setStoredValue(line, p2b, rename.newNumber);
        for (int order : orderRows)
            orders.setStoredValue(order, p2az, rename.newNumber);
        return true;
    };
    // a new invoice of the user's starts with the values a valid record needs
    invoices.onNewRecord = [](DocumentTable &t) {
        if (!t.isAppending()) {
            t.setValue(QStringLiteral("KodWaluty"), QStringLiteral("PLN"));
            t.setValue(QStringLiteral("RodzajFaktury"), QStringLiteral("VAT"));
        }
    };

    // an invoice goes with its lines, an order with its lines; an invoice only while the lines
    // follow the invoices (else its lines are not the ones shown)
    invoices.beforeDelete = [this](DocumentTable &) {
        return lineLinkOn() && deleteDetails(invoiceLines, QStringLiteral("P_2B"));
    };
    orders.beforeDelete = [this](DocumentTable &) { return deleteDetails(orderLines, QStringLiteral("idx_zal")); };

    // While a table's views are suspended (an import, a load) its counter waits, and is set
    // once when the views come back.
    const std::function<void()> counters[4] = {
        [this] { setLabel(0, QStringLiteral("Pozycji : %1").arg(shownCount(invoices))); },
        [this] { showLineCount(); },
        [this] { setLabel(2, QStringLiteral("Pozycji : %1").arg(shownCount(orders))); },
        [this] { showOrderLineCount(); },
    };
    auto counter = [this, counters](int which) {
        return [this, which, show = counters[which]](DocumentTable &t) {
            if (t.viewsSuspended())
                m_countPending[which] = true;
            else
                show();
        };
    };
    DocumentTable *const byCounter[4] = {&invoices, &invoiceLines, &orders, &orderLines};
    for (int which = 0; which < 4; ++which)
        connect(byCounter[which], &DocumentTable::reset, this, [this, which, show = counters[which]] {
            if (m_countPending[which] && !table(TableKind(which))->viewsSuspended()) {
                m_countPending[which] = false;
                show();
            }
        });
    auto invoicesCount = counter(0);
    auto linesCount = counter(1);
    auto ordersCount = counter(2);
    auto orderLinesCount = counter(3);
    // "+" shows the new record at once, and its counter counts it; a cancel takes it back
    for (int which = 0; which < 4; ++which)
        connect(byCounter[which], &DocumentTable::currentChanged, this, [which, show = counters[which], this] {
            DocumentTable &t = *table(TableKind(which));
            const bool adding = t.state() == DocumentTable::State::Adding;
            if (t.viewsSuspended() || adding == m_adding[which])
                return;
            m_adding[which] = adding;
            show();
        });
    invoices.afterStore = invoicesCount;
    invoices.afterDelete = invoicesCount;
    invoices.afterMove = [this](DocumentTable &) {
        if (lineLinkOn())
            showLineCount();
    };
    invoiceLines.afterStore = linesCount;
    invoiceLines.afterDelete = linesCount;
    orders.afterStore = ordersCount;
    orders.afterDelete = ordersCount;
    orders.afterMove = orderLinesCount;
    orderLines.afterStore = orderLinesCount;
    orderLines.afterDelete = orderLinesCount;

    // Order lines always belong to their order.
    orderLines.setMaster(&orders, QStringLiteral("idx"), QStringLiteral("idx_zal"));
}

int DocumentTables::shownCount(const DocumentTable &table)
{
    return table.recordCount() + (table.state() == DocumentTable::State::Adding ? 1 : 0);
}

DocumentTable *DocumentTables::table(TableKind kind)
{
    switch (kind) {
    case TableKind::FAK:
        return &invoices;
    case TableKind::POZ:
        return &invoiceLines;
    case TableKind::ZAM:
        return &orders;
    case TableKind::ZPOZ:
        return &orderLines;
    }
    return nullptr;
}

DocumentTable *DocumentTables::tableByName(const QString &name)
{
    for (TableKind kind : {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ})
        if (tableName(kind).compare(name, Qt::CaseInsensitive) == 0)
            return table(kind);
    return nullptr;
}

void DocumentTables::setLabel(int which, const QString &text)
{
    if (m_labels[which] == text)
        return;
    m_labels[which] = text;
    emit countersChanged();
}

void DocumentTables::showLineCount()
{
    setLabel(1, QStringLiteral("pozycji : %1").arg(shownCount(invoiceLines)));
}

void DocumentTables::showOrderLineCount()
{
    setLabel(3, QStringLiteral("pozycji : %1").arg(shownCount(orderLines)));
}

void DocumentTables::linkLinesToInvoices()
{
    if (!lineLinkOn()) {
        invoiceLines.setMaster(&invoices, QStringLiteral("P_2A"), QStringLiteral("P_2B"));
        emit lineLinkChanged(true);
    }
    showLineCount();
}

void DocumentTables::lineLinkOff()
{
    if (lineLinkOn()) {
        invoiceLines.clearMaster();
        emit lineLinkChanged(false);
    }
    showLineCount();
}

bool DocumentTables::connectLines()
{
    if (invoices.recordCount() == 0)
        return false;
    linkLinesToInvoices();
    return true;
}

void DocumentTables::disconnectLines()
{
    lineLinkOff();
}

bool DocumentTables::deleteDetails(DocumentTable &detail, const QString &keyField)
{
    // the detail presents the master's records only: each is removed with it
    m_deletingLines = true;
    bool ok = true;
    const int key = detail.fieldIndex(keyField);
    detail.first();
    while (detail.recordCount() > 0 && !detail.isNull(key)) {
        if (!detail.remove()) {
            ok = false;
            break;
        }
    }
    m_deletingLines = false;
    return ok;
}

void DocumentTables::eraseInvoices()
{
    if (invoices.refusesChange())
        return;
    invoiceLines.empty();
    invoices.empty();
    setLabel(0, QStringLiteral("Pozycji : %1").arg(invoices.recordCount()));
    showLineCount();
}

void DocumentTables::eraseOrders()
{
    if (orders.refusesChange())
        return;
    orderLines.empty();
    orders.empty();
    setLabel(2, QStringLiteral("Pozycji : %1").arg(orders.recordCount()));
    showOrderLineCount();
}

void DocumentTables::setBusyState(const BusyState *busy)
{
    for (DocumentTable *t : all())
        t->setBusyState(busy);
}

void DocumentTables::setFrozen(bool frozen)
{
    for (DocumentTable *t : all())
        t->setFrozen(frozen);
}

void DocumentTables::postPending()
{
    for (DocumentTable *t : all()) {
        t->abandonAppend();
        if (t->isModified() && !t->post())
            t->cancel();
    }
}

void DocumentTables::dropDeletedRows()
{
    for (DocumentTable *t : all())
        t->dropDeletedRows();
}

DocumentTables::Mark DocumentTables::mark()
{
    Mark m;
    DocumentTable *const tables[4] = {&invoices, &invoiceLines, &orders, &orderLines};
    for (int k = 0; k < 4; ++k) {
        tables[k]->checkpoint();
        m.rows[k] = tables[k]->storedCount();
        m.suspended[k] = tables[k]->suspendDepth();
    }
    m.zamIdx = m_lastOrderIdx;
    m.lineLink = lineLinkOn();
    return m;
}

void DocumentTables::rollBack(const Mark &m)
{
    DocumentTable *const tables[4] = {&invoices, &invoiceLines, &orders, &orderLines};
    for (int k = 3; k >= 0; --k) {
        // records only added since the mark: taking them back gives the records of the mark
        if (tables[k]->storedCount() > m.rows[k] || tables[k]->isAppending())
            tables[k]->truncate(m.rows[k]);
    }
    m_lastOrderIdx = m.zamIdx;
    restoreViews(m);
}

void DocumentTables::restoreViews(const Mark &m)
{
    DocumentTable *const tables[4] = {&invoices, &invoiceLines, &orders, &orderLines};
    for (int k = 0; k < 4; ++k) {
        tables[k]->abandonAppend();
        while (tables[k]->suspendDepth() > m.suspended[k])
            tables[k]->resumeViews();
    }
    if (m.lineLink)
        linkLinesToInvoices();
    else
        lineLinkOff();
}

DocumentTables::Stamp DocumentTables::stamp() const
{
    const DocumentTable *const tables[4] = {&invoices, &invoiceLines, &orders, &orderLines};
    Stamp s{};
    for (int k = 0; k < 4; ++k) {
        s[size_t(2 * k)] = tables[k]->changeCount();
        s[size_t(2 * k + 1)] = quint64(tables[k]->storedCount());
    }
    return s;
}

std::array<DocumentTable *, 4> DocumentTables::all()
{
    return {&invoices, &invoiceLines, &orders, &orderLines};
}

void DocumentTables::suspendViews()
{
    for (TableKind kind : {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ})
        table(kind)->suspendViews();
}

void DocumentTables::resumeViews()
{
    for (TableKind kind : {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ})
        table(kind)->resumeViews();
}
