/*
 * Builds the sort keys, hashes, filters and orders that decide which records a table view shows
 * and in what sequence. appendCollationKey turns text into bytes whose plain byte order is the
 * wanted order: spaces, then punctuation, then digit runs by value, then Polish letters, then
 * everything else. Parsed conditions test each presented position in filterPositions.
 * sortPositions reads keys on the caller's thread and hands only those to sortAside, which sorts
 * on a helper thread while the pump reports progress and may stop it by throwing. TextIndex keeps
 * folded hashes of one field sorted, so rowsOf finds rows by a case-insensitive value, checking
 * each candidate against the table.
 */
#include "tables/row_view.h"

#include "tables/display_text.h"
#include "tables/document_table.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

namespace RowView {

namespace {

// The Polish alphabet; other letters of the Latin script sort beside their base letter.
constexpr char16_t kAlphabet[] = u"aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż";
// Letters take 0x80 + 2·weight. The 35 letters of kAlphabet reach at most 0xC4, so they stay above
// digit runs (0x41..0x7F) and below kOtherScript.
constexpr unsigned char kLetterBase = 0x80;
constexpr unsigned char kOtherScript = 0xF0;
constexpr unsigned char kDigitRun = 0x40;
// A character's index in this string p becomes byte 0x02 + p. The 32 signs give 0x02..0x21, above
// a space (0x01) and below any digit run.
const QString kPunctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

// Linear search over the alphabet; the returned index is the letter's rank, so ą (1) sorts between
// a (0) and b (2).
int letterWeight(char16_t lower)
{
    for (int i = 0; kAlphabet[i]; ++i)
        if (kAlphabet[i] == lower)
            return i;
    return -1;
}

// The weight of a letter, its base letter's when it is not in the alphabet (é as e); -1 for
// a letter of another script.
int weightOf(QChar c)
{
    // The alphabet holds lower case only, so case never changes a letter's weight.
    const QChar lower = c.toLower();
    int w = letterWeight(lower.unicode());
    if (w >= 0)
        return w;
    // A letter outside the alphabet takes the weight of the first character of its decomposition.
    // That is how é gets e's weight; a letter with no such decomposition keeps -1.
    const QString decomposed = lower.decomposition();
    if (!decomposed.isEmpty())
        w = letterWeight(decomposed.at(0).toLower().unicode());
    return w;
}

} // namespace

// Appends to `out` rather than returning, so sortPositions can pack every row's key into one
// buffer and keep only offsets.
void appendCollationKey(QStringView text, std::string &out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        // Only ASCII digits start a run; digits of other scripts fall through to the letter or
        // other-script branches.
        if (c.isDigit() && c.unicode() < 0x80) {
            // a run of digits: its length without leading zeros, then the digits
            qsizetype end = i;
            while (end < n && text[end].unicode() >= u'0' && text[end].unicode() <= u'9')
                ++end;
            qsizetype first = i;
            // Leading zeros are skipped but the last digit is kept, so "007" gives the same bytes
            // as "7" and "000" gives "0".
            while (first < end - 1 && text[first] == u'0')
                ++first;
            // The length byte comes first, so a shorter number sorts first: "9" gives 0x41 '9' and
            // "12" gives 0x42 '1' '2', so 9 < 12. Runs longer than 63 digits share one length byte
            // and then compare digit by digit.
            out.push_back(char(kDigitRun + std::min<qsizetype>(end - first, 0x3F)));
            for (qsizetype d = first; d < end; ++d)
                out.push_back(char(text[d].unicode()));
            i = end;
            continue;
        }
        ++i;
        if (c.isSpace()) {
            out.push_back(char(0x01));
        } else if (const qsizetype p = c.unicode() < 0x80 ? kPunctuation.indexOf(c) : -1; p >= 0) {
            out.push_back(char(0x02 + p));
        } else if (const int w = c.isLetter() ? weightOf(c) : -1; w >= 0) {
            // Weights are doubled, so each weighted letter gets an even byte.
            out.push_back(char(kLetterBase + 2 * w));
        } else {
            // anything else after the Polish letters, in the order of its code
            out.push_back(char(kOtherScript));
            // High byte first, so among these characters byte order follows code order.
            out.push_back(char(c.unicode() >> 8));
            out.push_back(char(c.unicode() & 0xFF));
        }
    }
}

std::string collationKey(QStringView text)
{
    std::string key;
    appendCollationKey(text, key);
    return key;
}

