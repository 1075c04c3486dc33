/*
 * Compiles one mapping grid's rows into IF conditions and default expressions, then turns each
 * input line into one record of the document table. prepare() splits the line with a FieldSplitter
 * and walks the compiled rows in order, each giving at most one value. A value comes from its
 * input field, or from a default expansion that the splitter then serves as field -1. Values and
 * their texts go into a PreparedRecords block, and store() later appends that record to the table
 * and counts cut and changed texts. importRecordLine() runs both steps on the resolver's own
 * splitter and single-record block.
 */
#include "import/record_resolver.h"

#include "base/report.h"

#include "base/characters.h"

#include "base/work_progress.h"
#include "import/mapping_grid.h"
#include "tables/display_text.h"
#include "tables/document_table.h"

#include <limits>

// Skips any non-digits, then adds digits into 64 bits so that passing the int maximum is caught
// before it can wrap: "ab12c3" gives 12, "x" gives -1 and "99999999999" gives -1.
int FirstNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= u'0' && text[i] <= u'9'))
        ++i;
    if (i == text.size())
        return -1;
    qint64 v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > std::numeric_limits<int>::max())
            return -1;
    }
    return int(v);
}

// Reads the form "@IF(3|X|IGNORE)": the field number is the first digits anywhere in the text, the
// value lies between the first two bars, and the action runs from the second bar to the next ")".
// Without a second bar the value runs to ")" and the action stays empty, so a holding condition
// then does nothing. "@IFN(2|A|DEF)" gives negate, nr 2, value "A" and action "DEF".
RecordResolver::Condition RecordResolver::Condition::parse(const QString &text)
{
    Condition c;
    const QString t = trimView(text).toString();
    if (t.isEmpty())
        return c;
    c.empty = false;
    c.negate = t.contains(QStringLiteral("@IFN("));
    c.nr = FirstNumber(t);
    const qsizetype bar = t.indexOf(u'|');
    // Only marked here; prepare() throws for it once a line reaches this row.
    if (c.nr == -1 || bar < 0) {
        c.syntaxError = true;
        return c;
    }
    const QString rest = t.mid(bar + 1);
    const qsizetype second = rest.indexOf(u'|');
    if (second >= 0) {
        c.value = rest.left(second);
        const QString tail = rest.mid(second + 1);
        const qsizetype close = tail.indexOf(u')');
        if (close < 0) {
            c.syntaxError = true;
            return c;
        }
        c.action = tail.left(close);
    } else {
        const qsizetype close = rest.indexOf(u')');
        if (close < 0) {
            c.syntaxError = true;
            return c;
        }
        c.value = rest.left(close);
    }
    return c;
}

// Each "#(" up to its ")" becomes one Reference that keeps the literal text before it. The
// consumed part is cut from rest, so the next search starts after it, and the text left after the
// last reference goes into after.
RecordResolver::Expression RecordResolver::Expression::parse(const QString &text)
{
    Expression e;
    QString rest = trimView(text).toString();
    if (rest.isEmpty())
        return e;
    e.empty = false;
    qsizetype p;
    while ((p = rest.indexOf(QStringLiteral("#("))) >= 0) {
        const qsizetype c = rest.indexOf(u')', p);
        if (c < 0) {
            e.syntaxError = true;
            return e;
        }
        Reference r;
        const qsizetype at = rest.indexOf(u'@', p);
        // An "@" inside the parentheses reads an input field; without it the number picks a
        // substitution entry. ":[" makes a list such as "#(@3:[A=x|B=y])", whose list becomes
        // "A=x|B=y". A ":" without "[" lets the field's value pick the entry.
        const bool field = at >= 0 && at < c;
        const qsizetype colon = rest.indexOf(u':', p);
        const bool selector = colon >= 0 && colon < c;
        r.kind = Reference::Entry;
        if (field) {
            r.kind = Reference::Field;
            if (selector) {
                const QChar chooser = colon + 1 < rest.size() ? rest.at(colon + 1) : QChar();
                if (chooser == u'[') {
                    r.kind = Reference::FieldList;
                    r.list = rest.mid(colon + 2, std::max<qsizetype>(0, c - 1 - (colon + 2)));
                } else {
                    r.kind = Reference::FieldEntry;
                }
            }
        }
        r.before = rest.left(p);
        // the number is the first one among the ten characters after "#(", even past its ")":
        // "#(@) - #(@6:T)" reads field 6. With no number there ("#(@)" alone) it yields nothing,
        // never the default expanded last (field -1)
        r.nn = FirstNumber(QStringView(rest).mid(p + 2, 10));
        rest.remove(0, c + 1);
        e.references.push_back(r);
    }
    e.after = rest;
    return e;
}

