/*
 * Holds the current value of every option as a `QVariant` in `m_values`, where position i belongs
 * to `definitions()[i]`. Every write goes through `assign`, which counts a revision and emits
 * `changed` only when the value really differs. `setChecked` also keeps radio groups exclusive and
 * runs click rules. Those rules can set further controls through `setChecked`, so one call may
 * change several values. Text from the command line (`setFromText`) or the settings file
 * (`restore`) is parsed by kind in `applyText`. Settings text that fails to parse is remembered in
 * `m_refused` until the control is set again, and `store` writes the current values back.
 */
#include "base/controls.h"

#include "base/settings_file.h"

QDate zeroDate()
{
    // This is the default of the date controls, and the value an empty date from the command line
    // sets.
    return QDate(1899, 12, 30);
}

Controls::Controls(QObject *parent) : QObject(parent)
{
    // Seeded in definition order, so a definition's position in `definitions()` indexes its value
    // here.
    for (const Def &def : definitions())
        m_values.append(def.defaultValue);
}

const Controls::Def *Controls::known(const QString &key)
{
    // the program's own code names only keys that exist: a typo is a programming error
    const Def *def = find(key);
    // `Q_ASSERT_X` is compiled out when `QT_NO_DEBUG` is defined. An unknown key then yields
    // nullptr, the setters do nothing, and `value` returns an invalid `QVariant`.
    Q_ASSERT_X(def, "Controls", qPrintable(QStringLiteral("unknown option key %1").arg(key)));
    return def;
}

QVariant Controls::value(const QString &key) const
{
    const Def *def = known(key);
    // The slot is the definition's distance from the start of the static list, which is why `def`
    // must point into `definitions()`.
    return def ? m_values.at(qsizetype(def - definitions().constData())) : QVariant();
}

void Controls::assign(const Def &def, const QVariant &value)
{
    // `def` must be an element of `definitions()` itself, since its address picks the slot. A copy
    // would point elsewhere.
    QVariant &slot = m_values[qsizetype(&def - definitions().constData())];
    // Setting a control clears its refused text even when the value stays the same. The emptiness
    // test skips the hash lookup when nothing was refused.
    if (!m_refused.isEmpty())
        m_refused.remove(def.key);
    // An unchanged value neither moves the revision nor emits `changed`, so listeners and
    // option-reading loops see only real changes.
    if (slot == value)
        return;
    slot = value;
    ++m_revision;
    emit changed(def.key);
}

void Controls::setText(const QString &key, const QString &text)
{
    if (const Def *def = known(key))
        assign(*def, text);
}

void Controls::setItemIndex(const QString &key, int index)
{
    if (const Def *def = known(key))
        assign(*def, index);
}

void Controls::setDate(const QString &key, const QDate &date)
{
    if (const Def *def = known(key))
        assign(*def, date);
}

void Controls::setChecked(const QString &key, bool checked)
{
    const Def *def = known(key);
    // A key of another kind is ignored without a message.
    if (!def || def->kind != Kind::Checked)
        return;
    const bool before = m_values.at(qsizetype(def - definitions().constData())).toBool();
    // The siblings are cleared before this button is set, so their `changed` signals come first.
    // Clearing a radio button selects none of the others, so a group can end up with none
    // selected.
    if (checked && !def->radioGroup.isEmpty()) {
        for (const Def &other : definitions())
            if (other.radioGroup == def->radioGroup && other.key != def->key)
                assign(other, false);
    }
    assign(*def, checked);
    // A check box runs its rule when its value changes; a radio button when it becomes selected.
    if (def->radioGroup.isEmpty() ? before != checked : checked && !before)
        clickRule(*def);
}

// Example: unchecking `chb_FAK_BeginIf_Checked` while `rb_PozEnd_FakId_Checked` is selected
// selects `rb_PozEnd_FL_Checked`, and through `setChecked` that clears `rb_PozEnd_FakId_Checked`.
void Controls::fallBackToEmptyLine(const QString &box, const QString &radio, const QString &emptyLine)
{
    if (!checked(box) && checked(radio))
        setChecked(emptyLine, true);
}

