#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <memory>

class Controls;
class DocumentTables;
class SafeFile;

// A copy of the tables and the header fields, kept while the tables hold changes that are in no
// written file, so that a killed process, a crash or a power cut loses none of the user's work.
//
// It is written in slices on the thread that owns the tables, while that thread is idle: each
// slice reads stored rows for a few milliseconds and returns, so the tables need neither a
// lock nor a copy of their columns and the window never waits for the whole write. A change
// of the tables between two slices makes the copy being written worthless: the caller abandons
// it and starts again. The copy goes to a temporary file renamed into place when it is whole,
// so the file on disk is always a whole copy, the previous one or none.
//
// The record open in the form (a value typed and left, not yet confirmed) is copied as it stands:
// in place of its stored row while it is changed, after the stored rows while it is added.
//
// The file: a head (a mark, the version, when it was written, the invoice count, the header
// fields, the line link and the order counter), then each table's fields (name and type) and
// its records (deleted ones left out) field by field, typed, with nulls, and an end mark with
// the length of what precedes it and its CRC-32. A copy is believed only when its whole content
// passes that check, and no count read from it reaches beyond the bytes that are left; a copy
// that fails either is damaged (ErrorCode::Damaged).
class RecoveryCopy
{
public:
    RecoveryCopy(const DocumentTables &tables, const Controls &controls);
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy &) = delete;
    RecoveryCopy &operator=(const RecoveryCopy &) = delete;

    // Starts a copy into path (nothing is in place until the last step).
    Result<> begin(const QString &path);
    // Reads the tables for about budgetMs milliseconds: true when every record is read and
    // only finish() remains, false when more remains. A failure (a full disk) abandons the
    // copy and says why; the previous one stays.
    Result<bool> step(int budgetMs);
    // The end of the copy to disk and the copy in place of the previous one. It reads no table:
    // it may run on a helper thread (the disk's flush can take long) while the tables change.
    Result<> finish();
    // Drops the copy being written; the previous one stays.
    void abandon();
    bool isWriting() const { return m_file != nullptr; }

    // The whole copy at once.
    static Result<> write(const QString &path, const DocumentTables &tables, const Controls &controls);

    struct Summary
    {
        QDateTime written;
        qint64 invoices = 0;
    };
    // What a copy holds, read from its head; a failure when the file is not a whole copy.
    static Result<Summary> summary(const QString &path);
    // Reads a copy into empty tables and the header fields: the records as they were (types,
    // nulls, order, link keys), the line link and the order counter. pump runs every few
    // thousand records (it may throw to stop).
    static Result<> restore(const QString &path, DocumentTables &tables, Controls &controls,
                            const std::function<void()> &pump);

private:
    bool writeHead();
    void writeTableHead(int table);
    void writeRow(int table, int row);
    void writeOpenRecord(int table);
    bool flushBuffer();
    QString failure(const QString &what) const;

    const DocumentTables &m_tables;
    const Controls &m_controls;
    std::unique_ptr<SafeFile> m_file;
    QByteArray m_buffer;
    qint64 m_written = 0; // bytes handed to the file
    quint32 m_crc = 0;    // the CRC-32 of the bytes handed to the file
    int m_table = 0;      // where the write stands
    int m_row = -1;       // -1: the table's head comes next
};
