// A grid's own order, filter, search and copy: the table's records and their order stay.
#include "document_grid.h"

#include "base/user_port.h"
#include "document_model.h"
#include "tables/document_table.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>

namespace {

constexpr size_t kStride = size_t(1) << 18; // elements between two pumps of a plain walk

// Positions 0..n-1.
std::vector<int> allPositions(int n, const RowView::Pump &pump)
{
    // grown piece by piece: the pages of forty megabytes are not all touched at once
    const size_t total = size_t(std::max(n, 0));
    std::vector<int> p;
    p.reserve(total);
    // Each round appends up to kStride more positions and then reports (filled, total). A count of
    // zero or less gives an empty vector and never calls the pump.
    while (p.size() < total) {
        const size_t to = std::min(total, p.size() + kStride);
        for (size_t i = p.size(); i < to; ++i)
            p.push_back(int(i));
        if (pump)
            pump(qint64(to), qint64(total));
    }
    return p;
}

// For each of `total` positions its index in `positions`, -1 for none; made in pieces, the
// window breathing between them.
std::vector<int> inverseOf(const std::vector<int> &positions, int total, const RowView::Pump &pump)
{
    constexpr size_t kPiece = size_t(1) << 16;
    std::vector<int> inverse;
    inverse.reserve(size_t(std::max(total, 0)));
    // First every slot is filled with -1, in pieces of 65536 with a pump after each piece, so one
    // long insert never holds the window still.
    while (inverse.size() < size_t(std::max(total, 0))) {
        inverse.insert(inverse.end(), std::min(kPiece, size_t(total) - inverse.size()), -1);
        if (pump)
            pump(qint64(total), qint64(total)); // the gauge stays full; the window breathes
    }
    // Every value in positions must lie in 0..total-1, because it indexes the vector unchecked.
    // For positions {2, 0} and total 3 the result is {1, -1, 0}.
    for (size_t i = 0; i < positions.size(); ++i) {
        inverse[size_t(positions[i])] = int(i);
        // The pump runs after each 65536th entry written.
        if (pump && (i + 1) % kPiece == 0)
            pump(qint64(total), qint64(total));
    }
    return inverse;
}

// A cell for a spreadsheet: in quotes when it holds a tab, a line break or a quote.
QString tsvCell(const QString &text)
{
    // Text with none of the four characters is returned unchanged.
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'"'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the text is wrapped, so a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// Returns whether the work ran to its end: true at once on the quick path, else whatever the
// runner returns. The quick path passes an empty pump, so the work must test the pump before
// calling it.
bool DocumentGrid::runTask(const QString &what, const std::function<void(const RowView::Pump &)> &work)
{
    // a few records: at once, no gauge
    if (!m_runner || m_table->recordCount() <= quickRecords) {
        work({});
        return true;
    }
    return m_runner(what, [&] {
        // The gauge counts in thousandths: its range is 0..1000 and its unit is the per-mille
        // sign.
        m_port->progressShow(0, 1000);
        m_port->progressUnit(QStringLiteral("‰"));
        const RowView::Pump pump = [this](qint64 done, qint64 total) {
            // done is scaled in 64-bit arithmetic: 262144 of 1000000 shows 262, and a zero total
            // shows 0 instead of dividing by zero.
            m_port->progressPosition(total > 0 ? int(done * 1000 / total) : 0);
            m_port->pump();
        };
        work(pump);
        m_port->progressHide();
    });
}

bool DocumentGrid::applyView(const QString &what)
{
    // Conditions come in the map's key order, that is by column number.
    std::vector<RowView::Condition> conditions;
    for (const RowView::Condition &c : std::as_const(m_filters))
        conditions.push_back(c);
    // The keep rule counts as a filter even when no column has a condition.
    const bool filtering = !conditions.empty() || m_keepOn;
    // With nothing to filter or sort, the model drops its view and shows the table's own order,
    // with no task and no gauge.
    if (!filtering && m_sortColumn < 0) {
        m_model->clearView();
        emit viewChanged();
        return true;
    }
    std::vector<int> positions, rowOf;
    const bool done = runTask(what, [&](const RowView::Pump &pump) {
        // filtering is the first half of the gauge when a sort follows
        RowView::Pump half;
        if (pump)
            half = [&](qint64 d, qint64 t) { pump(m_sortColumn >= 0 ? d / 2 : d, t); };
        // The rule is asked for a fresh predicate on every rebuild. With keep off, or with no rule
        // set, the predicate stays empty.
        const std::function<bool(int)> keep = m_keepOn && m_keepRule ? m_keepRule() : std::function<bool(int)>();
        positions = filtering ? RowView::filterPositions(*m_table, conditions, keep, half)
                              : allPositions(m_table->recordCount(), half);
        if (m_sortColumn >= 0) {
            RowView::Pump second;
            if (pump)
                second = [&](qint64 d, qint64 t) { pump(t / 2 + d / 2, t); };
            RowView::sortPositions(*m_table, m_model->fieldOfColumn(m_sortColumn), m_sortOrder == Qt::DescendingOrder,
                                   positions, second);
        }
        // the grid row of each position, made here too: the window waits for none of it
        rowOf = inverseOf(positions, m_table->recordCount(), pump);
    });
    // A cancelled task leaves the model's view as it was, and callers put their changed settings
    // back when this returns false.
    if (!done)
        return false;
    // Only a finished task reaches this point, so the model never receives a half-made view.
    m_model->setView(std::move(positions), std::move(rowOf));
    // the current record stays current when shown, else the first shown one becomes current
    if (m_model->rowOfPosition(m_table->position()) < 0 && m_model->shownCount() > 0)
        m_table->moveTo(m_model->positionOfRow(0));
    syncCurrent();
    emit viewChanged();
    return true;
}

void DocumentGrid::refreshView()
{
    // Rebuilds with the filters and sort now set, under the caption Filtr. A cancelled rebuild
    // leaves the old view in place.
    applyView(QStringLiteral("Filtr"));
}

void DocumentGrid::viewEnded()
{
    // a detail grid's records change with its master: its view is made again at once; a
    // large table changed wholesale (an import, a load) loses its view, and says so
    if (m_table->recordCount() <= quickRecords) {
        // With the runner taken out, runTask runs the work at once and without a gauge. The runner
        // is put back straight after.
        const TaskRunner runner = std::exchange(m_runner, {});
        applyView(QString());
        m_runner = runner;
        return;
    }
    // Filters, the keep rule and the sort are dropped here without any rebuild, and the sort
    // indicator is hidden to match.
    m_filters.clear();
    m_keepOn = false;
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicatorShown(false);
    emit viewChanged();
    emit statusText(QStringLiteral("Dane tabeli zmieniły się: filtr i sortowanie zdjęte."), false);
}

// A click on a different column always starts at ascending, whatever order the previous column
// had.
void DocumentGrid::headerClicked(int column)
{
    // ascending, descending, then the table's own order
    if (column != m_sortColumn)
        sortByColumn(column, Qt::AscendingOrder);
    else if (m_sortOrder == Qt::AscendingOrder)
        sortByColumn(column, Qt::DescendingOrder);
    else
        sortByColumn(-1, Qt::AscendingOrder);
}

void DocumentGrid::sortByColumn(int column, Qt::SortOrder order)
{
    // The old column and order are kept so that a cancelled rebuild can restore them.
    const int oldColumn = m_sortColumn;
    const Qt::SortOrder oldOrder = m_sortOrder;
    m_sortColumn = column;
    m_sortOrder = order;
    if (!applyView(QStringLiteral("Sortowanie"))) {
        m_sortColumn = oldColumn;
        m_sortOrder = oldOrder;
    }
    // The indicator shows whatever sort is in force afterwards. After a cancel it still shows the
    // old sort, and column -1 hides it.
    horizontalHeader()->setSortIndicatorShown(m_sortColumn >= 0);
    if (m_sortColumn >= 0)
        horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
}

Result<> DocumentGrid::setColumnFilter(int column, const QString &text)
{
    // A column outside the model leaves both the filters and the view untouched.
    if (column < 0 || column >= m_model->columnCount())
        return Failure(QStringLiteral("Brak kolumny do filtrowania."));
    // This copy of the filters is restored if the rebuild is cancelled.
    const QMap<int, RowView::Condition> before = m_filters;
    // Blank or whitespace-only text removes the column's condition. The view is rebuilt even when
    // the column had no condition to remove.
    if (text.trimmed().isEmpty()) {
        m_filters.remove(column);
    } else {
        const int field = m_model->fieldOfColumn(column);
        Result<RowView::Condition> condition = RowView::parseCondition(m_table->fields().at(field), field, text);
        // Text that does not parse returns the parser's reason before any filter changes or any
        // rebuild.
        if (!condition)
            return Failure(condition.reason());
        // Inserting replaces any condition the column already had.
        m_filters.insert(column, *condition);
    }
    // A cancelled rebuild restores the earlier filters and reports that the filter was not
    // changed.
    if (!applyView(QStringLiteral("Filtr"))) {
        m_filters = before;
        return Failure(QStringLiteral("Filtr nie został zmieniony."));
    }
    return {};
}

void DocumentGrid::clearFilters()
{
    // The sort column and order stay in force; only the column conditions and the keep rule are
    // removed.
    m_filters.clear();
    m_keepOn = false;
    applyView(QStringLiteral("Filtr"));
}

void DocumentGrid::setKeepRule(const QString &caption, std::function<std::function<bool(int)>()> rule)
{
    // The rule is only stored here; it takes effect at the next rebuild while keep is on.
    m_keepCaption = caption;
    m_keepRule = std::move(rule);
}

void DocumentGrid::setKeepOn(bool on)
{
    // Setting the state it already has does not trigger a rebuild.
    if (on == m_keepOn)
        return;
    m_keepOn = on;
    // A cancelled rebuild flips the flag back.
    if (!applyView(QStringLiteral("Filtr")))
        m_keepOn = !on;
}

QString DocumentGrid::viewSummary() const
{
    // With 120 of 800 records shown and the filter abc on a column titled Nazwa, the result is
    // "120 z 800 · filtr: Nazwa: abc". The counts use the locale's number format.
    const QLocale locale;
    QStringList parts;
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it)
        parts << QStringLiteral("%1: %2").arg(m_model->headerData(it.key(), Qt::Horizontal, Qt::DisplayRole).toString(),
                                              it->text);
    if (m_keepOn)
        parts << m_keepCaption;
    QString text =
        QStringLiteral("%1 z %2").arg(locale.toString(m_model->shownCount()), locale.toString(m_model->totalCount()));
    if (!parts.isEmpty())
        text += QStringLiteral(" · filtr: ") + parts.join(QStringLiteral("; "));
    return text;
}

void DocumentGrid::goToRow(int row, int column)
{
    // A row outside the shown range gives a negative position, and nothing moves.
    const int position = m_model->positionOfRow(row);
    if (position < 0)
        return;
    // The table's current record moves before the view's cell does, and a negative column falls
    // back to the first column.
    m_table->moveTo(position);
    const QModelIndex target = m_model->index(row, std::max(column, 0));
    setCurrentIndex(target);
    scrollTo(target);
}

void DocumentGrid::showPosition(int position, int column)
{
    // A position the filter hides has no row, so the call does nothing.
    const int row = m_model->rowOfPosition(position);
    if (row >= 0)
        goToRow(row, column);
}

std::vector<RowView::Condition> DocumentGrid::searchConditions(const QString &text, int onlyColumn) const
{
    // a text field holds the text; a number, a date or a truth value equals what was typed
    std::vector<RowView::Condition> conditions;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // With onlyColumn set, only that column is searched, hidden or not; otherwise every
        // visible column is searched.
        if ((onlyColumn >= 0 && c != onlyColumn) || (onlyColumn < 0 && isColumnHidden(c)))
            continue;
        const int field = m_model->fieldOfColumn(c);
        const FieldDef &def = m_table->fields().at(field);
        RowView::Condition condition;
        condition.field = field;
        condition.type = def.type;
        if (def.type == FieldType::String) {
            condition.kind = RowView::Condition::Kind::Contains;
            // The needle is the trimmed text.
            condition.needle = text.trimmed();
        } else {
            const Result<RowView::Condition> parsed = RowView::parseCondition(def, field, text);
            // A non-text column takes part only when the text parses to a range with both ends
            // set. A failed parse or an open range skips the column.
            if (!parsed || parsed->kind != RowView::Condition::Kind::Range || !parsed->hasLow || !parsed->hasHigh)
                continue;
            condition = *parsed;
        }
        conditions.push_back(condition);
    }
    // The list is empty when no column can take the text.
    return conditions;
}

