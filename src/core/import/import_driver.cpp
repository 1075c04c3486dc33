#include "import/import_driver.h"

#include "base/characters.h"

#include <QScopeGuard>

#include "base/controls.h"
#include "base/report.h"
#include "base/work_progress.h"
#include "import/mapping_tables.h"
#include "import/pass_keys.h"
#include "import/record_resolver.h"
#include "tables/document_tables.h"

#include <QHash>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A line that holds separators and white space and nothing else: a record of no value.
bool onlySeparators(const QString &line, QChar separator)
{
    if (line.isEmpty())
        return false;
    for (const QChar ch : line)
        if (ch != separator && !ch.isSpace())
            return false;
    return true;
}

bool beginsWith(QStringView line, const QString &prefix)
{
    // an empty prefix is never found
    return !prefix.isEmpty() && line.startsWith(prefix);
}

} // namespace

// The names of one pass: the invoice pass and the order pass are twins.
struct ImportDriver::Pass
{
    DocumentTable *table;
    DocumentTable *lineTable;
    MappingTables::Kind rowMap;
    MappingTables::Kind lineMap;
    QString rowKind;
    QString lineKind;
    const PassKeys &keys; // the options of this pass
    QString failed;
};

ImportDriver::ImportDriver(const WorkContext &context)
    : m_ws(context), m_progress(context.progress), m_passThreads(workThreads())
{
}

Result<> ImportDriver::checkSettings(std::initializer_list<MappingTables::Kind> maps) const
{
    const Controls &c = (*m_ws.controls);
    // the combo boxes: each item index the import can work with
    const struct
    {
        const char *key;
        int lowest, highest;
        const char *what;
    } combos[] = {
        {"cb_separator_ItemIndex", 0, 3, "separator pól: 0 tabulator, 1 „|”, 2 „;”, 3 „,”"},
        {"cb_koma_ItemIndex", -1, 1, "separator dziesiętny: 0 przecinek, 1 kropka"},
        {"cb_data_ItemIndex", -1, 3, "format daty: 0–3, -1 rozpoznawany"},
        {"cb_PL_ItemIndex", -1, 2, "strona kodowa: 0 Windows 1250, 1 UTF-8, 2 DOS-CP852"},
    };
    // a header of one field a line joins its lines with the separator and splits them there
    // again: there no item chosen (code 0) works as well
    const bool headerInColumn =
        maps.size() == 1 && *maps.begin() == MappingTables::NAG && c.checked(QStringLiteral("rb_nag_kolumny_Checked"));
    for (const auto &combo : combos) {
        const QString key = QString::fromLatin1(combo.key);
        const QString refused = c.refusedSetting(key);
        const int index = c.itemIndex(key);
        const int lowest = headerInColumn && combo.lowest == 0 ? -1 : combo.lowest;
        if (refused.isEmpty() && index >= lowest && index <= combo.highest)
            continue;
        return Failure(
            QStringLiteral("ustawienie „%1=%2” nie wskazuje żadnej pozycji listy (%3) – import "
                           "odczytałby puste albo błędne wartości. Wybierz pozycję w ustawieniach importu.")
                .arg(key, refused.isEmpty() ? QString::number(index) : refused, QString::fromUtf8(combo.what)));
    }
    // the field positions of the mapping tables: a whole number from 0 (none) to kMaxPosition
    constexpr int kMaxPosition = 9999;
    for (const MappingTables::Kind kind : maps) {
        const MappingGrid &map = m_ws.maps->grid(kind);
        const int column = kind == MappingTables::NAG ? 1 : 3;
        for (int r = 1; r < map.rowCount(); ++r) {
            const QString text = map.cell(column, r).trimmed();
            int n = 0;
            if (map.cell(0, r).isEmpty() || text.isEmpty() ||
                (FieldSplitter::readInt(text, &n) && n >= 0 && n <= kMaxPosition))
                continue;
            return Failure(QStringLiteral("w tabeli połączeń %1, wiersz %2 (pole %3): pozycja „%4” nie jest numerem "
                                          "pola w linii (liczbą od 0 do %5)")
                               .arg(map.name(), QString::number(r), map.cell(0, r), map.cell(column, r))
                               .arg(kMaxPosition));
        }
    }
    return {};
}

