/*
 * Puts a search bar, and for a DocumentGrid also a per-column filter bar, above a table view. wrap
 * places the bar and the view in one panel and binds Find, F3 and Shift+F3 for the whole panel; of
 * finds the bar again from the view through that panel. For a DocumentGrid, searching and
 * filtering go to the grid. The bar's filter title, text, keep box and shown-count summary are
 * refreshed whenever the grid's view, its current column or its model's rows change. For any other
 * view, findInModel walks the model's display texts itself. The bar starts hidden, opens for a
 * search, a message or an active filter, and Esc only hides it while no filter is on.
 */
#include "grid_finder.h"

#include "document_grid.h"
#include "document_model.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QWidget *GridFinder::wrap(QTableView *view, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(view->objectName() + QStringLiteral("_panel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *finder = new GridFinder(view, panel);
    layout->addWidget(finder);
    // The view moves into the panel; the caller puts the returned panel where the view was.
    view->setParent(panel);
    layout->addWidget(view, 1);
    // the keys work wherever the focus is inside the grid or its bar
    auto key = [panel](const QKeySequence &sequence, auto slot) {
        auto *shortcut = new QShortcut(sequence, panel);
        // Each shortcut fires only while the focus is on the panel or one of its children, so
        // several wrapped grids in one window do not catch each other's keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, panel, slot);
    };
    key(QKeySequence::Find, [finder] { finder->openSearch(); });
    key(QKeySequence(Qt::Key_F3), [finder] { finder->findNext(false); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [finder] { finder->findNext(true); });
    return panel;
}

GridFinder *GridFinder::of(QTableView *view)
{
    // This depends on wrap's layout, where the bar is a direct child of the view's parent. A view
    // that was never wrapped gives null.
    return view->parentWidget() ? view->parentWidget()->findChild<GridFinder *>(QString(), Qt::FindDirectChildrenOnly)
                                : nullptr;
}

GridFinder::GridFinder(QTableView *view, QWidget *parent)
    : QWidget(parent), m_view(view), m_grid(qobject_cast<DocumentGrid *>(view))
{
    setObjectName(view->objectName() + QStringLiteral("_finder"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Szukaj:"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("ed_Szukaj"));
    m_search->setPlaceholderText(QStringLiteral("numer, tekst, kwota albo data – Enter, F3"));
    m_search->setClearButtonEnabled(true);
    // The filter catches Shift+Enter, Esc and Down before the field handles them.
    m_search->installEventFilter(this);
    top->addWidget(m_search, 2);
    auto button = [this](const char *text, const char *hint) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        return b;
    };
    QToolButton *previous = button("▲", "Poprzedni (Shift+F3)");
    QToolButton *next = button("▼", "Następny (F3)");
    top->addWidget(previous);
    top->addWidget(next);
    m_columnOnly = new QCheckBox(QStringLiteral("tylko bieżąca kolumna"), this);
    top->addWidget(m_columnOnly);
    m_message = new QLabel(this);
    top->addWidget(m_message, 1);
    QToolButton *close = button("✕", "Zamknij pasek (Esc)");
    top->addWidget(close);
    rows->addLayout(top);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        m_view->setFocus();
    });

    if (m_grid) {
        auto *bottom = new QHBoxLayout;
        m_filterTitle = new QLabel(this);
        bottom->addWidget(m_filterTitle);
        m_filter = new QLineEdit(this);
        m_filter->setObjectName(QStringLiteral("ed_Filtr"));
        m_filter->setPlaceholderText(QStringLiteral("tekst, =tekst, 100..200, >0, 01.08.2023..31.08.2023, puste"));
        m_filter->setClearButtonEnabled(true);
        m_filter->installEventFilter(this);
        bottom->addWidget(m_filter, 2);
        QToolButton *clear = button("Wyczyść filtry", "Wszystkie rekordy tabeli");
        clear->setObjectName(QStringLiteral("b_WyczyscFiltry"));
        bottom->addWidget(clear);
        // The keep box exists only when the grid supplies a caption, so m_keep can stay null and
        // refresh checks it.
        if (!m_grid->keepCaption().isEmpty()) {
            m_keep = new QCheckBox(m_grid->keepCaption(), this);
            m_keep->setObjectName(QStringLiteral("chb_TylkoPrzefiltrowane"));
            bottom->addWidget(m_keep);
            connect(m_keep, &QCheckBox::toggled, this, [this](bool on) { m_grid->setKeepOn(on); });
        }
        m_summary = new QLabel(this);
        m_summary->setObjectName(QStringLiteral("Label_Pokazane"));
        bottom->addWidget(m_summary, 1);
        rows->addLayout(bottom);
        connect(m_filter, &QLineEdit::returnPressed, this, &GridFinder::applyFilter);
        connect(clear, &QToolButton::clicked, m_grid, &DocumentGrid::clearFilters);
        connect(m_grid, &DocumentGrid::viewChanged, this, &GridFinder::refresh);
        connect(m_grid, &DocumentGrid::searchWanted, this, &GridFinder::openSearch);
        connect(m_grid, &DocumentGrid::filterWanted, this, &GridFinder::openFilter);
        connect(m_grid, &DocumentGrid::statusText, this, [this](const QString &text, bool bad) { say(text, bad); });
        connect(m_grid->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
                [this](const QModelIndex &current) {
                    // the column the user chose; a filter that leaves no row keeps it
                    if (current.isValid())
                        m_userColumn = current.column();
                    // This refresh runs even for an invalid current index, so the filter title
                    // follows the fallback column.
                    refresh();
                });
        connect(m_grid->documentModel(), &QAbstractItemModel::rowsInserted, this, &GridFinder::refresh);
        connect(m_grid->documentModel(), &QAbstractItemModel::rowsRemoved, this, &GridFinder::refresh);
        connect(m_grid->documentModel(), &QAbstractItemModel::modelReset, this, &GridFinder::refresh);
    } else {
        m_summary = new QLabel(this);
        // The summary goes just before the close button, which is the last widget of the top row.
        // refresh returns early without a grid, so it never writes this label.
        top->insertWidget(top->count() - 1, m_summary);
    }
    hide();
    // This can show the bar at once when the grid is already filtered.
    refresh();
}

