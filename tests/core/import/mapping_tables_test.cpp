/*
 * Tests how mapping grids are built, written, read back and stored, and how MappingTables and
 * Workspace drive them. A grid is laid out by BuildSubstMap, BuildRecordMap or BuildHeaderMap, and
 * then has two serial forms. writeGridStream/readGridStream use a byte stream where '\0' ends a
 * cell and '\1' ends a row. storedValue/restoreStoredValue use a string with "ű" and "˙" in those
 * roles, as kept in the settings file. Save flags are set per kind by edit keys, and Workspace's
 * newMap, loadMap and saveMap answer through a RecordingPort whose queued answers and files take
 * the place of the user's replies.
 */
#include "app/workspace.h"
#include "base/settings_file.h"
#include "import/mapping_tables.h"
#include "support/recording_port.h"
#include "support/temp_home.h"
#include "tables/document_tables.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(MappingGrid, SubstitutionTableAsBuilt)
{
    // The substitution grid is a caption row followed by rows numbered 1 to 40 with empty second
    // cells, so the expected stream and stored string are grown together in one loop.
    MappingGrid grid(QStringLiteral("SG_DEFAULT"), 2, 1);
    BuildSubstMap(grid);
    // The last cell of a row has no '\0' of its own, only the row end: row 1 writes "1", '\0',
    // then an empty cell closed by '\1'.
    QByteArray expected = QByteArray("#def") + '\0' + "podstaw" + '\1';
    // Same layout as the stream, with "ű" after each cell but the last and "˙" after each row.
    QString stored = QStringLiteral("#defűpodstaw˙");
    for (int r = 1; r <= 40; ++r) {
        expected += QByteArray::number(r) + '\0' + '\1';
        stored += QString::number(r) + QStringLiteral("ű˙");
    }
    EXPECT_EQ(grid.writeGridStream(), expected);
    EXPECT_EQ(grid.storedValue(), stored);
}

TEST(MappingGrid, RecordTablesAsBuilt)
{
    RecordingPort port;
    DocumentTables t;
    MappingGrid fak(QStringLiteral("tab_FAK"), 6, 3), zam(QStringLiteral("tab_ZAM"), 6, 3);
    BuildRecordMap(t.invoices, fak, 0);
    BuildRecordMap(t.orders, zam, 1);
    // 59 rows are a caption row and 58 field rows, the last of them NrKSeF at row 58.
    EXPECT_EQ(fak.rowCount(), 59);
    // Going by these captions and the cells checked below, column 0 holds the field name, 1 its
    // description, 2 its type, 3 the position in the import line, 4 the default and 5 the IF
    // condition.
    EXPECT_EQ(fak.cell(0, 0), QStringLiteral("Nazwa pola"));
    EXPECT_EQ(fak.cell(5, 0), QStringLiteral("warunek IF"));
    EXPECT_EQ(fak.cell(0, 3), QStringLiteral("P_2A"));
    EXPECT_EQ(fak.cell(1, 3), QStringLiteral("NumerFaktury"));
    EXPECT_EQ(fak.cell(2, 3), QStringLiteral("String[256]"));
    EXPECT_EQ(fak.cell(2, 2), QStringLiteral("Date"));
    EXPECT_EQ(fak.cell(2, 30), QStringLiteral("Boolean"));
    // One width for each of the six columns.
    EXPECT_EQ(fak.columnWidths(), QList<int>({110, 270, 65, 50, 140, 180}));
    EXPECT_EQ(fak.cell(0, 58), QStringLiteral("NrKSeF"));
    // a table stored before the KSeF number had its row reads as it was, and the row is there
    MappingGrid stored(QStringLiteral("tab_FAK"), 6, 3);
    BuildRecordMap(t.invoices, stored, 0);
    // A position is set and the grid is cut to 58 rows, giving a stored value that lacks the last
    // field's row.
    stored.setCell(3, 3, QStringLiteral("2"));
    stored.setRowCount(58);
    MappingGrid restored(QStringLiteral("tab_FAK"), 6, 3);
    BuildRecordMap(t.invoices, restored, 0);
    // Restoring the shorter value fills the rows it has and leaves the layout's 59th row in place
    // with an empty position cell.
    restored.restoreStoredValue(stored.storedValue());
    EXPECT_EQ(restored.rowCount(), 59);
    EXPECT_EQ(restored.cell(3, 3), QStringLiteral("2"));
    EXPECT_EQ(restored.cell(0, 58), QStringLiteral("NrKSeF"));
    EXPECT_EQ(restored.cell(3, 58), QString());
    // The order grid is built with 4 rows, and its row 1 carries no field name.
    EXPECT_EQ(zam.rowCount(), 4);
    EXPECT_EQ(zam.cell(0, 1), QString()); // idx is not listed
    EXPECT_EQ(zam.cell(0, 2), QStringLiteral("P_2AZ"));
    EXPECT_EQ(zam.cell(2, 3), QStringLiteral("Float"));
    MappingGrid nag(QStringLiteral("SG_NAG"), 3, 1);
    BuildHeaderMap(nag);
    // The header map has 15 rows; row 14 holds its own number "14" in column 1.
    EXPECT_EQ(nag.rowCount(), 15);
    EXPECT_EQ(nag.cell(0, 14), QStringLiteral("KodPocztowy"));
    EXPECT_EQ(nag.cell(1, 14), QStringLiteral("14"));
}

