#include "import/line_list.h"

#include "base/work_progress.h"

#include "base/input_file.h"
#include "tables/pod_array.h"

#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include <QFile>
#include <QStringDecoder>
#include <array>

namespace {
const char *codecName(LineList::CodePage codePage)
{
    switch (codePage) {
    case LineList::CodePage::Utf8:
        return "UTF-8";
    case LineList::CodePage::Ibm852:
        return "IBM852";
    case LineList::CodePage::Windows1250:
        break;
    }
    return "windows-1250";
}

constexpr char16_t kNoCharacter = 0xFFFF;

// The characters of a single-byte code page, byte by byte, as the system's converter reads
// them (kNoCharacter for a byte that is no text); a table lookup then decodes a line.
const char16_t *byteTable(LineList::CodePage codePage)
{
    static const auto build = [](const char *name) {
        std::array<char16_t, 256> table{};
        for (int b = 0; b < 256; ++b) {
            QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
            const char byte = char(b);
            const QString c = decoder.decode(QByteArrayView(&byte, 1));
            table[size_t(b)] = decoder.hasError() || c.size() != 1 ? kNoCharacter : c.at(0).unicode();
        }
        return table;
    };
    static const std::array<char16_t, 256> windows1250 = build("windows-1250");
    static const std::array<char16_t, 256> ibm852 = build("IBM852");
    switch (codePage) {
    case LineList::CodePage::Windows1250:
        return windows1250.data();
    case LineList::CodePage::Ibm852:
        return ibm852.data();
    case LineList::CodePage::Utf8:
        break;
    }
    return nullptr;
}

QString pageName(LineList::CodePage codePage)
{
    switch (codePage) {
    case LineList::CodePage::Utf8:
        return QStringLiteral("UTF-8");
    case LineList::CodePage::Ibm852:
        return QStringLiteral("DOS-CP852");
    case LineList::CodePage::Windows1250:
        break;
    }
    return QStringLiteral("Windows 1250");
}
} // namespace

