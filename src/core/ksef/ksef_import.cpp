#include "ksef/ksef_import.h"

#include "base/characters.h"
#include "base/controls.h"
#include "base/program_files.h"
#include "base/work_progress.h"
#include "base/xml_services.h"
#include "ksef/ksef_mapping.h"
#include "ksef/ksef_sources.h"
#include "ksef/polish_address.h"
#include "tables/document_tables.h"
#include "validate/validator.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using KsefMapping::How;
using KsefMapping::Level;

namespace {

const char *const kSchemaFiles[2] = {"schemat_FA(3)_v1-0E.xsd", "schemat_FA(2)_v1-0E.xsd"};
const char *const kNamespaces[2] = {KsefMapping::kFa3Namespace, KsefMapping::kFa2Namespace};

// A tax identifier compared as the offices write it: no spaces or dashes, capitals.
QString identifier(const QString &text)
{
    QString id;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            id += c.toUpper();
    return id;
}

// The first error of a schema validation.
struct FirstError
{
    QString text;
    static void take(void *data, xmlErrorPtr error)
    {
        auto *self = static_cast<FirstError *>(data);
        if (!self->text.isEmpty() || !error || error->level < XML_ERR_ERROR)
            return;
        self->text = QStringLiteral("wiersz %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed());
    }
};

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool hasElementChildren(const xmlNode *node)
{
    for (const xmlNode *c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// One thread kept for a whole import, running one job at a time: a thread made for every batch
// costs its stack's pages and a new malloc arena each time.
class HelperThread
{
public:
    HelperThread() : m_thread([this] { loop(); }) {}
    ~HelperThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;

    // Starts a job; the one before must have been waited for.
    void start(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_busy = true;
        }
        m_wake.notify_all();
    }
    // Waits for the running job, if any; its exception, if it raised one, is raised here.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_busy; });
        if (m_failed)
            std::rethrow_exception(std::exchange(m_failed, nullptr));
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_busy; });
            if (m_stop)
                return;
            std::function<void()> job = std::move(m_job);
            lock.unlock();
            std::exception_ptr failed;
            try {
                job();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            m_failed = failed;
            m_busy = false;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::function<void()> m_job;
    std::exception_ptr m_failed;
    bool m_busy = false, m_stop = false;
    std::thread m_thread; // last: it starts when everything above is ready
};

} // namespace

// One e-invoice as its fields will go into the tables: each value typed as the walk read it,
// the texts as UTF-8 in one buffer of the invoice (a few allocations per invoice, none per value).
struct KsefImport::Invoice
{
    // a text's place in texts
    struct Span
    {
        quint32 at = 0, size = 0;
    };
    struct Value
    {
        enum Type : quint8
        {
            Text,
            Number,
            Date, // number: the Julian day
            Bool
        };
        int field;
        Type type;
        bool flag;
        double number;
        Span text;
    };
    using Values = std::vector<Value>; // one per field, in the order the walk met them
    struct Line
    {
        Values values;
        bool before = false; // the line as it stood before the correction
        QDate date;          // P_6A
    };
    // AdresL1, AdresL2 of a field, joined with ", ", and its KodKraju
    struct Address
    {
        int field;
        std::string lines, country;
    };

    std::string texts;
    QString number;
    QString sellerId;
    Span sellerName, sellerCountry;
    std::vector<Span> sellerAddress;
    Values invoice;
    Values order;
    bool hasOrder = false;
    std::vector<Line> lines;
    std::vector<Line> orderLines;
    std::vector<Address> addresses;
    QHash<QString, QString> authorized; // PodmiotUpowazniony: path → text (the address lines joined)
    QStringList advanceKsef;            // the KSeF numbers of advance invoices
    std::vector<std::pair<QString, int>> unmapped;

