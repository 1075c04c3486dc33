/*
 * Reads the sales side of a JPK_V7 file as a stream through libxml2's text reader, with every byte
 * first passing the shape guard. A small stack records which element is open at each depth from 1
 * to 3. An element's start chooses what is being read: a row cell, a declaration position, a
 * control field or a header field. Text nodes collect into one buffer while such a choice is set,
 * and the end tag parses that buffer and stores it in the register. Row amounts and texts go into
 * two vectors that all rows share, and each row keeps only an offset and a count into them.
 */
#include "check/vat_register.h"

#include "base/input_file.h"
#include "base/work_progress.h"
#include "base/xml_services.h"
#include "base/xml_shape.h"
#include "validate/validator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cstring>
#include <libxml/xmlreader.h>
#include <limits>
#include <memory>

// Maps a K_ number to a dense index: 10 … 36 become 0 … 26, and 360 takes the next slot, 27. So
// K_19 → 9, while K_37 and K_9 → -1.
int VatRegister::amountIndex(int number)
{
    if (number >= 10 && number <= 36)
        return number - 10;
    return number == 360 ? 27 : -1;
}

// Inverse of amountIndex for indexes 0 … 27: 27 → 360, anything else → index + 10, so 9 → 19. The
// range is not checked, so 28 would give 38.
int VatRegister::amountNumber(int index)
{
    return index == 27 ? 360 : index + 10;
}

// Scans only this row's slice [firstAmount, firstAmount + amountCount) of the shared vector. The
// first match is returned, and a missing field reads as 0, the same as a written zero.
qint64 VatRegister::amount(const Row &row, int field) const
{
    for (quint32 i = row.firstAmount; i < row.firstAmount + row.amountCount; ++i)
        if (amounts[i].field == field)
            return amounts[i].grosze;
    return 0;
}

// Trims whitespace, takes an optional sign, then integer digits and at most two decimals, and
// returns whole * 100 + fraction. Example "-12.5": whole 12, fraction 5 scaled to 50, value 1250,
// result -1250. "12." gives 1200 and ".5" gives 50.
bool parseGrosze(const char *text, qsizetype size, qint64 *grosze)
{
    qsizetype i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    while (size > i &&
           (text[size - 1] == ' ' || text[size - 1] == '\t' || text[size - 1] == '\n' || text[size - 1] == '\r'))
        --size;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    qint64 whole = 0;
    int digits = 0;
    int significant = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // Leading zeros are not counted, so "0001" has one significant digit. At 16 digits the
        // largest value, 9999999999999999 * 100 + 99, still fits a qint64.
        if (significant > 0 || text[i] != '0')
            ++significant;
        // the schema's 18 digits with 2 after the point: 16 before it, and no more (a 17th
        // would not fit the grosze the program counts in)
        if (significant > kAmountIntegerDigits)
            return false;
        whole = whole * 10 + (text[i] - '0');
    }
    qint64 fraction = 0;
    int decimals = 0;
    if (i < size && text[i] == '.') {
        for (++i; i < size && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
            if (decimals >= 2)
                return false;
            fraction = fraction * 10 + (text[i] - '0');
        }
    }
    // A character left over ("1,5", "1.2.3", "1.234" stopped earlier) or no digits at all ("",
    // "+", ".") makes the text no amount.
    if (i != size || digits + decimals == 0)
        return false;
    // "1.5" means 50 grosze, not 5.
    if (decimals == 1)
        fraction *= 10;
    const qint64 value = whole * 100 + fraction;
    *grosze = negative ? -value : value;
    return true;
}

// Counts the significant digits before the first point, skipping signs, spaces and leading zeros.
// It only chooses the message once parseGrosze has failed. Example "00012345678901234567.00" has
// 17 significant digits, so it returns true.
bool amountTooLong(const char *text, qsizetype size)
{
    int significant = 0;
    for (qsizetype i = 0; i < size && text[i] != '.'; ++i) {
        if (text[i] >= '1' && text[i] <= '9')
            ++significant;
        else if (text[i] == '0' && significant > 0)
            ++significant;
    }
    return significant > kAmountIntegerDigits;
}

