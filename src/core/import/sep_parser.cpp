#include "import/sep_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

QStringView trimView(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

void FieldSplitter::init(QStringView line, QChar separator, QChar decimalSeparator, int dateFormat, bool trimFields)
{
    m_separator = separator;
    m_decimal = decimalSeparator;
    m_dateFormat = dateFormat;
    m_trim = trimFields;
    m_fallback.clear();
    if (m_separator != u'\t' && !line.contains(u'"')) {
        m_view = line; // read in place, not copied
        cutInPlace();
        return;
    }
    split(line);
}

// No quotes: the fields are the runs between separators, read in place in m_view; a
// separator at the very end opens no further field.
void FieldSplitter::cutInPlace()
{
    m_inLine = true;
    m_fields.clear();
    const QStringView line = m_view;
    const qsizetype L = line.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < L; ++i) {
        if (line[i] == m_separator) {
            m_fields.emplace_back(int(from), int(i - from));
            from = i + 1;
        }
    }
    if (from < L || L == 0 || line[L - 1] != m_separator)
        m_fields.emplace_back(int(from), int(L - from));
    m_count = int(m_fields.size());
}

void FieldSplitter::done()
{
    m_fields.clear();
    m_count = 0;
    m_view = QStringView();
}

// A line with quotes, or separated by tabs: its fields are written into the buffer.
void FieldSplitter::split(QStringView line)
{
    m_inLine = false;
    m_view = QStringView();
    m_fields.clear();
    const QChar sep = m_separator;
    const qsizetype L = line.size();
    // the fields are never longer than the line: they are written one after another into a
    // buffer of its size, a character at a time without a check of room
    m_buffer.resize(L);
    QChar *out = m_buffer.data();
    int length = 0;
    int start = 0;
    auto endField = [&] {
        m_fields.emplace_back(start, length - start);
        start = length;
    };
    if (sep == u'\t') {
        // no quote handling at all
        qsizetype from = 0;
        for (qsizetype i = 0; i < L; ++i) {
            if (line[i] == sep) {
                std::copy(line.begin() + from, line.begin() + i, out + length);
                length += int(i - from);
                endField();
                from = i + 1;
            }
        }
        std::copy(line.begin() + from, line.end(), out + length);
        length += int(L - from);
        endField();
        m_count = int(m_fields.size());
        return;
    }
    bool quoted = false;
    bool ended = false;
    for (qsizetype i = 0; i < L && !ended; ++i) {
        const QChar c = line[i];
        const bool last = i == L - 1;
        // the code-0 separator splits too: no line of a file holds that character (it ends
        // the text), but the header's column layout joins its lines with it
        if (c == sep) {
            if (!quoted) {
                endField();
                if (last)
                    ended = true;
            } else {
                out[length++] = c;
            }
        } else if (c == u'"') {
            const bool bufferEmpty = length == start;
            if (bufferEmpty && !quoted) {
                quoted = true;
            } else if (quoted && !last && line[i + 1] == sep) {
                quoted = false;
                endField();
                ++i;
                if (i == L - 1)
                    ended = true;
            } else if (!last && line[i + 1] == u'"') {
                out[length++] = u'"';
                ++i;
            } else if (quoted && last) {
                quoted = false;
            } else {
                out[length++] = c;
            }
        } else {
            out[length++] = c;
        }
    }
    if (!ended)
        endField();
    m_count = int(m_fields.size());
}

QStringView FieldSplitter::rawField(int n) const
{
    if (n < 1 || n > m_count)
        return QStringView();
    const auto &[offset, length] = m_fields[size_t(n - 1)];
    return (m_inLine ? m_view : QStringView(m_buffer)).mid(offset, length);
}

QStringView FieldSplitter::viewAt(int n) const
{
    QStringView v = n == -1 ? QStringView(m_fallback) : rawField(n);
    return m_trim ? trimView(v) : v;
}

QString FieldSplitter::stringAt(int n, const QString &defaultValue) const
{
    QStringView v;
    if (n == -1)
        v = m_fallback;
    else if (n <= 0 || n > m_count || rawField(n).isEmpty())
        v = defaultValue;
    else
        v = rawField(n);
    return (m_trim ? trimView(v) : v).toString();
}

bool FieldSplitter::readInt(QStringView text, int *value)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

int FieldSplitter::intAt(int n, int defaultValue) const
{
    const QStringView s = viewAt(n);
    int v = 0;
    return !s.isEmpty() && readInt(s, &v) ? v : defaultValue;
}

double FieldSplitter::floatAt(int n, double defaultValue) const
{
    return amountAt(n, defaultValue).value;
}