bool ImportDriver::readImportFile(const QString &path, std::initializer_list<MappingTables::Kind> maps)
{
    const Controls &c = (*m_ws.controls);
    if (const Result<> usable = checkSettings(maps); !usable) {
        m_lines.clear();
        m_report.fail(Report::Code::Refused, QStringLiteral("Błąd imporu danych:") + usable.reason());
        return false;
    }
    const int page = c.itemIndex(QStringLiteral("cb_PL_ItemIndex"));
    const LineList::CodePage codePage = page == 1   ? LineList::CodePage::Utf8
                                        : page == 2 ? LineList::CodePage::Ibm852
                                                    : LineList::CodePage::Windows1250;
    const Result<> read = m_lines.read(path, codePage, m_progress);
    QString error = read.reason();
    if (read && c.checked(QStringLiteral("chb_wyroznik_Checked"))) {
        const QString marker = c.text(QStringLiteral("edx_Wyroznik_Text"));
        if (m_lines.count() == 0 || marker.isEmpty() || !m_lines.line(0).contains(marker))
            error = QStringLiteral("Pierwsza linia pliku nie zawiera ustalonego wyróżnika \"%1\"").arg(marker);
    }
    if (!error.isEmpty()) {
        m_lines.clear();
        m_report.fail(read ? Report::Code::InvalidInput : Report::Code::Io,
                      QStringLiteral("Błąd imporu danych:") + error);
        return false;
    }
    return true;
}

void ImportDriver::importCommonFile(const QString &path)
{
    if (!readImportFile(path))
        return;
    m_added.clear();
    m_passRanges.clear();
    importCommonBlocks();
    // the import ends by saying what came in
    const DocumentTables &t = (*m_ws.tables);
    auto added = [this](const DocumentTable &table) { return QString::number(m_added.value(&table)); };
    m_report.notice(QStringLiteral("Zaimportowano faktur: %1, wierszy faktur: %2, zamówień: %3, "
                                   "wierszy zamówień: %4.")
                        .arg(added(t.invoices), added(t.invoiceLines), added(t.orders), added(t.orderLines)));
}

bool ImportDriver::importHeaderFile(const QString &path)
{
    if (!readImportFile(path, {MappingTables::NAG}))
        return false;
    bool ok = false;
    try {
        ok = importHeaderBlock(0);
        if (ok)
            m_report.info(QStringLiteral("Wczytano dane NAGŁÓWKA"));
        else
            m_report.fail(Report::Code::InvalidInput, QStringLiteral("Nie udało sie pobrać danych nagłówka"));
    } catch (const ImportError &e) {
        m_report.fail(Report::Code::InvalidInput, e.message);
    }
    m_lines.clear();
    return ok;
}

bool ImportDriver::importSeparateFile(const QString &what, const QString &path, bool (ImportDriver::*pass)(int),
                                      const QString &done, const QString &failed)
{
    const bool invoices = pass == &ImportDriver::importInvoiceBlock;
    (void)what;
    if (!readImportFile(path,
                        invoices ? std::initializer_list<MappingTables::Kind>{MappingTables::FAK, MappingTables::POS}
                                 : std::initializer_list<MappingTables::Kind>{MappingTables::ZAM, MappingTables::ZPOS}))
        return false;
    const bool ok = (this->*pass)(0);
    if (ok)
        m_report.info(done);
    else
        m_report.fail(Report::Code::InvalidInput, failed);
    m_lines.clear();
    return ok;
}

bool ImportDriver::importInvoiceFile(const QString &path)
{
    return importSeparateFile(QStringLiteral("FAKTURY"), path, &ImportDriver::importInvoiceBlock,
                              QStringLiteral("Wczytano dane z pliku FAKTUR"),
                              QStringLiteral("Nie udało sie pobrać poprawnie danych faktur"));
}

bool ImportDriver::importOrderFile(const QString &path)
{
    return importSeparateFile(QStringLiteral("ZAMÓWIENIA"), path, &ImportDriver::importOrderBlock,
                              QStringLiteral("Wczytano dane z pliku Zamówienia"),
                              QStringLiteral("Nie udało sie pobrać poprawnie danych Zamówienia"));
}

ImportDriver::BlockLayout ImportDriver::BlockLayout::from(const Controls &c)
{
    BlockLayout layout;
    layout.headerStart = c.text(QStringLiteral("edx_Nag_Start_Text"));
    layout.invoiceStart = c.text(QStringLiteral("ed_FAK_StartBlok_Text"));
    layout.orderStart = c.text(QStringLiteral("ed_ZAM_StartBlok_Text"));
    layout.orderEnd = c.text(QStringLiteral("ed_ZAM_EndBlok_Text"));
    // the key's name says the opposite of what it does: ticked, the orders are imported
    layout.importOrders = c.checked(QStringLiteral("chb_ZAL_NieImportuj_Checked"));
    return layout;
}

