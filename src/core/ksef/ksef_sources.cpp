#include "ksef/ksef_sources.h"
#include "base/input_file.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace KsefSources {
namespace {

bool isXmlName(const QString &name)
{
    return name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive);
}

Document readFile(const QString &path)
{
    Document d{path, QByteArray(), QString()};
    QFile file;
    if (Result<> opened = openInput(file, path); !opened) {
        d.error = withoutPath(opened.reason(), path);
        return d;
    }
    if (file.size() > kMaxFileSize) {
        d.error = QStringLiteral("plik jest za duży (%1 B, najwyżej %2 B)").arg(file.size()).arg(kMaxFileSize);
        return d;
    }
    d.bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        d.error = fileReason(file);
    else if (d.bytes.size() > kMaxFileSize)
        d.error = QStringLiteral("plik jest za duży (najwyżej %1 B)").arg(kMaxFileSize);
    return d;
}

struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// libzip's reason in Polish: the common ones in words, the rest behind a sentence that says
// what failed.
QString zipReason(zip_error_t *error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("to nie jest archiwum ZIP");
    case ZIP_ER_INCONS:
        return QStringLiteral("archiwum ZIP jest niespójne (uszkodzone albo niepełne)");
    case ZIP_ER_CRC:
        return QStringLiteral("suma kontrolna (CRC) pliku w archiwum się nie zgadza – archiwum jest uszkodzone");
    case ZIP_ER_EOF:
        return QStringLiteral("archiwum ZIP kończy się przedwcześnie (niepełne pobranie?)");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("plik w archiwum jest spakowany nieobsługiwaną metodą");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("plik w archiwum jest zaszyfrowany");
    case ZIP_ER_MEMORY:
        return QStringLiteral("za mało pamięci");
    case ZIP_ER_ZLIB:
        return QStringLiteral("dane spakowanego pliku są uszkodzone");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        if (const int code = zip_error_code_system(error); code != 0)
            return systemReason(code);
        break;
    default:
        break;
    }
    return QStringLiteral("błąd odczytu archiwum ZIP (%1)").arg(QString::fromUtf8(zip_error_strerror(error)));
}

// The package as libzip reads it: through a window of a megabyte filled with pread. libzip's
// own file source seeks its stdio stream before each read of each entry (a system call, and the
// stream's buffer dropped every time), which cost a package of small files more than inflating.
class PackageFile
{
public:
    PackageFile() { zip_error_init(&m_error); }
    ~PackageFile() { zip_error_fini(&m_error); }
    PackageFile(const PackageFile &) = delete;
    PackageFile &operator=(const PackageFile &) = delete;

    Result<> open(const QString &path)
    {
        if (Result<> opened = openInput(m_file, path); !opened)
            return opened;
        m_size = quint64(std::max<qint64>(0, m_file.size()));
        return {};
    }
    // Whether the file begins as a package does, with the header of its first file.
    bool beginsAsAPackage() const
    {
        char head[4];
        return ::pread(m_file.handle(), head, sizeof head, 0) == ssize_t(sizeof head) &&
               std::memcmp(head, "PK\x03\x04", sizeof head) == 0;
    }
    // libzip's callback: `self` is the PackageFile.
    static zip_int64_t call(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<PackageFile *>(self)->answer(data, length, command);
    }

private:
    static constexpr qsizetype kWindow = 1 << 20;

