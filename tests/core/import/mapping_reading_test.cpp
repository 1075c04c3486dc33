/*
 * Checks the invoice import against a second, straightforward reading of the same mapping rules.
 * The literal namespace holds that reading: split breaks a line into fields, Line serves trimmed
 * fields and the expanded default, and resolve applies each mapping row's position, IF condition
 * and default before typing the text into a Record. Generator, seeded once per layout, picks
 * separators, formats, positions, expressions, conditions and lines. compareLayout sets the same
 * choices on a Workspace's controls and mapping grids, imports an encoded file through
 * ImportDriver, and compares the stored invoices and report messages with the literal records. The
 * test runs seeds 1 to 300, stops at the first failing layout, then requires every counted kind in
 * Seen to have occurred.
 */
#include "app/workspace.h"
#include "base/controls.h"
#include "import/import_driver.h"
#include "import/mapping_tables.h"
#include "support/recording_port.h"
#include "support/temp_home.h"
#include "tables/document_tables.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringEncoder>
#include <charconv>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <random>

// The import compiles a layout once and reads each line's fields in place. Here the same
// layouts are read the slow way, literally as the settings' help and the import's own
// documentation describe them: every line split into a list of texts, every rule applied to
// copies. Generated layouts (separators, decimal signs, date formats, code pages, default
// expressions, IF conditions, cut texts, amounts that are no amounts) and lines are imported
// through the import's whole pass and compared record by record, field by field, message by
// message.

