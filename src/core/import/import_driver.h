#pragma once

#include "base/report.h"
#include "base/result.h"
#include "import/line_list.h"
#include "import/mapping_tables.h"

#include <QHash>
#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/work_context.h"

class Controls;
class DocumentTable;
class WorkProgress;
class RecordResolver;
class WorkProgress;

// The import commands: reading an input file into the line list, the common file with its
// header, invoice and order blocks, the header import and the two record passes.
class ImportDriver
{
public:
    explicit ImportDriver(const WorkContext &context);

    // "Importuj Dane", "Importuj Naglowek", "Importuj Faktury", "Importuj zamówienia" of a file
    // the command chose. The driver shows progress and lets "Przerwij" stop it; all it has to
    // say is in report(), for the command to tell.
    void importCommonFile(const QString &path);
    bool importHeaderFile(const QString &path);
    bool importInvoiceFile(const QString &path);
    bool importOrderFile(const QString &path);
    const Report &report() const { return m_report; }
    Report &report() { return m_report; }

    // The settings an import of these mapping tables reads, checked before a line is read: a
    // separator, code page or field position that cannot work is refused with its key and value.
    Result<> checkSettings(std::initializer_list<MappingTables::Kind> maps) const;
    bool readImportFile(const QString &path, std::initializer_list<MappingTables::Kind> maps = {
                                                 MappingTables::NAG, MappingTables::FAK, MappingTables::POS,
                                                 MappingTables::ZAM, MappingTables::ZPOS});
    void importCommonBlocks();
    bool importHeaderBlock(int start); // throws ImportError for a header row past the end
    bool importHeaderLine(const QString &text);
    bool importInvoiceBlock(int start);
    bool importOrderBlock(int start);

    LineList &importLines() { return m_lines; }
    // 1: a pass reads, converts and stores on this thread alone; 2: a helper reads and converts
    // the lines while this thread stores the records (the tables and the report come out the
    // same). workThreads() by default.
    void setPassThreads(int threads) { m_passThreads = threads; }

private:
    struct Pass;
    struct PassOptions;
    struct PassState;
    struct PassWalk;
    // Where the blocks of a common file begin and end, and whether its orders are read: taken
    // from the settings once, when the import starts.
    struct BlockLayout
    {
        QString headerStart, invoiceStart, orderStart, orderEnd;
        bool importOrders = false;
        static BlockLayout from(const Controls &controls);
    };
    bool runPass(const Pass &pass, int start);
    // What the pass says when it is over.
    static QString changedMessage(const QStringList &notes, int total);
    void reportPass(const Pass &pass, const PassOptions &options, const RecordResolver &rows,
                    const RecordResolver &lines, const PassState &state, bool allOk);
    // A pass over a file of its own, with its closing message.
    bool importSeparateFile(const QString &what, const QString &path, bool (ImportDriver::*pass)(int),
                            const QString &done, const QString &failed);

    WorkContext m_ws;
    WorkProgress *m_progress;
    Report m_report;
    LineList m_lines;
    int m_passThreads;
    QHash<const DocumentTable *, int> m_added;     // records the passes of this import added, by table
    bool m_readingCommonFile = false;              // a pass reads a block of the common file (its end marker is due)
    std::vector<std::pair<int, int>> m_passRanges; // the lines each pass of this import went over
    void reportLinesOutsideBlocks();
};
