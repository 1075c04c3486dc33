/*
 * Keeps a mapping table as rows of text cells and moves it between the grid, the grid stream
 * (Windows-1250 cells, 0x00 between cells, 0x01 closing each row), a semicolon CSV in UTF-8, and a
 * settings string in which those two bytes become visible characters. readGridStream checks
 * nothing itself, so a stream from a file is meant to pass checkGridStream first. Reading a stream
 * caps rows at kMaxStreamRows and never widens the grid past its layout columns, while setCell
 * widens m_columns freely. The builders at the end fill the default layouts.
 */
#include "import/mapping_grid.h"

#include "base/text_codec.h"
#include "tables/document_table.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QByteArray toCp1250(const QString &text)
{
    return TextCodec::toWindows1250(text);
}

// A new decoder on each call, so nothing carries over from one cell's bytes to the next.
QString fromCp1250(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(bytes);
}

} // namespace

// m_layoutColumns keeps this width for good; m_columns may grow later through setCell, and only
// m_layoutColumns limits what a stream writes.
MappingGrid::MappingGrid(const QString &name, int columns, int fixedColumns)
    : m_name(name), m_columns(columns), m_layoutColumns(columns), m_fixed(fixedColumns)
{
}

// Rows may be shorter than columnCount, because clearCells empties them and setCell pads only as
// far as it writes. A cell past a row's end reads as empty, as does any out-of-range position.
QString MappingGrid::cell(int column, int row) const
{
    if (row < 0 || row >= m_rows.size() || column < 0)
        return QString();
    const QStringList &r = m_rows.at(row);
    return column < r.size() ? r.at(column) : QString();
}

// Grows the rows, and the cells of the row, up to the position. For example, setCell(4, 2, "x") on
// an empty three-column grid leaves three rows, row 2 with five cells, and columnCount 5; negative
// positions are ignored.
void MappingGrid::setCell(int column, int row, const QString &text)
{
    if (row < 0 || column < 0)
        return;
    while (m_rows.size() <= row)
        m_rows.append(QStringList());
    if (column >= m_columns)
        m_columns = column + 1;
    QStringList &r = m_rows[row];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
}

void MappingGrid::setRowCount(int rows)
{
    while (m_rows.size() < rows)
        m_rows.append(QStringList());
    while (m_rows.size() > rows)
        m_rows.removeLast();
}

void MappingGrid::clearCells()
{
    for (QStringList &r : m_rows)
        r.clear();
}

// Compares through cell(), so a short row equals one padded with empty strings; names, fixed
// columns and column widths are not compared.
bool MappingGrid::operator==(const MappingGrid &other) const
{
    if (rowCount() != other.rowCount() || columnCount() != other.columnCount())
        return false;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (cell(c, r) != other.cell(c, r))
                return false;
    return true;
}

// Each row gets exactly m_columns cells, padded with empty ones: with two columns, a row of "a"
// and "" gives the bytes 'a', 0x00, 0x01.
QByteArray MappingGrid::writeGridStream() const
{
    QByteArray out;
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < m_columns; ++c) {
            if (c > 0)
                out.append('\0');
            out.append(toCp1250(cell(c, r)));
        }
        out.append('\1');
    }
    return out;
}

// Walks the bytes once: each 0x00 adds a cell, and each 0x01 closes a row and checks its width
// against the first row's. "a\0b\1c\0d\1" gives 2 rows of 2 cells. Tabs pass; other bytes below
// 0x20 fail. Rows past kMaxStreamRows are still counted, so a caller can tell that reading will
// cut the stream.
Result<int> MappingGrid::checkGridStream(const QByteArray &stream)
{
    if (stream.isEmpty())
        return Failure(QStringLiteral("plik jest pusty"));
    if (!stream.endsWith('\1'))
        return Failure(QStringLiteral("to nie jest plik tabeli połączeń (nie kończy się końcem wiersza tabeli)"));
    // cells starts at 1 because n separators make n + 1 cells; width -1 means no row has closed
    // yet.
    int rows = 0, cells = 1, width = -1;
    for (const char byte : stream) {
        const auto u = static_cast<unsigned char>(byte);
        if (byte == '\0') {
            ++cells;
        } else if (byte == '\1') {
            if (width >= 0 && cells != width)
                return Failure(QStringLiteral("to nie jest plik tabeli połączeń (wiersz %1 ma %2 komórek, "
                                              "a poprzednie %3)")
                                   .arg(rows + 1)
                                   .arg(cells)
                                   .arg(width));
            width = cells;
            cells = 1;
            ++rows;
        } else if (u < 0x20 && byte != '\t') {
            return Failure(QStringLiteral("to nie jest plik tabeli połączeń (znak sterujący o kodzie %1 w wierszu %2)")
                               .arg(u)
                               .arg(rows + 1));
        }
    }
    if (width < 2)
        return Failure(QStringLiteral("to nie jest plik tabeli połączeń (wiersze mają po jednej komórce)"));
    return rows;
}

