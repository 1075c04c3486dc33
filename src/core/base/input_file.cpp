/*
 * Opens input files for reading, accepting only regular files, and turns system errors into
 * messages for the user. `openRegular` opens the path without blocking, checks through `fstat`
 * that it is a regular file, and then restores blocking reads. `openInput` hands that descriptor
 * to a `QFile`, while `checkInput` only runs the checks and closes it. `systemReason` maps errno
 * codes to messages, and `fileReason` recovers the code from a `QFile` error text by matching the
 * system's wording.
 */
#include "base/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The specific file types are tested first, and anything else gets the general message.
QString notRegular(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("to folder, a nie plik");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("to potok (FIFO), a nie zwykły plik – program czyta tylko zwykłe pliki");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("to urządzenie, a nie zwykły plik – program czyta tylko zwykłe pliki");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("to gniazdo, a nie zwykły plik – program czyta tylko zwykłe pliki");
    return QStringLiteral("to nie jest zwykły plik – program czyta tylko zwykłe pliki");
}

// The descriptor of a regular file opened for reading, or -1 with the reason.
int openRegular(const QString &path, QString *reason)
{
    // An empty name is refused without a system call.
    if (path.isEmpty()) {
        *reason = QStringLiteral("nie podano nazwy pliku");
        return -1;
    }
    // O_NONBLOCK: a FIFO without a writer is opened at once instead of waiting for one
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return -1;
    }
    struct stat info = {};
    // The type is checked on the opened descriptor rather than by a second lookup of the path, so
    // it describes the file that will actually be read.
    if (::fstat(fd, &info) != 0) {
        // `errno` is saved before `close`, which may overwrite it.
        const int code = errno;
        ::close(fd);
        *reason = QStringLiteral("%1: %2").arg(path, systemReason(code));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("%1: %2").arg(path, notRegular(info));
        return -1;
    }
    // Blocking mode is restored for the reads that follow. If `F_GETFL` fails, the descriptor
    // stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

Result<> openInput(QFile &file, const QString &path)
{
    QString reason;
    const int fd = openRegular(path, &reason);
    if (fd < 0)
        return Failure(reason);
    // The name is set first so that `fileName()` and `QFile`'s error text refer to the path. With
    // `AutoCloseHandle`, the `QFile` closes the descriptor when it is closed.
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure(QStringLiteral("%1: %2").arg(path, fileReason(file)));
    }
    return {};
}

// Runs the same checks as `openInput`, including the regular-file test, but reads nothing and
// closes the descriptor at once.
Result<> checkInput(const QString &path)
{
    QString reason;
    const int fd = openRegular(path, &reason);
    if (fd < 0)
        return Failure(reason);
    ::close(fd);
    return {};
}

QString systemReason(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("nie ma takiego pliku ani folderu");
    case EACCES:
    case EPERM:
        return QStringLiteral("brak prawa dostępu");
    case EISDIR:
        return QStringLiteral("to folder, a nie plik");
    case ENOTDIR:
        return QStringLiteral("część ścieżki nie jest folderem");
    case ELOOP:
        return QStringLiteral("dowiązania symboliczne tworzą pętlę (albo jest ich za wiele w ścieżce)");
    case ENAMETOOLONG:
        return QStringLiteral("nazwa pliku jest za długa");
    case ENOSPC:
        return QStringLiteral("brak miejsca na dysku");
    case EDQUOT:
        return QStringLiteral("przekroczono przydział miejsca na dysku");
    case EROFS:
        return QStringLiteral("system plików jest tylko do odczytu");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("otwarto za wiele plików naraz");
    case ENOMEM:
        return QStringLiteral("za mało pamięci");
    case EIO:
        return QStringLiteral("błąd wejścia/wyjścia (uszkodzony nośnik albo zerwane połączenie)");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("plik jest zajęty przez inny program");
    case EFBIG:
        return QStringLiteral("plik jest za duży");
    case EEXIST:
        return QStringLiteral("plik już istnieje");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("urządzenie nie jest dostępne");
    default:
        // Codes without a message of their own keep the C library's text in the local encoding.
        return QStringLiteral("błąd systemu (%1)").arg(QString::fromLocal8Bit(std::strerror(code)));
    }
}

QString fileReason(const QFileDevice &file)
{
    // QFile keeps no errno, only the system's words for it (in the user's language, as the C
    // library gives them, or Qt's own English for a few): the common ones are mapped back
    const QString words = file.errorString();
    static const int known[] = {ENOENT, EACCES, EPERM,  EISDIR, ENOTDIR, ELOOP, ENAMETOOLONG, ENOSPC, EDQUOT,
                                EROFS,  EMFILE, ENFILE, ENOMEM, EIO,     EBUSY, ETXTBSY,      EFBIG,  EEXIST};
    // The codes are tried in list order and the first match wins. For example, under a C locale
    // the text "Permission denied" contains `strerror(EACCES)` and gives the access message. An
    // empty system text is skipped, because every text would contain it.
    for (const int code : known) {
        const QString system = QString::fromLocal8Bit(std::strerror(code));
        if (!system.isEmpty() && words.contains(system, Qt::CaseInsensitive))
            return systemReason(code);
    }
    // Qt says a few in English of its own whatever the language
    static const struct
    {
        const char *english;
        int code;
    } qtWords[] = {{"No such file or directory", ENOENT},
                   {"Permission denied", EACCES},
                   {"Too many open files", EMFILE},
                   {"No space left on device", ENOSPC},
                   {"file to open is a directory", EISDIR}};
    for (const auto &q : qtWords)
        if (words.contains(QLatin1String(q.english), Qt::CaseInsensitive))
            return systemReason(q.code);
    // Text that matches nothing is shown as it came, inside the general message.
    if (words.isEmpty() || words == QLatin1String("Unknown error"))
        return QStringLiteral("nieznany błąd pliku");
    return QStringLiteral("błąd systemu (%1)").arg(words);
}