    zip_int64_t answer(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            m_pos = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char *>(data), length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&m_error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = m_size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at = zip_source_seek_compute_offset(m_pos, m_size, data, length, &m_error);
            if (at < 0)
                return -1;
            m_pos = quint64(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(m_pos);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0; // an empty file is no package
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_ACCEPT_EMPTY, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
    // Up to `length` bytes from the position on, through the window; fewer only at the end.
    zip_int64_t read(char *out, zip_uint64_t length)
    {
        length = std::min<zip_uint64_t>(length, zip_uint64_t(std::numeric_limits<zip_int64_t>::max()));
        zip_uint64_t done = 0;
        while (done < length && m_pos < m_size) {
            if (m_pos >= m_windowAt && m_pos < m_windowAt + quint64(m_window.size())) {
                const zip_uint64_t n = std::min<zip_uint64_t>(length - done, m_windowAt + m_window.size() - m_pos);
                std::memcpy(out + done, m_window.constData() + (m_pos - m_windowAt), n);
                done += n;
                m_pos += n;
                continue;
            }
            m_window.resize(kWindow);
            const ssize_t n = pread(m_window.data(), kWindow);
            if (n < 0) {
                m_window.clear();
                zip_error_set(&m_error, ZIP_ER_READ, errno);
                return -1;
            }
            m_window.resize(n);
            m_windowAt = m_pos;
            if (n == 0)
                break; // the file is shorter than it was: libzip says the archive ends early
        }
        return zip_int64_t(done);
    }
    ssize_t pread(char *into, qsizetype size)
    {
        for (;;) {
            const ssize_t n = ::pread(m_file.handle(), into, size_t(size), off_t(m_pos));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    QFile m_file;
    quint64 m_size = 0, m_pos = 0;
    QByteArray m_window; // the bytes from m_windowAt on
    quint64 m_windowAt = 0;
    zip_error_t m_error;
};

// An open package: the archive goes before the file it reads.
struct Package
{
    std::unique_ptr<PackageFile> file;
    std::unique_ptr<zip_t, ZipCloser> archive;
};

Package openZip(const QString &path, QString *error)
{
    Package package{std::make_unique<PackageFile>(), nullptr};
    if (Result<> opened = package.file->open(path); !opened) {
        *error = opened.reason();
        return package;
    }
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t *source = zip_source_function_create(PackageFile::call, package.file.get(), &failure);
    if (source) {
        package.archive.reset(zip_open_from_source(source, ZIP_RDONLY, &failure));
        if (!package.archive)
            zip_source_free(source); // not taken by an archive that failed to open
    }
    // a package whose end libzip cannot find, though it begins as one, was cut short: a
    // download that did not finish, said as such rather than "no package"
    if (!package.archive && zip_error_code_zip(&failure) == ZIP_ER_NOZIP && package.file->beginsAsAPackage())
        zip_error_set(&failure, ZIP_ER_EOF, 0);
    if (!package.archive)
        *error = QStringLiteral("%1: %2").arg(path, zipReason(&failure));
    zip_error_fini(&failure);
    return package;
}

// The entry's bytes, read through libzip's decompression; never more than the limit, whatever
// the entry's header claims.
Document readEntry(zip_t *archive, zip_uint64_t index, const QString &name)
{
    Document d{name, QByteArray(), QString()};
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > quint64(kMaxFileSize)) {
        d.error = QStringLiteral("plik jest za duży (%1 B, najwyżej %2 B)").arg(st.size).arg(kMaxFileSize);
        return d;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        d.error = zipReason(zip_get_error(archive));
        return d;
    }
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            d.error = zipReason(zip_file_get_error(file.get()));
            return d;
        }
        if (n == 0)
            break;
        if (d.bytes.size() + n > kMaxFileSize) {
            d.error = QStringLiteral("plik jest za duży (najwyżej %1 B)").arg(kMaxFileSize);
            d.bytes.clear();
            return d;
        }
        d.bytes.append(buffer, qsizetype(n));
    }
    return d;
}

bool isPackage(const QString &path)
{
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

} // namespace

QString read(const QString &path, bool recursive, QStringList *skipped, const std::function<void(qint64)> &begin,
             const std::function<bool(const Document &)> &take)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: nie ma takiego pliku ani folderu").arg(path);
    if (info.isDir()) {
        if (!info.isReadable() || !info.isExecutable())
            return QStringLiteral("%1: brak prawa do odczytu folderu").arg(path);
        // every file, readable or not (one that cannot be read is said, never passed over), and
        // the subfolders, to tell of one that cannot be entered
        QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        // a folder is read in name order, so a second run meets the files as the first did
        QStringList files, closed;
        while (it.hasNext()) {
            const QString entry = it.next();
            const QFileInfo entryInfo = it.fileInfo();
            if (!entryInfo.isDir())
                files << entry;
            else if (recursive && (!entryInfo.isReadable() || !entryInfo.isExecutable()))
                closed << entry;
        }
        files.sort();
        closed.sort();
        begin(files.size() + closed.size());
        for (const QString &folder : std::as_const(closed))
            if (!take(Document{folder, QByteArray(), QStringLiteral("brak prawa do odczytu folderu")}))
                return QString();
        for (const QString &file : std::as_const(files)) {
            if (!isXmlName(file)) {
                *skipped << file;
                continue;
            }
            if (!take(readFile(file)))
                break;
        }
        return QString();
    }
    // a file named on its own is read only if it is a regular one
    if (Result<> readable = checkInput(path); !readable)
        return readable.reason();
    if (isPackage(path)) {
        QString error;
        const Package package = openZip(path, &error);
        zip_t *archive = package.archive.get();
        if (!archive)
            return error;
        const zip_int64_t entries = zip_get_num_entries(archive, 0);
        begin(entries);
        for (zip_int64_t i = 0; i < entries; ++i) {
            const char *raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            const QString entry = raw ? QString::fromUtf8(raw) : QString();
            if (entry.endsWith(u'/'))
                continue; // a folder inside the package
            if (!isXmlName(entry)) {
                *skipped << info.fileName() + QStringLiteral(": ") + entry;
                continue;
            }
            if (!take(readEntry(archive, zip_uint64_t(i), info.fileName() + QStringLiteral(": ") + entry)))
                break;
        }
        return QString();
    }
    begin(1);
    if (!isXmlName(path)) {
        *skipped << path;
        return QString();
    }
    take(readFile(path));
    return QString();
}

} // namespace KsefSources