// The chosen column is the current cell's column, else the user's last column while it still
// exists, else the column shown leftmost. That last one is -1 when the header has no sections.
int GridFinder::filterColumn() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        return current.column();
    // The check against columnCount guards against columns removed since the user's choice.
    if (m_userColumn >= 0 && m_userColumn < m_view->model()->columnCount())
        return m_userColumn;
    return m_view->horizontalHeader()->logicalIndex(0);
}

void GridFinder::refresh()
{
    if (!m_grid)
        return;
    m_summary->setText(m_grid->viewSummary());
    if (m_keep) {
        const QSignalBlocker block(m_keep);
        m_keep->setChecked(m_grid->keepOn());
    }
    const int column = filterColumn();
    // The filter text is rewritten only when the column changed or the field has no focus.
    // Refreshes caused by model changes would otherwise overwrite what the user is typing.
    if (column != m_filterColumnShown || !m_filter->hasFocus()) {
        m_filterColumnShown = column;
        const QString title = column >= 0 ? m_grid->model()->headerData(column, Qt::Horizontal).toString() : QString();
        m_filterTitle->setText(QStringLiteral("Filtr „%1”:").arg(title));
        m_filter->setText(column >= 0 ? m_grid->columnFilter(column) : QString());
    }
    // refresh only ever shows the bar; hiding is left to the close button and Esc.
    if (m_grid->isFiltered())
        show();
}

void GridFinder::say(const QString &text, bool bad)
{
    m_message->setText(text);
    // An empty style sheet returns the label to the normal colour.
    m_message->setStyleSheet(bad ? QStringLiteral("color: #b00020") : QString());
    if (!text.isEmpty())
        show();
}

void GridFinder::ensureRoom()
{
    // the grid under an open bar keeps a few rows in sight: its pane of a splitter grows,
    // taken from the other panes as far as they can give
    const int wanted = m_view->verticalHeader()->defaultSectionSize() * 6 + m_view->horizontalHeader()->height();
    // This amounts to six default rows minus the viewport height. With 30 px rows, a 25 px header
    // and a 100 px viewport: wanted 205, missing 205 - 100 - 25 = 80.
    int missing = wanted - m_view->viewport()->height() - m_view->horizontalHeader()->height();
    if (missing <= 0)
        return;
    // The walk climbs the ancestors to the nearest one that is a pane of a splitter; only that
    // splitter is resized.
    for (QWidget *pane = parentWidget(); pane && pane->parentWidget(); pane = pane->parentWidget()) {
        auto *split = qobject_cast<QSplitter *>(pane->parentWidget());
        if (!split)
            continue;
        const int mine = split->indexOf(pane);
        QList<int> sizes = split->sizes();
        for (int i = 0; i < sizes.size() && missing > 0; ++i) {
            if (i == mine)
                continue;
            // Each other pane keeps at least 120 px. A 150 px pane gives min(80, 30) = 30, and the
            // rest of the 80 comes from the next pane.
            const int take = std::min(missing, std::max(0, sizes[i] - 120));
            sizes[i] -= take;
            sizes[mine] += take;
            missing -= take;
        }
        split->setSizes(sizes);
        return;
    }
}