// Takes the stream without checking it. A row with fewer cells than the grid leaves its remaining
// cells as they were, and bytes after the last 0x01 form no complete row.
void MappingGrid::readGridStream(const QByteArray &stream)
{
    // a record table has a row per field (58 at most), the substitutions 41
    const int rowsBefore = rowCount();
    int c = 0, r = 0;
    QByteArray buffer;
    for (char byte : stream) {
        if (r >= kMaxStreamRows)
            break; // no mapping table has so many rows: the rest is no table of ours
        if (byte == '\0' || byte == '\1') {
            // cells beyond the table's own columns are not taken: a stream never widens it
            if (c < m_layoutColumns)
                setCell(c, r, fromCp1250(buffer));
            buffer.clear();
            if (byte == '\0') {
                ++c;
            } else {
                ++r;
                c = 0;
            }
        } else {
            buffer.append(byte);
        }
    }
    // The row count becomes the number of complete rows read (a trailing row without its
    // end does not count), unless the grid had more rows: those keep their cells.
    if (rowsBefore <= r)
        setRowCount(r);
}

// Also quotes a cell that starts or ends with a space, and doubles its quotes: a"b is written as
// "a""b". Row 0, the captions, is written like any other row.
QByteArray MappingGrid::writeCsv() const
{
    // a byte-order mark first: spreadsheets then read the file as UTF-8
    QByteArray out("\xEF\xBB\xBF");
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < m_columns; ++c) {
            if (c > 0)
                out.append(';');
            const QString text = cell(c, r);
            const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
                                text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ');
            if (!quoted) {
                out.append(text.toUtf8());
                continue;
            }
            out.append('"');
            out.append(QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")).toUtf8());
            out.append('"');
        }
        out.append("\r\n");
    }
    return out;
}

// Parses and checks the whole text before touching the grid, so any failure leaves the grid as it
// was.
Result<> MappingGrid::readCsv(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString all = utf8.decode(text);
    if (utf8.hasError())
        return Failure(QStringLiteral("plik nie jest tekstem UTF-8"));
    // the cells, row by row: ";" between them, a cell in quotes may hold ";", a quote (doubled)
    // and a line break
    QList<QStringList> rows;
    QStringList row;
    QString cellText;
    bool inQuotes = false, quotedCell = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar ch = all.at(i);
        if (inQuotes) {
            if (ch == u'"' && i + 1 < all.size() && all.at(i + 1) == u'"') {
                cellText += u'"';
                ++i;
            } else if (ch == u'"') {
                inQuotes = false;
            } else {
                cellText += ch;
            }
            continue;
        }
        // A quote opens quoted text only as a cell's first character. Elsewhere, or after a quoted
        // part has closed, it is kept as text, as is anything that follows the closing quote.
        if (ch == u'"' && cellText.isEmpty() && !quotedCell) {
            inQuotes = quotedCell = true;
        } else if (ch == u';') {
            row << cellText;
            cellText.clear();
            quotedCell = false;
        } else if (ch == u'\r' || ch == u'\n') {
            // CR LF counts as one break, and a lone CR or LF also ends a row; an empty line gives
            // a row of one empty cell.
            if (ch == u'\r' && i + 1 < all.size() && all.at(i + 1) == u'\n')
                ++i;
            row << cellText;
            rows << row;
            row.clear();
            cellText.clear();
            quotedCell = false;
            if (rows.size() > kMaxStreamRows)
                return Failure(QStringLiteral("plik ma więcej niż %1 wierszy – żadna tabela połączeń nie ma ich tylu")
                                   .arg(kMaxStreamRows));
        } else {
            cellText += ch;
        }
    }
    if (inQuotes)
        return Failure(QStringLiteral("cudzysłów otwarty w wierszu %1 nie jest zamknięty").arg(rows.size() + 1));
    // A last row without a line break still counts; a final break adds no empty row.
    if (!cellText.isEmpty() || !row.isEmpty()) {
        row << cellText;
        rows << row;
    }
    if (rows.isEmpty())
        return Failure(QStringLiteral("plik jest pusty"));
    // the first row names the columns as the grid does: a CSV of another table is no table of this one
    QStringList captions;
    for (int c = 0; c < m_columns; ++c)
        captions << cell(c, 0);
    if (rows.first() != captions)
        return Failure(QStringLiteral("pierwszy wiersz pliku to nie nagłówek tej tabeli połączeń (oczekiwano: %1)")
                           .arg(captions.join(u';')));
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (rows.at(r).size() != m_columns)
            return Failure(QStringLiteral("wiersz %1 ma %2 komórek, a tabela połączeń %3")
                               .arg(r + 1)
                               .arg(rows.at(r).size())
                               .arg(m_columns));
    // Row 0 keeps its captions, which already equal the file's first row; every other cell is
    // overwritten.
    setRowCount(int(rows.size()));
    for (qsizetype r = 1; r < rows.size(); ++r)
        for (int c = 0; c < m_columns; ++c)
            setCell(c, int(r), rows.at(r).at(c));
    return {};
}

