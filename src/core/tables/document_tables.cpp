#include "tables/document_tables.h"

DocumentTables::DocumentTables(QObject *parent)
    : QObject(parent), mt_FAK_(TableKind::FAK), mt_POZ_(TableKind::POZ), mt_ZAM_(TableKind::ZAM),
      mt_ZPOZ_(TableKind::ZPOZ)
{
    for (QString &label : m_labels)
        label = QStringLiteral("(*)");

    // Orders are numbered from a counter that never goes back, so idx stays unique.
    mt_ZAM_.onNewRecord = [this](DocumentTable &t) { // idx is the first field
        if (t.isAppending())
            t.setNew(0, ++m_lastOrderIdx);
        else
            t.setValue(0, ++m_lastOrderIdx);
    };

    // the rules run for every record of an import: field positions are looked up once
    const int p2b = mt_POZ_.fieldIndex(QStringLiteral("P_2B"));
    const int p2a = mt_FAK_.fieldIndex(QStringLiteral("P_2A"));
    const int idxZal = mt_ZPOZ_.fieldIndex(QStringLiteral("idx_zal"));
    const int idx = mt_ZAM_.fieldIndex(QStringLiteral("idx"));
    // a line without its invoice number belongs to the invoice added last by the command that
    // adds it (a worker), or to the current one (the user's new line)
    mt_POZ_.beforePost = [this, p2b, p2a](DocumentTable &t) {
        if (t.isAppending()) {
            if (!t.newValue(p2b).isValid())
                t.setNew(p2b, mt_FAK_.anchorValue(p2a));
        } else if (t.isNull(p2b)) {
            t.setValue(p2b, mt_FAK_.value(p2a));
        }
        return true;
    };
    mt_ZPOZ_.beforePost = [this, idxZal, idx](DocumentTable &t) {
        if (t.isAppending())
            t.setNew(idxZal, mt_ZAM_.anchorValue(idx));
        else
            t.setValue(idxZal, mt_ZAM_.value(idx));
        return true;
    };
    // a renamed invoice takes its lines and its order along when the one who edits it says so
    // (without an answer the number stays: the rest of the edit is stored)
    mt_FAK_.beforePost = [this, p2a, p2b](DocumentTable &t) {
        if (t.isAppending() || t.state() != DocumentTable::State::Edit)
            return true;
        const int row = t.bookmark();
        InvoiceRename rename;
        rename.oldNumber = t.stringAt(row, p2a);
        rename.newNumber = t.value(p2a).toString();
        if (rename.oldNumber.isEmpty() || rename.oldNumber == rename.newNumber)
            return true;
        const std::vector<int> lines = mt_POZ_.rowsWithKey(rename.oldNumber);
        const int p2az = mt_ZAM_.fieldIndex(QStringLiteral("P_2AZ"));
        std::vector<int> orders;
        for (int r = 0; r < mt_ZAM_.storedCount(); ++r)
            if (mt_ZAM_.stringViewAt(r, p2az) == rename.oldNumber)
                orders.push_back(r);
        if (lines.empty() && orders.empty())
            return true;
        rename.lines = int(lines.size());
        rename.orders = int(orders.size());
        if (!carryRename || !carryRename(rename)) {
            t.setValue(p2a, rename.oldNumber);
            return true;
        }
        for (int line : lines)
            mt_POZ_.setStoredValue(line, p2b, rename.newNumber);
        for (int order : orders)
            mt_ZAM_.setStoredValue(order, p2az, rename.newNumber);
        return true;
    };
    // a new invoice of the user's starts with the values a valid record needs
    mt_FAK_.onNewRecord = [](DocumentTable &t) {
        if (!t.isAppending()) {
            t.setValue(QStringLiteral("KodWaluty"), QStringLiteral("PLN"));
            t.setValue(QStringLiteral("RodzajFaktury"), QStringLiteral("VAT"));
        }
    };

    // an invoice goes with its lines, an order with its lines; an invoice only while the lines
    // follow the invoices (else its lines are not the ones shown)
    mt_FAK_.beforeDelete = [this](DocumentTable &) {
        return lineLinkOn() && deleteDetails(mt_POZ_, QStringLiteral("P_2B"));
    };
    mt_ZAM_.beforeDelete = [this](DocumentTable &) { return deleteDetails(mt_ZPOZ_, QStringLiteral("idx_zal")); };

    // While a table's views are suspended (an import, a load) its counter waits, and is set
    // once when the views come back.
    const std::function<void()> counters[4] = {
        [this] { setLabel(0, QStringLiteral("Pozycji : %1").arg(shownCount(mt_FAK_))); },
        [this] { showLineCount(); },
        [this] { setLabel(2, QStringLiteral("Pozycji : %1").arg(shownCount(mt_ZAM_))); },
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
    DocumentTable *const byCounter[4] = {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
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
            const bool adding = t.state() == DocumentTable::State::Insert;
            if (t.viewsSuspended() || adding == m_adding[which])
                return;
            m_adding[which] = adding;
            show();
        });
    mt_FAK_.afterPost = invoicesCount;
    mt_FAK_.afterDelete = invoicesCount;
    mt_FAK_.afterScroll = [this](DocumentTable &) {
        if (lineLinkOn())
            showLineCount();
    };
    mt_POZ_.afterPost = linesCount;
    mt_POZ_.afterDelete = linesCount;
    mt_ZAM_.afterPost = ordersCount;
    mt_ZAM_.afterDelete = ordersCount;
    mt_ZAM_.afterScroll = orderLinesCount;
    mt_ZPOZ_.afterPost = orderLinesCount;
    mt_ZPOZ_.afterDelete = orderLinesCount;

    // Order lines always belong to their order.
    mt_ZPOZ_.setMaster(&mt_ZAM_, QStringLiteral("idx"), QStringLiteral("idx_zal"));
}

