#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <vector>

// An error that ends the work on one input line; its text is shown after "Komunikat:".
struct ImportError
{
    QString message;
};

// One input line split into numbered fields (counted from 1), with typed readers
// that follow the import format. One parser is reused line after line: the fields live in
// one buffer, so a split allocates nothing once the buffer has grown.
class FieldSplitter
{
public:
    // The line's text must outlive the reading of its fields (until done() or the next init).
    void init(QStringView line, QChar separator, QChar decimalSeparator, int dateFormat, bool trimFields);
    void done();

    int count() const { return m_count; }
    QString stringAt(int n, const QString &defaultValue) const;
    // The same without a copy; valid until the next init.
    QStringView viewAt(int n) const;
    void setFallback(const QString &text) { m_fallback = text; }
    QString fallback() const { return m_fallback; }
    int intAt(int n, int defaultValue) const;
    double floatAt(int n, double defaultValue) const;
    // What a text becomes as an amount: digits, a minus and the first decimal separator are
    // kept, the rest is dropped. exact: nothing was dropped but what a format means (spaces,
    // thousands grouping, quotes, a plus sign, a currency sign or code); a text that is no
    // number (defaultValue given) is not exact either.
    struct Amount
    {
        double value = 0;
        bool exact = true;
    };
    static Amount readAmount(QStringView text, QChar decimal, double defaultValue);
    Amount amountAt(int n, double defaultValue) const { return readAmount(viewAt(n), m_decimal, defaultValue); }
    QDate dateAt(int n, const QDate &defaultValue) const;                            // throws ImportError
    static QDate parseDate(QStringView text, int format, const QDate &defaultValue); // throws ImportError

    // A whole decimal integer with optional leading spaces and sign, within 32 bits.
    static bool readInt(QStringView text, int *value);

private:
    QStringView rawField(int n) const; // the field untrimmed, empty when missing
    void split(QStringView line);
    void cutInPlace();

    QString m_fallback;
    int m_dateFormat = -1;
    QChar m_decimal = u',';
    QChar m_separator = u';';
    bool m_trim = true;
    QString m_buffer;   // the fields one after another
    QStringView m_view; // the line whose fields are read in place
    bool m_inLine = false;
    std::vector<std::pair<int, int>> m_fields; // offset and length in the buffer
    int m_count = 0;
};

QStringView trimView(QStringView text);