// Called only from `setChecked`, after the value is in place, so the rule reads the new state. The
// settings it makes go through `setChecked` again and may run further rules.
void Controls::clickRule(const Def &def)
{
    const QString &k = def.key;
    // The end options that depend on a filter fall back to "empty line" when the filter goes.
    if (k == u"chb_FAK_BeginIf_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_PozEnd_FakId_Checked"), QStringLiteral("rb_PozEnd_FL_Checked"));
    else if (k == u"chb_FAK_Naglowek_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_PozEnd_Faktura_Checked"), QStringLiteral("rb_PozEnd_FL_Checked"));
    else if (k == u"chb_POZ_BeginIf_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_PozEnd_InnyStart_Checked"), QStringLiteral("rb_PozEnd_FL_Checked"));
    else if (k == u"chb_ZAM_BeginIf_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_ZPozEnd_FakId_Checked"), QStringLiteral("rb_ZPozEnd_FL_Checked"));
    else if (k == u"chb_ZAM_Naglowek_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_ZPozEnd_Faktura_Checked"), QStringLiteral("rb_ZPozEnd_FL_Checked"));
    else if (k == u"chb_ZPOZ_BeginIf_Checked")
        fallBackToEmptyLine(k, QStringLiteral("rb_ZPozEnd_InnyStart_Checked"), QStringLiteral("rb_ZPozEnd_FL_Checked"));
    else if (k == u"rb_WspolnyPlik_Checked" || k == u"rb_nag_OsobnyPlik_Checked" || k == u"rb_sp_BrakPliku_Checked" ||
             k == u"rb_nag_kolumny_Checked") {
        // The group of the external application is shown only for a common file; hiding it
        // clears its box.
        if (!isCommonFile())
            setChecked(QStringLiteral("chb_Imp_Application_Checked"), false);
    }
}

// On failure nothing is assigned and the control keeps its value. `Checked` values go through
// `setChecked`, so radio groups and click rules apply as for a user click. The other kinds are
// assigned directly, and an item index is not checked against any range.
Result<> Controls::applyText(const Def &def, const QString &text, bool fromSettings)
{
    switch (def.kind) {
    case Kind::Text:
        assign(def, text);
        return {};
    case Kind::Checked: {
        const auto b = SettingsFile::parseBool(text);
        if (!b)
            return Failure(QStringLiteral("%1: „%2” to nie TRUE ani FALSE").arg(def.key, text));
        setChecked(def.key, *b);
        return {};
    }
    case Kind::ItemIndex: {
        const auto i = SettingsFile::parseInt(text);
        if (!i)
            return Failure(QStringLiteral("%1: „%2” nie jest liczbą całkowitą").arg(def.key, text));
        assign(def, *i);
        return {};
    }
    case Kind::Page:
        if (!pageNames().contains(text))
            return Failure(QStringLiteral("%1: nie ma strony o nazwie „%2”").arg(def.key, text));
        assign(def, text);
        return {};
    case Kind::Date: {
        // Only an empty date from the command line clears the date to `zeroDate()`. An empty date
        // from the settings file falls through and is refused like any other malformed text.
        if (text.isEmpty() && !fromSettings) {
            assign(def, zeroDate());
            return {};
        }
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // The year check keeps out valid `QDate` values with a year of zero or below. For example,
        // "2024-02-30" fails `isValid`.
        if (!d.isValid() || d.year() < 1)
            return Failure(QStringLiteral("%1: „%2” nie jest datą rrrr-mm-dd").arg(def.key, text));
        assign(def, d);
        return {};
    }
    }
    // This is reached only if `kind` holds a value outside the enumeration.
    return Failure(QStringLiteral("%1: nieznany rodzaj pola").arg(def.key));
}

Result<> Controls::setFromText(const QString &key, const QString &text)
{
    // This uses `find` rather than `known`, because these keys come from outside the program, so
    // an unknown key becomes a `Failure` instead of an assertion.
    const Def *def = find(key);
    if (!def)
        return Failure(QStringLiteral("nieznane pole „%1”").arg(key));
    return applyText(*def, text, false);
}

// Keys missing from the section leave their values as they are. Since click rules run as values
// are applied, a rule fired by one key can change controls whose own keys are applied earlier or
// later, so the definition order decides the outcome.
void Controls::restore(const SettingsFile &file, const QString &section)
{
    for (const Def &def : definitions()) {
        if (!def.stored)
            continue;
        if (const auto v = file.value(section, def.key)) {
            // a value of the wrong form leaves the control as it is, and is kept to be said
            if (!applyText(def, *v, true))
                m_refused.insert(def.key, *v);
        }
    }
}

void Controls::store(SettingsFile &file, const QString &section) const
{
    for (const Def &def : definitions()) {
        if (!def.stored)
            continue;
        const QVariant v = m_values.at(qsizetype(&def - definitions().constData()));
        switch (def.kind) {
        case Kind::Checked:
            // Check boxes are written in `SettingsFile::boolText`'s form, and combo indexes as
            // decimal numbers, so `applyText` can read them back.
            file.setValue(section, def.key, SettingsFile::boolText(v.toBool()));
            break;
        case Kind::ItemIndex:
            file.setValue(section, def.key, QString::number(v.toInt()));
            break;
        case Kind::Text:
        case Kind::Page:
        case Kind::Date:
            file.setValue(section, def.key, v.toString());
            break;
        }
    }
}