    std::string_view text(Span s) const { return std::string_view(texts).substr(s.at, s.size); }
    QString string(Span s) const { return fromUtf8(text(s)); }
    Span keep(std::string_view t)
    {
        const Span s{quint32(texts.size()), quint32(t.size())};
        texts.append(t);
        return s;
    }
    static Value *find(Values &values, int field)
    {
        for (Value &v : values)
            if (v.field == field)
                return &v;
        return nullptr;
    }
    static bool has(const Values &values, int field)
    {
        return std::any_of(values.begin(), values.end(), [field](const Value &v) { return v.field == field; });
    }
    // The field's value (a new one at the end, or the one it had, replaced).
    static Value &slot(Values &values, int field, Value::Type type)
    {
        Value *v = find(values, field);
        if (!v)
            v = &values.emplace_back();
        *v = Value{field, type, false, 0.0, {}};
        return *v;
    }
    void setText(Values &values, int field, std::string_view t)
    {
        const Span s = keep(t);
        slot(values, field, Value::Text).text = s;
    }
    // Another text after the one the field has, with ", " between.
    void join(Values &values, int field, std::string_view t)
    {
        const Value *before = find(values, field);
        if (!before || before->type != Value::Text || before->text.size == 0) {
            setText(values, field, t);
            return;
        }
        std::string joined(text(before->text));
        joined.append(", ").append(t);
        setText(values, field, joined);
    }
    static void setNumber(Values &values, int field, double x) { slot(values, field, Value::Number).number = x; }
    static void setDate(Values &values, int field, const QDate &date)
    {
        slot(values, field, Value::Date).number = double(date.toJulianDay());
    }
    static void setBool(Values &values, int field, bool flag) { slot(values, field, Value::Bool).flag = flag; }
    void countUnmapped(const QString &path, int n = 1)
    {
        for (auto &[p, count] : unmapped)
            if (p == path) {
                count += n;
                return;
            }
        unmapped.emplace_back(path, n);
    }
    Address &address(int field)
    {
        for (Address &a : addresses)
            if (a.field == field)
                return a;
        return addresses.emplace_back(Address{field, {}, {}});
    }
    void addAddressLine(int field, std::string_view line)
    {
        std::string &lines = address(field).lines;
        lines.append(lines.empty() ? "" : ", ").append(line);
    }
};

// The mapping made ready for the walk, once per import: a tree of element names for each level,
// so that an element is found among its parent's children by its name's bytes (no path is
// built), each leaf with its row and the field it fills resolved in its table.
struct KsefImport::Compiled
{
    // what the walk notes of the invoice beside its fields
    enum class Identity : quint8
    {
        None,
        Number,
        SellerId,
        SellerName,
        SellerCountry,
        SellerAddress
    };
    // what an element of the invoice's own level starts
    enum class Turn : quint8
    {
        None,
        Skip,     // the file's own header: the structure and when it was made
        Line,     // FaWiersz
        OrderLine // ZamowienieWiersz
    };
    struct Node
    {
        QByteArray name;
        std::vector<int> children;
        const KsefMapping::Row *row = nullptr;
        int field = -1; // in the row's table
        Identity identity = Identity::None;
        Turn turn = Turn::None;
    };
    std::vector<Node> nodes; // the first three: the roots of the invoice, a line, an order line
    // the fields the walk and the append fill beside the mapping's own
    int p106e2, p106e3a, p13_4, p14_4, p6, p20, p20a, p20b, p21, p21a, p21b, p21c, nrKsef, p2b, p2az;
    std::array<std::vector<bool>, 4> negated; // per table: the fields whose sign a storno line turns

    explicit Compiled(DocumentTables &t)
    {
        nodes.resize(3);
        for (const KsefMapping::Row &row : KsefMapping::rows()) {
            const int n = add(int(row.level), row.path);
            nodes[size_t(n)].row = &row;
            if (*row.field)
                nodes[size_t(n)].field = t.table(row.table)->fieldIndex(QString::fromLatin1(row.field));
            if (row.level != Level::Invoice)
                continue;
            const std::string_view path(row.path);
            Identity &identity = nodes[size_t(n)].identity;
            if (path == "Fa/P_2")
                identity = Identity::Number;
            else if (path == "Podmiot1/DaneIdentyfikacyjne/NIP")
                identity = Identity::SellerId;
            else if (path == "Podmiot1/DaneIdentyfikacyjne/Nazwa")
                identity = Identity::SellerName;
            else if (path == "Podmiot1/Adres/KodKraju")
                identity = Identity::SellerCountry;
            else if (path.starts_with("Podmiot1/Adres/AdresL"))
                identity = Identity::SellerAddress;
        }
        nodes[size_t(add(int(Level::Invoice), "Naglowek"))].turn = Turn::Skip;
        nodes[size_t(add(int(Level::Invoice), "Fa/FaWiersz"))].turn = Turn::Line;
        nodes[size_t(add(int(Level::Invoice), "Fa/Zamowienie/ZamowienieWiersz"))].turn = Turn::OrderLine;

        auto f = [&t](TableKind kind, const char *name) {
            return t.table(kind)->fieldIndex(QString::fromLatin1(name));
        };
        p106e2 = f(TableKind::FAK, "P_106E_2");
        p106e3a = f(TableKind::FAK, "P_106E_3A");
        p13_4 = f(TableKind::FAK, "P_13_4");
        p14_4 = f(TableKind::FAK, "P_14_4");
        p6 = f(TableKind::FAK, "P_6");
        p20 = f(TableKind::FAK, "P_20");
        p20a = f(TableKind::FAK, "P_20A");
        p20b = f(TableKind::FAK, "P_20B");
        p21 = f(TableKind::FAK, "P_21");
        p21a = f(TableKind::FAK, "P_21A");
        p21b = f(TableKind::FAK, "P_21B");
        p21c = f(TableKind::FAK, "P_21C");
        nrKsef = f(TableKind::FAK, "NrKSeF");
        p2b = f(TableKind::POZ, "P_2B");
        p2az = f(TableKind::ZAM, "P_2AZ");
        for (const TableKind kind : {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ}) {
            const QList<FieldDef> &fields = t.table(kind)->fields();
            std::vector<bool> &turned = negated[size_t(kind)];
            for (const FieldDef &def : fields)
                turned.push_back(def.type == FieldType::Float && KsefMapping::negatedInStorno(kind, def.name));
        }
    }