Result<> LineList::read(const QString &path, CodePage codePage, WorkProgress *progress)
{
    // "Przerwij" and Ctrl+C are looked at every few megabytes of the first reading too
    const auto pump = [progress] {
        if (progress)
            progress->pump();
    };
    clear();
    auto source = std::make_unique<Source>();
    QFile &file = source->file;
    source->path = path;
    if (Result<> opened = openInput(file, path); !opened)
        return opened;
    // read to the byte: a growing buffer would hold half as much again of a large export
    const qint64 size = file.size();
    QByteArray bytes(size > 0 ? size : 0, Qt::Uninitialized);
    PodPages::adviseLarge(bytes.data(), size_t(bytes.size()));
    if (size > 0) {
        constexpr qint64 kPart = 16 << 20;
        qint64 got = 0;
        while (got < size) {
            const qint64 part = file.read(bytes.data() + got, std::min(kPart, size - got));
            if (part < 0)
                return Failure(QStringLiteral("%1: %2").arg(path, fileReason(file)));
            if (part == 0)
                break;
            got += part;
            pump();
        }
        bytes.truncate(got);
    }
    if (size == 0 && !file.atEnd())
        bytes = file.readAll(); // a device that tells no size
    if (file.error() != QFileDevice::NoError)
        return Failure(QStringLiteral("%1: %2").arg(path, fileReason(file)));
    if (codePage == CodePage::Utf8 && bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        source->skipped = 3;
    }
    // a character of code 0 is no text: what stood after it would be lost without a word, so
    // the file is refused whole, with the line that holds it
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        return Failure(
            path + QStringLiteral(": wiersz ") +
            QString::number(QByteArrayView(bytes.constData(), nul).count('\n') + 1) +
            QStringLiteral(" zawiera znak o kodzie 0 – plik jest uszkodzony albo nie jest tekstem; dalszej części "
                           "pliku nie wczytano i nic nie zmieniono"));
    QStringDecoder check(codecName(codePage), QStringConverter::Flag::Stateless);
    if (!check.isValid())
        return Failure(QStringLiteral("%1: strona kodowa %2 jest niedostępna").arg(path, pageName(codePage)));
    const char16_t *table = byteTable(codePage);
    qsizetype bad = -1;
    if (table) {
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        // where every byte under 0x80 is a character, eight of them are passed at once
        bool asciiIsText = true;
        for (int b = 1; b < 0x80; ++b)
            asciiIsText = asciiIsText && table[b] != kNoCharacter;
        const qsizetype n = bytes.size();
        qsizetype nextPump = 16 << 20;
        for (qsizetype i = 0; i < n && bad < 0;) {
            if (i >= nextPump) {
                pump();
                nextPump = i + (16 << 20);
            }
            quint64 word = 0;
            if (asciiIsText && i + 8 <= n) {
                std::memcpy(&word, data + i, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    i += 8;
                    continue;
                }
            }
            if (table[data[i]] == kNoCharacter)
                bad = i;
            ++i;
        }
    } else {
        // the whole text is decoded once, a piece at a time, only to find bytes that are no
        // text; pieces end at a line feed, which is never part of a character
        constexpr qsizetype kPiece = 1 << 20;
        for (qsizetype at = 0; at < bytes.size() && !check.hasError();) {
            qsizetype end = std::min(at + kPiece, bytes.size());
            const qsizetype feed = end < bytes.size() ? bytes.indexOf('\n', end) : -1;
            end = feed < 0 ? bytes.size() : feed + 1;
            const QString piece = check.decode(QByteArrayView(bytes.constData() + at, end - at));
            Q_UNUSED(piece);
            pump();
            if (check.hasError())
                bad = at;
            at = end;
        }
    }
    if (bad >= 0) {
        QStringDecoder whole(codecName(codePage), QStringConverter::Flag::Stateless);
        const QString text = whole.decode(bytes);
        const qsizetype replaced = text.indexOf(QChar(QChar::ReplacementCharacter));
        const qsizetype line = replaced < 0 ? -1 : QStringView(text).left(replaced).count(u'\n') + 1;
        return Failure(path + QStringLiteral(": plik zawiera bajty, które nie są tekstem w stronie kodowej ") +
                       pageName(codePage) + QStringLiteral(" (wiersz ") + QString::number(line) + u')');
    }
    m_bytes = std::move(bytes);
    m_writable = m_bytes.data();
    m_firstChunk = quintptr(m_writable) >> kChunkBits;
    // a released chunk can be read again only from a file that tells its size
    struct stat status = {};
    if (!file.isSequential() && size > 0 && fstat(file.handle(), &status) == 0 && S_ISREG(status.st_mode)) {
        source->size = status.st_size;
        source->modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        m_source = std::move(source);
    }
    m_codePage = codePage;
    m_table = byteTable(codePage);
    cutLines();
    // lines are numbered with an int everywhere a pass reads them
    if (m_starts.size() > size_t(std::numeric_limits<int>::max())) {
        clear();
        return Failure(path + QStringLiteral(": plik ma więcej niż 2 147 483 647 wierszy; podziel go na mniejsze"));
    }
    return {};
}

// Line breaks are CR, LF or CR LF; in these code pages those bytes are never part of a
// character, so the lines are cut in the bytes.
void LineList::cutLines()
{
    const char *data = m_bytes.constData();
    const qsizetype n = m_bytes.size();
    qsizetype start = 0;
    // every CR followed by LF (or none at all): the lines end at the line feeds, counted first
    // so that the list is made once, to size
    const char *end = data + n;
    bool loneReturn = false;
    for (const char *at = data; (at = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)))); ++at) {
        if (at + 1 == end || at[1] != '\n') {
            loneReturn = true;
            break;
        }
    }
    if (!loneReturn) {
        size_t lines = 0;
        for (const char *at = data; (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)))); ++at)
            ++lines;
        m_starts.reserve(lines + 1);
        for (const char *at = data; (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at))));) {
            m_starts.push_back(start);
            start = ++at - data;
        }
        if (start < n)
            m_starts.push_back(start);
        return;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            m_starts.push_back(start);
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // a line break at the very end adds no empty line; an empty text has no lines
    if (start < n)
        m_starts.push_back(start);
    m_starts.shrink_to_fit();
}

void LineList::clear()
{
    m_source.reset();
    m_writable = nullptr;
    m_released.clear();
    m_releasedCount = 0;
    m_bytes.clear();
    m_starts.clear();
    m_starts.shrink_to_fit();
}

QByteArrayView LineList::bytesOf(int i) const
{
    const qsizetype start = m_starts[size_t(i)];
    qsizetype end = size_t(i) + 1 < m_starts.size() ? m_starts[size_t(i) + 1] : m_bytes.size();
    if (m_releasedCount > 0)
        reload(start, end);
    // the last line may have no break; the others end with CR, LF or CR LF
    if (end > start && m_bytes.at(end - 1) == '\n')
        --end;
    if (end > start && m_bytes.at(end - 1) == '\r')
        --end;
    return QByteArrayView(m_bytes.constData() + start, end - start);
}