TEST(MappingGrid, SavedAndReloadedTableIsIdentical)
{
    RecordingPort port;
    DocumentTables t;
    MappingGrid grid(QStringLiteral("tab_POS"), 6, 3);
    BuildRecordMap(t.invoiceLines, grid, 0);
    grid.setCell(3, 2, QStringLiteral("2"));
    // A default with an en dash and Polish letters, so both serial forms must carry non-ASCII
    // text.
    grid.setCell(4, 3, QStringLiteral("Kraj: #(@4) – zażółć"));
    grid.setCell(5, 4, QStringLiteral("@IF(5||ABORT)"));
    MappingGrid again(QStringLiteral("tab_POS"), 6, 3);
    BuildRecordMap(t.invoiceLines, again, 0);
    // A cell filled before reading shows that readGridStream clears cells the stream leaves empty
    // instead of keeping them.
    again.setCell(4, 5, QStringLiteral("leftover"));
    again.readGridStream(grid.writeGridStream());
    EXPECT_EQ(again.cell(4, 5), QString());
    EXPECT_TRUE(again == grid);
    MappingGrid fromStored(QStringLiteral("tab_POS"), 6, 3);
    fromStored.restoreStoredValue(grid.storedValue());
    EXPECT_TRUE(fromStored == grid);
    // "ű" inside a cell splits it when it comes back from the settings file
    grid.setCell(4, 1, QStringLiteral("aűb"));
    fromStored.restoreStoredValue(grid.storedValue());
    EXPECT_EQ(fromStored.cell(4, 1), QStringLiteral("a"));
    EXPECT_EQ(fromStored.cell(5, 1), QStringLiteral("b"));
}

TEST(MappingGrid, ReadingAStreamKeepsTheLayoutsColumnsAndDropsAnUnfinishedRow)
{
    MappingGrid grid(QStringLiteral("x"), 2, 1);
    // Traced: row 0 gets "a" and "b", "c" falls past the two columns and is dropped; row 1 gets
    // "d"; "e" and "tail" have no closing '\1' and are dropped with their row.
    grid.readGridStream(QByteArray("a") + '\0' + "b" + '\0' + "c" + '\1' + "d" + '\1' + "e" + '\0' + "tail");
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.columnCount(), 2) << "a cell beyond the layout does not widen the table";
    EXPECT_EQ(grid.cell(1, 0), QStringLiteral("b"));
    EXPECT_EQ(grid.cell(2, 0), QString());
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("d"));
}

TEST(MappingGrid, AHostileStreamStaysSmall)
{
    // 8,000 cell ends and then 8,000 row ends: once this made a table 8,000 columns wide
    // whose saved stream was 64 MB; rows stop at what a mapping table can hold (20 MB of row
    // ends once took 11.7 s and 2 GB)
    MappingGrid grid(QStringLiteral("tab_FAK"), 6, 3);
    // All 8,000 cell ends fall in row 0 past the six columns and are ignored; the row ends are
    // capped at 1000 rows.
    grid.readGridStream(QByteArray(8000, '\0') + QByteArray(20 * 1024 * 1024, '\1'));
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.rowCount(), 1000);
    // Each empty six-column row writes five cell ends and one row end: 1000 × 6 bytes.
    EXPECT_EQ(grid.writeGridStream().size(), 1000 * (5 + 1));
}

