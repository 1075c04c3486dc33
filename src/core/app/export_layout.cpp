/*
 * Turns the settings, the mapping grids and the XML schema's elements into Markdown that documents
 * the sales export's layout and the program's table columns. markdown first reads the file format
 * from the controls through formatOf and the schema through SchemaElements::read. For each of five
 * mapping kinds it then builds Row values, with headerRows for the header and recordRows for the
 * others, and table renders each row by looking its name up in the schema. fieldGlossary instead
 * walks the fields of the four document tables. cell and code are the shared escaping helpers that
 * every table cell goes through.
 */
#include "app/export_layout.h"

#include "base/controls.h"
#include "import/mapping_tables.h"
#include "tables/field_def.h"
#include "validate/schema_elements.h"

#include <QDate>
#include <QStringList>
#include <algorithm>

namespace {

// These two lists are parallel: the index from cb_data_ItemIndex picks both the format and its
// example, so their order must stay matched.
const QStringList kDateFormats{QStringLiteral("DD-MM-RRRR"), QStringLiteral("RRRR-MM-DD"), QStringLiteral("DDMMRRRR"),
                               QStringLiteral("RRRRMMDD")};
const QStringList kDateExamples{QStringLiteral("02-08-2023"), QStringLiteral("2023-08-02"), QStringLiteral("02082023"),
                                QStringLiteral("20230802")};

// The parameter is a copy, changed in place. A "|" would split a Markdown table cell, and a line
// break would end the row, so the first is escaped and the second becomes a space.
QString cell(QString text)
{
    return text.replace(u'|', QStringLiteral("\\|")).replace(u'\n', u' ');
}

QString code(const QString &text)
{
    return QStringLiteral("`%1`").arg(text);
}

// "TAK;TRUE;true;" as "`TAK`, `TRUE`, `true`"
QString words(const QString &list)
{
    QStringList out;
    for (const QString &w : list.split(u';', Qt::SkipEmptyParts))
        out.append(code(w));
    return out.join(QStringLiteral(", "));
}

// The phrases for the intro sentence and the Format cells. date and dateExample stay empty when
// the chosen date index is out of range.
struct Format
{
    QString separator, decimal, date, dateExample, codePage, trueWords, falseWords;
};

Format formatOf(const Controls &c)
{
    Format f;
    static const QStringList separators{QStringLiteral("tabulator"), QStringLiteral("`|` (pionowa kreska)"),
                                        QStringLiteral("`;` (średnik)"), QStringLiteral("`,` (przecinek)")};
    // An index outside the four entries, such as -1, gives "nie wybrany" rather than a separator.
    const int sep = c.value(QStringLiteral("cb_separator_ItemIndex")).toInt();
    f.separator = sep >= 0 && sep < separators.size() ? separators.at(sep) : QStringLiteral("nie wybrany");
    // Only index 0 means a decimal comma; every other index, out of range included, means a dot.
    f.decimal = c.value(QStringLiteral("cb_koma_ItemIndex")).toInt() == 0 ? QStringLiteral("przecinek")
                                                                          : QStringLiteral("kropka");
    const int date = c.value(QStringLiteral("cb_data_ItemIndex")).toInt();
    // When the index is out of range, date stays empty, and both formatCell and markdown then say
    // the format is recognised.
    if (date >= 0 && date < kDateFormats.size()) {
        f.date = kDateFormats.at(date);
        f.dateExample = kDateExamples.at(date);
    }
    static const QStringList pages{QStringLiteral("Windows-1250"), QStringLiteral("UTF-8"),
                                   QStringLiteral("DOS (CP852)")};
    const int page = c.value(QStringLiteral("cb_PL_ItemIndex")).toInt();
    // Unlike the separator, an out-of-range code page index falls back to Windows-1250 instead of
    // saying none is chosen.
    f.codePage = page >= 0 && page < pages.size() ? pages.at(page) : QStringLiteral("Windows-1250");
    f.trueWords = words(c.text(QStringLiteral("edx_TRUE_Text")));
    f.falseWords = words(c.text(QStringLiteral("edx_FALSE_Text")));
    return f;
}

// typeText is the type text from the mapping grid, or the "Date" or "String" that headerRows
// derives. Any other text, plain "String" included, is just "tekst".
QString formatCell(const QString &typeText, const Format &f)
{
    if (typeText == QLatin1String("Date"))
        return f.date.isEmpty() ? QStringLiteral("data (format rozpoznawany)")
                                : QStringLiteral("data %1, np. %2").arg(code(f.date), code(f.dateExample));
    if (typeText == QLatin1String("Float"))
        return f.decimal == QLatin1String("przecinek")
                   ? QStringLiteral("liczba z przecinkiem dziesiętnym, minus przed ujemną, np. `-1230,50`")
                   : QStringLiteral("liczba z kropką dziesiętną, minus przed ujemną, np. `-1230.50`");
    if (typeText == QLatin1String("Boolean"))
        return QStringLiteral("tak/nie: %1 albo %2").arg(f.trueWords, f.falseWords);
    if (typeText == QLatin1String("Integer"))
        return QStringLiteral("liczba całkowita");
    if (typeText.startsWith(QLatin1String("String["))) {
        // The size is taken from inside the brackets: "String[60]" gives "60]" after mid(7), then
        // "60" after chopped(1).
        const QString size = typeText.mid(7).chopped(1);
        return QStringLiteral("tekst, do %1 znaków").arg(size);
    }
    return QStringLiteral("tekst");
}

// Gives an empty cell for a field the schema lacks or that has no value list. Up to 12 values are
// listed in full; a longer list, say 40 codes, becomes "kod z listy schematu (40 wartości), np."
// followed by the first three.
QString valuesCell(const SchemaElement *e)
{
    if (!e || e->values.isEmpty())
        return QString();
    QStringList shown;
    for (const QString &v : e->values)
        shown.append(code(v));
    if (shown.size() <= 12)
        return shown.join(QStringLiteral(", "));
    return QStringLiteral("kod z listy schematu (%1 wartości), np. %2")
        .arg(shown.size())
        .arg(shown.mid(0, 3).join(QStringLiteral(", ")));
}

// The cell is empty when there is neither a fallback nor a condition, and the two parts are joined
// by "; " when both are present.
QString emptyCell(const QString &fallback, const QString &condition)
{
    QStringList parts;
    if (!fallback.isEmpty())
        parts.append(QStringLiteral("wartość domyślna %1").arg(code(fallback)));
    if (!condition.isEmpty())
        parts.append(QStringLiteral("warunek %1").arg(code(condition)));
    return parts.join(QStringLiteral("; "));
}

// A dash means the field is not in the schema, which also covers reading no schema at all.
// optional is tested before choice, so an optional element with alternatives reads "nie".
QString requiredCell(const SchemaElement *e)
{
    if (!e)
        return QStringLiteral("—");
    if (e->optional)
        return QStringLiteral("nie");
    if (e->choice.size() > 1) {
        QStringList names;
        for (const QString &n : e->choice)
            names.append(code(n));
        return QStringLiteral("jedno z: %1").arg(names.join(QStringLiteral(", ")));
    }
    return QStringLiteral("tak");
}

struct Row
{
    // position is the field's number in the export line, kept as text; it is empty for a field
    // that the import fills in without one.
    QString position, name, type, fallback, condition;
};

// Each row's name is looked up in the schema. A miss gives a null element, which leaves the
// description and values empty and the required column a dash.
QString table(const QList<Row> &rows, const QHash<QString, SchemaElement> &schema, const Format &f)
{
    QString out = QStringLiteral("| Pole nr | Pole JPK | Znaczenie (opis pola w schemacie) | Wymagane | Format | "
                                 "Dozwolone wartości | Gdy w eksporcie puste |\n"
                                 "|---|---|---|---|---|---|---|\n");
    for (const Row &r : rows) {
        const auto it = schema.constFind(r.name);
        const SchemaElement *e = it == schema.cend() ? nullptr : &it.value();
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n")
                   .arg(r.position.isEmpty() ? QStringLiteral("—") : r.position, code(r.name),
                        cell(e ? e->documentation : QString()), requiredCell(e), formatCell(r.type, f),
                        cell(valuesCell(e)), cell(emptyCell(r.fallback, r.condition)));
    }
    return out;
}

// The fields of a record table that the export gives or the import fills in.
// In the order of the export's fields; those the import fills in without one at the end.
void byPosition(QList<Row> &rows)
{
    // Rows whose position parses as a number come first, in ascending order. Rows without one
    // compare equal, so stable_sort keeps them in grid order: positions "3", "", "1" become "1",
    // "3", "".
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        bool okA = false, okB = false;
        const int pa = a.position.toInt(&okA), pb = b.position.toInt(&okB);
        if (okA != okB)
            return okA;
        return okA && pa < pb;
    });
}

