/*
 * Builds a fixed-size row of ten tool buttons that drive one DocumentTable. The first four move
 * through records: in the shown order of a followed DocumentModel when that model has a view, and
 * in the table's order otherwise. The rest insert, remove, edit, post, cancel and refresh. Every
 * click first hands any unstored typing to the pending-editor callback, and each move first posts
 * a record being added.
 */
#include "document_navigator.h"

#include "document_model.h"
#include "tables/document_table.h"

#include <QHBoxLayout>
#include <functional>

DocumentNavigator::DocumentNavigator(DocumentTable *table, QWidget *parent) : QWidget(parent), m_table(table)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    struct Button
    {
        const char *text, *hint;
        std::function<void()> act;
    };
    const Button buttons[] = {
        {"|◀", "Pierwszy", [this] { moveToEnd(false); }},
        {"◀", "Poprzedni", [this] { move(-1); }},
        {"▶", "Następny", [this] { move(1); }},
        {"▶|", "Ostatni", [this] { moveToEnd(true); }},
        {"+", "Wstaw", [table] { table->append(); }},
        {"−", "Usuń",
         [this, table] {
             if (m_remover)
                 m_remover();
             else
                 table->remove();
         }},
        {"▲", "Edytuj", [table] { table->edit(); }},
        {"✓", "Zapisz", [table] { table->post(); }},
        {"✗", "Anuluj", [table] { table->cancel(); }},
        {"↻", "Odśwież",
         [table] {
             table->suspendViews();
             table->resumeViews();
         }},
    };
    // All buttons get one width, taken from the widest label plus 10 pixels, so the row keeps a
    // steady size.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("▶|")) + 10;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setAutoRaise(true);
        button->setFixedWidth(width);
        // a button does not take the focus: the field typed into is stored (or, for
        // "Anuluj", dropped) before the button acts
        const bool keep = QString::fromUtf8(b.hint) != u"Anuluj";
        // The action runs when no pending-editor callback is set or when it accepts the typing.
        // For "Anuluj" (keep false) it runs whatever the callback returns. The choice rests on the
        // hint text, so renaming that hint changes it.
        connect(button, &QToolButton::clicked, this, [this, keep, act = b.act] {
            if (!m_pendingEditor || m_pendingEditor(keep) || !keep)
                act();
        });
        layout->addWidget(button);
        m_buttons << button;
    }
    // while a command runs the records can be browsed, not changed
    connect(table, &DocumentTable::frozenChanged, this, [this](bool frozen) {
        // The indices follow the order of the buttons array; the four moves (0 to 3) and refresh
        // (9) stay enabled.
        for (int i = 4; i <= 8; ++i) // insert, delete, edit, post, cancel
            m_buttons.at(i)->setEnabled(!frozen);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool DocumentNavigator::postAdded()
{
    // a record being added is stored first: the step starts from it, at the end of the grid
    return m_table->state() != DocumentTable::State::Adding || m_table->post();
}

void DocumentNavigator::move(int step)
{
    if (!postAdded())
        return;
    if (!m_model || !m_model->hasView()) {
        m_table->moveTo(m_table->position() + step);
        return;
    }
    const int row = m_model->rowOfPosition(m_table->position());
    // A current record the view leaves out goes to the first shown row. Otherwise, row 3 with step
    // -1 gives row 2, and row 0 with step -1 gives -1, so nothing moves.
    const int target = row < 0 ? 0 : row + step;
    if (target >= 0 && target < m_model->shownCount())
        m_table->moveTo(m_model->positionOfRow(target));
}

void DocumentNavigator::moveToEnd(bool last)
{
    if (!postAdded())
        return;
    if (!m_model || !m_model->hasView()) {
        if (last)
            m_table->moveTo(m_table->recordCount() - 1);
        else
            m_table->first();
        return;
    }
    // An empty view leaves the current record where it is.
    if (m_model->shownCount() > 0)
        m_table->moveTo(m_model->positionOfRow(last ? m_model->shownCount() - 1 : 0));
}