void ImportDriver::importCommonBlocks()
{
    const Controls &c = (*m_ws.controls);
    if (!c.isCommonFile()) {
        m_lines.clear();
        return;
    }
    const BlockLayout layout = BlockLayout::from(c);
    const int n = m_lines.count();
    m_readingCommonFile = true;
    const auto done = qScopeGuard([this] { m_readingCommonFile = false; });
    try {
        int h = m_lines.find(layout.headerStart, 0);
        if (h < 0)
            h = n;
        if (h < n)
            importHeaderBlock(h + 1);
        else
            m_report.fail(Report::Code::NotFound, QStringLiteral("Brak bloku NAGŁÓWEK"));

        // The blocks are found before any pass reads one: a pass gives the memory of the lines
        // it has read back, and a search through them would read them again.
        const QString &invoiceStart = layout.invoiceStart;
        const QString &orderStart = layout.orderStart;
        const std::vector<int> invoiceBlocks =
            invoiceStart.isEmpty() ? std::vector<int>{h + 1} : m_lines.findAll(invoiceStart);
        const std::vector<int> orderBlocks =
            orderStart.isEmpty() ? std::vector<int>{invoiceStart.isEmpty() ? h + 1 : n} : m_lines.findAll(orderStart);
        if (!layout.importOrders) {
            // orders left out on purpose: their block is no line lost
            const QString &orderEnd = layout.orderEnd;
            for (const int i : orderBlocks) {
                const int end = orderStart.isEmpty() || orderEnd.isEmpty() ? -1 : m_lines.find(orderEnd, i + 1);
                m_passRanges.push_back({orderStart.isEmpty() ? i + 1 : i, end >= 0 ? end : n});
            }
        }
        // every block that starts with its marker is read by its pass; none is a failure
        auto readBlocks = [&](const std::vector<int> &starts, bool (ImportDriver::*pass)(int), const char *missing) {
            for (const int i : starts)
                (this->*pass)(i + 1);
            if (starts.empty())
                m_report.fail(Report::Code::NotFound, QString::fromUtf8(missing));
        };
        readBlocks(invoiceBlocks, &ImportDriver::importInvoiceBlock, "Brak bloku FAKTURY");
        if (layout.importOrders)
            readBlocks(orderBlocks, &ImportDriver::importOrderBlock, "Brak bloku ZAMÓWIENIA");
        reportLinesOutsideBlocks();
    } catch (const ImportError &e) {
        m_report.fail(Report::Code::InvalidInput, QStringLiteral("Błąd imporu danych:") + e.message);
    }
    m_lines.clear();
}

void ImportDriver::reportLinesOutsideBlocks()
{
    // A record line that no block holds (a "FAK;…" after the orders' end marker) is read by no
    // pass. With record filters, a line they recognise is told; without them, a line of fields
    // (one with a separator and a value): a title or a marker outside the blocks is no record.
    const Controls &c = (*m_ws.controls);
    QStringList filters;
    for (const PassKeys *keys : {&kInvoicePassKeys, &kOrderPassKeys})
        if (c.checked(QString::fromLatin1(keys->recordFilter)) &&
            !c.text(QString::fromLatin1(keys->recordFilterText)).isEmpty())
            filters << c.text(QString::fromLatin1(keys->recordFilterText));
    const QChar separator = ImportFormat::fromControls(c).separator;
    auto looksLikeRecord = [&](const QString &line) {
        if (!filters.isEmpty())
            return std::any_of(filters.cbegin(), filters.cend(), [&](const QString &f) { return beginsWith(line, f); });
        return line.contains(separator) && !onlySeparators(line, separator);
    };
    if (m_passRanges.empty())
        return;
    std::sort(m_passRanges.begin(), m_passRanges.end());
    int outside = 0, first = -1;
    size_t k = 0;
    QString line;
    for (int i = 0; i < m_lines.count(); ++i) {
        while (k < m_passRanges.size() && m_passRanges[k].second < i)
            ++k;
        if (k < m_passRanges.size() && m_passRanges[k].first <= i)
            continue; // inside a block a pass read
        m_lines.readLine(i, &line);
        if (looksLikeRecord(line)) {
            if (outside++ == 0)
                first = i;
        }
    }
    if (outside == 0)
        return;
    m_lines.readLine(first, &line);
    m_report.info(
        QStringLiteral("Linie dokumentów poza blokami danych (przed znacznikiem początku albo po znaczniku "
                       "końca bloku) nie zostały wczytane: %1 – pierwsza to wiersz pliku nr %2: „%3”. "
                       "Sprawdź znaczniki bloków w pliku albo w ustawieniach importu.")
            .arg(outside)
            .arg(first + 1)
            .arg(Characters::longerThan(line, 80) ? Characters::first(line, 80) + QStringLiteral("…") : line));
}

