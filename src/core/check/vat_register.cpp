#include "check/vat_register.h"

#include "base/input_file.h"
#include "base/work_progress.h"
#include "base/xml_services.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cstring>
#include <libxml/xmlreader.h>
#include <limits>
#include <memory>

int VatRegister::amountIndex(int number)
{
    if (number >= 10 && number <= 36)
        return number - 10;
    return number == 360 ? 27 : -1;
}

int VatRegister::amountNumber(int index)
{
    return index == 27 ? 360 : index + 10;
}

qint64 VatRegister::amount(const Row &row, int field) const
{
    for (quint32 i = row.firstAmount; i < row.firstAmount + row.amountCount; ++i)
        if (amounts[i].field == field)
            return amounts[i].grosze;
    return 0;
}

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
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (whole > std::numeric_limits<qint64>::max() / 1000)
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
    if (i != size || digits + decimals == 0)
        return false;
    if (decimals == 1)
        fraction *= 10;
    const qint64 value = whole * 100 + fraction;
    *grosze = negative ? -value : value;
    return true;
}

namespace {

qint64 julianDay(const char *text, qsizetype size)
{
    // YYYY-MM-DD, as the schema writes dates
    if (size != 10 || text[4] != '-' || text[7] != '-')
        return 0;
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

Cell cellOf(const char *name, int *amountField)
{
    if (name[0] == 'K' && name[1] == '_') {
        char *end = nullptr;
        const long number = std::strtol(name + 2, &end, 10);
        if (end && *end == '\0' && end != name + 2) {
            *amountField = VatRegister::amountIndex(int(number));
            return *amountField >= 0 ? Cell::Amount : Cell::None;
        }
        return Cell::None;
    }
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

struct ReaderDeleter
{
    void operator()(xmlTextReader *reader) const { xmlFreeTextReader(reader); }
};

} // namespace

Result<VatRegister> readVatRegister(const QString &path, WorkProgress *progress)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (Result<> readable = checkInput(path); !readable)
        return Failure(readable.reason());
    QFile file(path);
    const qint64 size = file.size();
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET));
    if (!reader)
        return Failure(QStringLiteral("%1: nie można otworzyć pliku").arg(shown));
    XmlFirstError error;
    xmlTextReaderSetStructuredErrorHandler(
        reader.get(), [](void *sink, xmlErrorPtr e) { static_cast<XmlFirstError *>(sink)->take(e); }, &error);

    VatRegister reg;
    if (progress) {
        progress->progressUnit(QStringLiteral("KiB"));
        progress->progressShow(0, int(std::min<qint64>(size >> 10, std::numeric_limits<int>::max())));
    }
    bool rootSeen = false;
    Place stack[4] = {Place::Other, Place::Other, Place::Other, Place::Other};
    Cell cell = Cell::None;
    int amountField = -1;
    int position = 0; // the P_ number of a declaration position being read
    bool controlCount = false;
    QByteArray value;
    VatRegister::Row row;
    std::vector<VatRegister::Amount> rowAmounts;
    qint64 rowsRead = 0;

    auto keep = [&](const QByteArray &text) {
        VatRegister::Text t;
        t.offset = quint32(reg.texts.size());
        t.size = quint32(text.size());
        reg.texts.append(text);
        return t;
    };
    auto endCell = [&]() -> Result<> {
        const QByteArray text = value.trimmed();
        auto amountOf = [&](qint64 *grosze) -> Result<> {
            if (!parseGrosze(text.constData(), text.size(), grosze))
                return Failure(QStringLiteral("%1, wiersz ewidencji %2: kwota „%3” nie jest liczbą")
                                   .arg(shown)
                                   .arg(row.lp)
                                   .arg(QString::fromUtf8(text)));
            return {};
        };
        switch (cell) {
        case Cell::None:
            break;
        case Cell::Lp:
            row.lp = text.toLongLong();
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
            row.type = text == "RO"    ? VatRegister::Type::Ro
                       : text == "WEW" ? VatRegister::Type::Wew
                       : text == "FP"  ? VatRegister::Type::Fp
                                       : VatRegister::Type::None;
            break;
        case Cell::Amount: {
            qint64 grosze = 0;
            if (Result<> ok = amountOf(&grosze); !ok)
                return ok;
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

    int ret = xmlTextReaderRead(reader.get());
    for (; ret == 1; ret = xmlTextReaderRead(reader.get())) {
        xmlTextReader *r = reader.get();
        const int type = xmlTextReaderNodeType(r);
        const int depth = xmlTextReaderDepth(r);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return Failure(QStringLiteral("%1: %2").arg(shown, QString::fromUtf8(Xml::kDtdRefused)));
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            if (cell != Cell::None || position > 0 || controlCount || (depth == 4 && stack[2] == Place::Control))
                value += reinterpret_cast<const char *>(xmlTextReaderConstValue(r));
            continue;
        }
        const bool element = type == XML_READER_TYPE_ELEMENT;
        const bool end = type == XML_READER_TYPE_END_ELEMENT;
        if (!element && !end)
            continue;
        const char *name = reinterpret_cast<const char *>(xmlTextReaderConstLocalName(r));
        const bool empty = element && xmlTextReaderIsEmptyElement(r);
        if (element && depth == 0) {
            const char *ns = reinterpret_cast<const char *>(xmlTextReaderConstNamespaceUri(r));
            if (std::strcmp(name, "JPK") != 0)
                return Failure(QStringLiteral("%1 nie jest plikiem JPK_V7M ani JPK_V7K (element główny <%2>)")
                                   .arg(shown, QString::fromUtf8(name)));
            (void)ns;
            rootSeen = true;
            continue;
        }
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
                    reg.hasDeclaration = true;
                }
            } else if (depth == 2 && parent == Place::Register) {
                if (std::strcmp(name, "SprzedazWiersz") == 0) {
                    place = Place::Row;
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
            } else if (depth == 3 && parent == Place::Row) {
                cell = cellOf(name, &amountField);
                value.clear();
                if (empty && (cell == Cell::Off || cell == Cell::Bfk || cell == Cell::Di)) {
                    if (Result<> ok = endCell(); !ok)
                        return Failure(ok.reason());
                }
            } else if (depth == 3 && parent == Place::Positions && name[0] == 'P' && name[1] == '_') {
                position = std::atoi(name + 2);
                value.clear();
            } else if (depth == 3 && parent == Place::Control) {
                controlCount = std::strcmp(name, "LiczbaWierszySprzedazy") == 0;
                value.clear();
            }
            stack[depth] = place;
            if (!empty || depth == 3)
                continue;
        }
        if (!(end || empty))
            continue;
        if (depth == 3 && stack[2] == Place::Row) {
            if (Result<> ok = endCell(); !ok)
                return Failure(ok.reason());
        } else if (depth == 3 && stack[2] == Place::Positions && position > 0) {
            qint64 grosze = 0;
            const QByteArray text = value.trimmed();
            if (!parseGrosze(text.constData(), text.size(), &grosze))
                return Failure(QStringLiteral("%1: pozycja deklaracji P_%2 „%3” nie jest liczbą")
                                   .arg(shown)
                                   .arg(position)
                                   .arg(QString::fromUtf8(text)));
            reg.declaration[position] = grosze / 100;
            position = 0;
        } else if (depth == 3 && stack[2] == Place::Control) {
            const QByteArray text = value.trimmed();
            if (controlCount) {
                reg.controlRows = text.toLongLong();
            } else if (std::strcmp(name, "PodatekNalezny") == 0 &&
                       !parseGrosze(text.constData(), text.size(), &reg.controlTax)) {
                return Failure(
                    QStringLiteral("%1: PodatekNalezny „%2” nie jest liczbą").arg(shown, QString::fromUtf8(text)));
            }
            controlCount = false;
        } else if (depth == 2 && stack[2] == Place::Row) {
            row.firstAmount = quint32(reg.amounts.size());
            row.amountCount = quint8(std::min<size_t>(rowAmounts.size(), 255));
            reg.amounts.insert(reg.amounts.end(), rowAmounts.begin(), rowAmounts.begin() + row.amountCount);
            reg.rows.push_back(row);
            if (progress && (++rowsRead & 0x3FF) == 0) {
                progress->progressPosition(
                    int(std::min<qint64>(xmlTextReaderByteConsumed(r) >> 10, std::numeric_limits<int>::max())));
                progress->pump();
            }
        }
        if (depth >= 1 && depth <= 3)
            stack[depth] = Place::Other;
    }
    if (progress)
        progress->progressHide();
    if (ret != 0 || error.seen) {
        XmlError e = error.first;
        if (e.sourceText.isEmpty() && e.line > 0)
            e.sourceText = Xml::lineOfFile(path, e.line);
        return Failure(QStringLiteral("%1: błąd wczytania pliku XML: %2").arg(shown, Xml::parserMessage(e)));
    }
    if (!rootSeen)
        return Failure(QStringLiteral("%1: plik jest pusty").arg(shown));
    if (!reg.structure.startsWith(QStringLiteral("JPK_V7")))
        return Failure(QStringLiteral("%1 nie jest plikiem JPK_V7M ani JPK_V7K (KodFormularza kodSystemowy=„%2”)")
                           .arg(shown, reg.structure));
    return reg;
}