// Row 0 of both grids is a header and is skipped. Map columns are read as 0 for the name, 3 for
// the input field number, 4 for the default and 5 for the IF condition. Rows with no name are
// dropped. A field name the table lacks leaves field -1, which only fails when that row is about
// to store a value.
RecordResolver::RecordResolver(const MappingGrid &map, DocumentTable &table, const QString &kindName,
                               const MappingGrid &substitutions, Report *report)
    : m_table(table), m_kindName(kindName), m_report(report)
{
    for (int r = 1; r < map.rowCount(); ++r) {
        Row row;
        row.name = map.cell(0, r);
        if (row.name.isEmpty())
            continue;
        row.field = table.fieldIndex(row.name);
        if (row.field >= 0)
            row.def = &table.fields().at(row.field);
        // An unreadable number becomes 0, which makes the row always take its default.
        if (!FieldSplitter::readInt(map.cell(3, r), &row.n))
            row.n = 0;
        row.ifText = map.cell(5, r);
        row.defText = map.cell(4, r);
        row.condition = Condition::parse(row.ifText);
        row.expression = Expression::parse(row.defText);
        m_rows.push_back(row);
    }
    // Substitution column 1 becomes the entries, numbered from 1 by entry().
    for (int r = 1; r < substitutions.rowCount(); ++r)
        m_entries << substitutions.cell(1, r);
}

QString RecordResolver::entry(int k) const
{
    // Out of range, including the -1 of FirstNumber, gives an empty string.
    return k >= 1 && k <= m_entries.size() ? m_entries.at(k - 1) : QString();
}

bool RecordResolver::ExpandDefault(const Expression &expression, FieldSplitter &parser, bool *ignore) const
{
    if (expression.syntaxError)
        return false;
    if (expression.empty) {
        *ignore = true;
        return true;
    }
    QString result;
    for (const Reference &r : expression.references) {
        result += r.before;
        // A reference with no number adds nothing, but its literal text before it is kept.
        if (r.nn < 0)
            continue;
        switch (r.kind) {
        case Reference::Entry:
            result += entry(r.nn);
            break;
        case Reference::Field:
            result += parser.stringAt(r.nn, QString());
            break;
        case Reference::FieldEntry:
            result += entry(FirstNumber(parser.stringAt(r.nn, QString())));
            break;
        // Checks "key=value" pairs split by "|" against the field's trimmed text. With the list
        // "A=x|B=y|z", a field "B" adds "y" and a field "C" falls through to "z".
        case Reference::FieldList: {
            const QString v = parser.stringAt(r.nn, QString());
            QStringView rest(r.list);
            while (true) {
                const qsizetype eq = rest.indexOf(u'=');
                if (eq < 0) {
                    result += rest; // a last entry without "=" serves every other case
                    break;
                }
                const qsizetype bar = rest.indexOf(u'|');
                const qsizetype end = bar < 0 ? rest.size() : bar;
                if (rest.left(eq) == v) {
                    result += rest.mid(eq + 1, std::max<qsizetype>(0, end - eq - 1));
                    break;
                }
                rest = bar < 0 ? QStringView() : rest.mid(bar + 1);
                if (rest.isEmpty())
                    break;
            }
            break;
        }
        }
    }
    result += expression.after;
    // The result is trimmed. An empty result asks the row to be skipped, and any other result
    // becomes the fallback that field -1 reads.
    result = trimView(result).toString();
    if (result.isEmpty())
        *ignore = true;
    else
        parser.setFallback(result);
    return true;
}

bool RecordResolver::importRecordLine(const QString &line, const ImportFormat &format)
{
    // Clearing first makes records.back() this line's record; the line index is 0.
    m_single.clear();
    prepare(line, 0, PreparedRecords::Kind::Document, format, m_parser, m_single);
    return store(m_single, m_single.records.back());
}

