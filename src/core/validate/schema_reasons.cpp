/*
 * Turns one libxml2 schema-validation message into a Polish sentence for the user, and passes back
 * the element name and the offending value it finds in that message. polishReason pulls out the
 * element and the value with regular expressions and caps the value's length. It then tries
 * message kinds in a fixed order: facet violations, unexpected or missing child elements,
 * atomic-type mismatches, attributes, and finally a generic sentence that quotes the English text.
 * The two helpers strip the braces, quotes, namespaces and parentheses that libxml2 prints around
 * sets and element lists.
 */
#include "validate/schema_reasons.h"

#include "base/characters.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString listOf(const QString &set)
{
    // "{'23', '22', 'zw'}" → "23, 22, zw"
    QString s = set;
    // Only braces and quotes go, and the commas stay as separators; simplified then collapses the
    // whitespace left behind.
    s.remove(u'{').remove(u'}').remove(u'\'');
    return s.simplified();
}

QString elementList(const QString &expected)
{
    // "( {ns}P_1, {ns}P_2A )" → "P_1, P_2A"
    static const QRegularExpression ns(QStringLiteral(R"(\{[^}]*\})"));
    QString s = expected;
    // The regex drops each namespace in braces first, so "{urn:x}P_1" loses its namespace before
    // the parentheses go.
    s.remove(ns).remove(u'(').remove(u')');
    s.remove(QStringLiteral("one of"));
    s = s.simplified();
    // The list can end in a dot and a space, so both are chopped until neither is left.
    while (s.endsWith(u'.') || s.endsWith(u' '))
        s.chop(1);
    return s;
}

} // namespace