// *done becomes true once the index knows the number, even if the filter hides every record
// carrying it. The return value says whether a row was reached.
bool DocumentGrid::findByNumber(const QString &text, bool backwards, int from, bool *done)
{
    *done = false;
    // The index is built on first need, under its own task. A cancelled build returns false with
    // *done still false.
    if (m_numberIndex.wantsBuild() && !runTask(QStringLiteral("Indeks numerów"), [&](const RowView::Pump &pump) {
            m_numberIndex.build(*m_table, m_numberField, pump);
        }))
        return false;
    const std::vector<int> rows = m_numberIndex.rowsOf(*m_table, text);
    if (rows.empty())
        return false;
    std::vector<int> shown;
    // Each stored row is mapped to its table position and then to its grid row; rows the view
    // hides are dropped.
    for (int stored : rows)
        if (const int row = m_model->rowOfPosition(m_table->positionOfStoredRow(stored)); row >= 0)
            shown.push_back(row);
    *done = true;
    if (shown.empty()) {
        emit statusText(QStringLiteral("„%1” jest w tabeli, ale filtr jej nie pokazuje.").arg(text.trimmed()));
        return false;
    }
    // Sorting lets the search pick the nearest shown row on either side of from.
    std::sort(shown.begin(), shown.end());
    int target = shown.front();
    // Backwards takes the nearest row before from, else wraps to the last row; forwards takes the
    // nearest row after from, else wraps to the first. With rows {3, 8, 15} and from 8, forwards
    // gives 15 and backwards gives 3; from 15, forwards wraps to 3.
    if (backwards) {
        target = shown.back();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (*it < from) {
                target = *it;
                break;
            }
    } else {
        for (int row : shown)
            if (row > from) {
                target = row;
                break;
            }
    }
    // The cursor lands in the number's own column.
    goToRow(target, m_model->columnOfField(m_table->fields().at(m_numberField).name));
    return true;
}