int DocumentTables::shownCount(const DocumentTable &table)
{
    return table.recordCount() + (table.state() == DocumentTable::State::Insert ? 1 : 0);
}

DocumentTable *DocumentTables::table(TableKind kind)
{
    switch (kind) {
    case TableKind::FAK:
        return &mt_FAK_;
    case TableKind::POZ:
        return &mt_POZ_;
    case TableKind::ZAM:
        return &mt_ZAM_;
    case TableKind::ZPOZ:
        return &mt_ZPOZ_;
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
    setLabel(1, QStringLiteral("pozycji : %1").arg(shownCount(mt_POZ_)));
}

void DocumentTables::showOrderLineCount()
{
    setLabel(3, QStringLiteral("pozycji : %1").arg(shownCount(mt_ZPOZ_)));
}

void DocumentTables::linkLinesToInvoices()
{
    if (!lineLinkOn()) {
        mt_POZ_.setMaster(&mt_FAK_, QStringLiteral("P_2A"), QStringLiteral("P_2B"));
        emit lineLinkChanged(true);
    }
    showLineCount();
}

void DocumentTables::lineLinkOff()
{
    if (lineLinkOn()) {
        mt_POZ_.clearMaster();
        emit lineLinkChanged(false);
    }
    showLineCount();
}

bool DocumentTables::connectLines()
{
    if (mt_FAK_.recordCount() == 0)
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
    if (mt_FAK_.refusesChange())
        return;
    mt_POZ_.empty();
    mt_FAK_.empty();
    setLabel(0, QStringLiteral("Pozycji : %1").arg(mt_FAK_.recordCount()));
    showLineCount();
}

void DocumentTables::eraseOrders()
{
    if (mt_ZAM_.refusesChange())
        return;
    mt_ZPOZ_.empty();
    mt_ZAM_.empty();
    setLabel(2, QStringLiteral("Pozycji : %1").arg(mt_ZAM_.recordCount()));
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
    DocumentTable *const tables[4] = {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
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
    DocumentTable *const tables[4] = {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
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
    DocumentTable *const tables[4] = {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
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
    const DocumentTable *const tables[4] = {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
    Stamp s{};
    for (int k = 0; k < 4; ++k) {
        s[size_t(2 * k)] = tables[k]->changeCount();
        s[size_t(2 * k + 1)] = quint64(tables[k]->storedCount());
    }
    return s;
}

std::array<DocumentTable *, 4> DocumentTables::all()
{
    return {&mt_FAK_, &mt_POZ_, &mt_ZAM_, &mt_ZPOZ_};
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