namespace SchemaReasons {

QString polishReason(const QString &message, QString *element, QString *value)
{
    // The namespace in braces is optional and left out of the capture: "Element '{urn:x}P_1'"
    // gives "P_1".
    static const QRegularExpression elementRe(QStringLiteral(R"(Element '(?:\{[^}]*\})?([^']+)')"));
    static const QRegularExpression valueRe(QStringLiteral(R"(The value '([^']*)')"));
    const QRegularExpressionMatch e = elementRe.match(message);
    // The capture may be empty; that empty value is then shown as "(pusta)".
    const QRegularExpressionMatch v = valueRe.match(message);
    *element = e.hasMatch() ? e.captured(1) : QString();
    *value = v.hasMatch() ? v.captured(1) : QString();
    // a value is shown by its start: a 9 MB invoice number makes no 9 MB line
    constexpr qsizetype kShownValue = 200;
    auto capped = [](const QString &text) -> QString {
        // Values up to kShownValue characters pass unchanged. One of 250 characters becomes its
        // first 200 followed by "… (250 znaków)".
        if (!Characters::longerThan(text, kShownValue))
            return text;
        // by characters, as every width: a cut never splits a surrogate pair
        return Characters::first(text, kShownValue).toString() +
               QStringLiteral("… (%1 znaków)").arg(Characters::count(text));
    };
    *value = capped(*value);
    // The facet name is matched together with its brackets and quotes, so "length" never matches
    // "[facet 'maxLength']".
    auto facet = [&](const char *name) {
        return message.contains(QStringLiteral("[facet '%1']").arg(QLatin1String(name)));
    };
    // the quoted figure after a phrase of the message ("maximum length of '256'" → 256)
    auto after = [&](const QString &key) {
        const qsizetype at = message.indexOf(key);
        // section takes the text between the first and second quote after the phrase, for example
        // "maximum length of '256'" gives "256". A missing phrase gives an empty string.
        return at < 0 ? QString() : message.mid(at + key.size()).section(u'\'', 1, 1);
    };
    const QString shown = value->isEmpty() ? QStringLiteral("(pusta)") : *value;
    if (facet("enumeration")) {
        // The allowed set runs from the first '{' after "set" to the last '}' of the message.
        const qsizetype open = message.indexOf(u'{', message.indexOf(QStringLiteral("set")));
        const qsizetype close = message.lastIndexOf(u'}');
        const QString allowed = listOf(message.mid(open, close - open + 1));
        // Entries are counted as commas plus one, so "23, 22, zw" counts 3. A set of more than 20
        // is only counted, not listed.
        const qsizetype count = allowed.count(u',') + 1;
        // a dictionary (offices, currencies, countries) is named, not printed
        if (count > 20)
            return QStringLiteral("wartość %1 spoza słownika dozwolonych wartości tego pola (%2 pozycji)")
                .arg(shown, QString::number(count));
        return QStringLiteral("wartość %1 spoza dozwolonych: %2").arg(shown, allowed);
    }
    if (facet("pattern"))
        return QStringLiteral("wartość %1 nie ma wymaganej postaci").arg(shown);
    if (facet("maxLength"))
        return QStringLiteral("wartość jest za długa: ma %1 znaków, a dozwolone jest najwyżej %2")
            .arg(after(QStringLiteral("has a length of")), after(QStringLiteral("maximum length of")));
    if (facet("minLength"))
        return QStringLiteral("wartość jest za krótka: ma %1 znaków, a wymagane jest co najmniej %2")
            .arg(after(QStringLiteral("has a length of")), after(QStringLiteral("minimum length of")));
    if (facet("length"))
        return QStringLiteral("wartość ma %1 znaków, a wymagane jest dokładnie %2")
            .arg(after(QStringLiteral("has a length of")), after(QStringLiteral("length of")));
    if (facet("minExclusive"))
        return QStringLiteral("wartość %1 musi być większa niż %2").arg(shown, after(QStringLiteral("greater than")));
    if (facet("maxExclusive"))
        return QStringLiteral("wartość %1 musi być mniejsza niż %2").arg(shown, after(QStringLiteral("less than")));
    if (facet("minInclusive"))
        return QStringLiteral("wartość %1 jest mniejsza niż dozwolone minimum %2")
            .arg(shown, after(QStringLiteral("minimum value allowed")));
    if (facet("maxInclusive"))
        return QStringLiteral("wartość %1 jest większa niż dozwolone maksimum %2")
            .arg(shown, after(QStringLiteral("maximum value allowed")));
    if (facet("totalDigits"))
        return QStringLiteral("wartość %1 ma za dużo cyfr (dozwolone najwyżej %2)")
            .arg(shown, after(QStringLiteral("are allowed")).isEmpty() ? message.section(u'\'', -2, -2)
                                                                       : after(QStringLiteral("are allowed")));
    if (facet("fractionDigits"))
        return QStringLiteral("wartość %1 ma za dużo cyfr po przecinku (dozwolone najwyżej %2)")
            .arg(shown, message.section(u'\'', -2, -2));
    // If "Expected is" is absent, nothing may stand here, so the element is either extra or
    // repeated.
    if (message.contains(QStringLiteral("This element is not expected"))) {
        const qsizetype at = message.indexOf(QStringLiteral("Expected is"));
        if (at < 0)
            return QStringLiteral("element %1 w tym miejscu jest niedozwolony (nadmiarowy albo powtórzony)")
                .arg(*element);
        // The offset 11 skips the phrase "Expected is" itself.
        const QString expected = elementList(message.mid(at + 11));
        // A comma in the list means several alternatives were allowed, and the sentence is worded
        // for that case.
        if (expected.contains(u','))
            return QStringLiteral("w tym miejscu powinien być jeden z elementów %1, a jest %2: brak wymaganego "
                                  "elementu albo elementy są w złej kolejności")
                .arg(expected, *element);
        return QStringLiteral("w tym miejscu powinien być element %1, a jest %2: brak elementu %1 albo elementy "
                              "są w złej kolejności")
            .arg(expected, *element);
    }
    if (message.contains(QStringLiteral("Missing child element"))) {
        const qsizetype at = message.indexOf(QStringLiteral("Expected is"));
        return QStringLiteral("brak wymaganego elementu: %1").arg(elementList(message.mid(at + 11)));
    }
    static const QRegularExpression atomic(QStringLiteral(
        R"('([^']*)' is not a valid value of the (?:atomic|local atomic|union|list) type(?: '([^']*)')?)"));
    const QRegularExpressionMatch a = atomic.match(message);
    if (a.hasMatch()) {
        *value = capped(a.captured(1));
        // elementList strips the namespace of the type name, so "{ns}TKwotowy" is looked up as
        // "TKwotowy".
        const QString type = elementList(a.captured(2));
        // what the type asks for, in words (no type names)
        static const QHash<QString, QString> words = {
            {QStringLiteral("TKwotowy"), QStringLiteral("kwota, np. 1234.56")},
            {QStringLiteral("TIlosciJPK"), QStringLiteral("liczba, np. 2.5")},
            {QStringLiteral("TProcentowy"), QStringLiteral("liczba od 0 do 100")},
            {QStringLiteral("TNaturalnyJPK"), QStringLiteral("liczba całkowita nieujemna")},
            {QStringLiteral("TNaturalny"), QStringLiteral("liczba całkowita nieujemna")},
            {QStringLiteral("TDataT"), QStringLiteral("data w postaci RRRR-MM-DD")},
            {QStringLiteral("TData"), QStringLiteral("data w postaci RRRR-MM-DD")},
            {QStringLiteral("xs:date"), QStringLiteral("data w postaci RRRR-MM-DD")},
            {QStringLiteral("xs:dateTime"), QStringLiteral("data i godzina w postaci RRRR-MM-DDTgg:mm:ss")},
            {QStringLiteral("xs:boolean"), QStringLiteral("true albo false")},
            {QStringLiteral("xs:decimal"), QStringLiteral("liczba")},
            {QStringLiteral("xs:integer"), QStringLiteral("liczba całkowita")},
        };
        // A type missing from the table gives an empty string, and the sentence then names no
        // expected form.
        const QString wanted = words.value(type);
        return wanted.isEmpty() ? QStringLiteral("wartość %1 nie jest poprawna dla tego pola").arg(*value)
                                : QStringLiteral("wartość %1 nie jest poprawna: oczekiwano – %2").arg(*value, wanted);
    }
    // Attribute messages fall through to here and quote libxml2's whole English text.
    if (message.contains(QStringLiteral("attribute")))
        return QStringLiteral("niepoprawny atrybut: %1").arg(message);
    return QStringLiteral("niezgodność ze schematem: %1").arg(message);
}

} // namespace SchemaReasons