void GridFinder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // once the bar has its place in the layout
    QTimer::singleShot(0, this, &GridFinder::ensureRoom);
}

void GridFinder::openSearch()
{
    show();
    m_search->setFocus();
    // Selecting the old text lets new typing replace it.
    m_search->selectAll();
}

void GridFinder::openFilter(int column, const QString &value)
{
    show();
    if (column >= 0)
        m_userColumn = column;
    // The current cell moves to the requested column on the same row, so filterColumn returns that
    // column from now on.
    if (column >= 0 && m_view->currentIndex().isValid() && m_view->currentIndex().column() != column)
        m_view->setCurrentIndex(m_view->currentIndex().siblingAtColumn(column));
    refresh();
    // A view that is not a DocumentGrid has no filter field, so only the search bar is shown.
    if (!m_filter)
        return;
    // The suggested value fills the field only when the column has no filter yet, so an existing
    // condition is not lost.
    if (m_grid->columnFilter(column).isEmpty() && !value.isEmpty())
        m_filter->setText(value);
    m_filter->setFocus();
    m_filter->selectAll();
}

bool GridFinder::findNext(bool backwards)
{
    const QString text = m_search->text();
    // Whitespace alone counts as empty: the search field gets the focus and nothing is searched.
    if (text.trimmed().isEmpty()) {
        openSearch();
        return false;
    }
    // The message is cleared first, so a text the grid sets during its search (through statusText)
    // is kept instead of the generic "not found".
    say(QString());
    const bool found = m_grid ? m_grid->findNext(text, backwards, m_columnOnly->isChecked())
                              : findInModel(text, backwards, m_columnOnly->isChecked());
    if (!found && m_message->text().isEmpty())
        say(QStringLiteral("Nie znaleziono „%1”.").arg(text.trimmed()), true);
    return found;
}

bool GridFinder::findInModel(const QString &text, bool backwards, bool currentColumnOnly)
{
    // a grid of a few thousand lines (the findings): its shown texts
    const QAbstractItemModel *model = m_view->model();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    const QModelIndex current = m_view->currentIndex();
    // With no current cell, a forward search starts at row 0 (from -1), and a backward one at the
    // last row (0 - 1 wraps).
    const int from = current.isValid() ? current.row() : (backwards ? 0 : -1);
    for (int step = 1; step <= rows; ++step) {
        // Adding rows before the second modulo keeps negative sums in range. With 5 rows, from 0
        // backwards at step 1 gives ((-1 % 5) + 5) % 5 = 4. The loop ends at the current row
        // itself (step == rows). An empty model never enters the loop, so there is no modulo by
        // zero.
        const int row = ((from + (backwards ? -step : step)) % rows + rows) % rows;
        for (int c = 0; c < columns; ++c) {
            // The current-column limit applies only when a current cell exists. Hidden columns are
            // never matched, since the user cannot see them.
            if ((currentColumnOnly && current.isValid() && c != current.column()) || m_view->isColumnHidden(c))
                continue;
            const QModelIndex cell = model->index(row, c);
            // Each row takes its leftmost match, so a second match in the same row is passed over
            // by the next F3.
            if (cell.data(Qt::DisplayRole).toString().contains(text.trimmed(), Qt::CaseInsensitive)) {
                m_view->setCurrentIndex(cell);
                m_view->scrollTo(cell);
                return true;
            }
        }
    }
    return false;
}

bool GridFinder::applyFilter()
{
    const int column = filterColumn();
    const Result<> applied = m_grid->setColumnFilter(column, m_filter->text());
    // A refused condition leaves the grid as it was and shows the reason in red.
    if (!applied) {
        say(applied.reason(), true);
        return false;
    }
    say(QString());
    refresh();
    return true;
}

bool GridFinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_search && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            findNext(true);
            return true;
        }
        // Esc works the same in both the search and the filter field.
        if (key->key() == Qt::Key_Escape) {
            // the bar goes; a filter stays on (and keeps it shown)
            if (!m_grid || !m_grid->isFiltered())
                hide();
            m_view->setFocus();
            return true;
        }
        // Down leaves the search field for the grid, so the rows can be browsed from the keyboard.
        if (key->key() == Qt::Key_Down && watched == m_search) {
            m_view->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