namespace {

// A run of letters or signs that only names a currency ("zł", "PLN", "€").
bool isCurrency(const QString &word)
{
    static const QStringList codes = {QStringLiteral("zł"),  QStringLiteral("pln"), QStringLiteral("eur"),
                                      QStringLiteral("usd"), QStringLiteral("gbp"), QStringLiteral("chf"),
                                      QStringLiteral("czk"), QStringLiteral("zl")};
    if (word.isEmpty())
        return true;
    if (word.size() == 1 && word.at(0).category() == QChar::Symbol_Currency)
        return true;
    return codes.contains(word.toLower());
}

// Whether the separator at `at` groups thousands: a digit before it, three digits after it,
// then the end, a space, the decimal separator or the next group's separator.
bool groupsThousands(QStringView text, qsizetype at, QChar decimal)
{
    if (at == 0 || !text.at(at - 1).isDigit() || at + 3 >= text.size())
        return false;
    for (qsizetype i = at + 1; i <= at + 3; ++i)
        if (i >= text.size() || !text.at(i).isDigit())
            return false;
    if (at + 4 == text.size())
        return true;
    const QChar next = text.at(at + 4);
    return next == decimal || next == text.at(at) || next.isSpace();
}

} // namespace

FieldSplitter::Amount FieldSplitter::readAmount(QStringView whole, QChar decimal, double defaultValue)
{
    const QStringView text = trimView(whole);
    // keep minus signs and digits, the first decimal separator as a point; drop the rest
    char t[128];
    int len = 0;
    bool decimalSeen = false;
    bool exact = true;
    QString word; // letters and signs dropped: a currency is meant, anything else is not
    const QChar other = decimal == u',' ? QChar(u'.') : QChar(u',');
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        const char16_t c = ch.unicode();
        // one rule for every number: more than 127 signs and digits are no number, whatever
        // else (spaces, a currency) the field holds
        const bool kept = c == u'-' || (c >= u'0' && c <= u'9') || (ch == decimal && !decimalSeen);
        if (kept && len >= int(sizeof t) - 1)
            return {defaultValue, false};
        if (c == u'-' || (c >= u'0' && c <= u'9')) {
            t[len++] = char(c);
        } else if (ch == decimal && !decimalSeen) {
            t[len++] = '.';
            decimalSeen = true;
        } else if (ch == decimal) {
            exact = false; // a second decimal separator
        } else if (ch == other) {
            if (decimalSeen || !groupsThousands(text, at, decimal))
                exact = false; // "1704.72" under a decimal comma is no thousands grouping
        } else if (ch.isSpace() || c == u'\'' || c == u'"' || (c == u'+' && at == 0)) {
            // spaces and apostrophes group thousands; quotes enclose the field
        } else if (ch.isLetter() || ch.category() == QChar::Symbol_Currency) {
            word += ch;
        } else {
            exact = false; // "%", "*" and the like
        }
    }
    if (!isCurrency(word))
        exact = false; // a letter that names no currency: "abc", "NaN", the "e" of an exponent
    if (len == 0)
        return {defaultValue, text.isEmpty()};
    t[len] = 0;
    // optional leading minus, digits, optional point with digits on at least one side
    int i = t[0] == '-' ? 1 : 0;
    int digits = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < len && t[i] == '.') {
        ++i;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (i != len || digits == 0)
        return {defaultValue, false};
    // the C library's strtod follows LC_NUMERIC (a decimal comma under pl_PL): never use it here
    double value = defaultValue;
    const std::from_chars_result r = std::from_chars(t, t + len, value);
    if (r.ec != std::errc())
        return {defaultValue, false};
    return {value, exact};
}

QDate FieldSplitter::dateAt(int n, const QDate &defaultValue) const
{
    const QStringView s = viewAt(n);
    if (s.isEmpty())
        return QDate(1899, 12, 30);
    if (!s.contains(u'"'))
        return parseDate(s, m_dateFormat, defaultValue);
    QString text = s.toString();
    text.remove(u'"');
    return parseDate(text, m_dateFormat, defaultValue);
}

QDate FieldSplitter::parseDate(QStringView text, int format, const QDate &defaultValue)
{
    if (text.size() < 3)
        return defaultValue;
    if (format == -1)
        format = text[2].isDigit() && text[2].unicode() < 128 ? 1 : 0;
    struct Layout
    {
        int minLength, yearPos, yearLen, monthPos, dayPos;
    };
    static const Layout layouts[4] = {{10, 7, 4, 4, 1}, {10, 1, 4, 6, 9}, {8, 5, 4, 3, 1}, {8, 1, 4, 5, 7}};
    if (format < 0 || format > 3)
        return defaultValue;
    const Layout &l = layouts[format];
    if (text.size() < l.minLength)
        return defaultValue;
    const QStringView year = text.mid(l.yearPos - 1, l.yearLen);
    const QStringView month = text.mid(l.monthPos - 1, 2);
    const QStringView day = text.mid(l.dayPos - 1, 2);
    int y = 0, m = 0, d = 0;
    if (!readInt(year, &y))
        throw ImportError{QStringLiteral("Błąd określenia ROKU(%1) wg [%2]").arg(year, text)};
    if (!readInt(month, &m))
        throw ImportError{QStringLiteral("Błąd określenia MIESIĄCA(%1) wg [%2]").arg(month, text)};
    if (!readInt(day, &d))
        throw ImportError{QStringLiteral("Błąd określenia DNIA(%1) wg [%2]").arg(day, text)};
    if (y < 1 || y > 9999 || !QDate::isValid(y, m, d))
        throw ImportError{QStringLiteral("Błąd określenia DATY wg(") + text + u')'};
    return QDate(y, m, d);
}