// Decodes the stream back into text and swaps the two separator characters for U+0171 and U+02D9,
// so the result holds no U+0000 or U+0001.
QString MappingGrid::storedValue() const
{
    QString text = fromCp1250(writeGridStream());
    text.replace(QChar(0), QChar(0x0171));
    text.replace(QChar(1), QChar(0x02D9));
    return text;
}

// An empty value leaves the grid as it is. The stream rebuilt here goes to readGridStream without
// checkGridStream.
void MappingGrid::restoreStoredValue(const QString &value)
{
    if (value.isEmpty())
        return;
    QString text = value;
    text.replace(QChar(0x0171), QChar(0));
    text.replace(QChar(0x02D9), QChar(1));
    readGridStream(toCp1250(text));
}

// Row 0 gets the captions, and row i + 1 gets field i's name, label and type text. With firstField
// 1, row 1 stays empty, and the last three columns of every field row stay empty.
void BuildRecordMap(const DocumentTable &table, MappingGrid &grid, int firstField)
{
    grid.clearCells();
    grid.setRowCount(table.fieldCount() + 1);
    grid.setColumnWidths({110, 270, 65, 50, 140, 180});
    const char *headers[] = {"Nazwa pola", "Opis pola", "Typ pola", "#pozycji", "wartość domyślna", "warunek IF"};
    for (int c = 0; c < 6; ++c)
        grid.setCell(c, 0, QString::fromUtf8(headers[c]));
    for (int i = firstField; i < table.fieldCount(); ++i) {
        const FieldDef &f = table.fields().at(i);
        grid.setCell(0, i + 1, f.name);
        grid.setCell(1, i + 1, f.label);
        grid.setCell(2, i + 1, fieldTypeText(f));
    }
}

QStringList headerMapNames()
{
    return {QStringLiteral("DataOd"),      QStringLiteral("DataDo"),     QStringLiteral("KodUrzedu"),
            QStringLiteral("NIP"),         QStringLiteral("PelnaNazwa"), QStringLiteral("KodKraju"),
            QStringLiteral("Wojewodztwo"), QStringLiteral("Powiat"),     QStringLiteral("Gmina"),
            QStringLiteral("Ulica"),       QStringLiteral("NrDomu"),     QStringLiteral("NrLokalu"),
            QStringLiteral("Miejscowosc"), QStringLiteral("KodPocztowy")};
}

// Fifteen rows: the captions, then one row per header element name, each numbered with its own
// position, 1 to 14.
void BuildHeaderMap(MappingGrid &grid)
{
    grid.clearCells();
    grid.setRowCount(15);
    grid.setColumnWidths({180, 60, 180});
    grid.setCell(0, 0, QStringLiteral("Opis"));
    grid.setCell(1, 0, QStringLiteral("#pozycji"));
    grid.setCell(2, 0, QStringLiteral("wartość domyślna"));
    const QStringList names = headerMapNames();
    for (int r = 1; r <= names.size(); ++r) {
        grid.setCell(0, r, names.at(r - 1));
        grid.setCell(1, r, QString::number(r));
    }
}

// Forty-one rows: the captions, then rows numbered 1 to 40 with an empty substitution text.
void BuildSubstMap(MappingGrid &grid)
{
    grid.clearCells();
    grid.setRowCount(41);
    grid.setColumnWidths({40, 360});
    grid.setCell(0, 0, QStringLiteral("#def"));
    grid.setCell(1, 0, QStringLiteral("podstaw"));
    for (int r = 1; r <= 40; ++r)
        grid.setCell(0, r, QString::number(r));
}