    // The child of a node with the name, or -1.
    int child(int node, const char *name, size_t size) const
    {
        for (const int c : nodes[size_t(node)].children) {
            const QByteArray &n = nodes[size_t(c)].name;
            if (size_t(n.size()) == size && std::memcmp(n.constData(), name, size) == 0)
                return c;
        }
        return -1;
    }
    // The node of a path under a root, made where missing.
    int add(int root, const char *path)
    {
        int node = root;
        for (const QByteArray &name : QByteArray(path).split('/')) {
            int c = child(node, name.constData(), size_t(name.size()));
            if (c < 0) {
                c = int(nodes.size());
                nodes.push_back(Node{name, {}, nullptr, -1, Identity::None, Turn::None});
                nodes[size_t(node)].children.push_back(c);
            }
            node = c;
        }
        return node;
    }
};

KsefImport::KsefImport(const WorkContext &context) : m_ws(context), m_progress(context.progress) {}

KsefImport::~KsefImport()
{
    for (xmlSchemaPtr schema : m_schemas)
        if (schema)
            xmlSchemaFree(schema);
}

xmlSchemaPtr KsefImport::schemaFor(int structure, QString *failure)
{
    if (!m_schemaTried[structure]) {
        m_schemaTried[structure] = true;
        const QString file = ProgramFiles::ksefSchema(m_ws.homeDir, QString::fromLatin1(kSchemaFiles[structure]));
        if (file.isEmpty()) {
            m_schemaFailure[structure] = QStringLiteral("brak schematu %1 w folderze schemas/ksef")
                                             .arg(QString::fromLatin1(kSchemaFiles[structure]));
        } else {
            m_schemas[structure] = compileSchemaFile(m_ws.homeDir, file, &m_schemaFailure[structure], m_progress);
        }
    }
    *failure = m_schemaFailure[structure];
    return m_schemas[structure];
}

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first text of an element without the white space around it, as UTF-8 bytes of the
// document; a text that begins or ends with another character than ASCII is trimmed as
// Unicode says (a no-break space is a space too), into `spare`.
std::string_view leafText(const xmlNode *element, std::string &spare)
{
    for (const xmlNode *c = element->children; c; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE)
            continue;
        if (!c->content)
            return {};
        std::string_view t(reinterpret_cast<const char *>(c->content));
        while (!t.empty() && isAsciiSpace(t.front()))
            t.remove_prefix(1);
        while (!t.empty() && isAsciiSpace(t.back()))
            t.remove_suffix(1);
        if (!t.empty() && (uchar(t.front()) >= 0x80 || uchar(t.back()) >= 0x80)) {
            spare = QString::fromUtf8(t.data(), qsizetype(t.size())).trimmed().toStdString();
            return spare;
        }
        return t;
    }
    return {};
}

// An element's path from the element its level starts at (not included), names joined with '/'.
QString pathBelow(const xmlNode *element, const xmlNode *top)
{
    QStringList names;
    for (const xmlNode *n = element; n && n != top; n = n->parent)
        names.prepend(Xml::str(n->name));
    return names.join(u'/');
}

// An ISO date (yyyy-MM-dd) read as QDate reads it, without a string made for it.
QDate isoDate(std::string_view text)
{
    char16_t wide[32];
    if (text.size() > std::size(wide) || std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0x80; }))
        return QDate::fromString(fromUtf8(text), Qt::ISODate);
    std::copy(text.begin(), text.end(), wide);
    return QDate::fromString(QStringView(wide, qsizetype(text.size())), Qt::ISODate);
}

} // namespace

void KsefImport::collect(xmlNode *element, int node, const xmlNode *top, int level, Invoice &invoice) const
{
    using Turn = Compiled::Turn;
    const Compiled &c = *m_compiled;
    std::string spare;
    for (xmlNode *child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char *name = reinterpret_cast<const char *>(child->name);
        const int at = node < 0 ? -1 : c.child(node, name, std::strlen(name));
        const Turn turn = at < 0 ? Turn::None : c.nodes[size_t(at)].turn;
        if (turn == Turn::Skip)
            continue;
        if (turn == Turn::Line) {
            invoice.lines.emplace_back();
            collect(child, int(Level::Line), child, int(Level::Line), invoice);
            continue;
        }
        if (turn == Turn::OrderLine) {
            invoice.hasOrder = true;
            invoice.orderLines.emplace_back();
            collect(child, int(Level::OrderLine), child, int(Level::OrderLine), invoice);
            continue;
        }
        if (hasElementChildren(child)) {
            collect(child, at, top, level, invoice);
            continue;
        }
        const std::string_view text = leafText(child, spare);
        if (text.empty())
            continue;
        const KsefMapping::Row *row = at < 0 ? nullptr : c.nodes[size_t(at)].row;
        if (!row) {
            const QString where = level == int(Level::Line)        ? QStringLiteral("Fa/FaWiersz/")
                                  : level == int(Level::OrderLine) ? QStringLiteral("Fa/Zamowienie/ZamowienieWiersz/")
                                                                   : QString();
            invoice.countUnmapped(where + pathBelow(child, top));
            continue;
        }
        if (row->how != How::Known)
            storeLeaf(at, text, level, invoice);
    }
}