void LineList::readLine(int i, QString *into) const
{
    if (i < 0 || i >= count()) {
        into->clear();
        return;
    }
    const QByteArrayView bytes = bytesOf(i);
    // a UTF-16 text is never longer than the bytes it was decoded from
    into->resize(bytes.size());
    if (!m_table) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QChar *end = utf8.appendToBuffer(into->data(), bytes);
        into->resize(end - into->constData());
        return;
    }
    char16_t *out = reinterpret_cast<char16_t *>(into->data());
    for (qsizetype k = 0; k < bytes.size(); ++k)
        out[k] = m_table[uchar(bytes[k])];
}

QString LineList::line(int i) const
{
    QString text;
    readLine(i, &text);
    return text;
}

void LineList::release(int first, int last) const
{
    if (!m_source || first < 0 || first >= last || first >= count())
        return;
    const quintptr base = quintptr(m_writable);
    const quintptr from = base + quintptr(m_starts[size_t(first)]);
    const quintptr to = base + quintptr(last < count() ? m_starts[size_t(last)] : m_bytes.size());
    constexpr quintptr kChunk = quintptr(1) << kChunkBits;
    // only the chunks wholly inside the lines: their neighbours' bytes stay
    const quintptr firstWhole = (from + kChunk - 1) >> kChunkBits;
    const quintptr endWhole = to >> kChunkBits;
    if (m_released.empty())
        m_released.assign(((base + quintptr(m_bytes.size())) >> kChunkBits) - m_firstChunk + 1, 0);
    for (quintptr c = firstWhole; c < endWhole; ++c) {
        quint8 &released = m_released[c - m_firstChunk];
        if (!released && madvise(reinterpret_cast<void *>(c << kChunkBits), kChunk, MADV_DONTNEED) == 0) {
            released = 1;
            ++m_releasedCount;
        }
    }
}

void LineList::reload(qsizetype from, qsizetype to) const
{
    const quintptr base = quintptr(m_writable);
    const quintptr last = (base + quintptr(std::max(to, from + 1)) - 1) >> kChunkBits;
    for (quintptr c = (base + quintptr(from)) >> kChunkBits; c <= last; ++c) {
        const size_t k = c - m_firstChunk;
        if (k >= m_released.size() || !m_released[k])
            continue;
        const QString &path = m_source->path;
        const int fd = m_source->file.handle();
        struct stat status = {};
        if (fstat(fd, &status) != 0 || status.st_size != m_source->size ||
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec != m_source->modified)
            throw Unreadable(
                QString(path + QStringLiteral(": plik zmienił się na dysku w czasie importu (zapisał go inny "
                                              "program); zaimportuj go jeszcze raz, gdy będzie gotowy"))
                    .toStdString());
        char *at = reinterpret_cast<char *>(c << kChunkBits);
        qint64 offset = qint64(quintptr(at) - base) + m_source->skipped;
        size_t left = size_t(1) << kChunkBits;
        while (left > 0) {
            const ssize_t got = pread(fd, at, left, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw Unreadable(QString(path + QStringLiteral(": nie udało się przeczytać pliku jeszcze raz (%1)")
                                                    .arg(QString::fromLocal8Bit(std::strerror(got < 0 ? errno : EIO))))
                                     .toStdString());
            at += got;
            offset += got;
            left -= size_t(got);
        }
        m_released[k] = 0;
        --m_releasedCount;
    }
}

std::vector<int> LineList::findAll(const QString &text) const
{
    std::vector<int> found;
    const std::optional<QByteArray> wanted = inCodePage(text);
    if (!wanted)
        return found;
    for (int i = findBytes(*wanted, 0); i >= 0; i = findBytes(*wanted, i + 1))
        found.push_back(i);
    return found;
}

std::optional<QByteArray> LineList::inCodePage(const QString &text) const
{
    // the bytes of the text in the file's code page: a line equals the text when its bytes do
    QStringEncoder encoder(codecName(m_codePage), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

int LineList::findBytes(const QByteArray &wanted, int from) const
{
    for (int i = std::max(from, 0); i < count(); ++i)
        if (bytesOf(i) == wanted)
            return i;
    return -1;
}

int LineList::find(const QString &text, int from) const
{
    const std::optional<QByteArray> wanted = inCodePage(text);
    return wanted ? findBytes(*wanted, from) : -1;
}
