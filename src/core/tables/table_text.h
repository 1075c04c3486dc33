#pragma once

// The tables keep their texts as UTF-8, a byte a character for the digits, letters and signs
// that make up most of an export; a reader gets a text as UTF-16 in a TableText, decoded into
// storage of its own (no heap for a field's length). The bytes are well formed UTF-8 but for
// a lone surrogate, kept as the three bytes its value would take.
#include <QByteArray>
#include <QStringView>
#include <QUtf8StringView>
#include <QVarLengthArray>
#include <cstring>

namespace TableUtf8 {

// The most bytes a text of `units` UTF-16 units takes as UTF-8.
constexpr size_t maxBytes(size_t units)
{
    return units * 3;
}

// Writes text as UTF-8 at out (room for maxBytes(text.size())); returns the bytes written. A
// lone surrogate (no character, but a text from elsewhere may hold one) keeps its three bytes
// as any other unit would, so the text reads back as it was set: the writer leaves it out of
// the XML and says so.
inline size_t encode(QStringView text, char *out)
{
    char *o = out;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
                continue;
            }
        }
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return size_t(o - out);
}

// A text as the tables keep it, in a byte array of its own.
inline QByteArray encoded(QStringView text)
{
    QByteArray out(qsizetype(maxBytes(size_t(text.size()))), Qt::Uninitialized);
    out.truncate(qsizetype(encode(text, out.data())));
    return out;
}

// The length of the longest start of `bytes` UTF-8 bytes that is at most `max` and ends
// between two characters.
inline size_t cutAt(const char *bytes, size_t length, size_t max)
{
    if (length <= max)
        return length;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace TableUtf8

// A text of a table as UTF-16: read it while it lives (a view of it does not outlive it).
class TableText
{
public:
    TableText() = default;
    // Decodes UTF-8 the tables wrote.
    explicit TableText(QUtf8StringView utf8)
    {
        m_units.resize(utf8.size()); // never more units than bytes
        m_units.resize(decode(utf8, m_units.data()));
    }
    // Writes the UTF-16 of bytes the tables wrote at out (room for as many units as bytes);
    // returns the units written.
    static qsizetype decode(QUtf8StringView utf8, char16_t *out)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *const end = p + utf8.size();
        char16_t *o = out;
        while (p < end) {
            // eight ASCII bytes at a time: most of a text
            if (end - p >= 8) {
                quint64 eight;
                std::memcpy(&eight, p, 8);
                if ((eight & 0x8080808080808080ULL) == 0) {
                    for (int k = 0; k < 8; ++k)
                        o[k] = p[k];
                    o += 8;
                    p += 8;
                    continue;
                }
            }
            const unsigned char b = *p;
            if (b < 0x80) {
                *o++ = b;
                ++p;
            } else if (b < 0xE0) {
                *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else if (b < 0xF0) {
                *o++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
            } else {
                const char32_t c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                *o++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
                *o++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
                p += 4;
            }
        }
        return o - out;
    }
    QStringView view() const { return QStringView(m_units.constData(), m_units.size()); }
    operator QStringView() const { return view(); }
    bool isEmpty() const { return m_units.isEmpty(); }
    QString toString() const { return view().toString(); }

private:
    QVarLengthArray<char16_t, 320> m_units;
};