// Row 0 of the grid is skipped. Columns 0, 2, 3, 4 and 5 hold the name, type, position, fallback
// and condition.
QList<Row> recordRows(const MappingGrid &grid)
{
    QList<Row> rows;
    for (int r = 1; r < grid.rowCount(); ++r) {
        Row row{grid.cell(3, r).trimmed(), grid.cell(0, r).trimmed(), grid.cell(2, r).trimmed(),
                grid.cell(4, r).trimmed(), grid.cell(5, r).trimmed()};
        // A row with no position, fallback or condition is one the export does not give and the
        // import does not fill, so it is left out of the table.
        if (row.name.isEmpty() || (row.position.isEmpty() && row.fallback.isEmpty() && row.condition.isEmpty()))
            continue;
        rows.append(row);
    }
    byPosition(rows);
    return rows;
}

QList<Row> headerRows(const MappingGrid &grid)
{
    QList<Row> rows;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString name = grid.cell(0, r).trimmed();
        // The header grid has no type column, so the type comes from the name: a name starting
        // with "Data" is a date and anything else is a string. Column 1 is the position and column
        // 2 the fallback.
        Row row{grid.cell(1, r).trimmed(), name,
                name.startsWith(QLatin1String("Data")) ? QStringLiteral("Date") : QStringLiteral("String"),
                grid.cell(2, r).trimmed(), QString()};
        if (name.isEmpty() || (row.position.isEmpty() && row.fallback.isEmpty()))
            continue;
        rows.append(row);
    }
    // Header rows are not sorted by position: they keep the grid's order.
    return rows;
}

} // namespace