namespace {

// A natural number as the schema writes it (digits only, at most 14 of them); false otherwise.
bool parseNatural(const QByteArray &text, qint64 *value)
{
    // At most 14 digits keeps n below 10^14, so it cannot overflow. A sign or an empty text fails.
    if (text.isEmpty() || text.size() > 14)
        return false;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

// The number of a name "K_19" or "P_38" as written after its prefix: digits only, no leading
// zero, at most four of them; -1 for anything else ("K_010", "K_4294967306", "P_ORDZU").
int numberAfterPrefix(const char *name)
{
    // Stopping at a fifth digit keeps n below 10000 and stops a long number from wrapping. A name
    // with nothing after the prefix ("K_") gives -1 below.
    int n = 0;
    int digits = 0;
    for (const char *c = name; *c; ++c, ++digits) {
        if (*c < '0' || *c > '9' || digits == 4 || (digits == 0 && *c == '0'))
            return -1;
        n = n * 10 + (*c - '0');
    }
    return digits == 0 ? -1 : n;
}

// Returns 0 for any other shape or for a date QDate rejects, such as 2024-02-30. Row uses 0 as
// "missing".
qint64 julianDay(const char *text, qsizetype size)
{
    // YYYY-MM-DD, as the schema writes dates
    if (size != 10 || text[4] != '-' || text[7] != '-')
        return 0;
    // Gives -1 for a non-digit, which no month or day accepts.
    auto number = [&](int from, int count) {
        int n = 0;
        for (int k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9')
                return -1;
            n = n * 10 + (text[k] - '0');
        }
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    return date.isValid() ? date.toJulianDay() : 0;
}

// What a child of SprzedazWiersz is read as.
enum class Cell
{
    None,
    Lp,
    Country,
    Buyer,
    Number,
    Issued,
    Sold,
    Ksef,
    Off,
    Bfk,
    Di,
    Type,
    Amount,
    Margin,
};

// K_ names go through numberAfterPrefix and amountIndex: "K_19" → Amount with field 9, while
// "K_37" and "K_019" → None. Only this branch writes *amountField.
Cell cellOf(const char *name, int *amountField)
{
    if (name[0] == 'K' && name[1] == '_') {
        // a field only as the schema writes its name: K_19, never K_019 or a number that wraps
        const int number = numberAfterPrefix(name + 2);
        *amountField = number < 0 ? -1 : VatRegister::amountIndex(number);
        return *amountField >= 0 ? Cell::Amount : Cell::None;
    }
    // Searched by exact name. Any other child of a row, for example a GTU_ marker, is None, and
    // its text is never collected.
    static const struct
    {
        const char *name;
        Cell cell;
    } cells[] = {
        {"LpSprzedazy", Cell::Lp},
        {"KodKrajuNadaniaTIN", Cell::Country},
        {"NrKontrahenta", Cell::Buyer},
        {"DowodSprzedazy", Cell::Number},
        {"DataWystawienia", Cell::Issued},
        {"DataSprzedazy", Cell::Sold},
        {"NrKSeF", Cell::Ksef},
        {"OFF", Cell::Off},
        {"BFK", Cell::Bfk},
        {"DI", Cell::Di},
        {"TypDokumentu", Cell::Type},
        {"SprzedazVAT_Marza", Cell::Margin},
    };
    for (const auto &c : cells)
        if (std::strcmp(name, c.name) == 0)
            return c.cell;
    return Cell::None;
}

// Where the reader is: the elements that matter, by their depth under JPK.
enum class Place
{
    Other,
    Header,      // Naglowek
    Declaration, // Deklaracja
    Positions,   // Deklaracja/PozycjeSzczegolowe
    Register,    // Ewidencja
    Row,         // Ewidencja/SprzedazWiersz
    Control,     // Ewidencja/SprzedazCtrl
};

// Lets the unique_ptr free the reader on every return path of readVatRegister.
struct ReaderDeleter
{
    void operator()(xmlTextReader *reader) const { xmlFreeTextReader(reader); }
};

// The file's bytes on their way to the reader pass the shape guard, as every XML the program
// reads does: a tag of an absurd shape stops the read before libxml2 has it whole.
struct GuardedInput
{
    QFile file;
    XmlShapeGuard shape;

    // The input callback of libxml2. Returning -1 on a file error or on a shape refusal ends the
    // read, and the refusal is looked up after the loop through shape.refused().
    static int read(void *context, char *buffer, int length)
    {
        auto *in = static_cast<GuardedInput *>(context);
        const qint64 got = in->file.read(buffer, length);
        if (got < 0 || !in->shape.pass(buffer, got))
            return -1;
        return int(got);
    }
    // Does nothing, because the QFile is a member and closes when GuardedInput is destroyed.
    static int close(void *) { return 0; }
    // The line of the refused tag: the lines of the file before it, counted once it is refused.
    int refusedLine()
    {
        int line = 1;
        if (!file.seek(0))
            return line;
        for (qint64 left = shape.tagOffset(); left > 0;) {
            const QByteArray chunk = file.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty())
                break;
            line += int(chunk.count('\n'));
            left -= chunk.size();
        }
        return line;
    }
};

// A TKwotaC of the declaration: whole złoty, a sign allowed, at most 14 digits.
bool parseZloty(const QByteArray &text, qint64 *zloty)
{
    // The sign is removed and the rest must be plain digits: "-120" → -120, while "12.50", "+" and
    // "+-5" fail.
    const bool negative = text.startsWith('-');
    const QByteArray digits = text.startsWith('-') || text.startsWith('+') ? text.mid(1) : text;
    qint64 n = 0;
    if (!parseNatural(digits, &n))
        return false;
    *zloty = negative ? -n : n;
    return true;
}

} // namespace

// Julian day of the first day of year/month. With no Rok or Miesiac read, year or month stays 0,
// the date is invalid, and 0 is returned.
qint64 VatRegister::periodFirst() const
{
    const QDate first(year, month, 1);
    return first.isValid() ? first.toJulianDay() : 0;
}

// The next month's first day minus one: for 2024-02 this is the Julian day of 2024-02-29.
qint64 VatRegister::periodLast() const
{
    const QDate first(year, month, 1);
    return first.isValid() ? first.addMonths(1).addDays(-1).toJulianDay() : 0;
}

// Checks the file, refuses an empty one, then streams it. After the loop the failures are reported
// in a fixed order: shape refusal, parser error, missing root, then the header's structure code.
Result<VatRegister> readVatRegister(const QString &path, WorkProgress *progress)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (Result<> readable = checkInput(path); !readable)
        return Failure(readable.reason());
    GuardedInput input;
    input.file.setFileName(path);
    const qint64 size = input.file.size();
    // A zero-byte file gets its own message instead of a parser error about a missing root.
    if (size == 0)
        return Failure(QStringLiteral("%1: plik jest pusty (0 bajtów), to nie jest plik JPK_V7").arg(shown),
                       ErrorCode::Damaged);
    if (!input.file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("%1: nie można otworzyć pliku (%2)").arg(shown, input.file.errorString()));
    // XML_PARSE_NONET keeps libxml2 off the network. input is declared before reader, so the
    // reader is destroyed first and never calls back into a destroyed input.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(xmlReaderForIO(&GuardedInput::read, &GuardedInput::close,
                                                                        &input, QFile::encodeName(path).constData(),
                                                                        nullptr, XML_PARSE_NONET));
    if (!reader)
        return Failure(QStringLiteral("%1: nie można otworzyć pliku").arg(shown));
    // Keeps the first structured error of the reader; it is reported only after the loop, once ret
    // or error.seen shows a failure.
    XmlFirstError error;
    xmlTextReaderSetStructuredErrorHandler(
        reader.get(), [](void *sink, xmlErrorPtr e) { static_cast<XmlFirstError *>(sink)->take(e); }, &error);

    VatRegister reg;
    // The scale is in KiB (size >> 10), clamped to int, and matches the byteConsumed positions
    // reported while rows are read.
    if (progress) {
        progress->progressUnit(QStringLiteral("KiB"));
        progress->progressShow(0, int(std::min<qint64>(size >> 10, std::numeric_limits<int>::max())));
    }
    bool rootSeen = false;
    // Indexed by depth: stack[1] … stack[3] hold the place of the element open at that depth. Slot
    // 0 is unused and deeper elements are not tracked.
    Place stack[4] = {Place::Other, Place::Other, Place::Other, Place::Other};
    Cell cell = Cell::None;
    int amountField = -1;
    int position = 0; // the P_ number of a declaration position being read
    bool controlCount = false;
    int headerField = 0; // 1 Rok, 2 Miesiac being read
    QByteArray value;
    // Reused for each SprzedazWiersz; its amounts gather in rowAmounts until the row's end tag.
    VatRegister::Row row;
    std::vector<VatRegister::Amount> rowAmounts;
    qint64 rowsRead = 0;

    // Appends the text to the shared buffer and returns where it lies. A row stores only this
    // offset and size.
    auto keep = [&](const QByteArray &text) {
        VatRegister::Text t;
        t.offset = quint32(reg.texts.size());
        t.size = quint32(text.size());
        reg.texts.append(text);
        return t;
    };
    // Parses the collected text by the current cell and stores it in row or rowAmounts. It resets
    // cell to None so no later text is gathered for it. It runs at the end tag of a row's child,
    // or at once for an empty OFF, BFK or DI.
    auto endCell = [&]() -> Result<> {
        const QByteArray text = value.trimmed();
        // When parsing fails, amountTooLong decides between the "too many digits" message and the
        // "not a number" message.
        auto amountOf = [&](qint64 *grosze) -> Result<> {
            if (parseGrosze(text.constData(), text.size(), grosze))
                return {};
            if (amountTooLong(text.constData(), text.size()))
                return Failure(QStringLiteral("%1, wiersz ewidencji %2: kwota „%3” ma więcej niż %4 cyfr przed "
                                              "przecinkiem (schemat: 18 cyfr, w tym 2 po przecinku)")
                                   .arg(shown)
                                   .arg(row.lp)
                                   .arg(QString::fromUtf8(text))
                                   .arg(kAmountIntegerDigits),
                               ErrorCode::Damaged);
            return Failure(QStringLiteral("%1, wiersz ewidencji %2: kwota „%3” nie jest liczbą")
                               .arg(shown)
                               .arg(row.lp)
                               .arg(QString::fromUtf8(text)),
                           ErrorCode::Damaged);
        };
        switch (cell) {
        case Cell::None:
            break;
        case Cell::Lp:
            // LpSprzedazy must be at least 1. The message names the file line because the row has
            // no number yet.
            if (!parseNatural(text, &row.lp) || row.lp == 0)
                return Failure(QStringLiteral("%1, linia %2: LpSprzedazy „%3” nie jest liczbą naturalną większą od "
                                              "zera")
                                   .arg(shown)
                                   .arg(row.fileLine)
                                   .arg(QString::fromUtf8(text)),
                               ErrorCode::Damaged);
            break;
        case Cell::Country:
            row.country = keep(text);
            break;
        case Cell::Buyer:
            row.buyer = keep(text);
            break;
        case Cell::Number:
            row.number = keep(text);
            break;
        case Cell::Issued:
            row.issued = julianDay(text.constData(), text.size());
            break;
        case Cell::Sold:
            row.sold = julianDay(text.constData(), text.size());
            break;
        case Cell::Ksef:
            row.ksef = keep(text);
            // Several marker elements in one row leave the last one read.
            row.marker = VatRegister::Marker::Ksef;
            break;
        case Cell::Off:
            row.marker = VatRegister::Marker::Off;
            break;
        case Cell::Bfk:
            row.marker = VatRegister::Marker::Bfk;
            break;
        case Cell::Di:
            row.marker = VatRegister::Marker::Di;
            break;
        case Cell::Type:
            // Any other TypDokumentu, and its absence, leave Type::None.
            row.type = text == "RO"    ? VatRegister::Type::Ro
                       : text == "WEW" ? VatRegister::Type::Wew
                       : text == "FP"  ? VatRegister::Type::Fp
                                       : VatRegister::Type::None;
            break;
        case Cell::Amount: {
            qint64 grosze = 0;
            if (Result<> ok = amountOf(&grosze); !ok)
                return ok;
            // the schema gives each field of a row once: a second one is no register's row
            for (const VatRegister::Amount &a : rowAmounts)
                if (a.field == amountField)
                    return Failure(QStringLiteral("%1, wiersz ewidencji %2: pole %3 występuje w wierszu więcej niż "
                                                  "raz")
                                       .arg(shown)
                                       .arg(row.lp)
                                       .arg(VatRegister::amountName(amountField)),
                                   ErrorCode::Damaged);
            rowAmounts.push_back({quint8(amountField), grosze});
            break;
        }
        case Cell::Margin:
            if (Result<> ok = amountOf(&row.margin); !ok)
                return ok;
            row.hasMargin = true;
            break;
        }
        cell = Cell::None;
        return {};
    };

    // xmlTextReaderRead gives 1 for each node, 0 at the end, and -1 on an error, including a read
    // refused by the guard.
    int ret = xmlTextReaderRead(reader.get());
    for (; ret == 1; ret = xmlTextReaderRead(reader.get())) {
        xmlTextReader *r = reader.get();
        const int type = xmlTextReaderNodeType(r);
        const int depth = xmlTextReaderDepth(r);
        // A DOCTYPE stops the read before any of its content is used.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return Failure(QStringLiteral("%1: %2").arg(shown, QString::fromUtf8(Xml::kDtdRefused)));
        // A text can arrive in several nodes (text and CDATA), so pieces are appended. The depth-4
        // case gathers the text of any child of SprzedazCtrl, such as PodatekNalezny.
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            if (cell != Cell::None || position > 0 || controlCount || headerField > 0 ||
                (depth == 4 && stack[2] == Place::Control))
                value += reinterpret_cast<const char *>(xmlTextReaderConstValue(r));
            continue;
        }
        const bool element = type == XML_READER_TYPE_ELEMENT;
        const bool end = type == XML_READER_TYPE_END_ELEMENT;
        // Comments, whitespace nodes and processing instructions are skipped.
        if (!element && !end)
            continue;
        const char *name = reinterpret_cast<const char *>(xmlTextReaderConstLocalName(r));
        // xmlTextReader gives no END_ELEMENT for an empty element, so an empty element is handled
        // here both as a start and as an end.
        const bool empty = element && xmlTextReaderIsEmptyElement(r);
        // The root must be JPK, in a namespace that JpkValidator names JPK_V7…. The message tells
        // apart no namespace, an unknown one, and another known structure.
        if (element && depth == 0) {
            // the structure by its namespace, named as "Weryfikuj" names it
            const char *ns = reinterpret_cast<const char *>(xmlTextReaderConstNamespaceUri(r));
            const QString nameSpace = ns ? QString::fromUtf8(ns) : QString();
            const QString structure = JpkValidator::structureName(nameSpace);
            if (std::strcmp(name, "JPK") != 0 || !structure.startsWith(QStringLiteral("JPK_V7"))) {
                const QString what =
                    nameSpace.isEmpty() ? QStringLiteral("dokumentem <%1> bez przestrzeni nazw (to nie jest plik JPK)")
                                              .arg(QString::fromUtf8(name))
                    : structure.isEmpty()
                        ? QStringLiteral("dokumentem o przestrzeni nazw %1 (struktura nieznana programowi)")
                              .arg(nameSpace)
                        : QStringLiteral("dokumentem %1 (przestrzeń nazw %2)").arg(structure, nameSpace);
                return Failure(QStringLiteral("Plik %1 jest %2, a z fakturami uzgadnia się plik JPK_V7M(3) albo "
                                              "JPK_V7K(3).")
                                   .arg(shown, what),
                               ErrorCode::Damaged);
            }
            rootSeen = true;
            continue;
        }
        // Element starts at depths 1 to 3 classify the element by its parent's place and set up
        // what its text will be read as.
        if (element && depth >= 1 && depth <= 3) {
            const Place parent = depth == 1 ? Place::Other : stack[depth - 1];
            Place place = Place::Other;
            if (depth == 1) {
                place = std::strcmp(name, "Naglowek") == 0     ? Place::Header
                        : std::strcmp(name, "Deklaracja") == 0 ? Place::Declaration
                        : std::strcmp(name, "Ewidencja") == 0  ? Place::Register
                                                               : Place::Other;
            } else if (depth == 2 && parent == Place::Declaration) {
                if (std::strcmp(name, "PozycjeSzczegolowe") == 0) {
                    place = Place::Positions;
                    // Marked as soon as PozycjeSzczegolowe starts, even if it holds no positions.
                    reg.hasDeclaration = true;
                }
            } else if (depth == 2 && parent == Place::Register) {
                if (std::strcmp(name, "SprzedazWiersz") == 0) {
                    place = Place::Row;
                    // A fresh row with no amounts, remembering the line where it starts.
                    row = VatRegister::Row();
                    row.fileLine = xmlTextReaderGetParserLineNumber(r);
                    rowAmounts.clear();
                } else if (std::strcmp(name, "SprzedazCtrl") == 0) {
                    place = Place::Control;
                    reg.hasControl = true;
                }
            } else if (depth == 2 && parent == Place::Header && std::strcmp(name, "KodFormularza") == 0) {
                if (xmlChar *code = xmlTextReaderGetAttribute(r, BAD_CAST "kodSystemowy")) {
                    reg.structure = QString::fromUtf8(reinterpret_cast<const char *>(code));
                    xmlFree(code);
                }
            } else if (depth == 2 && parent == Place::Header &&
                       (std::strcmp(name, "Rok") == 0 || std::strcmp(name, "Miesiac") == 0)) {
                // headerField 1 is Rok and 2 is Miesiac. An empty one falls through to the end
                // handling, where its empty text fails parseNatural.
                headerField = name[0] == 'R' ? 1 : 2;
                value.clear();
                if (!empty)
                    continue;
            } else if (depth == 3 && parent == Place::Row) {
                cell = cellOf(name, &amountField);
                value.clear();
                // Depth-3 elements never reach the end handling below when empty, so markers,
                // which carry no text, are stored here.
                if (empty && (cell == Cell::Off || cell == Cell::Bfk || cell == Cell::Di)) {
                    if (Result<> ok = endCell(); !ok)
                        return Failure(ok.reason());
                }
            } else if (depth == 3 && parent == Place::Positions && name[0] == 'P' && name[1] == '_') {
                // the amounts of the declaration; P_61 is a text, P_ORDZU no number at all
                position = numberAfterPrefix(name + 2);
                if (position == 61)
                    position = -1;
                value.clear();
            } else if (depth == 3 && parent == Place::Control) {
                // Only LiczbaWierszySprzedazy sets controlCount. The other children's text is
                // gathered by the depth-4 rule.
                controlCount = std::strcmp(name, "LiczbaWierszySprzedazy") == 0;
                value.clear();
            }
            stack[depth] = place;
            // Empty elements at depths 1 and 2 go on to be closed at once, as if their end tag had
            // come.
            if (!empty || depth == 3)
                continue;
        }
        if (!(end || empty))
            continue;
        // Month must be 1 … 12 and year 1900 … 2090. For example, "2024" sets reg.year to 2024.
        if (depth == 2 && headerField > 0) {
            qint64 n = 0;
            const QByteArray text = value.trimmed();
            if (!parseNatural(text, &n) || (headerField == 2 && (n < 1 || n > 12)) ||
                (headerField == 1 && (n < 1900 || n > 2090)))
                return Failure(QStringLiteral("%1: %2 „%3” w nagłówku nie jest %4")
                                   .arg(shown, headerField == 1 ? QStringLiteral("Rok") : QStringLiteral("Miesiac"),
                                        QString::fromUtf8(text),
                                        headerField == 1 ? QStringLiteral("rokiem") : QStringLiteral("miesiącem")),
                               ErrorCode::Damaged);
            (headerField == 1 ? reg.year : reg.month) = int(n);
            headerField = 0;
        } else if (depth == 3 && stack[2] == Place::Row) {
            if (Result<> ok = endCell(); !ok)
                return Failure(ok.reason());
        } else if (depth == 3 && stack[2] == Place::Positions && position > 0) {
            qint64 zloty = 0;
            const QByteArray text = value.trimmed();
            // the declaration's amounts are whole złoty (TKwotaC): a fraction is not cut off
            if (!parseZloty(text, &zloty))
                return Failure(QStringLiteral("%1: pozycja deklaracji P_%2 „%3” nie jest kwotą w pełnych złotych")
                                   .arg(shown)
                                   .arg(position)
                                   .arg(QString::fromUtf8(text)),
                               ErrorCode::Damaged);
            reg.declaration[position] = zloty;
            position = 0;
        } else if (depth == 3 && stack[2] == Place::Control) {
            const QByteArray text = value.trimmed();
            if (controlCount) {
                if (!parseNatural(text, &reg.controlRows))
                    return Failure(QStringLiteral("%1: LiczbaWierszySprzedazy „%2” nie jest liczbą naturalną")
                                       .arg(shown, QString::fromUtf8(text)),
                                   ErrorCode::Damaged);
            } else if (std::strcmp(name, "PodatekNalezny") == 0 &&
                       !parseGrosze(text.constData(), text.size(), &reg.controlTax)) {
                return Failure(
                    QStringLiteral("%1: PodatekNalezny „%2” nie jest kwotą").arg(shown, QString::fromUtf8(text)),
                    ErrorCode::Damaged);
            }
            controlCount = false;
        } else if (depth == 2 && stack[2] == Place::Row) {
            row.firstAmount = quint32(reg.amounts.size());
            row.amountCount = quint8(std::min<size_t>(rowAmounts.size(), 255));
            reg.amounts.insert(reg.amounts.end(), rowAmounts.begin(), rowAmounts.begin() + row.amountCount);
            reg.rows.push_back(row);
            // Every 1024 rows the position is updated from the bytes libxml2 has consumed, and the
            // progress is pumped.
            if (progress && (++rowsRead & 0x3FF) == 0) {
                progress->progressPosition(
                    int(std::min<qint64>(xmlTextReaderByteConsumed(r) >> 10, std::numeric_limits<int>::max())));
                progress->pump();
            }
        }
        // Clearing the slot at each end keeps a closed element's place from steering a later
        // sibling.
        if (depth >= 1 && depth <= 3)
            stack[depth] = Place::Other;
    }
    if (progress)
        progress->progressHide();
    // Checked before the parser error, because the guard's -1 also shows up as a libxml2 failure;
    // this way the refused tag and its line are reported instead.
    if (input.shape.refused())
        return Failure(QStringLiteral("%1: %2").arg(shown, input.shape.refusal(input.refusedLine())),
                       ErrorCode::Damaged);
    if (ret != 0 || error.seen) {
        XmlError e = error.first;
        // When libxml2 gave no source text, the line is read from the file so the message can show
        // it.
        if (e.sourceText.isEmpty() && e.line > 0)
            e.sourceText = Xml::lineOfFile(path, e.line);
        return Failure(QStringLiteral("%1: błąd wczytania pliku XML: %2").arg(shown, Xml::parserMessage(e)));
    }
    // No root element was read at all, for example in a file holding only whitespace or a comment.
    if (!rootSeen)
        return Failure(QStringLiteral("%1: plik jest pusty").arg(shown));
    // The header's KodFormularza must also say JPK_V7. Without that element, structure stays empty
    // and this check fails.
    if (!reg.structure.startsWith(QStringLiteral("JPK_V7")))
        return Failure(QStringLiteral("%1 nie jest plikiem JPK_V7M ani JPK_V7K (KodFormularza kodSystemowy=„%2”)")
                           .arg(shown, reg.structure));
    return reg;
}
