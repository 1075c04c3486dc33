/*
 * A date field bound to one option in `Controls`: a line edit for typing, plus a button whose menu
 * holds a calendar. Both paths store through `Controls::setDate` and emit `edited` only when the
 * stored date really differs. Typed text is stored on `editingFinished`, or earlier through
 * `commitTyped`. Any change to the option, from the user or the program, comes back through
 * `Controls::changed` and redraws the text in `show`. The zero date stands for "no date" and shows
 * as an empty field.
 */
#include "date_picker.h"

#include "base/controls.h"
#include "base/user_port.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

DatePicker::DatePicker(Controls &controls, const QString &key, UserPort *port, QWidget *parent)
    : QWidget(parent), m_controls(controls), m_key(key), m_port(port), m_edit(new QLineEdit(this))
{
    // The name drops the key's last underscore-separated part, so "a_b_c" names the widget "a_b".
    setObjectName(key.section(u'_', 0, -2));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The hint is the locale's short form in lower case, so "dd.MM.yyyy" shows as "dd.mm.yyyy".
    m_edit->setPlaceholderText(QLocale().dateFormat(QLocale::ShortFormat).toLower());
    layout->addWidget(m_edit);
    setFocusProxy(m_edit); // focusing the picker puts the cursor into its text
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("▾"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    auto *calendar = new QCalendarWidget(menu);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    button->setMenu(menu);
    layout->addWidget(button);
    // The calendar opens on the stored date, or on today while the option holds the zero date.
    connect(menu, &QMenu::aboutToShow, this, [this, calendar] {
        const QDate d = m_controls.date(m_key);
        calendar->setSelectedDate(d == zeroDate() ? QDate::currentDate() : d);
    });
    // A picked day is stored at once. The menu is closed by hand, since a click inside a widget
    // action does not close it.
    connect(calendar, &QCalendarWidget::clicked, this, [this, menu](const QDate &d) {
        const QDate before = m_controls.date(m_key);
        m_controls.setDate(m_key, d);
        if (d != before)
            emit edited(m_key);
        menu->close();
    });
    connect(m_edit, &QLineEdit::editingFinished, this, &DatePicker::commit);
    // Only changes to this picker's own key redraw its text.
    connect(&m_controls, &Controls::changed, this, [this](const QString &k) {
        if (k == m_key)
            show();
    });
    show();
}

void DatePicker::show()
{
    const QDate d = m_controls.date(m_key);
    // The zero date and an invalid date both show as an empty field.
    m_edit->setText(d == zeroDate() || !d.isValid() ? QString() : QLocale().toString(d, QLocale::ShortFormat));
}

// Text that is unchanged since the last `show` or `commit` is not read again, so the displayed
// form is never parsed back.
bool DatePicker::commitTyped()
{
    if (!m_edit->isModified())
        return true;
    return commit();
}

bool DatePicker::commit()
{
    // The flag is cleared first, so a second `commitTyped` after a good commit does nothing. A
    // refusal sets it again.
    m_edit->setModified(false);
    const QDate before = m_controls.date(m_key);
    const auto set = [&](const QDate &d) {
        m_controls.setDate(m_key, d);
        if (d != before)
            emit edited(m_key);
    };
    const QString text = m_edit->text().trimmed();
    // An emptied field stores the zero date.
    if (text.isEmpty()) {
        set(zeroDate());
        return true;
    }
    // Forms are tried in order until one gives a valid date: the locale's short form, ISO
    // "2023-08-05", then "5.8.2023" and "05-08-2023".
    QDate d = QLocale().toDate(text, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(text, Qt::ISODate);
    for (const char *form : {"d.M.yyyy", "dd-MM-yyyy"})
        if (!d.isValid())
            d = QDate::fromString(text, QString::fromLatin1(form));
    if (!d.isValid()) {
        // the wrong text stays to be mended, and the date the field held stays too
        m_edit->setModified(true);
        m_port->info(applicationTitle(),
                     QStringLiteral("Wprowadzona data \"%1\" nie jest właściwą").arg(m_edit->text()));
        m_edit->setFocus();
        return false;
    }
    set(d);
    // The stored date is shown again in the locale's short form, so a typed "2023-08-05" is
    // rewritten that way.
    show();
    return true;
}