bool DocumentGrid::findNext(const QString &text, bool backwards, bool currentColumnOnly)
{
    // Blank text finds nothing and shows no message.
    if (text.trimmed().isEmpty())
        return false;
    // from is -1 when the current record is not shown.
    const int from = m_model->rowOfPosition(m_table->position());
    const int column = currentIndex().isValid() ? currentIndex().column() : -1;
    // With no number field set, numberColumn is -1 and the index is never used.
    const int numberColumn = m_numberField >= 0 ? m_model->columnOfField(m_table->fields().at(m_numberField).name) : -1;
    // the whole number of an invoice (or order): the index answers at once
    if (numberColumn >= 0 && (!currentColumnOnly || column == numberColumn)) {
        bool answered = false;
        // A hit ends the search. An answered miss (the number exists but is hidden by the filter)
        // returns false, with the status already shown. Otherwise the plain search below runs.
        if (findByNumber(text, backwards, from, &answered))
            return true;
        if (answered)
            return false;
    }
    const std::vector<RowView::Condition> conditions = searchConditions(text, currentColumnOnly ? column : -1);
    const int rows = m_model->shownCount();
    // With no condition or no shown row, nothing can match.
    if (conditions.empty() || rows == 0) {
        emit statusText(QStringLiteral("Nie znaleziono „%1”.").arg(text.trimmed()));
        return false;
    }
    int found = -1, foundColumn = column;
    const bool finished = runTask(QStringLiteral("Szukaj"), [&](const RowView::Pump &pump) {
        QElapsedTimer clock;
        clock.start();
        // Each shown row is visited at most once, starting next to from and wrapping round the
        // end.
        for (int step = 1; step <= rows && found < 0; ++step) {
            // The % rows applies only to the step, and adding rows keeps the sum non-negative.
            // With 10 rows and from 8, forward steps give 9, then 0; backwards from 2 they give 1,
            // 0, 9. With no current row the base is -1 forwards and 0 backwards, so the walk
            // starts at row 0 or at row 9.
            const int row =
                ((from < 0 ? (backwards ? 0 : -1) : from) + (backwards ? -step : step) % rows + rows) % rows;
            // The gauge is checked only every 1024 steps and moved only after 30 ms, so a quick
            // search barely pays for it.
            if (pump && (step & 1023) == 0 && clock.elapsed() >= 30) {
                pump(step, rows);
                clock.restart();
            }
            // The grid row maps to a table position and then to the stored row that the conditions
            // test.
            const int stored = m_table->presentedRow(m_model->positionOfRow(row));
            // The first matching condition in column order wins, and its column becomes the
            // cursor's column.
            for (const RowView::Condition &c : conditions)
                if (c.matches(*m_table, stored)) {
                    found = row;
                    foundColumn = m_model->columnOfField(m_table->fields().at(c.field).name);
                    break;
                }
        }
    });
    // A cancelled search returns false without a message.
    if (!finished)
        return false;
    if (found < 0) {
        emit statusText(QStringLiteral("Nie znaleziono „%1”.").arg(text.trimmed()));
        return false;
    }
    goToRow(found, foundColumn);
    return true;
}

