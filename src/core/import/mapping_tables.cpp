/*
 * Holds the six mapping grids of an import, indexed by Kind, each with a flag marking it as
 * changed since it was last stored. Loading a file, rebuilding a record table or typing an edit
 * key sets the flag. storeInSettings writes only flagged grids and clears their flags;
 * buildDefaults refills every grid and clears every flag. Grids go to the settings file as their
 * stored string under a short key, and to files as the grid stream or, for a .csv path, as CSV.
 * Failures are reported with the path and the reason, and the call returns false.
 */
#include "import/mapping_tables.h"

#include "base/report.h"
#include "base/safe_file.h"
#include "base/settings_file.h"
#include "tables/document_tables.h"

#include <QFile>
#include <QSaveFile>

namespace {
// Two entries in Qt's file-dialog filter form, split by ";;": the grid stream files and the CSV
// files.
const QString kFilter =
    QStringLiteral("Pliki TabeliPołaczenia (*.ccv);;Tabela połączeń dla arkusza, CSV UTF-8 ze średnikami (*.csv)");
}

// The grids stand in the same order as the names in kindOf and the keys in storedKey, since all
// three are indexed by kind. Column counts match the builders: 3 for the header map, 6 for each
// record map and 2 for the substitution map.
MappingTables::MappingTables()
    : m_grids{MappingGrid(QStringLiteral("SG_NAG"), 3, 1),   MappingGrid(QStringLiteral("tab_FAK"), 6, 3),
              MappingGrid(QStringLiteral("tab_POS"), 6, 3),  MappingGrid(QStringLiteral("tab_ZAM"), 6, 3),
              MappingGrid(QStringLiteral("tab_ZPOS"), 6, 3), MappingGrid(QStringLiteral("SG_DEFAULT"), 2, 1)}
{
}