namespace {

namespace literal {

// Mirrors the settings a layout sets: separator, decimal sign, date layout, whether a zero amount
// is stored empty, and the two boolean word lists.
struct Format
{
    QChar separator;
    QChar decimal;
    // -1 lets parseDate choose a layout from each text's third character.
    int dateFormat = -1;
    bool zeroNull = false;
    // Each word ends in ';' because resolve looks up the text plus ';' in these lists.
    QString trueWords = QStringLiteral("TAK;TRUE;true;T;1;");
    QString falseWords = QStringLiteral("NIE;FALSE;false;F;0;");
};

// What ends the reading of a line, with its message.
struct Failure
{
    // Thrown inside resolve; caught once per line and turned into the record's error, with the
    // line's text in front.
    QString message;
};

// Characters of code 32 or less go at both ends.
QString trim(const QString &s)
{
    // Unlike QString::trimmed, this keeps a no-break space (code 160), because only codes up to 32
    // are cut.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Quotes work like this: a quote on an empty buffer opens a quoted field, inside which separators
// are kept. A quote followed by the separator closes the field, and a doubled quote gives one
// quote. Any other quote is plain text. So "a""b" gives a"b.
QStringList split(const QString &line, QChar separator)
{
    if (separator == u'\t')
        return line.split(u'\t'); // no quotes at all; k separators give k + 1 fields
    QStringList fields;
    QString buffer;
    bool quoted = false;
    const qsizetype last = line.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = line[i];
        if (c == separator) {
            if (quoted) {
                buffer += c;
                continue;
            }
            fields << buffer;
            buffer.clear();
            if (i == last)
                return fields; // a separator at the very end starts no further field
        } else if (c == u'"') {
            if (buffer.isEmpty() && !quoted) {
                quoted = true;
            } else if (quoted && i < last && line[i + 1] == separator) {
                quoted = false;
                fields << buffer;
                buffer.clear();
                ++i;
                if (i == last)
                    return fields;
            } else if (i < last && line[i + 1] == u'"') {
                buffer += u'"';
                ++i;
            } else if (quoted && i == last) {
                quoted = false;
            } else {
                buffer += c;
            }
        } else {
            buffer += c;
        }
    }
    // The last field is added even when it is empty, so "a;;b" gives a, an empty field and b. By
    // the early return, "a;" gives only a.
    fields << buffer;
    return fields;
}

// A whole decimal integer: leading spaces, a sign, digits, within 32 bits.
bool readInt(const QString &text, int *value)
{
    // Leading spaces are allowed but trailing ones are not: " 3" reads 3 while "3 " is refused.
    // The value is parsed as 64-bit first, so numbers outside int range are refused instead of
    // wrapped.
    static const QRegularExpression whole(QStringLiteral("^ *([+-]?[0-9]+)$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const qlonglong v = m.captured(1).toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

// Gives the first run of ASCII digits anywhere in the text, or -1 when there is none or the run
// exceeds int range. For example, "@IF(12|x)" gives 12 and "#(@)" gives -1.
int firstNumber(const QString &text)
{
    // a loop, not a pattern: the ten characters after "#(" may end inside a surrogate pair,
    // which a regular expression refuses to match at all
    auto digit = [&](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    qsizetype i = 0;
    while (i < text.size() && !digit(i))
        ++i;
    if (i == text.size())
        return -1;
    qlonglong v = 0;
    // The check runs after each digit, so a long run stops as soon as it passes the int maximum; v
    // is 64-bit, so that step itself cannot overflow.
    for (; i < text.size() && digit(i); ++i)
        if ((v = v * 10 + (text[i].unicode() - u'0')) > std::numeric_limits<int>::max())
            return -1;
    return int(v);
}

// The characters of a text: a surrogate pair is one.
QList<uint> characters(const QString &s)
{
    return s.toUcs4();
}

// Cuts after n code points rather than n UTF-16 units, so a surrogate pair is never split. A text
// of n code points or fewer comes back as it is.
QString firstCharacters(const QString &s, qsizetype n)
{
    const QList<uint> c = characters(s);
    return c.size() <= n ? s : QString::fromUcs4(reinterpret_cast<const char32_t *>(c.constData()), n);
}

// A split line plus the result of its default expression; fields are numbered from 1.
struct Line
{
    QStringList fields;
    QString fallback; // the default expanded last; field -1
    const Format *format = nullptr;

    // Field -1 is the expanded default. Field 0, a field out of range, or an empty field gives
    // otherwise. The result is always trimmed, so a field of two spaces is not empty when tested
    // but reads as empty.
    QString get(int n, const QString &otherwise = QString()) const
    {
        QString s;
        if (n == -1)
            s = fallback;
        else if (n <= 0 || n > fields.size() || fields.at(n - 1).isEmpty())
            s = otherwise;
        else
            s = fields.at(n - 1);
        return trim(s);
    }
};

// An amount: minus signs and digits kept, the first decimal sign made a point, the rest
// dropped; nothing or no number gives no value.
std::optional<double> amount(const QString &text, QChar decimal)
{
    std::string t;
    bool seen = false;
    // With decimal ',', "1.234,56" keeps "1234.56". "1,2,3" keeps "1.23", because the second comma
    // is dropped. "1e309" keeps "1309", and "NaN" keeps nothing.
    for (const QChar c : trim(text)) {
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            t += char(c.unicode());
        else if (c == decimal && !seen) {
            t += '.';
            seen = true;
        }
    }
    // The kept text must form one number; a minus that is not in front, as in "1-2", gives no
    // value.
    static const QRegularExpression number(QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (t.empty() || !number.match(QString::fromStdString(t)).hasMatch())
        return std::nullopt;
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// Whether an amount reads as it is written: besides the digits, a minus in front and one
// decimal sign, only what a format means — spaces, quotes, apostrophes, a plus in front, a
// currency (one, its letters or its sign), and the other sign where it groups thousands (three digits after it, then no
// digit, and no decimal sign before it).
bool asWritten(const QString &text, QChar decimal)
{
    QString s = trim(text);
    if (s.isEmpty())
        return true;
    if (s.startsWith(u'+'))
        s.remove(0, 1);
    // the letters and signs of a text name one currency, or none
    QString word, rest;
    // Letters and currency signs are gathered into one word, and quotes are dropped. "1 704,72 zł"
    // leaves the word "zł" and "1 704,72", while "abc" leaves the word "abc", which is no
    // currency.
    for (const QChar c : s) {
        if (c.isLetter() || c.category() == QChar::Symbol_Currency)
            word += c;
        else if (c != u'"')
            rest += c;
    }
    static const QStringList currencies = {QString(), QStringLiteral("zł"), QStringLiteral("PLN"),
                                           QStringLiteral("EUR"), QStringLiteral("€")};
    if (!currencies.contains(word))
        return false;
    s = rest;
    const QChar group = decimal == u',' ? QChar(u'.') : QChar(u',');
    auto digit = [&](qsizetype i) { return i >= 0 && i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    // Each grouping sign needs a digit before it, exactly three digits after it, and no decimal
    // sign earlier. With decimal ',', "1.234,56" passes, but "12.50" fails because only two digits
    // follow the point.
    for (qsizetype i = s.indexOf(group); i >= 0; i = s.indexOf(group, i + 1))
        if (s.left(i).contains(decimal) || !digit(i - 1) || !digit(i + 1) || !digit(i + 2) || !digit(i + 3) ||
            digit(i + 4))
            return false;
    // Spaces, no-break spaces and apostrophes are removed only after the grouping check, so "1
    // 704,72" meets the last pattern as "1704,72".
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{00A0}']"));
    s.remove(spaces);
    s.remove(group);
    const QString d = QRegularExpression::escape(QString(decimal));
    // Only digits with at most one decimal sign may be left, so "100%" and "12,5%" are not as
    // written and get a note.
    return QRegularExpression(QStringLiteral("^-?([0-9]+(%1[0-9]*)?|%1[0-9]+)$").arg(d)).match(s).hasMatch();
}

QDate zeroDate()
{
    return QDate(1899, 12, 30);
}

// A date by the format's layout; too short a text gives the zero date.
QDate parseDate(const QString &text, int format)
{
    // A text this short cannot hold the third character that the automatic choice reads.
    if (text.size() < 3)
        return zeroDate();
    if (format == -1)
        format = text[2] >= u'0' && text[2] <= u'9' ? 1 : 0;
    struct Layout
    {
        int minimum, year, yearLength, month, day;
    };
    // Each layout gives a minimum length and 1-based start positions. Layout 0 reads "25-08-2023"
    // as year "2023" from position 7, month "08" from 4 and day "25" from 1. Layouts 2 and 3 read
    // the eight-character forms, such as "25082023" and "20230825".
    static const Layout layouts[] = {{10, 7, 4, 4, 1}, {10, 1, 4, 6, 9}, {8, 5, 4, 3, 1}, {8, 1, 4, 5, 7}};
    if (format < 0 || format > 3)
        return zeroDate();
    const Layout &l = layouts[format];
    // A text shorter than its layout's minimum, such as "2023-8-5" under layout 1, gives the zero
    // date, not a failure.
    if (text.size() < l.minimum)
        return zeroDate();
    int y = 0, m = 0, d = 0;
    const QString ys = text.mid(l.year - 1, l.yearLength), ms = text.mid(l.month - 1, 2), ds = text.mid(l.day - 1, 2);
    // "ab-cd-2023" picks layout 0, reads the year 2023, and then fails on the month "cd".
    // "31-02-2023" has valid parts, but QDate refuses it, which gives the last message.
    if (!readInt(ys, &y))
        throw Failure{QStringLiteral("Błąd określenia ROKU(%1) wg [%2]").arg(ys, text)};
    if (!readInt(ms, &m))
        throw Failure{QStringLiteral("Błąd określenia MIESIĄCA(%1) wg [%2]").arg(ms, text)};
    if (!readInt(ds, &d))
        throw Failure{QStringLiteral("Błąd określenia DNIA(%1) wg [%2]").arg(ds, text)};
    const QDate date(y, m, d);
    if (y < 1 || y > 9999 || !date.isValid())
        throw Failure{QStringLiteral("Błąd określenia DATY wg(") + text + u')'};
    return date;
}

// Expands a default expression into the line's fallback; false for a reference without its
// ")"; an empty result leaves the field unset.
bool expand(const QString &expression, Line &line, const QStringList &entries, bool *ignore)
{
    // Substitution entries are numbered from 1; any number outside the list, including 0, gives an
    // empty text.
    auto entry = [&](int k) { return k >= 1 && k <= entries.size() ? entries.at(k - 1) : QString(); };
    QString e = trim(expression);
    // A blank expression leaves the field unset rather than set to an empty value.
    if (e.isEmpty()) {
        *ignore = true;
        return true;
    }
    QString result;
    qsizetype p;
    // Each pass takes the first "#(" in what is left, keeps the text before it and removes
    // everything up to its ")". The text after the last reference is added after the loop.
    while ((p = e.indexOf(QStringLiteral("#("))) >= 0) {
        const qsizetype c = e.indexOf(u')', p);
        // A "#(" with no ")" after it fails the whole expression, even if earlier references were
        // fine.
        if (c < 0)
            return false;
        const qsizetype at = e.indexOf(u'@', p);
        const qsizetype colon = e.indexOf(u':', p);
        // An '@' or ':' counts only if it comes before this reference's ')'; otherwise it belongs
        // to a later part.
        const bool field = at >= 0 && at < c;
        const bool selector = colon >= 0 && colon < c;
        const bool list = field && selector && e[colon + 1] == u'[';
        // For "#(@3:[A=x|B=y])" the list text is "A=x|B=y": it starts after ":[" and stops one
        // character before ')', which drops the ']'.
        const QString listText = list ? e.mid(colon + 2, std::max<qsizetype>(0, c - 1 - (colon + 2))) : QString();
        result += e.left(p);
        // Only the ten characters after "#(" are searched for the number. A reference without one,
        // such as "#(@)", is removed and adds nothing.
        const int nn = firstNumber(e.mid(p + 2, 10));
        e.remove(0, c + 1);
        if (nn < 0)
            continue;
        if (!field) {
            result += entry(nn);
        } else if (!selector) {
            result += line.get(nn);
        } else if (!list) {
            // Any selector other than a list takes the first number inside field nn as an entry
            // index, so a field holding "12,50" picks entry 12.
            result += entry(firstNumber(line.get(nn)));
        } else {
            const QString v = line.get(nn);
            QString rest = listText;
            // Pairs are tried in order, and the first one whose left side equals the field gives
            // its right side up to the next '|'. A part without '=' is used when reached, so
            // [PL=Polska|inny] gives "inny" for any other value.
            while (true) {
                const qsizetype eq = rest.indexOf(u'=');
                if (eq < 0) {
                    result += rest;
                    break;
                }
                const qsizetype bar = rest.indexOf(u'|');
                const qsizetype end = bar < 0 ? rest.size() : bar;
                if (rest.left(eq) == v) {
                    result += rest.mid(eq + 1, std::max<qsizetype>(0, end - eq - 1));
                    break;
                }
                rest = bar < 0 ? QString() : rest.mid(bar + 1);
                if (rest.isEmpty())
                    break;
            }
        }
    }
    // A result of nothing but spaces counts as empty and leaves the field unset.
    result = trim(result + e);
    if (result.isEmpty())
        *ignore = true;
    else
        line.fallback = result;
    return true;
}

// One row of the invoice mapping grid as text: field name, source position, default expression and
// IF condition.
struct Row
{
    QString name, number, expression, condition;
};

// The index of a table field (-1 when no field has the name), its type and its size in characters.
struct Field
{
    int index = -1;
    FieldType type = FieldType::String;
    int size = 0;
};

struct Record
{
    enum Kind
    {
        Added,
        Aborted,
        Failed
    } kind = Added;
    std::map<int, QVariant> values; // the fields the record sets
    QString error;
    QStringList cut;     // the notes of texts cut to their field
    QStringList changed; // the notes of amounts read otherwise than written
};

// One invoice line through the rows of its mapping; `number` is the record's number among
// those added so far (for the notes).
Record resolve(const QString &text, const std::vector<Row> &rows, const std::function<Field(const QString &)> &fieldOf,
               const QStringList &entries, const Format &format, int number)
{
    Record record;
    Line line{split(text, format.separator), QString(), &format};
    try {
        for (const Row &row : rows) {
            // A row without a field name maps nothing.
            if (row.name.isEmpty())
                continue;
            bool ignore = false;
            int n = 0;
            // A position that is not a whole number counts as 0, which means the default
            // expression is used.
            if (!readInt(row.number, &n))
                n = 0;
            const QString condition = trim(row.condition);
            if (!condition.isEmpty()) {
                // Negation is recognised only by the exact text "@IFN("; "@(IFN(" compares without
                // negating.
                const bool negate = condition.contains(QStringLiteral("@IFN("));
                const int nr = firstNumber(condition);
                const qsizetype bar = condition.indexOf(u'|');
                const QString syntax = QStringLiteral("Błędna składnia warunku IF:\r[%1]").arg(row.condition);
                // The field to compare is the first number anywhere in the condition, and a '|'
                // must follow. "IF(3|x" with no ')' fails further on.
                if (nr == -1 || bar < 0)
                    throw Failure{syntax};
                const QString rest = condition.mid(bar + 1);
                const qsizetype second = rest.indexOf(u'|');
                QString value, action;
                // With a second '|', the value runs up to it and the action runs to ')'. Without
                // one, the value runs to ')' and there is no action.
                if (second >= 0) {
                    value = rest.left(second);
                    const QString tail = rest.mid(second + 1);
                    if (!tail.contains(u')'))
                        throw Failure{syntax};
                    action = tail.left(tail.indexOf(u')'));
                } else {
                    if (!rest.contains(u')'))
                        throw Failure{syntax};
                    value = rest.left(rest.indexOf(u')'));
                }
                // The action is matched exactly, so "abort", " IGNORE" or no action at all leave
                // the row to go on as usual.
                if ((value == line.get(nr)) != negate) {
                    if (action == u"IGNORE")
                        ignore = true;
                    else if (action == u"ABORT") {
                        record.kind = Record::Aborted;
                        // ABORT stops going through the rows. The values set so far are cleared
                        // below, and the line adds no record.
                        break;
                    } else if (action == u"DEF") {
                        bool empty = false;
                        // DEF uses the default even when the field has a value. A reference
                        // without ')' is no failure here; the row then goes on with its own
                        // position.
                        if (expand(row.expression, line, entries, &empty)) {
                            n = -1;
                            ignore = empty;
                        }
                    }
                }
            }
            if (ignore)
                continue;
            // A position whose field is empty falls back to the default expression, the same as
            // position 0.
            if (n != 0 && line.get(n).isEmpty())
                n = 0;
            if (n == 0) {
                // Only on this path does a reference without ')' fail the line.
                if (!expand(row.expression, line, entries, &ignore))
                    throw Failure{QStringLiteral("Błędna składnia warunku DEF:\r[%1]").arg(row.expression)};
                n = -1;
                if (ignore)
                    continue;
            }
            const Field f = fieldOf(row.name);
            // An unknown name fails the line only when its row gets this far with a value to
            // store; an ignored row never looks it up.
            if (f.index < 0)
                throw Failure{QStringLiteral("Brak szukanego pola [%1] ???").arg(row.name)};
            const QString s = line.get(n);
            // number counts only the records added before this one, so failed and aborted lines do
            // not move it.
            const QString where = QStringLiteral("faktur nr %1").arg(number);
            switch (f.type) {
            case FieldType::String:
                // Length is counted in code points. A longer text is stored cut to the field size
                // and noted with its first 40 code points.
                if (characters(s).size() > f.size)
                    record.cut << QStringLiteral("%1, %2: „%3…” (%4 znaków, zostało %5)")
                                      .arg(where, row.name, firstCharacters(s, 40),
                                           QString::number(characters(s).size()), QString::number(f.size));
                record.values[f.index] = firstCharacters(s, f.size);
                break;
            case FieldType::Float: {
                // A text that gives no number is stored as 0, or as a null value when zeroNull is
                // set. "-0" counts as zero too.
                const double x = amount(s, format.decimal).value_or(0.0);
                const bool set = !(format.zeroNull && x == 0);
                record.values[f.index] = set ? QVariant(x) : QVariant();
                if (!asWritten(s, format.decimal))
                    record.changed << QStringLiteral("%1, %2: „%3” zapisano jako %4")
                                          .arg(where, row.name,
                                               firstCharacters(s.trimmed(), 60), // a no-break space too
                                               set ? QString::number(x, 'f', 2).replace(u'.', u',')
                                                   : QStringLiteral("puste"));
                break;
            }
            case FieldType::Date: {
                QString t = s;
                // Quotes are removed before parsing, so a quoted "25-08-2023" still reads as a
                // date. An empty field stores the zero date.
                record.values[f.index] = s.isEmpty() ? zeroDate() : parseDate(t.remove(u'"'), format.dateFormat);
                break;
            }
            case FieldType::Boolean: {
                // The lists are searched as plain text, so "AK;" is found inside "TAK;". The false
                // words are checked first, so "E" reads false: "E;" ends "NIE;" as well as
                // "TRUE;".
                const QString word = s + u';';
                if (format.falseWords.contains(word))
                    record.values[f.index] = false;
                else if (format.trueWords.contains(word))
                    record.values[f.index] = true;
                break;
            }
            case FieldType::Integer: {
                int v = 0;
                // Stored as a 64-bit integer. "+7" gives 7, while "12,50" or "abc" gives 0.
                record.values[f.index] = qlonglong(s.isEmpty() || !readInt(s, &v) ? 0 : v);
                break;
            }
            }
        }
    } catch (const Failure &f) {
        // The message is the line's text, then the Failure's message, as the import report is
        // compared in full below.
        record.kind = Record::Failed;
        record.error =
            QStringLiteral("Błąd podziału wiersza faktur:\r") + text + QStringLiteral("\rKomunikat:") + f.message;
    }
    // A line that failed or was aborted keeps no values and no notes, so only added records feed
    // the counts and the notes.
    if (record.kind != Record::Added) {
        record.values.clear();
        record.cut.clear();
        record.changed.clear();
    }
    return record;
}

} // namespace literal

// Texts the generated lines are made of: every one a value some field or rule reads.
QStringList fieldTexts(int codePage)
{
    // Texts that look like placeholders or references, such as "%1" and "#(@3)", are taken as
    // plain field text, because expand scans only the expression for "#(".
    QStringList texts = {QString(),
                         QStringLiteral("  "),
                         QStringLiteral("5"),
                         QStringLiteral("3"),
                         QStringLiteral("PL"),
                         QStringLiteral("pl"),
                         QStringLiteral("-"),
                         QStringLiteral("12,50"),
                         QStringLiteral("1.234,56"),
                         QStringLiteral("1 704,72 zł"),
                         QStringLiteral("-3"),
                         QStringLiteral("1704.72"),
                         QStringLiteral("12.50"),
                         QStringLiteral("1,234.56"),
                         QStringLiteral("0"),
                         QStringLiteral("0,00"),
                         QStringLiteral("abc"),
                         QStringLiteral("+7"),
                         QStringLiteral("25-08-2023"),
                         QStringLiteral("2023-08-25"),
                         QStringLiteral("31-02-2023"),
                         QStringLiteral("20230825"),
                         QStringLiteral("25082023"),
                         QStringLiteral("2023-8-5"),
                         QStringLiteral("1-8-2023"),
                         QStringLiteral("99-99-2023"),
                         QStringLiteral("ab-cd-2023"),
                         QStringLiteral("2023-08-25 12:30:00"),
                         QStringLiteral("\"25-08-2023\""),
                         QStringLiteral("TAK"),
                         QStringLiteral("NIE"),
                         QStringLiteral("1"),
                         QStringLiteral("AK"),
                         QStringLiteral("E"),
                         QStringLiteral("T"),
                         QStringLiteral("FALSE"),
                         QStringLiteral("Żółć gęślą jaźń"),
                         QStringLiteral("ZAL"),
                         QStringLiteral("KOREKTA"),
                         QStringLiteral("VAT"),
                         QStringLiteral("PLN"),
                         QStringLiteral("EUR"),
                         QStringLiteral("5261040828"),
                         QStringLiteral("PL5261040828"),
                         QStringLiteral(" 7 "),
                         QStringLiteral("\"x\""),
                         QStringLiteral("ab\"c"),
                         QStringLiteral("\"a;b|c,d\""),
                         QStringLiteral("a\"\"b"),
                         QStringLiteral("\"\""),
                         QStringLiteral("\t9\t"),
                         QStringLiteral("100%"),
                         QStringLiteral("1e309"),
                         QStringLiteral("NaN"),
                         QStringLiteral("%1"),
                         QStringLiteral("#(@3)"),
                         QStringLiteral("x\u00A0"),
                         QStringLiteral("\u00A0x"),
                         QStringLiteral("Usługa ").repeated(40),
                         QStringLiteral("ąę").repeated(150),
                         QStringLiteral("12,5%"),
                         QStringLiteral("1,2,3"),
                         QStringLiteral("-0"),
                         QStringLiteral("0000123,4500")};
    // Only UTF-8 files get texts beyond Polish letters, such as CJK text, surrogate pairs,
    // combining marks and long runs that must be cut by code point.
    if (codePage == 1)
        texts << QStringLiteral("中文漢字かな") << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")
              << QString::fromUtf8("e\xCC\x81 a\xCC\xA8 \xEF\xAC\x81") << QStringLiteral("漢").repeated(300)
              << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60) << QStringLiteral("€ 12,50");
    return texts;
}

// The bytes of a text in the code page of "Standard znaków": Windows 1250, UTF-8, or DOS-CP852
// (its Polish letters from the code page's table; the texts hold no others above ASCII but
// the no-break space).
QByteArray encode(const QString &text, int codePage)
{
    if (codePage == 0)
        return QStringEncoder("windows-1250").encode(text);
    if (codePage == 1)
        return text.toUtf8();
    static const std::map<char16_t, char> cp852 = {
        {u'ą', char(0xA5)}, {u'ć', char(0x86)}, {u'ę', char(0xA9)}, {u'ł', char(0x88)},     {u'ń', char(0xE4)},
        {u'ó', char(0xA2)}, {u'ś', char(0x98)}, {u'ź', char(0xAB)}, {u'ż', char(0xBE)},     {u'Ą', char(0xA4)},
        {u'Ć', char(0x8F)}, {u'Ę', char(0xA8)}, {u'Ł', char(0x9D)}, {u'Ń', char(0xE3)},     {u'Ó', char(0xE0)},
        {u'Ś', char(0x97)}, {u'Ź', char(0x8D)}, {u'Ż', char(0xBD)}, {u'\u00A0', char(0xFF)}};
    QByteArray out;
    // ASCII passes through unchanged; every other UTF-16 unit is looked up in the table above.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            out += char(c.unicode());
        else
            out += cp852.at(c.unicode());
    }
    return out;
}

// Wraps a Mersenne Twister seeded per layout, so a seed reproduces the whole layout, its rows and
// its lines.
class Generator
{
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}
    // Uniform over 0 to n - 1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QList<T> &list) { return list.at(below(int(list.size()))); }

    QString number()
    {
        // a position that is no whole number from 0 to 9999 refuses the layout before the import
        static const QStringList odd = {QString(),
                                        QStringLiteral("0"),
                                        QStringLiteral(" 3"),
                                        QStringLiteral("3 "),
                                        QStringLiteral("99"),
                                        QStringLiteral("+4"),
                                        QStringLiteral("007")};
        // Most positions name fields 2 to 8, since field 1 holds the invoice number. Among the
        // others, readInt takes " 3", "+4" and "007" but not "3 ", and "99" names a field no line
        // has.
        return chance(60) ? QString::number(2 + below(7)) : pick(odd);
    }

    QString expression(const QStringList &texts)
    {
        if (chance(30))
            return QString();
        static const QStringList words = {QStringLiteral("Brak"),   QStringLiteral("(brak)"),     QStringLiteral("PLN"),
                                          QStringLiteral("12,50"),  QStringLiteral("25-08-2023"), QStringLiteral(" "),
                                          QStringLiteral("Kraj: "), QStringLiteral("TAK")};
        QString e;
        // One to three parts of the kinds below are joined with nothing between them.
        const int parts = 1 + below(3);
        for (int i = 0; i < parts; ++i) {
            const QString k = QString::number(1 + below(9));
            switch (below(9)) {
            case 0:
                e += pick(words);
                break;
            case 1:
                e += QStringLiteral("#(@%1)").arg(k);
                break;
            case 2:
                // Numbers up to 11 also reach entry 0 and entries past the nine that are set,
                // which give nothing.
                e += QStringLiteral("#(%1)").arg(below(12));
                break;
            case 3:
                e += QStringLiteral("#(@%1:T)").arg(k);
                break;
            case 4: {
                QStringList list;
                for (int j = below(4); j >= 0; --j)
                    list << (chance(80) ? literal::trim(pick(texts)) + u'=' + pick(words) : pick(words));
                e += QStringLiteral("#(@%1:[%2])").arg(k, list.join(u'|'));
                break;
            }
            case 5:
                // "#(@)" has no number, and ":X" is a selector that is not a list, so it picks an
                // entry by the number in the field.
                e += chance(50) ? QStringLiteral("#(@)") : QStringLiteral("#(@%1:X)").arg(k);
                break;
            case 6:
                if (chance(15))
                    e += QStringLiteral("#(@%1").arg(k); // no ")": wrong only where it is needed
                else
                    e += QStringLiteral(" #(@%1) ").arg(k);
                break;
            default:
                e += QStringLiteral("#(@%1)").arg(k);
                break;
            }
        }
        return e;
    }

    QString condition(const QStringList &texts)
    {
        if (chance(50))
            return QString();
        static const QStringList actions = {QStringLiteral("IGNORE"),
                                            QStringLiteral("DEF"),
                                            QStringLiteral("DEF"),
                                            QStringLiteral("ABORT"),
                                            QStringLiteral("abort"),
                                            QStringLiteral(" IGNORE"),
                                            QString()};
        const QString k = QString::number(1 + below(9));
        // The value is trimmed like a field, so a comparison can hold; an empty value matches an
        // empty or blank field.
        const QString value = chance(20) ? QString() : literal::trim(pick(texts));
        QString action = pick(actions);
        if (action == u"ABORT" && chance(50))
            action = QStringLiteral("IGNORE"); // keep most records
        const QString negate = chance(30) ? QStringLiteral("N") : QString();
        // a wrong condition fails every line, so it is rare
        const int form = below(40);
        if (form == 0)
            return QStringLiteral("IF(%1|%2").arg(k, value); // no ")"
        if (form == 1)
            return QStringLiteral("@IF(x|%1|IGNORE)").arg(value); // no number
        // Forms 2 to 7 put "(" before IF. The literal reading looks only at the digits, bars and
        // ')', so these still work, but with N they do not negate.
        if (form < 8)
            return QStringLiteral("@(IF%1(%2|%3|%4)").arg(negate, k, value, action);
        // Forms 8 to 15 have no action, so a true comparison changes nothing.
        if (form < 16)
            return QStringLiteral("@IF%1(%2|%3)").arg(negate, k, value);
        return QStringLiteral("@IF%1(%2|%3|%4)").arg(negate, k, value, action);
    }

    QString line(int invoice, QChar separator, const QStringList &texts)
    {
        // Field 1 is the invoice number that P_2A takes; 1 to 9 more fields follow.
        QStringList fields = {QStringLiteral("FV/%1").arg(invoice)};
        for (int k = 1 + below(9); k > 0; --k)
            fields << pick(texts);
        // Texts are joined as they are, so one that holds the separator, like "\t9\t" under the
        // tab separator, adds fields that both readings must split alike.
        return fields.join(separator);
    }

private:
    std::mt19937 m_rng;
};

// What the literal reading met, by kind: the generated cases must reach every rule they claim.
using Seen = std::map<std::string, int>;

// One generated layout and its lines, imported by the program and read literally, side by
// side; what differs is told with the layout's seed and its mapping.
void compareLayout(unsigned seed, Seen &seen)
{
    Generator g(seed);
    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
    ws.start({}, home.path());
    Controls &c = ws.controls();

    literal::Format format;
    // Each choice is drawn in a fixed order and set on its control by the same index used here, so
    // the literal Format and the import settings agree.
    const int separator = g.below(4);
    const QChar separators[] = {u'\t', u'|', u';', u','};
    format.separator = separators[separator];
    c.setItemIndex(QStringLiteral("cb_separator_ItemIndex"), separator);
    const int decimal = g.below(2);
    format.decimal = decimal == 0 ? QChar(u',') : QChar(u'.');
    c.setItemIndex(QStringLiteral("cb_koma_ItemIndex"), decimal);
    // Draws -1 to 3; -1 chooses the layout from each text.
    format.dateFormat = g.below(5) - 1;
    c.setItemIndex(QStringLiteral("cb_data_ItemIndex"), format.dateFormat);
    format.zeroNull = g.chance(30);
    c.setChecked(QStringLiteral("chb_FloatZeroExNull_Checked"), format.zeroNull);
    if (g.chance(20)) {
        format.trueWords = QStringLiteral("J;Tak;1;");
        format.falseWords = QStringLiteral("N;Nie;0;");
        c.setText(QStringLiteral("edx_TRUE_Text"), format.trueWords);
        c.setText(QStringLiteral("edx_FALSE_Text"), format.falseWords);
    }
    // 0, 1 and 2 are Windows-1250, UTF-8 and DOS-CP852, the order encode uses.
    const int codePage = g.below(3);
    c.setItemIndex(QStringLiteral("cb_PL_ItemIndex"), codePage);
    const QStringList texts = fieldTexts(codePage);

    // the substitution entries
    const QStringList entries = {QStringLiteral("Polska"),
                                 QStringLiteral("brak"),
                                 QStringLiteral("Niemcy"),
                                 QStringLiteral("12,50"),
                                 QStringLiteral("25-08-2023"),
                                 QStringLiteral("TAK"),
                                 QString(),
                                 QStringLiteral("Ś"),
                                 QStringLiteral("1.234,56")};
    MappingGrid &substitutions = ws.maps().grid(MappingTables::DEF);
    // Column 1 holds each entry text, with rows numbered from 1, the same as the literal entry(k).
    for (int k = 0; k < entries.size(); ++k)
        substitutions.setCell(1, k + 1, entries.at(k));
    for (int k = int(entries.size()) + 1; k < substitutions.rowCount(); ++k)
        substitutions.setCell(1, k, QString()); // no entry beyond the list

    // the invoice mapping: the number from field 1, a random few of the others by random rules
    DocumentTable &invoices = ws.tables().invoices;
    MappingGrid &map = ws.maps().grid(MappingTables::FAK);
    static const QStringList mapped = {
        QStringLiteral("KodWaluty"), QStringLiteral("P_1"),  QStringLiteral("P_3A"),         QStringLiteral("P_4A"),
        QStringLiteral("P_4B"),      QStringLiteral("P_6"),  QStringLiteral("P_13_1"),       QStringLiteral("P_14_1"),
        QStringLiteral("P_15"),      QStringLiteral("P_16"), QStringLiteral("P_19"),         QStringLiteral("P_19A"),
        QStringLiteral("NrKSeF"),    QStringLiteral("P_23"), QStringLiteral("RodzajFaktury")};
    std::vector<literal::Row> rows;
    // Row 0 is skipped. P_2A always takes field 1, so each stored invoice can be matched to its
    // line by its number.
    for (int r = 1; r < map.rowCount(); ++r) {
        literal::Row row{map.cell(0, r), QString(), QString(), QString()};
        if (row.name == u"P_2A") {
            row.number = QStringLiteral("1");
        } else if (mapped.contains(row.name) && g.chance(60)) {
            row.number = g.number();
            row.expression = g.expression(texts);
            row.condition = g.condition(texts);
            if (g.chance(5))
                row.name = row.name.toLower(); // names are found whatever their letter case
            else if (g.chance(1))
                row.name = QStringLiteral("P_99"); // no such field
        }
        // Every row is written back, so rows not chosen have their position, default and condition
        // cleared, and the grid holds exactly what rows records.
        map.setCell(0, r, row.name);
        map.setCell(3, r, row.number);
        map.setCell(4, r, row.expression);
        map.setCell(5, r, row.condition);
        rows.push_back(row);
    }
    // Looks names up in the same invoice table that the import fills, so both readings agree on
    // which names exist.
    auto fieldOf = [&](const QString &name) {
        literal::Field f;
        f.index = invoices.fieldIndex(name);
        if (f.index >= 0) {
            f.type = invoices.fields().at(f.index).type;
            f.size = invoices.fields().at(f.index).size;
        }
        return f;
    };

    // the lines, each invoice without lines of its own
    QString file;
    std::vector<literal::Record> expected;
    QStringList errors, cut, changed;
    int added = 0;
    const int count = 30 + g.below(30);
    for (int i = 1; i <= count; ++i) {
        const QString line = g.line(i, format.separator, texts);
        // An empty line follows each line, so line i + 1 sits at index 2 * i of the file split by
        // newlines, as the failure message below uses.
        file += line + QStringLiteral("\n\n");
        // added + 1 is the number this line gets among the stored records if it is added, which
        // the notes quote.
        literal::Record record = literal::resolve(line, rows, fieldOf, entries, format, added + 1);
        if (record.kind == literal::Record::Added) {
            ++added;
            cut << record.cut;
            changed << record.changed;
            ++seen["record"];
            seen["cut text"] += int(record.cut.size());
            seen["amount not as written"] += int(record.changed.size());
            for (const auto &[field, value] : record.values) {
                const FieldDef &def = invoices.fields().at(field);
                // Dates are counted only when they are not the zero date, so an empty or short
                // text does not count as a date read.
                if (def.type == FieldType::Date && value.toDate() != literal::zeroDate())
                    ++seen["date"];
                else if (def.type == FieldType::Boolean)
                    ++seen[value.toBool() ? "true" : "false"];
                else if (def.type == FieldType::Float && value.isNull())
                    ++seen["zero left empty"];
            }
        } else if (record.kind == literal::Record::Failed) {
            errors << record.error;
            // A failure is counted by its message up to the first '(' or '['. For example, the
            // year message counts as "Błąd określenia ROKU", one of the kinds the test requires.
            ++seen[record.error.section(QStringLiteral("Komunikat:"), 1)
                       .section(u'(', 0, 0)
                       .section(u'[', 0, 0)
                       .trimmed()
                       .toStdString()];
        } else {
            ++seen["aborted"];
        }
        expected.push_back(record);
    }
    // The whole file is encoded in the chosen code page, while the literal reading worked on the
    // text before encoding.
    home.write(QStringLiteral("dane.txt"), encode(file, codePage));

    ImportDriver driver(ws.context());
    const bool read = driver.readImportFile(home.file(QStringLiteral("dane.txt")));
    QString said;
    for (const Report::Said &s : driver.report().said())
        said += s.text + u'\n';
    // A refused file shows everything the report said.
    ASSERT_TRUE(read) << said.toStdString();
    // Block 0 is the only invoice block, since the file holds nothing else.
    driver.importInvoiceBlock(0);

    const QString layout = QStringLiteral("layout %1: separator %2, decimal %3, dates %4, code page %5%6")
                               .arg(seed)
                               .arg(separator)
                               .arg(decimal)
                               .arg(format.dateFormat)
                               .arg(codePage)
                               .arg(format.zeroNull ? QStringLiteral(", zero empty") : QString());
    QString mapping; // the rows that say something: name | position | default | condition
    for (const literal::Row &row : rows)
        if (!row.number.isEmpty() || !row.expression.isEmpty() || !row.condition.isEmpty())
            mapping += QStringLiteral("\n  %1 | %2 | %3 | %4").arg(row.name, row.number, row.expression, row.condition);
    // Every failure below carries the seed and the rows that say something, so a layout can be
    // rerun from its seed alone.
    SCOPED_TRACE(QString(layout + mapping).toStdString());
    // The count must match before records are compared one by one, or stored would step past the
    // end.
    ASSERT_EQ(invoices.storedCount(), added);
    int stored = 0;
    // Stored records are in line order; stored moves on only for lines the literal reading added.
    for (size_t i = 0; i < expected.size(); ++i) {
        const literal::Record &record = expected[i];
        if (record.kind != literal::Record::Added)
            continue;
        const QString line = QStringLiteral("FV/%1").arg(i + 1);
        EXPECT_EQ(invoices.valueAt(stored, invoices.fieldIndex(QStringLiteral("P_2A"))).toString(), line);
        for (const QString &name : mapped) {
            const int f = invoices.fieldIndex(name);
            const auto it = record.values.find(f);
            // A field the record does not set is expected as a null QVariant; values are compared
            // as QVariants.
            const QVariant want = it == record.values.end() ? QVariant() : it->second;
            const QVariant got = invoices.valueAt(stored, f);
            if (got != want) {
                ADD_FAILURE() << "invoice " << line.toStdString() << ", " << name.toStdString() << ": got "
                              << got.toString().toStdString() << " (" << got.typeName() << "), expected "
                              << want.toString().toStdString()
                              << "\n line: " << file.split(u'\n').at(int(2 * i)).toStdString();
            }
        }
        ++stored;
    }

    QStringList failures, cutSaid, changedSaid;
    // Report messages are sorted by their opening words into failures, cut texts and amounts
    // changed; any others are not compared.
    for (const Report::Said &s : driver.report().said()) {
        if (s.text.startsWith(QStringLiteral("Błąd podziału wiersza")))
            failures << s.text;
        else if (s.text.startsWith(QStringLiteral("Skrócono")))
            cutSaid << s.text;
        else if (s.text.startsWith(QStringLiteral("Liczb, których")))
            changedSaid << s.text;
    }
    // Failure messages must match in text and in order.
    EXPECT_EQ(failures.join(u'\n').toStdString(), errors.join(u'\n').toStdString());
    // All cut texts are reported in one message that starts with their count. The parts after each
    // "\r\n  " list the first 20 notes.
    ASSERT_EQ(cutSaid.size(), cut.isEmpty() ? 0 : 1);
    if (!cut.isEmpty()) {
        EXPECT_TRUE(cutSaid.first().startsWith(QStringLiteral("Skrócono %1 wartości").arg(cut.size())))
            << cutSaid.first().toStdString();
        const QStringList said = cutSaid.first().split(QStringLiteral("\r\n  ")).mid(1, 20);
        EXPECT_EQ(said.join(u'\n').toStdString(), cut.mid(0, 20).join(u'\n').toStdString());
    }
    ASSERT_EQ(changedSaid.size(), changed.isEmpty() ? 0 : 1);
    if (!changed.isEmpty()) {
        // The changed amounts are also reported in one message; its count comes before ".
        // Zapisano", and the first 20 notes follow.
        EXPECT_TRUE(changedSaid.first().contains(QStringLiteral("): %1. Zapisano").arg(changed.size())))
            << changedSaid.first().toStdString() << "\nread literally (" << changed.size() << "):\n"
            << changed.join(u'\n').toStdString();
        QStringList said = changedSaid.first().split(QStringLiteral("\r\n  ")).mid(1, 20);
        if (!said.isEmpty())
            said.last() = said.last().section(QStringLiteral("\r\n"), 0, 0); // the advice after the last
        // an amount of more than fifteen digits is shown to the precision a double holds
        static const QRegularExpression huge(QStringLiteral("jako -?[0-9]{16,},[0-9]{2}"));
        const QString shown = said.join(u'\n').replace(huge, QStringLiteral("jako (wiele cyfr)"));
        EXPECT_EQ(shown.toStdString(),
                  changed.mid(0, 20).join(u'\n').replace(huge, QStringLiteral("jako (wiele cyfr)")).toStdString());
    }
}

} // namespace

TEST(MappingReading, GeneratedLayoutsReadAsTheirRulesSay)
{
    Seen seen;
    // Each seed builds a fresh workspace in its own temporary home, so no setting carries over
    // from one layout to the next.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        compareLayout(seed, seen);
        if (::testing::Test::HasFailure())
            return; // one layout's faults are enough to read
    }
    // Each kind must occur over all the seeds, which shows the generated layouts reach every rule
    // the comparison claims to cover.
    for (const char *kind :
         {"record", "aborted", "cut text", "amount not as written", "date", "true", "false", "zero left empty",
          "Błędna składnia warunku IF:", "Błędna składnia warunku DEF:", "Brak szukanego pola", "Błąd określenia ROKU",
          "Błąd określenia MIESIĄCA", "Błąd określenia DNIA", "Błąd określenia DATY wg"})
        EXPECT_GT(seen[kind], 0) << "the generated lines never reach: " << kind;
}