// FNV-1a over the trimmed text, lower-cased the way rowsOf compares it. "  Abc " and "aBC"
// therefore get the same hash.
quint64 foldedHash(QStringView text)
{
    text = text.trimmed();
    quint64 h = 1469598103934665603ULL;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        // ASCII capitals fold by adding 32 without a call; only non-ASCII characters go through
        // toLower.
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 32);
        else if (u >= 0x80)
            u = c.toLower().unicode();
        h = (h ^ u) * 1099511628211ULL;
    }
    return h;
}

namespace {

// Lets the pump run every so many milliseconds, not at every record; always at the first step,
// so that a walk can be stopped before it starts whatever the machine's speed.
class Pacer
{
public:
    // Keeps a reference to the pump, so the pump must outlive the Pacer.
    explicit Pacer(const Pump &pump) : m_pump(pump) {}
    void step(qint64 done, qint64 total)
    {
        // An invalid clock means no step has run yet, which is why the first step always pumps.
        if (m_pump && (!m_clock.isValid() || m_clock.elapsed() >= 20)) {
            m_pump(done, total);
            m_clock.start();
        }
    }

private:
    const Pump &m_pump;
    QElapsedTimer m_clock;
};

// Null is always empty. For text, a value of only spaces also counts as empty.
bool isEmptyAt(const DocumentTable &table, int row, const FieldDef &def, int field)
{
    if (table.isNullAt(row, field))
        return true;
    return def.type == FieldType::String && table.textAt(row, field).view().trimmed().isEmpty();
}

// A number, a day or a truth value the way the filter compares them.
bool readValue(FieldType type, const QString &text, double *value)
{
    // Surrounding spaces are ignored for every type, so "> 5" reads the same as ">5".
    const QString t = text.trimmed();
    switch (type) {
    case FieldType::Date: {
        // A date becomes its Julian day, the same unit numericAt reads from dayAt for the Range
        // comparison.
        const QDate d = DisplayText::readDate(t);
        if (!d.isValid())
            return false;
        *value = double(d.toJulianDay());
        return true;
    }
    case FieldType::Boolean: {
        const QString l = t.toLower();
        // Polish and English words and 1/0 are accepted; the earlier toLower makes "TAK" valid
        // too.
        if (l == u"tak" || l == u"1" || l == u"true") {
            *value = 1;
            return true;
        }
        if (l == u"nie" || l == u"0" || l == u"false") {
            *value = 0;
            return true;
        }
        return false;
    }
    case FieldType::Integer:
    case FieldType::Float:
        return DisplayText::readNumber(t, value);
    case FieldType::String:
        break;
    }
    return false;
}

double numericAt(const DocumentTable &table, int row, int field, FieldType type)
{
    switch (type) {
    case FieldType::Float:
        return table.floatAt(row, field);
    case FieldType::Integer:
        return double(table.intAt(row, field));
    case FieldType::Date:
        return double(table.dayAt(row, field));
    case FieldType::Boolean:
        return table.valueAt(row, field).toBool() ? 1 : 0;
    case FieldType::String:
        break;
    }
    return 0;
}

} // namespace

// Contains and Equals compare the field's text case-insensitively. Range compares numbers, and a
// null never falls in a range.
bool Condition::matches(const DocumentTable &table, int row) const
{
    const FieldDef &def = table.fields().at(field);
    switch (kind) {
    case Kind::Empty:
        return isEmptyAt(table, row, def, field);
    case Kind::NotEmpty:
        return !isEmptyAt(table, row, def, field);
    case Kind::Contains:
        return table.textAt(row, field).view().contains(needle, Qt::CaseInsensitive);
    case Kind::Equals:
        return table.textAt(row, field).view().trimmed().compare(needle, Qt::CaseInsensitive) == 0;
    case Kind::Range: {
        if (table.isNullAt(row, field))
            return false;
        const double v = numericAt(table, row, field, type);
        // amounts compare to the millionth: 0.1 + 0.2 is 0.3 to a user
        const double eps = type == FieldType::Float ? 5e-7 : 0;
        // Example: with 0.1 + 0.2 stored as 0.30000000000000004, the condition ">0.3" tests v <=
        // 0.3 + 5e-7, which is true, so the row is refused. The condition "0.3.." keeps the row.
        if (hasLow && (lowOpen ? v <= low + eps : v < low - eps))
            return false;
        if (hasHigh && (highOpen ? v >= high - eps : v > high + eps))
            return false;
        return true;
    }
    }
    return false;
}