// Case-insensitive, so "tab_fak" gives 1; an unknown name gives -1.
int MappingTables::kindOf(const QString &gridName)
{
    const char *names[] = {"SG_NAG", "tab_FAK", "tab_POS", "tab_ZAM", "tab_ZPOS", "SG_DEFAULT"};
    for (int k = 0; k < KindCount; ++k)
        if (gridName.compare(QLatin1String(names[k]), Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// Indexes its table directly, so kind must be below KindCount.
QString MappingTables::storedKey(Kind kind)
{
    const char *keys[] = {"NAG", "FAK", "POZ", "ZAM", "ZPOZ", "DEF"};
    return QString::fromLatin1(keys[kind]);
}

// ASCII only: '#', parentheses, digits, '@', letters and '|'. A space, other punctuation or a
// letter with a diacritic does not mark the grid as changed.
bool MappingTables::isEditKey(QChar character)
{
    const char16_t c = character.unicode();
    return c == u'#' || c == u'(' || c == u')' || (c >= u'0' && c <= u'9') || c == u'@' || (c >= u'A' && c <= u'Z') ||
           (c >= u'a' && c <= u'z') || c == u'|';
}

// Once set, the flag stays until storeInSettings or buildDefaults clears it; a later non-edit key
// does not unset it.
void MappingTables::keyTyped(Kind kind, QChar character)
{
    if (!m_save[kind])
        m_save[kind] = isEditKey(character);
}

// Order tables start at their second field (firstField 1), so their row 1 stays empty. All flags
// are cleared, so the defaults reach the settings file only after a change.
void MappingTables::buildDefaults(const DocumentTables &tables)
{
    BuildRecordMap(tables.invoices, m_grids[FAK], 0);
    BuildRecordMap(tables.invoiceLines, m_grids[POS], 0);
    BuildRecordMap(tables.orders, m_grids[ZAM], 1);
    BuildRecordMap(tables.orderLines, m_grids[ZPOS], 1);
    BuildSubstMap(m_grids[DEF]);
    BuildHeaderMap(m_grids[NAG]);
    for (bool &flag : m_save)
        flag = false;
}

// A kind with no stored value keeps what it has. Restoring sets no flag, so an unchanged grid is
// not written back.
void MappingTables::restoreFromSettings(const SettingsFile &settings, const QString &section)
{
    for (Kind kind : {NAG, FAK, POS, DEF, ZAM, ZPOS})
        if (const auto value = settings.value(section, storedKey(kind)))
            m_grids[kind].restoreStoredValue(*value);
}

// Only flagged grids are written, and each flag is cleared right after its grid.
void MappingTables::storeInSettings(SettingsFile &settings, const QString &section)
{
    for (Kind kind : {NAG, FAK, POS, ZAM, ZPOS, DEF}) {
        if (!m_save[kind])
            continue;
        settings.setValue(section, storedKey(kind), m_grids[kind].storedValue());
        m_save[kind] = false;
    }
}

// The format follows the extension alone. CSV is read into a copy that is committed only on
// success. A grid stream is checked first and read only when it passes. Either way, a failed load
// leaves the grid unchanged.
bool MappingTables::loadFile(Kind kind, const QString &path, Report &report)
{
    const Result<QByteArray> bytes = readFileCapped(path, kMaxSmallFile);
    if (!bytes) {
        report.error(Report::Code::Io, applicationTitle(),
                     QStringLiteral("Nie można otworzyć pliku połączenia %1:\r%2").arg(path, bytes.reason()));
        return false;
    }
    // a plain CSV form for a spreadsheet, beside the program's own grid stream
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        MappingGrid read = m_grids[kind];
        if (const Result<> csv = read.readCsv(*bytes); !csv) {
            report.error(Report::Code::InvalidInput, applicationTitle(),
                         QStringLiteral("Nie można otworzyć pliku połączenia %1:\r%2").arg(path, csv.reason()));
            return false;
        }
        m_grids[kind] = read;
        m_save[kind] = true;
        return true;
    }
    const Result<int> rows = MappingGrid::checkGridStream(*bytes);
    if (!rows) {
        report.error(Report::Code::InvalidInput, applicationTitle(),
                     QStringLiteral("Nie można otworzyć pliku połączenia %1:\r%2").arg(path, rows.reason()));
        return false;
    }
    m_grids[kind].readGridStream(*bytes);
    m_save[kind] = true;
    // checkGridStream counts every row, while readGridStream stops at kMaxStreamRows. A stream of
    // 1200 rows loads its first 1000 and still succeeds, with this note in the report.
    if (*rows > MappingGrid::kMaxStreamRows)
        report.info(QStringLiteral("Plik połączenia %1 ma %2 wierszy; wczytano pierwsze %3, "
                                   "pozostałe pominięto (żadna tabela połączeń nie ma ich tylu).")
                        .arg(path)
                        .arg(*rows)
                        .arg(MappingGrid::kMaxStreamRows));
    return true;
}

// Picks the format by extension, as loadFile does. The chain stops at the first step that fails,
// and the report then carries the file's error text.
bool MappingTables::saveFile(Kind kind, const QString &path, Report &report) const
{
    SafeFile file(path);
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    if (file.open() && file.write(csv ? m_grids[kind].writeCsv() : m_grids[kind].writeGridStream()) && file.commit())
        return true;
    report.error(Report::Code::Io, applicationTitle(),
                 QStringLiteral("Nie można zapisać pliku połączenia %1:\r%2").arg(path, file.errorString()));
    return false;
}

QString MappingTables::fileFilter()
{
    return kFilter;
}

// Record maps get the same firstField as in buildDefaults and are flagged. The header and
// substitution maps are rebuilt without a flag, so their defaults are not stored unless something
// else flags them. KindCount does nothing.
void MappingTables::rebuild(Kind kind, const DocumentTables &tables)
{
    const DocumentTables &t = tables;
    switch (kind) {
    case NAG:
        BuildHeaderMap(m_grids[NAG]); // the flag is not set
        break;
    case FAK:
        BuildRecordMap(t.invoices, m_grids[FAK], 0);
        m_save[FAK] = true;
        break;
    case POS:
        BuildRecordMap(t.invoiceLines, m_grids[POS], 0);
        m_save[POS] = true;
        break;
    case ZAM:
        BuildRecordMap(t.orders, m_grids[ZAM], 1);
        m_save[ZAM] = true;
        break;
    case ZPOS:
        BuildRecordMap(t.orderLines, m_grids[ZPOS], 1);
        m_save[ZPOS] = true;
        break;
    case DEF:
        BuildSubstMap(m_grids[DEF]); // the flag is not set
        break;
    case KindCount:
        break;
    }
}

// Built once, at the first call, and shared afterwards. It explains the record tables' position,
// default value and IF columns with examples.
QString MappingTables::helpText()
{
    // two lines keep their trailing space
    static const QString text =
        QString::fromUtf8("Objaśnienie do Tabel Połączeń:\n"
                          "\n"
                          "[#pozycji]\n"
                          "  - to kolejny numer pola z wczytywanego wiersza (od 1)\n"
                          "  - pozostawinie pustego pola lub wpisanie cyfry 0 - znaczy się nie ma skąd \n"
                          "pobrać danych\n"
                          "\n"
                          "[Wartość domyślna]\n"
                          " Wstawiana automatycznie - jeżeli [#pozycja] jest pusta,\n"
                          " lub odczytana wartość tego pola(#pozyji).AsString jest pusta.\n"
                          " Wartość ta może być zwykłym tekstem lub funkcją:\n"
                          "  #(nn) - w to miejsce zostanie wstawiona wartość z\n"
                          "          pola #nn z tablicy wartości podstawialnych\n"
                          "  #(@nn) - w to miejsce zostanie wstawiona wartość z pola(@nn).AsString\n"
                          "  #(@nn:T) - w to miejsce zostanie wstawiona wartość z wiersza\n"
                          "             tabeli podstawień wynikająca w wartości pola(@nn).AsInteger\n"
                          "  #(@nn:[p1=w1|p2=w2|p3=w3|...]) - jeżeli wartość z pola \n"
                          "            (@nn).AsString =  p1.AsString\n"
                          "             to postawiona będzie wartość w1.AsString,\n"
                          "            i odpowienio p2 to w2,  itd ...\n"
                          "przykłady pola:\n"
                          "  Adres #(@11), ulica #(@12)  // mieszanka tekstu i wartości pól 11 i 12\n"
                          "  Brak adresu                 // zwykły tekst\n"
                          "  #(3)                        // wartość 3 wiersz tabeli podstawień\n"
                          "  (brak)                      // złykły tekst\n"
                          "  #(@3) to właśnie #(@3:T)  // (wartość pola nr3)+\"to właśnie \"+wartość\n"
                          "                                  z tabeli podstawienia z wiersza wynikającego\n"
                          "                                  z numeru wg wartości pola\n"
                          "\n"
                          "[warunek IF]\n"
                          "Sprawdany przed wypełnieniem pola:\n"
                          "składnia:\n"
                          "  @IF(Nr|Wartosc) lub @IF(Nr|Wartosc|Akcja)\n"
                          "to spełnienie warunku:\n"
                          " Jeżeli pole(Nr).AsString = \"Wartosc\" to pole zostanie wypełnione.\n"
                          " Jeżeli występuje parametr \"Akcja\" to w zależności od parametru przy\n"
                          " spełnieniu warunku nastąpi:\n"
                          "IGNORE : wypełnienie pola zostanie zignorowane\n"
                          "ABORT  : zostanie przerwane wypełnianie dla całgo wiersza\n"
                          "DEF    : w pole zostanie wstawiona wartość z \"Wartości domyślnej\"\n"
                          "Funkcja odwrotna tej samej składni to @IFN()\n"
                          "\n"
                          "pzykład:\n"
                          "@IF(14||ABORT) - co oznacza, że jeżeli pole(14) jest puste zostanie\n"
                          "                 przerwane wypełnienie całego wiersz\n"
                          "@(IF(8|-|DEF)  - jeżeli pole(8) = \"-\" to wstawiona zostanie wartość z\n"
                          "                 pozycji DEF np. \"(brak NIP)\"\n"
                          "@(IF(9|-|IGNORE) jeżeli pole(9) = \"-\" to nie wypełniaj\n"
                          "\n"
                          "Uwaga - wielkość liter ma znaczenie.\n");
    return text;
}