bool ImportDriver::importHeaderBlock(int start)
{
    const Controls &c = (*m_ws.controls);
    if (c.checked(QStringLiteral("rb_nag_kolumny_Checked"))) {
        const QString end = c.text(QStringLiteral("edx_Nag_Koniec_Text"));
        const QChar separator = ImportFormat::fromControls(c).separator;
        QString text;
        int i = start;
        for (; i < m_lines.count() && m_lines.line(i) != end; ++i)
            text += m_lines.line(i) + separator;
        m_passRanges.push_back({start, i});
        return importHeaderLine(text);
    }
    const int row = start + (c.checked(QStringLiteral("chb_nag_OdDrugiegoWiersza_Checked")) ? 1 : 0);
    if (row < 0 || row >= m_lines.count())
        throw ImportError{QStringLiteral("Indeks wiersza nagłówka %1 poza zakresem listy wierszy (0..%2)")
                              .arg(row)
                              .arg(m_lines.count() - 1)};
    m_passRanges.push_back({start, row});
    return importHeaderLine(m_lines.line(row));
}

bool ImportDriver::importHeaderLine(const QString &text)
{
    Controls &c = (*m_ws.controls);
    const ImportFormat format = ImportFormat::fromControls(c);
    FieldSplitter parser;
    parser.init(text, format.separator, format.decimal, format.dateFormat, true);
    const MappingGrid &map = (*m_ws.maps).grid(MappingTables::NAG);
    try {
        for (int r = 1; r < map.rowCount(); ++r) {
            const QString name = map.cell(0, r);
            int n = 0;
            if (!FieldSplitter::readInt(map.cell(1, r), &n))
                n = 0;
            const QString defaultText = map.cell(2, r);
            if (name.isEmpty() || name.compare(QStringLiteral("DataWytworzeniaJPK"), Qt::CaseInsensitive) == 0)
                continue;
            const QString key = Controls::headerControlKey(name);
            if (key.isEmpty())
                continue;
            const bool dateField = key.endsWith(QStringLiteral("_Date"));
            if (name.startsWith(QStringLiteral("Data"))) {
                if (!dateField)
                    continue;
                if (n >= 1)
                    c.setDate(key, parser.dateAt(n, zeroDate()));
                continue;
            }
            if (dateField)
                continue; // a date field written in another letter case would get a text
            c.setText(key, n < 1 ? defaultText : parser.stringAt(n, defaultText));
        }
    } catch (const ImportError &e) {
        m_report.fail(Report::Code::InvalidInput, QStringLiteral("Błąd podziału wiersza nagłówka:\r") + text +
                                                      QStringLiteral("\r") + QStringLiteral("Komunikat:") + e.message);
        return false;
    }
    return true;
}

bool ImportDriver::importInvoiceBlock(int start)
{
    DocumentTables &t = (*m_ws.tables);
    const Pass pass{&t.invoices,
                    &t.invoiceLines,
                    MappingTables::FAK,
                    MappingTables::POS,
                    QStringLiteral("faktur"),
                    QStringLiteral("pozycji faktur"),
                    kInvoicePassKeys,
                    QStringLiteral("Nie wszystką sprzedaż wczytano poprawnie")};
    return runPass(pass, start);
}

bool ImportDriver::importOrderBlock(int start)
{
    DocumentTables &t = (*m_ws.tables);
    const Pass pass{&t.orders,
                    &t.orderLines,
                    MappingTables::ZAM,
                    MappingTables::ZPOS,
                    QStringLiteral("zamówień"),
                    QStringLiteral("pozycji zamówien"),
                    kOrderPassKeys,
                    QStringLiteral("Nie wszystkie zamówienia wczytano poprawnie")};
    return runPass(pass, start);
}

// The options of a pass, taken once when the pass starts: the window keeps them from
// changing while a command runs, and a pass is planned on what it will read.
struct ImportDriver::PassOptions
{
    ImportFormat format;
    bool commonFile = false, append = false, secondLine = false, recordHeading = false, separateBlock = false,
         recordFilter = false, underRecord = false, afterHeading = false, directlyUnder = false, lineFilter = false,
         endAtOtherStart = false, endAtEmptyLine = false, endAtRecord = false, endAtNumber = false;
    QString endBlock, recordHeadingText, recordFilterText, headingText, lineFilterText;

