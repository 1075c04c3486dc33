#pragma once

#include "base/report.h"
#include "base/work_context.h"
#include "base/work_progress.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

class DocumentTable;
struct _xmlDoc;
struct _xmlNode;
struct _xmlSchema;

// "Importuj e-faktury (KSeF)": structured e-invoices (FA(3), FA(2)) straight into the four
// tables, appended as a JPK load with appending does. Only the taxpayer's own sales go in;
// each file is checked against its own schema first when the schema is at hand.
class KsefImport
{
public:
    explicit KsefImport(const WorkContext &context);
    ~KsefImport();
    KsefImport(const KsefImport &) = delete;
    KsefImport &operator=(const KsefImport &) = delete;

    bool validate = true;   // check each file against its FA schema
    bool recursive = false; // a folder's subfolders too
    // How many threads read the files (parse, check against the schema, walk): workThreads().
    // The invoices go into the tables in the files' order whatever the number, one at a time, on
    // the calling thread.
    int threads = workThreads();

    struct Summary
    {
        int read = 0; // files handed over by the source
        int imported = 0;
        int otherSeller = 0;
        int duplicate = 0;
        int invalid = 0;             // not well-formed, too large, hostile, or not valid against its schema
        int notInvoice = 0;          // another XML document, or a file that is not .xml
        int unreadable = 0;          // files and folders that could not be read (among the invalid)
        QStringList cut;             // "invoice: field „text…” (length…)" of each text longer than its field
        QMap<QString, int> unmapped; // element path → how many values had no field
        QStringList problems;        // "name: reason" of each file refused as invalid
        QStringList duplicates;      // "name (number)" of the invoices already in the table
        QStringList notInvoices;     // the names of the files that are not e-invoices
        QString headerFrom;          // the invoice whose seller filled the empty header
        QStringList headerToFill;    // what that header still lacks, in words
    };

    // A .xml file, a folder or a .zip package; its closing message is in report(). True when anything
    // could be read (a source holding only skipped invoices counts as read).
    bool run(const QString &path);
    const Summary &summary() const { return m_summary; }
    // The closing message's text.
    QString summaryText() const;
    // What the import has to say (its closing summary, a failure), for the command to tell.
    const Report &report() const { return m_report; }

private:
    struct Invoice;
    struct Compiled;
    struct Prepared;
    struct Batch;
    enum class Outcome
    {
        Imported,
        OtherSeller,
        Duplicate,
        Invalid,
        NotInvoice
    };
    // One file read, checked against its schema and walked into an invoice, apart from the
    // tables: safe to run on several threads at once.
    Prepared prepare(const QString &name, const QByteArray &bytes) const;
    // The files of a batch prepared, each into its place, from the next one not yet claimed on
    // until none is left: the helper and this thread may prepare one batch together.
    void prepareBatch(Batch &batch, std::atomic<size_t> &next) const;
    // A prepared invoice into the tables, unless its seller is another or it is there already.
    Outcome commit(const QString &name, Prepared &prepared, QString *reason);
    _xmlSchema *schemaFor(int structure, QString *failure);
    // The walk over one e-invoice's elements: each leaf with a text is found in the mapping's
    // tree by its name under its parent's node (`node`, -1 below an element the mapping does
    // not know) and stored; what the mapping does not know is counted under its path from `top`,
    // the element its level starts at.
    void collect(_xmlNode *element, int node, const _xmlNode *top, int level, Invoice &invoice) const;
    // One leaf's text (UTF-8) into its field, by the mapping's way of reading it.
    void storeLeaf(int node, std::string_view text, int level, Invoice &invoice) const;
    void complete(Invoice &invoice) const;
    void adoptSeller(const Invoice &invoice);
    void append(const Invoice &invoice);
    // A text of an invoice as UTF-16, in a buffer the next call reuses.
    QStringView decoded(std::string_view text);
    void resolveAdvanceNumbers();
    QStringList emptyHeaderFields() const;

    WorkContext m_ws;
    std::unique_ptr<const Compiled> m_compiled; // made when the import starts, read by every thread
    WorkProgress *m_progress;                   // progress and "Przerwij"
    Summary m_summary;
    Report m_report;
    QSet<QString> m_numbers;                // invoice numbers in the table
    QHash<QString, QString> m_byKsefNumber; // KSeF number (the file's name) → the invoice's own number
    QString m_taxpayer; // the header's NIP, read once when the import starts (or the first seller's)
    std::vector<std::pair<int, QStringList>> m_advanceRows; // invoices naming advance invoices by KSeF number
    QString m_decoded;                                      // decoded()'s buffer
    _xmlSchema *m_schemas[2] = {nullptr, nullptr};
    QString m_schemaFailure[2];
    bool m_schemaTried[2] = {false, false};
};