void KsefImport::storeLeaf(int node, std::string_view text, int level, Invoice &invoice) const
{
    using Identity = Compiled::Identity;
    const Compiled &c = *m_compiled;
    const Compiled::Node &n = c.nodes[size_t(node)];
    const KsefMapping::Row &row = *n.row;
    switch (n.identity) {
    case Identity::None:
        break;
    case Identity::Number:
        invoice.number = fromUtf8(text);
        break;
    case Identity::SellerId:
        invoice.sellerId = identifier(fromUtf8(text));
        break;
    case Identity::SellerName:
        invoice.sellerName = invoice.keep(text);
        break;
    case Identity::SellerCountry:
        invoice.sellerCountry = invoice.keep(text);
        break;
    case Identity::SellerAddress:
        invoice.sellerAddress.push_back(invoice.keep(text));
        break;
    }
    const int field = n.field;
    Invoice::Line *line = level == int(Level::Line)        ? &invoice.lines.back()
                          : level == int(Level::OrderLine) ? &invoice.orderLines.back()
                                                           : nullptr;
    Invoice::Values &values = line ? line->values : row.table == TableKind::ZAM ? invoice.order : invoice.invoice;
    if (row.table == TableKind::ZAM)
        invoice.hasOrder = true;
    switch (row.how) {
    case How::Known:
        break;
    case How::Text:
        invoice.setText(values, field, text);
        break;
    case How::Date:
        if (!Invoice::has(values, field)) {
            const QDate date = isoDate(text);
            if (date.isValid())
                Invoice::setDate(values, field, date);
            else
                invoice.countUnmapped(QString::fromLatin1(row.path) + QStringLiteral(" (nie data)"));
        }
        break;
    case How::Amount: {
        double x = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
        if (ec != std::errc() || end != text.data() + text.size()) {
            invoice.countUnmapped(QString::fromLatin1(row.path) + QStringLiteral(" (nie liczba)"));
            break;
        }
        const Invoice::Value *before = Invoice::find(values, field);
        Invoice::setNumber(values, field, before && before->type == Invoice::Value::Number ? before->number + x : x);
        break;
    }
    case How::Flag:
        if (text == "1" || text == "2")
            Invoice::setBool(values, field, text == "1");
        break;
    case How::FlagNo:
        if (text == "1") {
            Invoice::setBool(values, field, false);
            if (n.name == "P_PMarzyN")
                Invoice::setBool(values, c.p106e2, false);
        }
        break;
    case How::Kind: {
        const std::string_view kind = KsefMapping::kind(text);
        invoice.setText(values, field, kind.empty() ? text : kind);
        break;
    }
    case How::Rate:
        invoice.setText(values, field, KsefMapping::rate(text));
        break;
    case How::Joined:
        invoice.join(values, field, text);
        break;
    case How::Address:
        invoice.addAddressLine(field, text);
        break;
    case How::Country:
        invoice.address(field).country = text;
        break;
    case How::MarginKind:
        Invoice::setBool(values, field, true);
        invoice.setText(values, c.p106e3a, KsefMapping::marginWords(std::string_view(n.name.constData())));
        break;
    case How::Before:
        line->before = text == "1";
        break;
    case How::LineDate:
        line->date = isoDate(text);
        if (!line->date.isValid())
            invoice.countUnmapped(QStringLiteral("Fa/FaWiersz/P_6A (nie data)"));
        break;
    case How::Authorized: {
        QString &stored = invoice.authorized[QString::fromLatin1(row.path)];
        stored = stored.isEmpty() ? fromUtf8(text) : stored + QStringLiteral(", ") + fromUtf8(text);
        break;
    }
    case How::AdvanceKsef:
        invoice.advanceKsef << fromUtf8(text);
        invoice.join(values, field, text);
        break;
    }
}

void KsefImport::complete(Invoice &invoice) const
{
    const Compiled &c = *m_compiled;
    Invoice::Values &v = invoice.invoice;

    // reverse charge (and the taxi flat rate) carry their tax, "0" for reverse charge
    if (Invoice::has(v, c.p13_4) && !Invoice::has(v, c.p14_4))
        Invoice::setNumber(v, c.p14_4, 0.0);

    // the date of sale: the lines' own date when they all agree and the invoice has none
    std::vector<QDate> dates;
    for (const Invoice::Line &line : invoice.lines)
        if (line.date.isValid())
            dates.push_back(line.date);
    const bool allAgree = !dates.empty() && dates.size() == invoice.lines.size() &&
                          std::all_of(dates.begin(), dates.end(), [&](const QDate &d) { return d == dates.front(); });
    if (allAgree && !Invoice::has(v, c.p6))
        Invoice::setDate(v, c.p6, dates.front());
    else if (!dates.empty())
        invoice.countUnmapped(QStringLiteral("Fa/FaWiersz/P_6A"), int(dates.size()));

    // the authorised party: its role says whose fields it fills
    const QHash<QString, QString> &a = invoice.authorized;
    if (!a.isEmpty()) {
        const QString role = a.value(QStringLiteral("PodmiotUpowazniony/RolaPU"));
        const bool representative = KsefMapping::isTaxRepresentative(role);
        if (role != u"1" && role != u"2" && !representative) {
            for (auto it = a.cbegin(); it != a.cend(); ++it)
                invoice.countUnmapped(it.key());
        } else {
            Invoice::setBool(v, representative ? c.p21 : c.p20, true);
            const QString name = a.value(QStringLiteral("PodmiotUpowazniony/DaneIdentyfikacyjne/Nazwa"));
            if (!name.isEmpty())
                invoice.setText(v, representative ? c.p21a : c.p20a, name.toStdString());
            const QString lines = a.value(QStringLiteral("PodmiotUpowazniony/Adres/AdresL1"));
            const QString second = a.value(QStringLiteral("PodmiotUpowazniony/Adres/AdresL2"));
            const int field = representative ? c.p21b : c.p20b;
            for (const QString &part : {lines, second})
                if (!part.isEmpty())
                    invoice.addAddressLine(field, part.toStdString());
            const QString country = a.value(QStringLiteral("PodmiotUpowazniony/Adres/KodKraju"));
            if (!country.isEmpty())
                invoice.address(field).country = country.toStdString();
            const QString nip = a.value(QStringLiteral("PodmiotUpowazniony/DaneIdentyfikacyjne/NIP"));
            if (representative && !nip.isEmpty())
                invoice.setText(v, c.p21c, nip.toStdString());
            else if (!nip.isEmpty())
                invoice.countUnmapped(QStringLiteral("PodmiotUpowazniony/DaneIdentyfikacyjne/NIP"));
        }
    }

    // an address is its lines, and its country unless it is Poland
    for (const Invoice::Address &address : invoice.addresses) {
        if (address.lines.empty())
            continue; // a country alone says no address
        std::string text = address.lines;
        if (!address.country.empty() && address.country != "PL")
            text.append(", ").append(address.country);
        invoice.setText(v, address.field, text);
    }
}