TEST(MappingTables, EditKeys)
{
    // Edit keys are '#', parentheses, digits, '@', ASCII letters and '|'.
    for (QChar c : QStringLiteral("#()0123456789@AZaz|"))
        EXPECT_TRUE(MappingTables::isEditKey(c)) << int(c.unicode());
    // Space, other punctuation, Polish letters and backspace are not edit keys.
    for (QChar c : QStringLiteral(" -:[]=ąŻ\b;,."))
        EXPECT_FALSE(MappingTables::isEditKey(c)) << int(c.unicode());
    MappingTables maps;
    // A non-edit key leaves the flag clear, an edit key sets it, and a later non-edit key does not
    // clear it.
    maps.keyTyped(MappingTables::FAK, u'-');
    EXPECT_FALSE(maps.saveFlag(MappingTables::FAK));
    maps.keyTyped(MappingTables::FAK, u'1');
    EXPECT_TRUE(maps.saveFlag(MappingTables::FAK));
    maps.keyTyped(MappingTables::FAK, u'-');
    EXPECT_TRUE(maps.saveFlag(MappingTables::FAK));
}

TEST(MappingTables, GeneratorSettingsRestoreAndOnlyTheEditedTableIsStored)
{
    TempHome home;
    QProcess gen;
    // A Python script writes a settings file with three invoices into the temporary home; it must
    // finish within 60 s with exit code 0.
    gen.start(QStringLiteral("python3"),
              {generatorScript(), home.path(), QStringLiteral("--invoices"), QStringLiteral("3")});
    ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0);
    SettingsFile before;
    ASSERT_TRUE(before.load(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini"))));

    RecordingPort port;
    {
        // The block ends the Workspace before the settings file is read back below.
        Workspace ws(&port);
        ws.start({}, home.path());
        MappingTables &m = ws.maps();
        EXPECT_EQ(m.grid(MappingTables::FAK).cell(3, 3), QStringLiteral("2"));    // P_2A is field 2
        EXPECT_EQ(m.grid(MappingTables::FAK).cell(4, 1), QStringLiteral("#(1)")); // KodWaluty
        EXPECT_EQ(m.grid(MappingTables::FAK).cell(5, 11), QStringLiteral("@IF(13|-|IGNORE)"));
        EXPECT_EQ(m.grid(MappingTables::POS).cell(3, 2), QStringLiteral("2"));
        EXPECT_EQ(m.grid(MappingTables::ZAM).cell(3, 2), QStringLiteral("2"));
        EXPECT_EQ(m.grid(MappingTables::ZPOS).cell(3, 8), QStringLiteral("8"));
        EXPECT_EQ(m.grid(MappingTables::DEF).cell(1, 1), QStringLiteral("PLN"));
        EXPECT_EQ(m.grid(MappingTables::NAG).cell(0, 14), QStringLiteral("KodPocztowy"));
        // Freshly loaded settings leave every kind unflagged.
        for (int k = 0; k < MappingTables::KindCount; ++k)
            EXPECT_FALSE(m.saveFlag(MappingTables::Kind(k)));
        // setCell alone sets no flag; the typed edit key marks POS, so only its settings key
        // should change.
        m.grid(MappingTables::POS).setCell(4, 9, QStringLiteral("23"));
        m.keyTyped(MappingTables::POS, u'2');
        ws.storeSettings();
        ASSERT_TRUE(ws.writeSettingsFile());
    }
    SettingsFile after;
    ASSERT_TRUE(after.load(home.file(QStringLiteral("JPK_FA3_Ustawienia.ini"))));
    const QString section = QStringLiteral("Form_ImportJPK");
    // POS and ZPOS are stored under "POZ" and "ZPOZ"; every key but POZ must be byte-for-byte as
    // the generator wrote it.
    for (const char *key : {"NAG", "FAK", "ZAM", "ZPOZ", "DEF"})
        EXPECT_EQ(after.value(section, QString::fromLatin1(key)), before.value(section, QString::fromLatin1(key)))
            << key;
    EXPECT_NE(after.value(section, QStringLiteral("POZ")), before.value(section, QStringLiteral("POZ")));
    // The new cell value sits between two cell ends in the stored form.
    EXPECT_TRUE(after.value(section, QStringLiteral("POZ"))->contains(QStringLiteral("ű23ű")));
}

TEST(MappingTables, ButtonsAskAndFilesFail)
{
    // the buttons' commands: a new layout only after the question, a file's failure told once
    RecordingPort port;
    Workspace ws(&port);
    MappingTables &maps = ws.maps();
    maps.buildDefaults(ws.tables());
    maps.grid(MappingTables::FAK).setCell(3, 3, QStringLiteral("7"));
    // The refused question leaves the grid's edited cell as it was.
    port.queueAnswer(false);
    ws.newMap(MappingTables::FAK);
    EXPECT_EQ(maps.grid(MappingTables::FAK).cell(3, 3), QStringLiteral("7"));
    EXPECT_EQ(
        port.messages.last(),
        (RecordingPort::Message{QStringLiteral("question"), QStringLiteral("Nowy wzorzec"),
                                QStringLiteral("Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Faktur ?")}));
    // The accepted question rebuilds the layout, clearing the cell and flagging FAK for saving.
    port.queueAnswer(true);
    ws.newMap(MappingTables::FAK);
    EXPECT_EQ(maps.grid(MappingTables::FAK).cell(3, 3), QString());
    EXPECT_TRUE(maps.saveFlag(MappingTables::FAK));
    port.queueAnswer(true);
    // Resetting NAG does not set its flag.
    ws.newMap(MappingTables::NAG);
    EXPECT_FALSE(maps.saveFlag(MappingTables::NAG));

    TempHome home;
    const int before = port.messages.size();
    // A missing file gives exactly one error message that names it, and the POS flag stays clear.
    EXPECT_FALSE(ws.loadMap(MappingTables::POS, home.file(QStringLiteral("brak.ccv"))));
    ASSERT_EQ(port.messages.size(), before + 1);
    EXPECT_EQ(port.messages.last().kind, QStringLiteral("error"));
    EXPECT_TRUE(port.messages.last().text.contains(QStringLiteral("brak.ccv")));
    EXPECT_FALSE(maps.saveFlag(MappingTables::POS));
    ASSERT_TRUE(ws.saveMap(MappingTables::FAK, home.file(QStringLiteral("fak.ccv"))));
    // A file in a missing directory cannot be written, so the save returns false with its message.
    EXPECT_FALSE(ws.saveMap(MappingTables::FAK, home.file(QStringLiteral("brak/fak.ccv"))));
    EXPECT_TRUE(port.messages.last().text.startsWith(QStringLiteral("Nie można zapisać pliku połączenia")));
    // "Wczytaj" with the file chosen in the dialog
    port.queueFile(home.file(QStringLiteral("fak.ccv")));
    // With no path, loadMap takes the queued file; the POS grid takes the rows saved from FAK, so
    // its row 57 names an invoice field.
    ASSERT_TRUE(ws.loadMap(MappingTables::POS));
    EXPECT_TRUE(maps.saveFlag(MappingTables::POS));
    EXPECT_EQ(maps.grid(MappingTables::POS).cell(0, 57), QStringLiteral("NrFaZaliczkowej"));
}

} // namespace

