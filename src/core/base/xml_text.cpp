/*
 * Filters and escapes text for XML 1.0 element content by the header's allowed() rule. safe()
 * returns UTF-16 text with the forbidden characters removed. The two append functions write UTF-8
 * straight into a byte buffer, with <, >, & and CR turned into references: one starts from UTF-16,
 * the other from UTF-8 bytes. All three keep a valid surrogate pair whole and report through the
 * optional changed flag whether anything was dropped.
 */
#include "base/xml_text.h"

namespace XmlText {

QString safe(const QString &text, bool *changed)
{
    // The first loop only scans: for "a\x01b" it stops at i = 1, so out starts as "a" and the
    // second loop adds "b".
    qsizetype i = 0;
    const qsizetype n = text.size();
    // most texts are clean: find the first character to drop before copying anything
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // A valid pair is stepped over as a unit; a lone surrogate falls through to allowed(),
        // which rejects the whole 0xD800–0xDFFF range.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!allowed(c))
            break;
    }
    if (changed)
        *changed = i < n;
    // Nothing to drop, so the input itself is returned.
    if (i == n)
        return text;
    QString out = text.left(i);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
            continue;
        }
        if (allowed(c))
            out += text[i];
    }
    return out;
}

bool appendEscaped(QByteArray &out, QStringView text, bool *changed)
{
    // The size before appending, so the return value tells whether this call added bytes, whatever
    // out already held.
    const qsizetype start = out.size();
    bool dropped = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // The pair becomes one code point above 0xFFFF and takes the four-byte branch below.
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        } else if (!allowed(c)) {
            dropped = true;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            // CR goes out as a reference because an XML parser turns a literal CR into LF when
            // reading.
            case '\r':
                out += "&#13;";
                break;
            default:
                out += char(c);
            }
        } else if (c < 0x800) {
            // For example U+00E9: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    if (changed)
        *changed = dropped;
    return out.size() > start;
}

bool appendEscapedUtf8(QByteArray &out, QByteArrayView text, bool *changed)
{
    const qsizetype start = out.size();
    bool dropped = false;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype n = text.size();
    qsizetype run = 0; // where the bytes not yet appended begin: clean runs go at once
    // Appends the pending clean bytes [run, to) in one call; each escape or drop first flushes and
    // then moves run past the byte it replaced.
    auto flush = [&](qsizetype to) {
        if (to > run)
            out.append(text.data() + run, to - run);
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80) {
            // For "a<b": at i = 1 "a" is flushed, "&lt;" appended and run set to 2; the final
            // flush adds "b".
            const char *reference = b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '&' ? "&amp;" : nullptr;
            if (reference) {
                flush(i);
                out += reference;
                run = i + 1;
            }
            ++i;
            continue;
        }
        // Control bytes: TAB and LF are kept, CR becomes a reference, and every other one is
        // dropped.
        if (b < 0x20) {
            flush(i);
            if (b == '\t' || b == '\n')
                out += char(b);
            else if (b == '\r')
                out += "&#13;";
            else
                dropped = true;
            run = ++i;
            continue;
        }
        // a character of two, three or four bytes; XML forbids a surrogate (ED A0..BF ..) and
        // U+FFFE, U+FFFF (EF BF BE, EF BF BF)
        const qsizetype length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The i + 2 < n guard keeps the look at the second and third bytes inside the view.
        const bool forbidden = length == 3 && i + 2 < n &&
                               ((b == 0xED && p[i + 1] >= 0xA0) ||
                                (b == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)));
        if (forbidden) {
            flush(i);
            dropped = true;
            run = i + length;
        }
        // The bytes of an allowed multibyte character stay in the pending run and go out with the
        // next flush.
        i += length;
    }
    flush(n);
    if (changed)
        *changed = dropped;
    return out.size() > start;
}

} // namespace XmlText
