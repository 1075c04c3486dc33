/*
 * Turns JSON bytes into a cursor walk: peek and take step over white space and single bytes, key
 * reads a quoted name, and value skips one whole value by following strings and bracket depth.
 * Every method moves the one cursor m_at, so each call starts where the last stopped, and the
 * caller calls take, key and value in the order the grammar needs. fail stores only the first
 * error and the offset it happened at. repeatedKey uses the walk to find a name an object repeats,
 * and jsonErrorText gives Qt's parse errors the same Polish wording as fail.
 */
#include "app/json_walk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <vector>

// Moves the cursor past spaces, tabs and line breaks, so at() afterwards points at the byte
// returned; 0 means the bytes ran out, not a NUL in the text.
char JsonWalk::peek()
{
    while (m_at < m_bytes.size()) {
        const char c = m_bytes[m_at];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c;
        ++m_at;
    }
    return 0;
}

bool JsonWalk::take(char c)
{
    // The end check keeps take(0) from succeeding at the end, where peek also returns 0.
    if (peek() != c || m_at >= m_bytes.size())
        return false;
    ++m_at;
    return true;
}

bool JsonWalk::atEnd()
{
    peek();
    return m_at >= m_bytes.size();
}

bool JsonWalk::fail(const QString &why)
{
    // Only the first failure is kept, with its offset; later calls made while callers unwind leave
    // it unchanged.
    if (m_error.isEmpty()) {
        m_error = why;
        m_errorAt = m_at;
    }
    return false;
}

bool JsonWalk::skipString()
{
    // at the opening quote
    for (++m_at; m_at < m_bytes.size(); ++m_at) {
        const char c = m_bytes[m_at];
        // A backslash skips the byte after it, so an escaped quote does not end the string.
        if (c == '\\')
            ++m_at;
        else if (c == '"') {
            ++m_at;
            return true;
        }
    }
    return fail(QStringLiteral("niezakończony tekst"));
}

bool JsonWalk::key(QString *text)
{
    if (peek() != '"')
        return fail(QStringLiteral("oczekiwano nazwy w cudzysłowie"));
    const qsizetype begin = m_at;
    if (!skipString())
        return false;
    // Drops both quotes: for "ab" starting at 0 the cursor ends at 4, giving the two bytes from
    // offset 1.
    const QByteArrayView raw = m_bytes.sliced(begin + 1, m_at - begin - 2);
    if (!raw.contains('\\')) {
        *text = QString::fromUtf8(raw);
        return true;
    }
    // an escaped name ("\u006dt_FAK_") means what it decodes to
    QJsonParseError error;
    // Wrapping the quoted name in brackets makes a one-item array that QJsonDocument accepts, so
    // its escapes are decoded by Qt's rules.
    const QJsonDocument decoded =
        QJsonDocument::fromJson(QByteArray("[") + m_bytes.sliced(begin, m_at - begin).toByteArray() + ']', &error);
    if (error.error != QJsonParseError::NoError)
        return fail(jsonErrorText(error.error));
    *text = decoded.array().at(0).toString();
    return true;
}

bool JsonWalk::value(qsizetype *keys)
{
    if (keys)
        *keys = 0;
    const char first = peek();
    if (first == '"')
        return skipString();
    if (first != '{' && first != '[') {
        // a number or a literal runs to the next separator; QJsonDocument checks what it is
        const qsizetype begin = m_at;
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            ++m_at;
        }
        // An empty run, as at ',' or at the end of the bytes, is an error; a non-empty run is not
        // checked here to be a valid number or literal.
        return m_at > begin || fail(QStringLiteral("oczekiwano wartości"));
    }
    std::vector<char> open; // the brackets not closed yet
    open.reserve(8);
    while (m_at < m_bytes.size()) {
        const char c = m_bytes[m_at];
        // Strings are skipped whole, so brackets and colons inside them count for nothing.
        if (c == '"') {
            if (!skipString())
                return false;
            continue;
        }
        if (c == '{' || c == '[') {
            open.push_back(c);
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != (c == '}' ? '{' : '['))
                return fail(QStringLiteral("nawias „%1” bez pary").arg(QLatin1Char(c)));
            open.pop_back();
            if (open.empty()) {
                ++m_at;
                return true;
            }
        } else if (c == ':' && open.size() == 1 && keys) {
            ++*keys;
        }
        ++m_at;
    }
    return fail(first == '{' ? QStringLiteral("niezakończony obiekt") : QStringLiteral("niezakończona lista"));
}

QString repeatedKey(QByteArrayView object)
{
    JsonWalk walk(object);
    QSet<QString> seen;
    if (!walk.take('{'))
        return QString();
    // Each name is compared before its value is walked, so the failing take(',') after the last
    // member ends the loop with every key already checked; malformed bytes also give an empty
    // result.
    while (walk.peek() == '"') {
        QString name;
        if (!walk.key(&name) || !walk.take(':'))
            return QString();
        if (seen.contains(name))
            return name;
        seen.insert(name);
        if (!walk.value() || !walk.take(','))
            return QString();
    }
    return QString();
}

QString jsonErrorText(int parseError)
{
    switch (QJsonParseError::ParseError(parseError)) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("niezakończony obiekt");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("brak „:” po nazwie");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("niezakończona lista");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("brak „,” między wartościami");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("niedozwolona wartość");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("dane urywają się na liczbie");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("niepoprawna liczba");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("niedozwolona sekwencja ze znakiem „\\”");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("tekst nie jest poprawnym UTF-8");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("niezakończony tekst");
    case QJsonParseError::MissingObject:
        return QStringLiteral("oczekiwano obiektu albo listy");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("zbyt głębokie zagnieżdżenie");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("dokument jest za duży");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("po końcu danych stoją jeszcze znaki");
    case QJsonParseError::NoError:
        break;
    }
    // NoError and any code not listed fall through to the general syntax message.
    return QStringLiteral("błąd składni");
}
