#pragma once

#include <QWidget>

class QButtonGroup;
class QTabWidget;

// The pages' tabs in rows that wrap ("Ustawienie zakładek – wieloliniowe"): every visible
// page's whole caption is in sight at any width of the window (Qt's own tab bar keeps one row
// and hides the rest behind its scroll arrows). A click shows the page; the page shown is the
// pressed tab.
class TabRows : public QWidget
{
    Q_OBJECT
public:
    TabRows(QTabWidget *pages, QWidget *parent = nullptr);
    // The tabs again: after a page was shown or hidden. ragged: each tab as wide as its caption,
    // otherwise the tabs of a row share its width.
    void rebuild(bool ragged);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the tabs in rows within width; returns the height they take.
    int arrange(int width, bool apply) const;

    QTabWidget *m_pages;
    QButtonGroup *m_group;
    QList<QWidget *> m_tabs;
    QList<int> m_shown; // the pages that have a tab
    bool m_ragged = false;
};
