/*
 * Shows the visible pages' tabs as checkable tool buttons in wrapping rows and keeps them in step
 * with the QTabWidget. A click on a button selects its page, and a change of page checks that
 * page's button. rebuild makes the buttons; arrange places them for a given width and returns the
 * height they need. The size hints and the resize handler all go through arrange.
 */
#include "tab_rows.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QTabWidget>
#include <QToolButton>

namespace {
constexpr int kGap = 2;
}

TabRows::TabRows(QTabWidget *pages, QWidget *parent) : QWidget(parent), m_pages(pages), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("TabRows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, m_pages, &QTabWidget::setCurrentIndex);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (QAbstractButton *b = m_group->button(index))
            b->setChecked(true);
    });
}

void TabRows::rebuild(bool ragged)
{
    QList<int> shown;
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->isTabVisible(i))
            shown << i;
    if (ragged == m_ragged && shown == m_shown && !m_tabs.isEmpty())
        return; // the same tabs: a click in progress keeps its button
    m_shown = shown;
    m_ragged = ragged;
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (int i = 0; i < m_pages->count(); ++i) {
        if (!m_pages->isTabVisible(i))
            continue;
        auto *tab = new QToolButton(this);
        tab->setObjectName(QStringLiteral("tab_") + m_pages->widget(i)->objectName());
        tab->setText(m_pages->tabText(i));
        tab->setCheckable(true);
        tab->setChecked(i == m_pages->currentIndex());
        tab->setFont(font());
        tab->setFocusPolicy(Qt::TabFocus);
        // The id is the page index, not the button's position. So idClicked gives setCurrentIndex
        // the right page even when hidden pages leave gaps, and currentChanged finds no button for
        // a hidden page.
        m_group->addButton(tab, i);
        tab->show();
        m_tabs << tab;
    }
    // The height is fixed to what the rows need at the current width. resizeEvent works it out
    // again when the width changes.
    setFixedHeight(arrange(width(), true));
    updateGeometry();
}

int TabRows::arrange(int width, bool apply) const
{
    width = std::max(width, 1);
    int y = 0;
    int row = 0;
    QList<QWidget *> line;
    int used = 0;
    int lineHeight = 0;
    const auto place = [&](bool last) {
        // a row of tabs shares its width unless they are ragged (the last row stays as it is)
        const int spare = width - used;
        int x = 0;
        // A closed row's spare width is split evenly among its tabs, and the remainder of the
        // division is left over. Example: width 100, three tabs with hint 40, gap 2. The first two
        // use 82, and the third would need 42 more, so the row closes with spare 18. Each of the
        // two gets 9 extra (49 + 2 + 49 fills 100), and the third starts a row of its own without
        // extra width.
        const int extra = m_ragged || last || line.isEmpty() ? 0 : spare / int(line.size());
        for (QWidget *tab : std::as_const(line)) {
            const int w = tab->sizeHint().width() + extra;
            if (apply)
                tab->setGeometry(x, y, w, lineHeight);
            x += w + kGap;
        }
        y += lineHeight + kGap;
        ++row;
        line.clear();
        used = 0;
        lineHeight = 0;
    };
    for (QWidget *tab : m_tabs) {
        const QSize hint = tab->sizeHint();
        const int needed = hint.width() + (line.isEmpty() ? 0 : kGap);
        if (!line.isEmpty() && used + needed > width)
            place(false);
        used += line.isEmpty() ? hint.width() : needed;
        lineHeight = std::max(lineHeight, hint.height());
        line << tab;
    }
    if (!line.isEmpty())
        place(true);
    // The gap after the last row is not counted, and no tabs give 0 rather than -2.
    return std::max(0, y - kGap);
}

int TabRows::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize TabRows::sizeHint() const
{
    const int w = parentWidget() ? parentWidget()->width() : 800;
    return {w, arrange(w, false)};
}

QSize TabRows::minimumSizeHint() const
{
    return {0, arrange(width() > 0 ? width() : sizeHint().width(), false)};
}

void TabRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wanted = arrange(event->size().width(), true);
    // The fixed height is set only when it changes, so a resize that keeps the same rows causes no
    // further geometry update.
    if (wanted != height()) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