    PassOptions(const Controls &c, const PassKeys &keys)
    {
        auto on = [&](const char *key) { return c.checked(QString::fromLatin1(key)); };
        auto text = [&](const char *key) { return c.text(QString::fromLatin1(key)); };
        format = ImportFormat::fromControls(c);
        commonFile = on("rb_WspolnyPlik_Checked");
        append = on(keys.append);
        secondLine = on(keys.secondLine);
        recordHeading = on(keys.recordHeading);
        separateBlock = on(keys.separateBlock);
        recordFilter = on(keys.recordFilter);
        underRecord = on(keys.underRecord);
        afterHeading = on(keys.afterHeading);
        directlyUnder = on(keys.directlyUnder);
        lineFilter = on(keys.lineFilter);
        endAtOtherStart = on(keys.endAtOtherStart);
        endAtEmptyLine = on(keys.endAtEmptyLine);
        endAtRecord = on(keys.endAtRecord);
        endAtNumber = on(keys.endAtNumber);
        endBlock = text(keys.endBlock);
        recordHeadingText = text(keys.recordHeadingText);
        recordFilterText = text(keys.recordFilterText);
        headingText = text(keys.headingText);
        lineFilterText = text(keys.lineFilterText);
    }
};

// Where the walk over a pass's lines stands between its steps.
struct ImportDriver::PassState
{
    int i = 0;            // the line being read
    bool awaiting = true; // the next line that passes the filter is a document row
    bool endSeen = false; // the block's end marker was met
    QString text;         // the line being read; its buffer serves line after line
    int valueless = 0;    // lines of nothing but separators, passed over
    int firstValueless = -1;
    int orphans = 0; // lines under a document row of nothing but separators: no document to go to
    int firstOrphan = -1;
    QString firstOrphanText;
};

// The walk over the lines of a pass: which line is a document row, which one of its lines,
// where the pass ends. It reads each line once and notes it in a block, which is handed over
// when full; the records are made of a block's lines afterwards, on whichever thread is free
// (prepareBlock). What the walk decides depends on the lines alone, never on how a record was
// stored, so it may run on a helper thread ahead of the one that stores them.
struct ImportDriver::PassWalk
{
    static constexpr size_t kBlockRecords = 512;

    const LineList &file;
    const PassOptions &o;
    const RecordResolver &rows;
    const RecordResolver &lines;
    // gives a full block away and takes an empty one back
    std::function<PreparedRecords *(PreparedRecords *)> handOver;
    PreparedRecords *block = nullptr;
    PassState st;

    int first = 0; // the first line of the pass

    void add(PreparedRecords::Kind kind)
    {
        block->addWalked(st.i, kind, st.text);
        if (block->walked.size() >= kBlockRecords) {
            block = handOver(block);
            // the lines behind are read (the block holds its own copy): their memory goes back
            // while the tables grow
            file.release(first, st.i);
        }
    }
    // The records of a walked block, in the order of its lines; any thread, its own parser.
    void prepareBlock(PreparedRecords &b, FieldSplitter &parser) const
    {
        for (const PreparedRecords::Walked &w : b.walked)
            (w.kind == PreparedRecords::Kind::Document ? rows : lines)
                .prepare(b.walkedText(w), w.line, w.kind, o.format, parser, b);
    }
    void run(int start);
    // The line list of the document just read; keep false: of a row that made no document, its
    // lines are passed over and counted. False when the pass ends with it.
    bool lineList(bool keep = true);
};

void ImportDriver::PassWalk::run(int start)
{
    const int n = file.count();
    first = start;
    st.i = start + (o.secondLine ? 1 : 0);
    const bool heading = o.recordHeading;
    st.awaiting = !heading;
    while (st.i <= n - 1) {
        file.readLine(st.i, &st.text);
        const QString &line = st.text;
        if (o.commonFile && !o.endBlock.isEmpty() && line == o.endBlock) {
            st.endSeen = true;
            break;
        }
        if (!st.awaiting) {
            if (heading && line == o.recordHeadingText)
                st.awaiting = true;
            ++st.i;
            continue;
        }
        if (o.recordFilter && !beginsWith(line, o.recordFilterText)) {
            ++st.i;
            st.awaiting = !heading;
            continue;
        }
        if (onlySeparators(line, o.format.separator)) {
            // no record is made of it: an empty invoice in the file would be wrong data; its
            // lines belong to no document, and never become documents themselves
            if (st.valueless++ == 0)
                st.firstValueless = st.i;
            ++st.i;
            if (o.underRecord && !lineList(false))
                break;
            continue;
        }
        add(PreparedRecords::Kind::Document);
        ++st.i;
        if (!o.underRecord)
            continue;
        if (!lineList())
            break;
    }
    if (!block->walked.empty())
        block = handOver(block);
}