QString DocumentGrid::copyText(bool whole)
{
    // the visible columns in the order they are shown
    QList<int> columns;
    // Visual indexes are mapped to logical columns, so the copy follows the columns as arranged on
    // screen, with hidden ones left out.
    for (int visual = 0; visual < m_model->columnCount(); ++visual) {
        const int c = horizontalHeader()->logicalIndex(visual);
        if (!isColumnHidden(c))
            columns << c;
    }
    // With no shown row, lastRow is -1 and only the title line is copied.
    int firstRow = 0, lastRow = m_model->shownCount() - 1;
    if (!whole) {
        const QModelIndexList cells = selectionModel()->selectedIndexes();
        // With no selection and no current cell the result is empty text, which copyToClipboard
        // treats as nothing to copy.
        if (cells.isEmpty() && !currentIndex().isValid())
            return QString();
        const QModelIndexList used = cells.isEmpty() ? QModelIndexList{currentIndex()} : cells;
        // The copy covers every row from the lowest to the highest selected, rows in between
        // included, and only the selected columns, in shown order. Cells (2, B) and (5, A) copy
        // rows 2..5 with columns A and B.
        firstRow = lastRow = used.first().row();
        QList<int> chosen;
        for (const QModelIndex &i : used) {
            firstRow = std::min(firstRow, i.row());
            lastRow = std::max(lastRow, i.row());
            if (!chosen.contains(i.column()))
                chosen << i.column();
        }
        QList<int> kept;
        for (int c : std::as_const(columns))
            if (chosen.contains(c))
                kept << c;
        columns = kept;
    }
    QString out;
    QStringList titles;
    for (int c : std::as_const(columns))
        titles << tsvCell(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    // Titles come first, and every line ends in CR LF.
    out += titles.join(u'\t') + QStringLiteral("\r\n");
    const bool done = runTask(QStringLiteral("Kopiuj"), [&](const RowView::Pump &pump) {
        QElapsedTimer clock;
        clock.start();
        QStringList cells;
        for (int row = firstRow; row <= lastRow; ++row) {
            // The test uses the row number itself, so the gauge is checked every 1024 rows and
            // moved only after 30 ms.
            if (pump && (row & 1023) == 0 && clock.elapsed() >= 30) {
                pump(row - firstRow, lastRow - firstRow + 1);
                clock.restart();
            }
            cells.clear();
            // The grid row maps through its table position to the stored row whose values are
            // read.
            const int stored = m_table->presentedRow(m_model->positionOfRow(row));
            for (int c : std::as_const(columns)) {
                const int field = m_model->fieldOfColumn(c);
                const FieldDef &def = m_table->fields().at(field);
                const QVariant value = m_table->valueAt(stored, field);
                // amounts without grouping, as a spreadsheet reads them; the rest as shown
                cells << tsvCell(def.type == FieldType::Float ? DocumentModel::editText(def, value)
                                                              : DocumentModel::displayText(def, value));
            }
            out += cells.join(u'\t') + QStringLiteral("\r\n");
        }
    });
    // A cancelled copy returns empty text, so nothing reaches the clipboard.
    return done ? out : QString();
}

void DocumentGrid::copyToClipboard(bool whole)
{
    const QString text = copyText(whole);
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    // The count is the number of line breaks minus the title line: a copy of two rows has three
    // lines and reports 2.
    emit statusText(QStringLiteral("Skopiowano wierszy: %1.").arg(QLocale().toString(text.count(u'\n') - 1)), false);
}

void DocumentGrid::keyPressEvent(QKeyEvent *event)
{
    // The copy shortcut copies the selection, not the whole grid.
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard(false);
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        emit searchWanted();
        return;
    }
    // Delete removes the current record, as the navigator's "−" does (with its question)
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && state() != EditingState) {
        // When the table is frozen or has no current record, the key is swallowed and nothing is
        // removed.
        if (!m_table->isFrozen() && m_table->position() >= 0) {
            // When a remover is set, it replaces the table's own remove.
            if (m_remover)
                m_remover();
            else
                m_table->remove();
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DocumentGrid::finishEditing(bool keep)
{
    // When no cell is being edited there is nothing to finish, which counts as success.
    if (state() != EditingState)
        return true;
    // the delegate's editor is the viewport's visible child
    QWidget *editor = nullptr;
    // The last visible direct child of the viewport is taken as the editor.
    for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            editor = w;
    if (!editor)
        return true;
    bool refused = false;
    // refused is a local captured by reference, so the connection lives only around commitData and
    // is dropped before the method returns.
    const QMetaObject::Connection watch =
        connect(m_model, &DocumentModel::valueRefused, this, [&refused] { refused = true; });
    if (keep)
        commitData(editor);
    disconnect(watch);
    // Keeping closes the editor normally; discarding asks the delegate to revert its cached value.
    closeEditor(editor, keep ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
    // Only a refusal during the commit gives false; discarding always returns true.
    return !refused;
}