// The tests run in a fixed order. The empty and non-empty words come first, so "puste" means Empty
// even on a text field. Text fields then take "=value" as Equals and anything else as Contains.
// Other types try "a..b", then an operator, then a plain value meaning exactly that value.
Result<Condition> parseCondition(const FieldDef &def, int fieldIndex, const QString &written)
{
    Condition c;
    c.field = fieldIndex;
    c.type = def.type;
    const QString text = written.trimmed();
    c.text = text;
    const QString lower = text.toLower();
    if (lower == u"puste" || lower == u"(puste)") {
        c.kind = Condition::Kind::Empty;
        return c;
    }
    if (lower == u"niepuste" || lower == u"(niepuste)") {
        c.kind = Condition::Kind::NotEmpty;
        return c;
    }
    if (def.type == FieldType::String) {
        if (text.startsWith(u'=')) {
            c.kind = Condition::Kind::Equals;
            c.needle = text.mid(1).trimmed();
        } else {
            c.kind = Condition::Kind::Contains;
            c.needle = text;
        }
        return c;
    }
    const QString name = def.label.isEmpty() ? def.name : QStringLiteral("%1 (%2)").arg(def.name, def.label);
    auto refuse = [&] {
        const QString example = def.type == FieldType::Date      ? QStringLiteral("01.08.2023..31.08.2023")
                                : def.type == FieldType::Boolean ? QStringLiteral("tak albo nie")
                                                                 : QStringLiteral("100..200, >1000, <=0");
        return Failure(QStringLiteral("„%1” nie jest warunkiem dla pola %2; oczekiwane np. %3, puste, niepuste.")
                           .arg(text, name, example));
    };
    c.kind = Condition::Kind::Range;
    // Either side of ".." may be blank: "..200" sets only a high bound and "100.." only a low one.
    // Only the first ".." splits, so single-dot dates such as 01.08.2023 stay whole.
    const qsizetype dots = text.indexOf(QStringLiteral(".."));
    if (dots >= 0) {
        const QString a = text.left(dots).trimmed(), b = text.mid(dots + 2).trimmed();
        c.hasLow = !a.isEmpty();
        c.hasHigh = !b.isEmpty();
        if ((!c.hasLow && !c.hasHigh) || (c.hasLow && !readValue(def.type, a, &c.low)) ||
            (c.hasHigh && !readValue(def.type, b, &c.high)))
            return refuse();
        return c;
    }
    struct Op
    {
        const char *sign;
        bool low, open;
    };
    // The two-character signs are tried before ">" and "<". Otherwise ">=5" would match ">" and
    // then fail to read "=5".
    for (const Op op : {Op{">=", true, false}, Op{"<=", false, false}, Op{">", true, true}, Op{"<", false, true},
                        Op{"=", true, false}}) {
        const QString sign = QString::fromLatin1(op.sign);
        if (!text.startsWith(sign))
            continue;
        double v = 0;
        if (!readValue(def.type, text.mid(sign.size()), &v))
            return refuse();
        // The "=" entry marks low only in the table; it is handled here to set both bounds to the
        // same value.
        if (sign == u"=") {
            c.hasLow = c.hasHigh = true;
            c.low = c.high = v;
        } else if (op.low) {
            c.hasLow = true;
            c.low = v;
            c.lowOpen = op.open;
        } else {
            c.hasHigh = true;
            c.high = v;
            c.highOpen = op.open;
        }
        return c;
    }
    double v = 0;
    if (!readValue(def.type, text, &v))
        return refuse();
    c.hasLow = c.hasHigh = true;
    c.low = c.high = v;
    return c;
}

// Returns positions, not rows. A position is kept only if every condition matches; conditions stop
// at the first failure, and `keep` runs last and only on rows that already passed.
std::vector<int> filterPositions(const DocumentTable &table, const std::vector<Condition> &conditions,
                                 const std::function<bool(int row)> &keep, const Pump &pump)
{
    std::vector<int> shown;
    const int count = table.recordCount();
    Pacer pacer(pump);
    for (int position = 0; position < count; ++position) {
        // The pacer is asked only every 1024 positions; it pumps at most once per 20 ms of those
        // calls.
        if ((position & 1023) == 0)
            pacer.step(position, count);
        const int row = table.presentedRow(position);
        bool ok = true;
        for (const Condition &c : conditions)
            if (!c.matches(table, row)) {
                ok = false;
                break;
            }
        if (ok && keep && !keep(row))
            ok = false;
        if (ok)
            shown.push_back(position);
    }
    return shown;
}