namespace {

// Characters outside Windows-1250 must turn into '?' in both the grid stream and the settings
// file.
TEST(Windows1250, ACharacterTheCodePageLacksBecomesAQuestionMark)
{
    // Qt's encoder puts the control character 0x1A in its place, which then reached the JPK file
    const QString text = QStringLiteral("Firma Ж Sp. – zażółć 😀");
    // The emoji is two UTF-16 units yet gives one '?'.
    const QByteArray expected = QByteArray("Firma ? Sp. \x96 za\xbf\xf3\xb3\xe6 ?");
    MappingGrid grid(QStringLiteral("SG_NAG"), 3, 1);
    BuildHeaderMap(grid);
    grid.setCell(2, 5, text);
    EXPECT_TRUE(grid.writeGridStream().contains(expected));
    EXPECT_FALSE(grid.writeGridStream().contains('\x1A'));

    SettingsFile settings;
    settings.setValue(QStringLiteral("Form_ImportJPK"), QStringLiteral("ed_PelnaNazwa_Text"), text);
    settings.setValue(QStringLiteral("Form_ImportJPK"), QStringLiteral("NAG"), grid.storedValue());
    const QByteArray bytes = settings.toBytes();
    // The settings file writes the same bytes for a plain text value, its lines ending in "\r\n".
    EXPECT_TRUE(bytes.contains(QByteArray("ed_PelnaNazwa_Text=" + expected + "\r\n")));
    EXPECT_FALSE(bytes.contains('\x1A'));
}

} // namespace