bool ImportDriver::PassWalk::lineList(bool keep)
{
    // the line list of the document just read; false when the pass ends with it
    const int n = file.count();
    bool lineOk = true;
    if (o.afterHeading && !o.directlyUnder) {
        const int j = file.find(o.headingText, st.i);
        st.i = j >= 0 ? j + 1 : n;
    }
    if (st.i > n - 1)
        return false;
    for (;;) {
        file.readLine(st.i, &st.text);
        const QString &current = st.text;
        // the block's end marker ends the pass, even in the middle of a document's lines
        if (o.commonFile && !o.endBlock.isEmpty() && current == o.endBlock) {
            st.endSeen = true;
            return false;
        }
        if (o.lineFilter) {
            lineOk = beginsWith(current, o.lineFilterText);
            if (o.endAtOtherStart && !lineOk) {
                ++st.i;
                return true;
            }
        }
        if (o.endAtEmptyLine && current.isEmpty()) {
            ++st.i;
            return true;
        }
        if (o.endAtRecord && current == o.recordHeadingText) {
            ++st.i; // awaiting stays true: the next line is the next document row
            return true;
        }
        if (o.endAtNumber && beginsWith(current, o.recordFilterText)) {
            st.awaiting = true; // this line is read as the next document row
            return true;
        }
        if (lineOk && onlySeparators(current, o.format.separator)) {
            if (st.valueless++ == 0)
                st.firstValueless = st.i;
        } else if (lineOk && !keep) {
            if (st.orphans++ == 0) {
                st.firstOrphan = st.i;
                st.firstOrphanText = current;
            }
        } else if (lineOk) {
            // stored only while its document and the lines before it were (the storing side
            // decides)
            add(PreparedRecords::Kind::Line);
        }
        ++st.i;
        if (st.i > n - 1)
            return false;
    }
}

namespace {

// The blocks between the helper that walks a pass and this thread, which stores them. A block
// goes round: free, walked (its lines noted), prepared (its records made), stored, free again.
// Both threads make records of walked blocks: the helper when the walk is far enough ahead,
// this thread while the next block to store is not ready; blocks are stored in the order they
// were walked, so the tables and the messages come out as one thread makes them. A few blocks
// go round, so the walk runs at most that far ahead and memory stays bounded.
class BlockPipeline
{
public:
    struct Stopped
    {
    };
    using Prepare = std::function<void(PreparedRecords &, FieldSplitter &)>;

    BlockPipeline(int blocks, Prepare prepare) : m_prepare(std::move(prepare))
    {
        m_blocks.resize(size_t(blocks));
        for (PreparedRecords &b : m_blocks)
            m_free.push_back(&b);
    }
    // The helper's side: the first block to walk into.
    PreparedRecords *takeFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_stop; });
        if (m_stop)
            throw Stopped{};
        return popFree();
    }
    // A walked block in, an empty one out; records are made of waiting blocks meanwhile.
    PreparedRecords *handOver(PreparedRecords *walked, FieldSplitter &parser)
    {
        std::unique_lock lock(m_mutex);
        m_walked.push_back(walked);
        m_order.push_back(walked);
        m_changed.notify_all();
        for (;;) {
            if (m_stop)
                throw Stopped{};
            if (!m_free.empty() && m_walked.size() < kWaiting)
                return popFree();
            if (!m_walked.empty())
                prepareOne(lock, parser);
            else
                m_changed.wait(lock);
        }
    }
    // The walk is over (error: it failed); the helper makes records of what waits.
    void finish(std::exception_ptr error, FieldSplitter &parser)
    {
        std::unique_lock lock(m_mutex);
        m_walkDone = true;
        m_error = std::move(error);
        m_changed.notify_all();
        while (!m_error && !m_stop && !m_walked.empty())
            prepareOne(lock, parser);
    }
    // This thread's side: the next block in the walk's order once its records are made (made
    // here while it waits), nullptr when the walk is over and every block stored.
    PreparedRecords *takePrepared(FieldSplitter &parser)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_order.empty() && m_prepared.count(m_order.front())) {
                PreparedRecords *b = m_order.front();
                m_order.pop_front();
                m_prepared.erase(b);
                return b;
            }
            // after a failed walk the blocks before the failure are still stored, as one
            // thread stores them
            if (!m_walked.empty())
                prepareOne(lock, parser);
            else if (m_error)
                std::rethrow_exception(m_error);
            else if (m_walkDone && m_order.empty())
                return nullptr;
            else
                m_changed.wait(lock);
        }
    }
    void giveBack(PreparedRecords *b)
    {
        b->clear();
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(b);
        }
        m_changed.notify_all();
    }
    // Stops the helper where it waits (this thread leaves early: a cancel, an error).
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