namespace {

// What the helper thread compares: an order-keeping number, or a text's key (its first eight
// bytes as a number, the rest in the buffer), then the position it had.
struct Entry
{
    quint64 key;
    quint32 offset; // the text key in the buffer
    quint32 length;
    int position;
};

// Maps a double to an unsigned number in the same order. A negative value has all its bits
// inverted; a positive one gets the top bit set. So -1.0 < -0.0 < 0.0 < 1.0 holds as integers too.
quint64 orderedBits(double d)
{
    const quint64 bits = std::bit_cast<quint64>(d);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

quint64 prefixOf(const std::string &keys, size_t offset, size_t length)
{
    // Packs the first eight key bytes big-endian and pads short keys with zero. Comparing two
    // prefixes as integers then matches comparing those bytes one by one.
    quint64 p = 0;
    for (size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < length ? quint64(quint8(keys[offset + i])) : 0);
    return p; // a key's bytes are never 0: the null key (0) stays below every value
}

struct Stopped
{
};

// Sorts on a helper thread while this one pumps: the gauge goes from `from` to `total` with
// the comparisons made (about n·log2(n)); a pump that throws stops the helper first.
template <typename T, typename Less>
void sortAside(std::vector<T> &values, Less less, const Pump &pump, qint64 from, qint64 total,
               const std::function<void()> &then = {})
{
    // The flags are shared between the threads. `stop` asks the helper to quit, `done` ends the
    // pump loop, and `compared` feeds the progress figure.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<qint64> compared{0};
    std::exception_ptr failed;
    // measured before the helper starts: once it runs, `values` is its own (it may free them)
    const double n = double(std::max<size_t>(values.size(), 2));
    // Example: one million entries give 1e6 · 19.93 · 1.2 ≈ 23.9 million expected comparisons for
    // the gauge.
    const double expected = n * std::log2(n) * 1.2;
    std::thread helper([&] {
        qint64 local = 0;
        auto counting = [&](const T &a, const T &b) {
            // The count is published, and `stop` read, only every 65536 comparisons. A stop takes
            // effect there, by throwing Stopped out of std::sort.
            if ((++local & 0xFFFF) == 0) {
                compared.store(local, std::memory_order_relaxed);
                if (stop.load(std::memory_order_relaxed))
                    throw Stopped{};
            }
            return less(a, b);
        };
        try {
            std::sort(values.begin(), values.end(), counting);
            if (then && !stop.load())
                then(); // what follows the sort and needs no table, on this side too
        } catch (const Stopped &) {
        } catch (...) {
            failed = std::current_exception();
        }
        done.store(true);
    });
    try {
        // the pump runs at least once, however soon the helper is done
        do {
            if (pump) {
                // Capped at 0.99, so the gauge never reads finished while the sort still runs.
                const double part = std::min(0.99, double(compared.load(std::memory_order_relaxed)) / expected);
                pump(from + qint64(part * double(total - from)), total);
            }
            if (!done.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
        } while (!done.load());
    } catch (...) {
        // The helper is joined before the pump's exception leaves, because the helper uses this
        // frame's variables and `values`.
        stop.store(true);
        helper.join();
        throw;
    }
    helper.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

// The first half of the gauge covers reading keys and the second half the sort. Positions whose
// row is absent or whose value is null keep key 0 and length 0, so they come first ascending and
// last descending.
void sortPositions(const DocumentTable &table, int field, bool descending, std::vector<int> &positions,
                   const Pump &pump)
{
    const FieldType type = table.fields().at(field).type;
    const bool text = type == FieldType::String;
    std::vector<Entry> entries;
    entries.reserve(positions.size());
    std::string keys;
    const qint64 total = qint64(positions.size());
    // the keys are read here, on the table's thread; the helper sorts only what it was given
    Pacer pacer(pump);
    for (size_t i = 0; i < positions.size(); ++i) {
        if ((i & 1023) == 0)
            pacer.step(qint64(i) / 2, total);
        const int row = table.presentedRow(positions[i]);
        Entry e{0, 0, 0, positions[i]};
        if (row >= 0 && !table.isNullAt(row, field)) {
            switch (type) {
            case FieldType::Float:
                e.key = orderedBits(table.floatAt(row, field));
                break;
            case FieldType::Integer:
                // Flipping the sign bit maps signed to unsigned order: -1 becomes 0x7FFF…FFFF,
                // which sorts below 0 at 0x8000…0000.
                e.key = quint64(table.intAt(row, field)) ^ (quint64(1) << 63);
                break;
            case FieldType::Date:
                e.key = quint64(table.dayAt(row, field)) ^ (quint64(1) << 63);
                break;
            case FieldType::Boolean:
                // False is 1 and true is 2, leaving 0 for null.
                e.key = table.valueAt(row, field).toBool() ? 2 : 1;
                break;
            case FieldType::String: {
                const size_t start = keys.size();
                appendCollationKey(table.textAt(row, field), keys);
                e.offset = quint32(start);
                e.length = quint32(keys.size() - start);
                e.key = prefixOf(keys, start, e.length);
                break;
            }
            }
        }
        entries.push_back(e);
    }

    std::vector<int> sorted;
    // Decides on the packed prefix first. The buffer is read only when both text keys are longer
    // than eight bytes and their prefixes are equal. A shorter key that both keys share as a start
    // sorts first, so "ab" < "abc". Non-text entries all have length 0, so an equal key means an
    // equal value.
    auto valueLess = [&](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        // When a key has at most eight bytes it lies wholly in the prefix, so equal prefixes
        // differ only by the zero padding.
        if (!text || a.length <= 8 || b.length <= 8)
            return a.length < b.length;
        const size_t common = std::min(a.length, b.length) - 8;
        const int c = std::char_traits<char>::compare(keys.data() + a.offset + 8, keys.data() + b.offset + 8, common);
        return c != 0 ? c < 0 : a.length < b.length;
    };
    // equal values keep their positions' order, in either direction
    sortAside(
        entries,
        [&](const Entry &a, const Entry &b) {
            if (valueLess(a, b))
                return !descending;
            if (valueLess(b, a))
                return descending;
            // Ties fall back to ascending position whatever the direction, so the sort is stable
            // both ways.
            return a.position < b.position;
        },
        pump, total / 2, total,
        [&] {
            // the order out, and the keys freed (a few hundred megabytes at ten million) while
            // the window runs
            sorted.resize(entries.size());
            for (size_t i = 0; i < entries.size(); ++i)
                sorted[i] = entries[i].position;
            std::vector<Entry>().swap(entries);
            std::string().swap(keys);
        });
    // stopped, the positions stay as they were; done, they take the new order at once
    positions.swap(sorted);
}

// Frees the entries' memory as well as emptying them; rowsOf finds nothing until build runs again.
void TextIndex::invalidate()
{
    m_built = false;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_recent.clear();
}

// Only rows noted after a build are kept; before that the next build reads every row anyway.
void TextIndex::noteRow(int row)
{
    if (m_built)
        m_recent.push_back(row);
}

// The index is invalidated first, so a build stopped by the pump leaves m_built false rather than
// a half-sorted index.
void TextIndex::build(const DocumentTable &table, int field, const Pump &pump)
{
    invalidate();
    m_field = field;
    const int rows = table.storedCount();
    m_entries.reserve(size_t(rows));
    Pacer pacer(pump);
    for (int row = 0; row < rows; ++row) {
        // Hashing fills the first half of the gauge (out of 2·rows); sortAside fills the rest from
        // `rows`.
        if ((row & 1023) == 0)
            pacer.step(row, qint64(rows) * 2);
        m_entries.emplace_back(foldedHash(table.textAt(row, field)), row);
    }
    // Pairs compare by hash and then by row, so equal hashes keep row order.
    sortAside(m_entries, std::less<>(), pump, rows, qint64(rows) * 2);
    m_built = true;
}

std::vector<int> TextIndex::rowsOf(const DocumentTable &table, QStringView text) const
{
    std::vector<int> rows;
    if (!m_built)
        return rows;
    const QStringView wanted = text.trimmed();
    const quint64 h = foldedHash(wanted);
    auto same = [&](int row) {
        // Every candidate is checked against the table. Hashes collide, and a row may have changed
        // or gone since the build. Rows past storedCount, or with no presented position, are left
        // out.
        return row < table.storedCount() && table.positionOfStoredRow(row) >= 0 &&
               table.textAt(row, m_field).view().trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    // The pair (h, -1) is compared by hash alone, so the range covers every entry with that hash.
    const auto range = std::equal_range(m_entries.begin(), m_entries.end(), std::pair<quint64, int>(h, -1),
                                        [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it)
        if (same(it->second))
            rows.push_back(it->second);
    for (int row : m_recent)
        if (same(row))
            rows.push_back(row);
    // A row in both the sorted entries and m_recent would otherwise appear twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace RowView