namespace ExportLayout {

QString markdown(const Controls &controls, const MappingTables &maps, const QStringList &schemaPaths)
{
    const Format f = formatOf(controls);
    const QHash<QString, SchemaElement> schema = SchemaElements::read(schemaPaths);
    QString out =
        QStringLiteral("Pola oddziela %1; separator dziesiętny: %2; daty: %3; strona kodowa: %4; "
                       "„prawda”: %5; „fałsz”: %6. Pole nr to numer pola w linii eksportu (1 — pierwsze). "
                       "Pól, których tu nie ma, eksport nie podaje; w pliku JPK zostają puste.\n")
            .arg(f.separator, f.decimal, f.date.isEmpty() ? QStringLiteral("format rozpoznawany") : code(f.date),
                 f.codePage, f.trueWords, f.falseWords);
    // The order of this array is the order of the sections in the output.
    const struct
    {
        MappingTables::Kind kind;
        const char *title;
    } parts[] = {
        {MappingTables::NAG, "Nagłówek (`Naglowek`, `Podmiot1`)"},
        {MappingTables::FAK, "Faktury (`Faktura`)"},
        {MappingTables::POS, "Wiersze faktur (`FakturaWiersz`)"},
        {MappingTables::ZAM, "Zamówienia (`Zamowienie`, dla faktur zaliczkowych)"},
        {MappingTables::ZPOS, "Wiersze zamówień (`ZamowienieWiersz`)"},
    };
    for (const auto &part : parts) {
        const MappingGrid &grid = maps.grid(part.kind);
        const QList<Row> rows = part.kind == MappingTables::NAG ? headerRows(grid) : recordRows(grid);
        out += QStringLiteral("\n#### %1\n\n").arg(QString::fromUtf8(part.title));
        // An empty part gets one sentence instead of a table with only a heading.
        out += rows.isEmpty() ? QStringLiteral("Eksport nie podaje tych danych.\n") : table(rows, schema, f);
        // the KSeF number is no JPK_FA field, but the reconciliation with JPK_V7 compares it: said
        // whether the export gives it or not
        if (part.kind == MappingTables::FAK &&
            std::none_of(rows.begin(), rows.end(), [](const Row &r) { return r.name == u"NrKSeF"; }))
            out += QStringLiteral("\nNumer KSeF faktury (`NrKSeF`): eksport go nie podaje. Pole nie trafia do "
                                  "pliku JPK_FA, ale „Uzgodnij z JPK_V7” porównuje je z numerami KSeF ewidencji; "
                                  "bez niego numerów nie porównuje (ostrzeżenie U08). Jeśli eksport ma kolumnę z "
                                  "numerem KSeF, wpisz jej numer pola w wierszu `NrKSeF` tabeli połączeń faktur.\n");
    }
    return out;
}

// The sections follow the order of the parts array, and each field appears in tableFields order.
QString fieldGlossary(const QStringList &schemaPaths)
{
    const QHash<QString, SchemaElement> schema = SchemaElements::read(schemaPaths);
    const struct
    {
        TableKind kind;
        const char *title;
    } parts[] = {
        {TableKind::FAK, "Faktury (strona „Faktury”, lista i formularz)"},
        {TableKind::POZ, "Wiersze faktur"},
        {TableKind::ZAM, "Zamówienia (strona „Zamówienia (dla zaliczek)”)"},
        {TableKind::ZPOZ, "Wiersze zamówień"},
    };
    QString out;
    for (const auto &part : parts) {
        out += QStringLiteral(
                   "\n#### %1\n\n| Kolumna w tabeli | Pole JPK | Co zawiera (opis pola w schemacie) | Rodzaj |\n"
                   "|---|---|---|---|\n")
                   .arg(QString::fromUtf8(part.title));
        for (const FieldDef &field : tableFields(part.kind)) {
            // Fields whose format is "hidden" are not shown in the grid, so they are left out here
            // as well.
            if (field.format == QLatin1String("hidden"))
                continue;
            const auto it = schema.constFind(field.name);
            QString kind;
            switch (field.type) {
            case FieldType::Date:
                kind = QStringLiteral("data");
                break;
            case FieldType::Float:
                // A Float with more than two decimals is called a number; two or fewer make it an
                // amount.
                kind = fieldDecimals(field) > 2 ? QStringLiteral("liczba") : QStringLiteral("kwota");
                break;
            case FieldType::Boolean:
                kind = QStringLiteral("tak/nie");
                break;
            case FieldType::Integer:
                kind = QStringLiteral("liczba całkowita");
                break;
            case FieldType::String:
                kind = QStringLiteral("tekst");
                break;
            }
            // Values are appended only for a list of 1 to 12 entries, unquoted. A longer list is
            // not mentioned here, unlike valuesCell, which summarises it.
            if (it != schema.cend() && !it->values.isEmpty() && it->values.size() <= 12)
                kind += QStringLiteral(": ") + QStringList(it->values).join(QStringLiteral(", "));
            // the program's own fields have no element in the schema: their meaning is the program's
            const QString meaning =
                it != schema.cend() ? it->documentation
                : field.name == u"NrKSeF"
                    ? QStringLiteral(
                          "Numer faktury w Krajowym Systemie e-Faktur – pole tylko tego programu: nie ma go w "
                          "JPK_FA(4) i nie trafia do pliku; porównywany z `NrKSeF` ewidencji JPK_V7 "
                          "(„Uzgodnij z JPK_V7”)")
                    : QString();
            out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                       .arg(cell(field.label.isEmpty() ? field.name : field.label), code(field.name), cell(meaning),
                            cell(kind));
        }
    }
    // mid(1) drops the newline that opens the first section's heading.
    return out.mid(1);
}

} // namespace ExportLayout