private:
    // walked blocks left waiting before the helper makes records of one itself instead of
    // walking on
    static constexpr size_t kWaiting = 2;

    PreparedRecords *popFree()
    {
        PreparedRecords *b = m_free.back();
        m_free.pop_back();
        return b;
    }
    // Takes the oldest walked block and makes its records, the lock let go meanwhile.
    void prepareOne(std::unique_lock<std::mutex> &lock, FieldSplitter &parser)
    {
        PreparedRecords *b = m_walked.front();
        m_walked.pop_front();
        lock.unlock();
        m_prepare(*b, parser);
        lock.lock();
        m_prepared.insert(b);
        m_changed.notify_all();
    }

    Prepare m_prepare;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PreparedRecords> m_blocks;
    std::vector<PreparedRecords *> m_free;
    std::deque<PreparedRecords *> m_walked; // walked, no thread making their records yet
    std::deque<PreparedRecords *> m_order;  // walked and not yet stored, in the walk's order
    std::set<PreparedRecords *> m_prepared; // of those, the ones whose records are made
    bool m_walkDone = false;
    bool m_stop = false;
    std::exception_ptr m_error;
};

} // namespace

bool ImportDriver::runPass(const Pass &p, int start)
{
    const PassOptions o(*m_ws.controls, p.keys);
    MappingTables &maps = (*m_ws.maps);
    RecordResolver rows(maps.grid(p.rowMap), *p.table, p.rowKind, maps.grid(MappingTables::DEF), &m_report);
    RecordResolver lines(maps.grid(p.lineMap), *p.lineTable, p.lineKind, maps.grid(MappingTables::DEF), &m_report);
    const int n = m_lines.count();

    p.table->suspendViews();
    p.lineTable->suspendViews();
    // without appending, the file's records take the place of those the tables held once the
    // pass is over: a cancelled pass leaves the old ones as they were
    const bool replacing = !o.append;
    const int oldRecords = p.table->storedCount();
    const int oldLines = p.lineTable->storedCount();
    m_progress->progressUnit(QStringLiteral("wierszy"));
    m_progress->progressShow(0, n);
    m_progress->progressPosition(start);

    // The records are stored here in the order of the lines; a document row that failed keeps
    // its lines out, and the first line that fails keeps every later line out.
    bool allOk = true;
    bool rowFailed = false;
    auto storeBlock = [&](const PreparedRecords &block) {
        for (const PreparedRecords::Record &r : block.records) {
            m_progress->progressPosition(r.line);
            m_progress->pump();
            if (r.kind == PreparedRecords::Kind::Document)
                rowFailed = !rows.store(block, r);
            else if (!rowFailed && allOk)
                allOk = lines.store(block, r);
        }
    };
    PassWalk walk{m_lines, o, rows, lines, {}, nullptr, {}, {}};
    FieldSplitter parser; // this thread's
    if (m_passThreads < 2) {
        PreparedRecords block;
        walk.block = &block;
        walk.handOver = [&](PreparedRecords *full) {
            walk.prepareBlock(*full, parser);
            storeBlock(*full);
            full->clear();
            return full;
        };
        walk.run(start);
    } else {
        // a helper walks the lines; both threads make records of the walked blocks, and this
        // one stores them
        const auto pipelineOwner = std::make_unique<BlockPipeline>(
            6, [&walk](PreparedRecords &b, FieldSplitter &p) { walk.prepareBlock(b, p); });
        BlockPipeline &pipeline = *pipelineOwner;
        FieldSplitter helperParser;
        walk.handOver = [&](PreparedRecords *full) { return pipeline.handOver(full, helperParser); };
        std::thread helper([&] {
            try {
                walk.block = pipeline.takeFree();
                walk.run(start);
                pipeline.finish(nullptr, helperParser);
            } catch (const BlockPipeline::Stopped &) {
                pipeline.finish(nullptr, helperParser);
            } catch (...) {
                pipeline.finish(std::current_exception(), helperParser);
            }
        });
        const auto joined = qScopeGuard([&] {
            pipeline.stop();
            helper.join();
        });
        while (PreparedRecords *done = pipeline.takePrepared(parser)) {
            storeBlock(*done);
            pipeline.giveBack(done);
        }
    }
    const PassState &st = walk.st;

    m_passRanges.push_back({start, st.i});
    if (replacing) {
        p.lineTable->dropFirst(oldLines);
        p.table->dropFirst(oldRecords);
    }
    m_ws.tables->linkLinesToInvoices();
    m_progress->progressHide();
    p.lineTable->resumeViews();
    p.table->resumeViews();
    reportPass(p, o, rows, lines, st, allOk);
    // a pass that replaces the tables' records replaces those of an earlier block too
    m_added[p.table] = rows.records() + (replacing ? 0 : m_added.value(p.table));
    m_added[p.lineTable] = lines.records() + (replacing ? 0 : m_added.value(p.lineTable));
    return allOk;
}

