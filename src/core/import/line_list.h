#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class WorkProgress;
#include <vector>

// importLines: the lines of one input file, kept as read (untrimmed, empty lines included).
// The file's bytes are kept, not a decoded copy: a line is decoded when it is asked for, so
// a large export costs its own size in memory once.
class LineList
{
public:
    // A released line could not be read again as it was: the file changed on the disk, or it
    // could not be read. It ends the command (its text, in UTF-8, names the file), and the
    // command gives the tables back as they were.
    struct Unreadable : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    enum class CodePage
    {
        Windows1250,
        Utf8,
        Ibm852
    };

    // Reads a whole file and checks that all of it is text in the code page, or says why not
    // (naming the file).
    // progress, when given, lets pending events run every few megabytes and stops the reading
    // (CommandCancelled) when the user asked.
    Result<> read(const QString &path, CodePage codePage, WorkProgress *progress = nullptr);
    void clear();

    int count() const { return int(m_starts.size()); }
    QString line(int i) const;
    // The same into a string the caller keeps from line to line: once it has grown to the
    // longest line, reading a line allocates nothing.
    void readLine(int i, QString *into) const;
    // The first line from `from` on that equals text, or -1.
    int find(const QString &text, int from) const;
    // Every line that equals text, in one walk over the file.
    std::vector<int> findAll(const QString &text) const;

    // A walk that has read lines [first, last) gives their memory back, in whole chunks of
    // 2 MiB; a line asked for again is read again from the file, which is kept open for it (a
    // file changed on the disk since is refused then with Unreadable, never read half old, half
    // new). Only one thread may read the lines while a walk gives memory back.
    void release(int first, int last) const;

private:
    static constexpr int kChunkBits = 21;

    void cutLines();
    QByteArrayView bytesOf(int i) const;
    void reload(qsizetype from, qsizetype to) const;
    std::optional<QByteArray> inCodePage(const QString &text) const;
    int findBytes(const QByteArray &wanted, int from) const;

    QByteArray m_bytes;
    // what a released chunk is read back from: the file, what stood before the kept bytes (a
    // byte order mark), and the size and time of change the file had when it was read
    struct Source
    {
        QFile file;
        QString path;
        qint64 skipped = 0;
        qint64 size = 0;
        qint64 modified = 0;
    };
    std::unique_ptr<Source> m_source;
    char *m_writable = nullptr;             // the bytes, where a released chunk is read back to
    mutable std::vector<quint8> m_released; // a flag a chunk of 2 MiB, counted from m_firstChunk
    mutable size_t m_releasedCount = 0;
    quintptr m_firstChunk = 0;
    CodePage m_codePage = CodePage::Utf8;
    const char16_t *m_table = nullptr; // a single-byte code page's characters, byte by byte
    std::vector<qsizetype> m_starts;   // a line ends where the next one starts, less its line break
};
