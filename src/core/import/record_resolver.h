#pragma once

#include "import/import_format.h"
#include "import/sep_parser.h"
#include "tables/field_def.h"

#include <QString>
#include <vector>

class DocumentTable;
class MappingGrid;
class Report;

// FirstNumber: the value of the first run of decimal digits; -1 when there is none or it
// does not fit 32 bits.
int FirstNumber(QStringView text);

// Records made of input lines before they are stored: each record's values in the order its
// mapping gives them. Made without the table (a helper thread may make them); the resolver
// stores them in the order of the lines. A block serves again once cleared.
struct PreparedRecords
{
    enum class Outcome : quint8
    {
        Empty,   // an empty line: no record, nothing said
        Aborted, // an ABORT condition held
        Failed,  // the line could not be read; its message is in errors
        Ready
    };
    enum class Kind : quint8
    {
        Document, // an invoice or an order
        Line      // one of its lines
    };
    struct Record
    {
        int line = 0; // the input line's index
        Kind kind = Kind::Document;
        Outcome outcome = Outcome::Ready;
        size_t firstValue = 0, valueCount = 0;
        qsizetype error = -1;
    };
    struct Value
    {
        int mapRow = 0; // the compiled mapping row it comes from
        ReadValue read;
    };
    // A line a walk chose for a record, before the record is made of it: which line, of
    // which kind, and its text in lineTexts (the walk's own copy: the file may give the line's
    // memory back once the walk is past it).
    struct Walked
    {
        int line = 0;
        Kind kind = Kind::Document;
        size_t textStart = 0, textLength = 0;
    };
    std::vector<Walked> walked;
    std::vector<char16_t> lineTexts;
    std::vector<Record> records;
    std::vector<Value> values;
    std::vector<char16_t> texts;
    QStringList errors;

    void addWalked(int line, Kind kind, QStringView text)
    {
        walked.push_back({line, kind, lineTexts.size(), size_t(text.size())});
        lineTexts.insert(lineTexts.end(), text.utf16(), text.utf16() + text.size());
    }
    QStringView walkedText(const Walked &w) const
    {
        return QStringView(lineTexts.data() + w.textStart, qsizetype(w.textLength));
    }
    void clear()
    {
        walked.clear();
        lineTexts.clear();
        records.clear();
        values.clear();
        texts.clear();
        errors.clear();
    }
};

// The record resolver: one input line and the mapping table of its kind give one new record.
// The mapping table and the substitution table are compiled once per pass; each line then
// costs one split and one walk over the compiled rows.
class RecordResolver
{
public:
    RecordResolver(const MappingGrid &map, DocumentTable &table, const QString &kindName,
                   const MappingGrid &substitutions, Report *report);

    // True when a record was added and posted; false for an empty line, an ABORT condition,
    // or an error (told in the report).
    bool importRecordLine(const QString &line, const ImportFormat &format);
    // The same in two steps: prepare() reads the line into a record of the block without the
    // table (any thread, its own parser); store() adds it to the table, on the table's thread,
    // in the order of the lines.
    void prepare(QStringView line, int lineIndex, PreparedRecords::Kind kind, const ImportFormat &format,
                 FieldSplitter &parser, PreparedRecords &into) const;
    bool store(const PreparedRecords &block, const PreparedRecords::Record &record);

    // The parts of one mapping row, exposed for tests of the expression language.
    struct Condition
    {
        bool empty = true;
        bool syntaxError = false;
        bool negate = false;
        int nr = -1;
        QString value;
        QString action;
        static Condition parse(const QString &text);
    };
    struct Reference
    {
        enum Kind
        {
            Entry,
            Field,
            FieldEntry,
            FieldList
        } kind = Entry;
        QString before; // literal text before the reference
        int nn = -1;
        QString list;
    };
    struct Expression
    {
        bool empty = true;
        bool syntaxError = false;
        std::vector<Reference> references;
        QString after;
        static Expression parse(const QString &text);
    };
    // ExpandDefault of an expression against a split line; false for a syntax error, an
    // empty result in *ignore.
    bool ExpandDefault(const Expression &expression, FieldSplitter &parser, bool *ignore) const;
    QString entry(int k) const;
    // The texts longer than their field, cut: how many, and the first of them named.
    int cutCount() const { return m_cutCount; }
    // The records this resolver added.
    int records() const { return m_records; }
    const QStringList &cutNotes() const { return m_cut; }
    // Amounts the conversion could not take as they stand ("1704.72" under a decimal comma,
    // "1e309", "abc"): record, field, the text as read and the value stored.
    int changedCount() const { return m_changedCount; }
    const QStringList &changedNotes() const { return m_changed; }

private:
    static constexpr int kCutNotes = 20;
    struct Row
    {
        QString name;
        int field = -1;
        const FieldDef *def = nullptr; // the table's field; its definitions never change
        int n = 0;
        QString ifText;
        QString defText;
        Condition condition;
        Expression expression;
    };

    DocumentTable &m_table;
    QString m_kindName;
    QStringList m_cut;
    int m_cutCount = 0;
    QStringList m_changed;
    int m_changedCount = 0;
    QString changedNote(const QString &field, QStringView text, const QVariant &stored) const;
    int m_records = 0; // records added so far
    Report *m_report;  // where a line that cannot be split is told
    std::vector<Row> m_rows;
    QStringList m_entries;
    FieldSplitter m_parser;
    PreparedRecords m_single; // one line's record, for importRecordLine
};