QString ImportDriver::changedMessage(const QStringList &notes, int total)
{
    constexpr qsizetype kShown = 20;
    const qsizetype all = std::max<qsizetype>(total, notes.size());
    QString text = QStringLiteral("Liczb, których nie dało się odczytać tak, jak je zapisano (inny separator "
                                  "dziesiętny, litera, wykładnik, drugi separator): %1. Zapisano je tak:")
                       .arg(all);
    const qsizetype shown = std::min(kShown, notes.size());
    for (qsizetype i = 0; i < shown; ++i)
        text += QStringLiteral("\r\n  ") + notes.at(i);
    if (all > shown)
        text += QStringLiteral("\r\n  … i %1 więcej").arg(all - shown);
    return text + QStringLiteral("\r\nSprawdź separator dziesiętny na stronie „Ogóle ustawienia pliku importu” "
                                 "albo te pola w eksporcie.");
}

void ImportDriver::reportPass(const Pass &p, const PassOptions &o, const RecordResolver &rows,
                              const RecordResolver &lines, const PassState &st, bool allOk)
{
    if (!allOk)
        m_report.fail(Report::Code::InvalidInput, p.failed);
    // a layout the window never offers, found in a settings file: the lines are not read, and
    // the user learns why
    if (o.separateBlock)
        m_report.info(QStringLiteral("Ustawienie „Pozycje jedna pod drugą w osobnym bloku” (%1) nie jest obsługiwane – "
                                     "%2 nie wczytano. Wybierz w ustawieniach importu, gdzie stoją pozycje "
                                     "(np. pod dokumentem).")
                          .arg(QString::fromLatin1(p.keys.separateBlock), p.lineKind));
    // texts longer than their fields: said, by record and field, as a load says it
    if (rows.cutCount() + lines.cutCount() > 0)
        m_report.info(Characters::cutMessage(rows.cutNotes() + lines.cutNotes(), rows.cutCount() + lines.cutCount()));
    // amounts the conversion could not take as they stand: stored as the rules say and named;
    // a number not read as written fails the import (a monthly script must not hand a file of
    // hundredfold amounts on) unless the user accepts such numbers
    if (rows.changedCount() + lines.changedCount() > 0) {
        const QString changed =
            changedMessage(rows.changedNotes() + lines.changedNotes(), rows.changedCount() + lines.changedCount());
        if (m_ws.controls->checked(QStringLiteral("chb_PrzyjmijLiczby_Checked")))
            m_report.info(changed);
        else
            m_report.error(Report::Code::InvalidInput, QStringLiteral("Liczby odczytane inaczej, niż je zapisano"),
                           changed + QStringLiteral("\r\nImport uznano za nieudany; zaimportowane dane zostały w "
                                                    "tabelach. Jeśli te liczby są dobre, zaznacz „Przyjmij liczby "
                                                    "zapisane inaczej niż ustawiono” (wiersz poleceń: "
                                                    "--accept-misread-numbers)."));
    }
    if (st.valueless > 0)
        m_report.info(QStringLiteral("Pominięto linie bez żadnej wartości (same separatory): %1 – pierwsza to wiersz "
                                     "pliku nr %2. Nie utworzono z nich pustych dokumentów ani wierszy.")
                          .arg(st.valueless)
                          .arg(st.firstValueless + 1));
    if (st.orphans > 0)
        m_report.info(QStringLiteral("Wiersze (%1) pod linią samych separatorów w miejscu dokumentu nie mają "
                                     "dokumentu i nie zostały wczytane: %2 – pierwszy to wiersz pliku nr %3: „%4”. "
                                     "Sprawdź to miejsce eksportu: dokumentu, do którego należą, nie ma w pliku.")
                          .arg(p.lineKind)
                          .arg(st.orphans)
                          .arg(st.firstOrphan + 1)
                          .arg(st.firstOrphanText));
    // a block of a common file that runs to the file's end without its end marker: the file
    // may have been cut short, and nobody would know (a block may end with the file: it is
    // said, not failed)
    if (m_readingCommonFile && o.commonFile && !o.endBlock.isEmpty() && !st.endSeen)
        m_report.info(QStringLiteral("Blok kończy się razem z plikiem, bez znacznika końca „%1” – jeśli plik miał go "
                                     "mieć, może być ucięty; sprawdź, czy wczytano wszystkie dokumenty.")
                          .arg(o.endBlock));
}