void KsefImport::adoptSeller(const Invoice &invoice)
{
    // the header of an empty workspace takes the seller of the first invoice
    Controls &c = *m_ws.controls;
    auto fill = [&](const char *field, const QString &value) {
        const QString key = Controls::headerControlKey(QString::fromLatin1(field));
        if (!value.isEmpty() && c.text(key).isEmpty())
            c.setText(key, value);
    };
    fill("NIP", invoice.sellerId);
    fill("PelnaNazwa", invoice.string(invoice.sellerName));
    fill("KodKraju", invoice.string(invoice.sellerCountry));
    // "ul. Marszałkowska 12/3" and "00-001 Warszawa": street, house and flat, code and town
    QStringList lines;
    for (const Invoice::Span &line : invoice.sellerAddress)
        lines << invoice.string(line);
    const PolishAddress address = parsePolishAddress(lines);
    fill("Ulica", address.street);
    fill("NrDomu", address.house);
    fill("NrLokalu", address.flat);
    fill("KodPocztowy", address.postalCode);
    fill("Miejscowosc", address.town);
}

QStringView KsefImport::decoded(std::string_view text)
{
    // a UTF-16 text is never longer than the UTF-8 bytes it was decoded from
    m_decoded.resize(qsizetype(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = utf8.appendToBuffer(m_decoded.data(), QByteArrayView(text.data(), qsizetype(text.size())));
    return QStringView(m_decoded.constData(), end - m_decoded.constData());
}

void KsefImport::append(const Invoice &invoice)
{
    DocumentTables &t = *m_ws.tables;
    const Compiled &c = *m_compiled;
    // each value straight into its column by its type; a value of another type than its
    // field's is converted as any value set on a record is
    auto write = [&](DocumentTable &table, const Invoice::Values &values, bool storno) {
        const std::vector<bool> &negated = c.negated[size_t(table.kind())];
        for (const Invoice::Value &value : values) {
            const FieldDef &def = table.fields().at(value.field);
            const bool turned = storno && negated[size_t(value.field)];
            switch (value.type) {
            case Invoice::Value::Text: {
                const std::string_view utf8 = invoice.text(value.text);
                if (def.type == FieldType::String) {
                    // the document's own bytes; decoded only for a note of a text cut
                    if (qsizetype(utf8.size()) > def.size) {
                        const QStringView text = decoded(utf8);
                        if (Characters::longerThan(text, def.size))
                            m_summary.cut << Characters::cutNote(invoice.number, def.name, text, def.size);
                    }
                    table.setUtf8Text(value.field, QUtf8StringView(utf8.data(), qsizetype(utf8.size())));
                } else {
                    const QString copy = fromUtf8(utf8);
                    table.setNew(value.field, turned ? QVariant(-copy.toDouble()) : QVariant(copy));
                }
                break;
            }
            case Invoice::Value::Number:
                table.setFloat(value.field, turned ? -value.number : value.number);
                break;
            case Invoice::Value::Date:
                table.setDate(value.field, QDate::fromJulianDay(qint64(value.number)));
                break;
            case Invoice::Value::Bool:
                table.setBoolean(value.field, value.flag);
                break;
            }
        }
    };
    t.invoices.beginAppend();
    write(t.invoices, invoice.invoice, false);
    t.invoices.commitAppend();
    if (!invoice.advanceKsef.isEmpty())
        m_advanceRows.push_back({t.invoices.lastAppendedRow(), invoice.advanceKsef});
    for (const Invoice::Line &line : invoice.lines) {
        t.invoiceLines.beginAppend();
        t.invoiceLines.setText(c.p2b, invoice.number);
        write(t.invoiceLines, line.values, line.before);
        t.invoiceLines.commitAppend();
    }
    if (invoice.hasOrder) {
        t.orders.beginAppend();
        t.orders.setText(c.p2az, invoice.number);
        write(t.orders, invoice.order, false);
        t.orders.commitAppend();
        for (const Invoice::Line &line : invoice.orderLines) {
            t.orderLines.beginAppend(); // the order it belongs to is the one just added
            write(t.orderLines, line.values, line.before);
            t.orderLines.commitAppend();
        }
    }
}

// The KSeF numbers of advance invoices become their own numbers where this import met the
// advance invoice itself under its KSeF name (a package downloaded from KSeF names each file so).
void KsefImport::resolveAdvanceNumbers()
{
    DocumentTable &fak = m_ws.tables->invoices;
    const int field = fak.fieldIndex(QStringLiteral("NrFaZaliczkowej"));
    for (const auto &[row, ksefNumbers] : m_advanceRows) {
        QStringList parts = fak.stringAt(row, field).split(QStringLiteral(", "));
        bool changed = false;
        for (QString &part : parts) {
            const QString own = ksefNumbers.contains(part) ? m_byKsefNumber.value(part) : QString();
            if (!own.isEmpty()) {
                part = own;
                changed = true;
            }
        }
        if (changed)
            fak.setStoredValue(row, field, parts.join(QStringLiteral(", ")));
    }
    m_advanceRows.clear();
}

struct KsefImport::Prepared
{
    Outcome outcome = Outcome::Imported; // Invalid or NotInvoice when the file ends here
    QString reason;
    Invoice invoice;
};

struct KsefImport::Batch
{
    std::vector<std::pair<QString, QByteArray>> files;
    std::vector<QString> readErrors; // per file: why it could not be read
    std::vector<Prepared> prepared;
};

KsefImport::Prepared KsefImport::prepare(const QString &name, const QByteArray &bytes) const
{
    Prepared p;
    auto refuse = [&p](Outcome outcome, const QString &reason) {
        p.outcome = outcome;
        p.reason = reason;
        return std::move(p);
    };
    XmlError error;
    XmlDocPtr doc = Xml::parseBytes(bytes, name, &error);
    if (!doc)
        return refuse(Outcome::Invalid, error.line > 0
                                            ? QStringLiteral("wiersz %1: %2").arg(error.line).arg(error.reason)
                                            : error.reason);
    if (doc->intSubset)
        return refuse(Outcome::Invalid, QString::fromUtf8(Xml::kDtdRefused));
    xmlNode *root = xmlDocGetRootElement(doc.get());
    const QString ns = root && root->ns ? Xml::str(root->ns->href) : QString();
    int structure = -1;
    for (int s = 0; s < 2; ++s)
        if (ns == QLatin1String(kNamespaces[s]))
            structure = s;
    if (structure < 0 || Xml::str(root->name) != u"Faktura")
        return refuse(Outcome::NotInvoice, QString());
    // the schemas were compiled before the first file; a compiled schema serves any number
    // of validations at once, each with its own context
    if (validate && m_schemas[structure]) {
        FirstError first;
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(m_schemas[structure]);
        if (!valid)
            return refuse(Outcome::Invalid, QStringLiteral("the validator could not be created"));
        xmlSchemaSetValidStructuredErrors(valid, FirstError::take, &first);
        const int status = xmlSchemaValidateDoc(valid, doc.get());
        xmlSchemaFreeValidCtxt(valid);
        if (status != 0)
            return refuse(Outcome::Invalid, first.text.isEmpty() ? QStringLiteral("niezgodny ze schemą") : first.text);
    }
    collect(root, int(Level::Invoice), root, int(Level::Invoice), p.invoice);
    if (p.invoice.number.isEmpty())
        return refuse(Outcome::Invalid, QStringLiteral("brak numeru faktury (P_2)"));
    complete(p.invoice);
    return p;
}

void KsefImport::prepareBatch(Batch &batch, std::atomic<size_t> &next) const
{
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < batch.files.size();)
        if (batch.readErrors[i].isEmpty())
            batch.prepared[i] = prepare(batch.files[i].first, batch.files[i].second);
}

KsefImport::Outcome KsefImport::commit(const QString &name, Prepared &prepared, QString *reason)
{
    if (prepared.outcome != Outcome::Imported) {
        *reason = prepared.reason;
        return prepared.outcome;
    }
    Invoice &invoice = prepared.invoice;
    // a package downloaded from KSeF names each file by the invoice's KSeF number (the seller's
    // NIP, or an internal or foreign identifier, the date, the hash's parts); the invoice keeps it
    static const QRegularExpression ksefName(
        QStringLiteral(
            R"((?:^|[/\\: ])((?:\d{10}|M\d{9}|[A-Z]{3}\d{7})-\d{8}-[0-9A-F]{6}-?[0-9A-F]{6}-[0-9A-F]{2})\.xml$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch k = ksefName.match(name);
    if (k.hasMatch()) {
        const QString number = k.captured(1).toUpper();
        m_byKsefNumber.insert(number, invoice.number);
        invoice.setText(invoice.invoice, m_compiled->nrKsef, number.toStdString());
    }
    // the taxpayer is the header's NIP as the import found it, or the first invoice's seller
    if (m_taxpayer.isEmpty()) {
        adoptSeller(invoice);
        m_summary.headerFrom = invoice.number;
        m_taxpayer = identifier(m_ws.controls->text(Controls::headerControlKey(QStringLiteral("NIP"))));
    }
    if (invoice.sellerId != m_taxpayer)
        return Outcome::OtherSeller;
    if (m_numbers.contains(invoice.number)) {
        m_summary.duplicates << QStringLiteral("%1 (%2)").arg(name, invoice.number);
        return Outcome::Duplicate;
    }
    append(invoice);
    m_numbers.insert(invoice.number);
    for (const auto &[path, count] : invoice.unmapped)
        m_summary.unmapped[path] += count;
    return Outcome::Imported;
}

bool KsefImport::run(const QString &path)
{
    xmlInitParser(); // once, here, before any thread parses
    m_summary = Summary();
    DocumentTables &t = *m_ws.tables;
    m_compiled = std::make_unique<const Compiled>(t);
    // the invoice numbers already in the table: the same invoice is never added twice
    m_numbers.clear();
    const int p2a = t.invoices.fieldIndex(QStringLiteral("P_2A"));
    for (int row = 0; row < t.invoices.storedCount(); ++row)
        m_numbers.insert(t.invoices.stringAt(row, p2a));

    // a check asked for that cannot run stops the step before anything goes in
    if (validate) {
        for (int structure = 0; structure < 2; ++structure) {
            QString failure;
            if (!schemaFor(structure, &failure)) {
                m_report.fail(Report::Code::Refused,
                              QStringLiteral("E-faktur nie można sprawdzić ze schemą: %1.\r\nNic nie zaimportowano; "
                                             "import bez sprawdzania: opcja „bez schemy” (no-schema).")
                                  .arg(failure));
                return false;
            }
        }
    }
    m_taxpayer = identifier(m_ws.controls->text(Controls::headerControlKey(QStringLiteral("NIP"))));
    const bool headerWasEmpty = m_taxpayer.isEmpty();
    m_progress->progressUnit(QStringLiteral("plików"));
    t.suspendViews();
    auto begin = [this](qint64 total) {
        m_progress->progressShow(0, int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max())));
    };
    // The files are prepared a batch at a time on the threads, then go into the tables one by
    // one in their order: the result is the same whatever the number of threads.
    constexpr size_t kBatch = 64;
    auto commitBatch = [&](Batch &batch) {
        for (size_t k = 0; k < batch.files.size(); ++k) {
            ++m_summary.read;
            m_progress->progressPosition(m_summary.read);
            m_progress->pump();
            const QString &name = batch.files[k].first;
            QString reason = batch.readErrors[k];
            if (!reason.isEmpty())
                ++m_summary.unreadable; // a file or folder that could not be read fails the step
            const Outcome outcome = reason.isEmpty() ? commit(name, batch.prepared[k], &reason) : Outcome::Invalid;
            switch (outcome) {
            case Outcome::Imported:
                ++m_summary.imported;
                break;
            case Outcome::OtherSeller:
                ++m_summary.otherSeller;
                break;
            case Outcome::Duplicate:
                ++m_summary.duplicate;
                break;
            case Outcome::Invalid:
                ++m_summary.invalid;
                m_summary.problems << name + QStringLiteral(": ") + reason;
                break;
            case Outcome::NotInvoice:
                ++m_summary.notInvoice;
                m_summary.notInvoices << name;
                break;
            }
        }
    };
    // A pipeline of batches: while this thread reads (inflates) the next batch and puts the one
    // before into the tables, the helper prepares the batch between them; the files of it the
    // helper has not begun when this thread is done, this thread prepares, file by file. The
    // batches go in in their order, so the result is the same on one thread. A batch put in is
    // freed by the helper's next job, off this thread's way.
    Batch gathering, inFlight, spent, done; // done: put in last time, freed by the helper's next job
    std::atomic<size_t> next{0};            // the next file of inFlight to prepare
    // last: on a failure its end waits for the helper's job, which uses what is above
    std::optional<HelperThread> helper;
    if (threads > 1)
        helper.emplace();
    auto handOff = [&] {
        if (helper) {
            // the files the helper has not begun yet, this thread prepares rather than wait
            prepareBatch(inFlight, next);
            helper->wait();
        }
        spent = std::move(done);
        Batch ready = std::move(inFlight);
        inFlight = std::move(gathering);
        gathering = Batch();
        inFlight.prepared.resize(inFlight.files.size());
        next = 0;
        if (!helper) {
            prepareBatch(inFlight, next);
            commitBatch(ready);
            return;
        }
        helper->start([this, &inFlight, &spent, &next] {
            spent = Batch();
            prepareBatch(inFlight, next);
        });
        commitBatch(ready);
        done = std::move(ready);
    };
    QStringList skippedFiles;
    const QString sourceError =
        KsefSources::read(path, recursive, &skippedFiles, begin, [&](const KsefSources::Document &d) {
            // a file that could not be read is not prepared: its reason stands for it
            gathering.files.emplace_back(d.name, d.error.isEmpty() ? d.bytes : QByteArray());
            gathering.readErrors.push_back(d.error);
            if (gathering.files.size() >= kBatch)
                handOff();
            else if (gathering.files.size() % 8 == 0)
                m_progress->pump(); // reading a package's files keeps the window answering
            return !(m_ws.closing && m_ws.closing());
        });
    handOff(); // the last batch read goes to the helper, the one before it in
    if (helper)
        helper->wait();
    commitBatch(inFlight);
    // a file that is not .xml was met too, and skipped
    m_summary.read += int(skippedFiles.size());
    m_summary.notInvoice += int(skippedFiles.size());
    m_summary.notInvoices << skippedFiles;
    resolveAdvanceNumbers();
    m_progress->progressHide();
    t.resumeViews();
    t.linkLinesToInvoices();
    if (headerWasEmpty && !m_summary.headerFrom.isEmpty())
        m_summary.headerToFill = emptyHeaderFields();

    if (!sourceError.isEmpty()) {
        m_report.fail(Report::Code::Io, QStringLiteral("Błąd odczytu e-faktur:\r") + sourceError);
        return false;
    }
    const bool anyRead = m_summary.imported + m_summary.otherSeller + m_summary.duplicate > 0;
    if (m_summary.unreadable > 0) {
        m_report.fail(Report::Code::InvalidInput, summaryText());
        return false;
    }
    if (anyRead)
        m_report.info(summaryText());
    else
        m_report.fail(Report::Code::NotFound, summaryText());
    return anyRead;
}

QStringList KsefImport::emptyHeaderFields() const
{
    // what a JPK_FA(4) header needs and an e-invoice does not carry (or did not give)
    const std::pair<const char *, const char *> needed[] = {
        {"KodUrzedu", "kod urzędu"},    {"DataOd", "okres od"},         {"DataDo", "okres do"},
        {"Wojewodztwo", "województwo"}, {"Powiat", "powiat"},           {"Gmina", "gmina"},
        {"NrDomu", "numer domu"},       {"Miejscowosc", "miejscowość"}, {"KodPocztowy", "kod pocztowy"}};
    const Controls &c = *m_ws.controls;
    QStringList empty;
    for (const auto &[field, words] : needed) {
        const QString key = Controls::headerControlKey(QString::fromLatin1(field));
        const QVariant value = c.value(key);
        const bool missing = value.typeId() == QMetaType::QDate
                                 ? !value.toDate().isValid() || value.toDate() == zeroDate()
                                 : value.toString().trimmed().isEmpty();
        if (missing)
            empty << QString::fromUtf8(words);
    }
    return empty;
}

QString KsefImport::summaryText() const
{
    const Summary &s = m_summary;
    const int skipped = s.otherSeller + s.duplicate + s.invalid + s.notInvoice;
    QString text = QStringLiteral("E-faktury (KSeF)\r\nWczytano plików: %1\r\nZaimportowano faktur: %2\r\n"
                                  "Pominięto: %3 (inny sprzedawca: %4, już w tabeli: %5, błędne: %6, "
                                  "nie e-faktury: %7)")
                       .arg(s.read)
                       .arg(s.imported)
                       .arg(skipped)
                       .arg(s.otherSeller)
                       .arg(s.duplicate)
                       .arg(s.invalid)
                       .arg(s.notInvoice);
    if (s.unreadable > 0)
        // a file without the right to read it, or a damaged file of a package: the reason of each
        // is in the list
        text +=
            QStringLiteral("\r\n\r\nNie dało się odczytać: %1 (wśród błędnych plików niżej, z powodem każdego); "
                           "popraw prawa do nich albo pobierz uszkodzoną paczkę jeszcze raz i wczytaj jeszcze raz – "
                           "faktury już wczytane nie zostaną powtórzone.")
                .arg(s.unreadable);
    if (!s.headerFrom.isEmpty()) {
        text += QStringLiteral("\r\n\r\nNIP, nazwę i adres podatnika w nagłówku wzięto ze sprzedawcy faktury %1")
                    .arg(s.headerFrom);
        text += s.headerToFill.isEmpty()
                    ? QStringLiteral(".")
                    : QStringLiteral("; uzupełnij: %1.").arg(s.headerToFill.join(QStringLiteral(", ")));
    }
    if (!validate)
        text += QStringLiteral("\r\n\r\nPliki nie były sprawdzane ze schemą (bez schemy).");
    if (!s.unmapped.isEmpty()) {
        text += QStringLiteral("\r\n\r\nPola bez odpowiednika w JPK_FA(4) (ich wartości nie weszły do tabel):");
        for (auto it = s.unmapped.cbegin(); it != s.unmapped.cend(); ++it)
            text += QStringLiteral("\r\n  %1: %2").arg(it.key(), QString::number(it.value()));
    }

    // at most 20 names of a list: the rest is counted
    auto list = [&text](const QString &title, const QStringList &items) {
        constexpr int kShown = 20;
        if (items.isEmpty())
            return;
        text += QStringLiteral("\r\n\r\n") + title;
        for (int i = 0; i < std::min<int>(kShown, int(items.size())); ++i)
            text += QStringLiteral("\r\n  ") + items.at(i);
        if (items.size() > kShown)
            text += QStringLiteral("\r\n  … i %1 więcej").arg(items.size() - kShown);
    };
    list(QStringLiteral("Skrócono wartości dłuższe, niż pozwala JPK_FA(4) (faktura, pole: „początek…”):"), s.cut);
    list(QStringLiteral("Faktury, których numery już są w tabeli (plik i numer):"), s.duplicates);
    list(QStringLiteral("Błędne pliki:"), s.problems);
    list(QStringLiteral("Pliki, które nie są e-fakturami:"), s.notInvoices);
    return text;
}
