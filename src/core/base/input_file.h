#pragma once

#include <QFile>
#include <QString>

#include "base/result.h"

// Every file the program reads is opened here. Only a regular file is read (a link to one is
// followed): a folder, a FIFO, a device or a socket is refused at once. Opening a FIFO the usual
// way waits for a writer that may never come, and reading a device may never end, so the file
// is opened without waiting and looked at before the first byte is read.
//
//     QFile file;
//     if (Result<> opened = openInput(file, path); !opened)
//         return Failure(opened.reason()); // "plik.xml: to nie jest zwykły plik (…)"
//
// The reasons are in Polish and name the path.
Result<> openInput(QFile &file, const QString &path);

// The same check without keeping the file open, for readers that open the path themselves
// (libxml2's readers); the reason as openInput gives it.
Result<> checkInput(const QString &path);

// The reason without the "path: " openInput puts before it, for messages that name the path
// their own way.
inline QString withoutPath(const QString &reason, const QString &path)
{
    return reason.startsWith(path + QLatin1String(": ")) ? reason.mid(path.size() + 2) : reason;
}

// The system's reason for errno `code` in Polish: the common ones in words the user reads, the
// rest behind a Polish sentence with the system's own words.
QString systemReason(int code);

// The reason a QFile gives in Polish (its errno when it has one, else its own words).
QString fileReason(const QFileDevice &file);
