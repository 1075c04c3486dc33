/*
 * Tests how text becomes the content of an XML element. The first test lists which code points
 * XmlText::allowed admits. For the same inputs, the second checks that appendEscaped, safe
 * followed by appendEscaped, and appendEscapedUtf8 on the table's UTF-8 form all produce the same
 * bytes. They must also agree on whether any character had to be dropped.
 */
#include "base/xml_text.h"
#include "tables/table_text.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlText, TheCharactersXmlAllows)
{
    struct Case
    {
        char32_t c;
        bool allowed;
    };
    // Tab, LF and CR are the only controls below 0x20 that are allowed. DEL (0x7F) passes. The
    // surrogate block and the two noncharacters FFFE and FFFF are refused, and everything up to
    // 10FFFF beyond them is allowed.
    const Case cases[] = {{0x9, true},     {0xA, true},     {0xD, true},     {0x0, false},   {0x1, false},
                          {0x1B, false},   {0x1F, false},   {0x20, true},    {0x7F, true},   {0xD7FF, true},
                          {0xD800, false}, {0xDFFF, false}, {0xE000, true},  {0xFFFD, true}, {0xFFFE, false},
                          {0xFFFF, false}, {0x10000, true}, {0x10FFFF, true}};
    for (const Case &c : cases)
        EXPECT_EQ(XmlText::allowed(c.c), c.allowed) << std::hex << unsigned(c.c);
}

TEST(XmlText, SafeAndEscapedAgree)
{
    struct Case
    {
        QString text;
        QByteArray escaped; // as libxml2 writes the element's text
        bool changed;
    };
    // A single code point outside the BMP, which takes two UTF-16 units and must be kept whole.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // Across these rows: '<', '>' and '&' become entities while quotes stay as they are. CR
    // becomes a character reference while LF and tab pass as they are. NUL, ESC and lone or
    // reversed surrogates are dropped and set changed. The empty string appends nothing and is not
    // counted as changed.
    const Case cases[] = {
        {QStringLiteral("FV/1/08/2023"), "FV/1/08/2023", false},
        {QStringLiteral("a<b>c&d\"e'f"), "a&lt;b&gt;c&amp;d\"e'f", false},
        {QStringLiteral("wiersz\r\ndrugi\tz tab"), "wiersz&#13;\ndrugi\tz tab", false},
        {QStringLiteral("Łódź"), "\xC5\x81\xC3\xB3\x64\xC5\xBA", false},
        {QStringLiteral("x") + pair, "x\xF0\x9F\x98\x80", false},
        {QStringLiteral("a") + QChar(0x1B) + QStringLiteral("[31mb") + QChar(0), "a[31mb", true},
        {QStringLiteral("lone ") + QChar(0xDC00) + QChar(0xD800), "lone ", true},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF), "", true},
        {QString(), "", false},
    };
    for (const Case &c : cases) {
        // Starts with a byte already in the buffer to show that appendEscaped appends and does not
        // clear.
        QByteArray out = "<";
        // Preset to the opposite of the expected answer, so the test fails unless the function
        // writes the flag both ways.
        bool changed = !c.changed;
        // The return value says whether any byte was appended, so a text made only of dropped
        // characters returns false.
        const bool any = XmlText::appendEscaped(out, c.text, &changed);
        EXPECT_EQ(out, "<" + c.escaped) << c.text.toStdString();
        EXPECT_EQ(any, !c.escaped.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(changed, c.changed) << c.text.toStdString();
        bool safeChanged = !c.changed;
        const QString safe = XmlText::safe(c.text, &safeChanged);
        EXPECT_EQ(safeChanged, c.changed) << c.text.toStdString();
        QByteArray again;
        // Called with no flag pointer, so the flag argument must be optional.
        XmlText::appendEscaped(again, safe);
        EXPECT_EQ(again, c.escaped) << "the safe text escapes to the same bytes";
        // the text as the tables keep it, UTF-8 (a lone surrogate as its three bytes), escapes
        // to the same bytes without a round through UTF-16
        const QByteArray kept = TableUtf8::encoded(c.text);
        QByteArray fromKept = "<";
        bool keptChanged = !c.changed;
        EXPECT_EQ(XmlText::appendEscapedUtf8(fromKept, kept, &keptChanged), any) << c.text.toStdString();
        EXPECT_EQ(fromKept, "<" + c.escaped) << c.text.toStdString();
        EXPECT_EQ(keptChanged, c.changed) << c.text.toStdString();
    }
}

} // namespace