namespace {

// A mapping table edited in a spreadsheet: the CSV form goes into the table, through the
// program's own .ccv and back to CSV unchanged; a CSV of another table or of another width is
// refused with its reason.
TEST(MappingGrid, TheCsvFormRoundTripsThroughTheTableAndItsCcvFile)
{
    TempHome home;
    RecordingPort port;
    Workspace ws(&port);
    ws.start({}, home.path());
    MappingTables &maps = ws.maps();
    // The ".csv" name gives the CSV form: a UTF-8 byte order mark, then ';'-separated captions.
    ASSERT_TRUE(ws.saveMap(MappingTables::FAK, home.file(QStringLiteral("fak.csv"))));
    QByteArray csv = home.read(QStringLiteral("fak.csv"));
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "Nazwa pola;"))
        << csv.left(80).constData();
    // edited as a spreadsheet would: a position, a default with ";" and a quote, an IF of Polish letters
    csv.replace("\r\nP_2A;NumerFaktury;String[256];;", "\r\nP_2A;NumerFaktury;String[256];2;");
    csv.replace("\r\nP_3A;", "\r\nP_3A;");
    QList<QByteArray> lines = csv.split('\n');
    for (QByteArray &line : lines)
        if (line.startsWith("P_3A;")) {
            // Lines were split on '\n', so each is trimmed, edited and given back its '\r'.
            QList<QByteArray> cells = line.trimmed().split(';');
            // A cell holding ';' and quotes is written quoted, with each inner quote doubled.
            cells[4] = "\"#(\"\"Żółw; sp. j.\"\")\"";
            cells[5] = "Łódź";
            line = cells.join(';') + '\r';
        }
    csv = lines.join('\n');
    home.write(QStringLiteral("edited.csv"), csv);
    ASSERT_TRUE(ws.loadMap(MappingTables::FAK, home.file(QStringLiteral("edited.csv"))));
    const MappingGrid &fak = maps.grid(MappingTables::FAK);
    EXPECT_EQ(fak.cell(3, 3), QStringLiteral("2"));
    int p3a = -1;
    for (int r = 1; r < fak.rowCount(); ++r)
        if (fak.cell(0, r) == u"P_3A")
            p3a = r;
    ASSERT_GT(p3a, 0);
    EXPECT_EQ(fak.cell(4, p3a), QStringLiteral("#(\"Żółw; sp. j.\")"));
    EXPECT_EQ(fak.cell(5, p3a), QStringLiteral("Łódź"));
    // CSV read, then written and read as .ccv, then written as CSV again must match the edited
    // bytes exactly.
    ASSERT_TRUE(ws.saveMap(MappingTables::FAK, home.file(QStringLiteral("fak.ccv"))));
    ASSERT_TRUE(ws.loadMap(MappingTables::FAK, home.file(QStringLiteral("fak.ccv"))));
    ASSERT_TRUE(ws.saveMap(MappingTables::FAK, home.file(QStringLiteral("again.csv"))));
    EXPECT_EQ(home.read(QStringLiteral("again.csv")), csv) << "CSV → table → .ccv → table → CSV";

    // Each refused file, with the text its error message must contain.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *says;
    } refused[] = {
        {"another table's captions", "Nazwa;Opis\r\nP_1;x\r\n", "to nie nagłówek tej tabeli połączeń"},
        {"a row of another width", QByteArray(csv).replace("\r\nP_2A;NumerFaktury;", "\r\nP_2A;NumerFaktury;;"),
         "komórek, a tabela połączeń 6"},
        {"a quote left open", QByteArray(csv + "P_99;\"bez końca\r\n"), "nie jest zamknięty"},
    };
    for (const auto &r : refused) {
        home.write(QStringLiteral("bad.csv"), r.bytes);
        // Messages are cleared so the check below sees only this load's error.
        port.messages.clear();
        EXPECT_FALSE(ws.loadMap(MappingTables::FAK, home.file(QStringLiteral("bad.csv")))) << r.what;
        ASSERT_FALSE(port.messages.isEmpty()) << r.what;
        EXPECT_TRUE(port.messages.last().text.contains(QString::fromUtf8(r.says)))
            << r.what << ": " << port.messages.last().text.toStdString();
        // fak refers to the live FAK grid, so a refused load must leave the earlier edit in it.
        EXPECT_EQ(fak.cell(3, 3), QStringLiteral("2")) << r.what << ": the table stays as it was";
    }
}

} // namespace