void RecordResolver::prepare(QStringView line, int lineIndex, PreparedRecords::Kind kind, const ImportFormat &format,
                             FieldSplitter &parser, PreparedRecords &into) const
{
    PreparedRecords::Record record;
    record.line = lineIndex;
    record.kind = kind;
    // Marks where this record's values start, so an abandoned record can be cut back to it.
    record.firstValue = into.values.size();
    if (line.isEmpty()) {
        record.outcome = PreparedRecords::Outcome::Empty;
        into.records.push_back(record);
        return;
    }
    // Fields are read trimmed. Any ImportError below, including errors from ReadField such as a
    // bad date, makes the record Failed.
    parser.init(line, format.separator, format.decimal, format.dateFormat, true);
    const size_t textsBefore = into.texts.size();
    try {
        for (size_t k = 0; k < m_rows.size(); ++k) {
            const Row &row = m_rows[k];
            bool ignore = false;
            int n = row.n;
            // the IF condition and its action
            const Condition &c = row.condition;
            if (!c.empty) {
                if (c.syntaxError)
                    throw ImportError{QStringLiteral("Błędna składnia warunku IF:\r[%1]").arg(row.ifText)};
                // The trimmed field is compared with the value, and negation flips the result; a
                // field number of 0 reads as empty.
                const bool holds = (c.value == parser.viewAt(c.nr)) != c.negate;
                if (holds) {
                    if (c.action == u"IGNORE") {
                        ignore = true;
                    } else if (c.action == u"ABORT") {
                        record.outcome = PreparedRecords::Outcome::Aborted;
                        // Stops the walk; the values gathered so far are dropped below.
                        break;
                    } else if (c.action == u"DEF") {
                        bool emptyDefault = false;
                        if (ExpandDefault(row.expression, parser, &emptyDefault)) {
                            // An n of -1 reads the fallback, which ExpandDefault only sets when
                            // non-empty, so the empty-field test below leaves it alone.
                            n = -1;
                            ignore = emptyDefault;
                        }
                    }
                }
            }
            if (ignore)
                continue;
            // the input field, or the default value when it is missing or empty
            if (n != 0 && parser.viewAt(n).isEmpty())
                n = 0;
            if (n == 0) {
                if (!ExpandDefault(row.expression, parser, &ignore))
                    throw ImportError{QStringLiteral("Błędna składnia warunku DEF:\r[%1]").arg(row.defText)};
                n = -1;
                if (ignore)
                    continue;
            }
            if (row.field < 0)
                throw ImportError{QStringLiteral("Brak szukanego pola [%1] ???").arg(row.name)};
            // Keeps the compiled row index, so store() can find the row's table field and name.
            into.values.push_back({int(k), ReadField(parser, n, *row.def, format, into.texts)});
        }
    } catch (const ImportError &e) {
        record.outcome = PreparedRecords::Outcome::Failed;
        record.error = into.errors.size();
        into.errors << QStringLiteral("Błąd podziału wiersza ") + m_kindName + QStringLiteral(":\r") + line.toString() +
                           QStringLiteral("\rKomunikat:") + e.message;
    }
    // Releases the splitter's views into the line before the caller may free it.
    parser.done();
    if (record.outcome != PreparedRecords::Outcome::Ready) {
        // an abandoned record keeps nothing
        into.values.resize(record.firstValue);
        into.texts.resize(textsBefore);
    }
    // Zero for an abandoned record, because of the truncation above.
    record.valueCount = into.values.size() - record.firstValue;
    into.records.push_back(record);
}

bool RecordResolver::store(const PreparedRecords &block, const PreparedRecords::Record &record)
{
    // An empty line never touches the table.
    if (record.outcome == PreparedRecords::Outcome::Empty)
        return false;
    // an abandoned record was begun all the same: a new order takes its number even so
    m_table.beginAppend();
    if (record.outcome != PreparedRecords::Outcome::Ready) {
        m_table.abandonAppend();
        // Only a Failed record is reported, and only when a report was given; an Aborted record
        // stays silent.
        if (record.outcome == PreparedRecords::Outcome::Failed && m_report)
            m_report->fail(Report::Code::InvalidInput, block.errors.at(record.error));
        return false;
    }
    for (size_t v = record.firstValue; v < record.firstValue + record.valueCount; ++v) {
        const PreparedRecords::Value &value = block.values[v];
        const Row &row = m_rows[size_t(value.mapRow)];
        StoreField(m_table, row.field, value.read, block.texts);
        // The counts keep rising past kCutNotes, but only the first 20 notes of each kind are
        // kept. m_records + 1 is this record's number, since it is raised only after the commit.
        if (value.read.assigned == Assigned::Cut && ++m_cutCount <= kCutNotes)
            m_cut << Characters::cutNote(QStringLiteral("%1 nr %2").arg(m_kindName, QString::number(m_records + 1)),
                                         row.name, TextOf(value.read, block.texts), row.def->size);
        if (value.read.assigned == Assigned::Changed && ++m_changedCount <= kCutNotes)
            m_changed << changedNote(row.name, TextOf(value.read, block.texts), m_table.newValue(row.field));
    }
    m_table.commitAppend();
    ++m_records;
    return true;
}

QString RecordResolver::changedNote(const QString &field, QStringView text, const QVariant &stored) const
{
    // one arg() call: the text may hold "%1"
    const QString value = stored.isValid() ? DisplayText::number(stored.toDouble(), 2, false) : QStringLiteral("puste");
    // The value is shown with two decimals, or as "puste" when nothing valid was stored. The read
    // text is trimmed and passed through Characters::first with 60.
    return QStringLiteral("%1 nr %2, %3: „%4” zapisano jako %5")
        .arg(m_kindName, QString::number(m_records + 1), field,
             Characters::first(QStringView(text).trimmed(), 60).toString(), value);
}
