// The recovery copy of the tables: what goes in comes back exactly, written whole or in slices;
// a copy that is not whole is refused and leaves the tables empty.
#include "app/json_exchange.h"
#include "app/recovery_copy.h"
#include "app/workspace.h"
#include "support/recording_port.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

class Recovery : public ::testing::Test
{
protected:
    void SetUp() override { ws.start({}, home.path()); }

    // Records of every kind of value: texts beyond the BMP, an empty text beside a null one,
    // amounts of every size, the zero date, three-state booleans; lines linked by number,
    // orders with their lines, a deleted invoice not yet dropped, and the header.
    void fill(Workspace &w)
    {
        DocumentTables &t = w.tables();
        t.linkLinesToInvoices();
        const struct
        {
            const char *number;
            const char *buyer; // nullptr: null
            double amount;
            QDate date;
            QVariant cash;
        } invoices[] = {
            {"FV/1/2023", "Żółć sp. z o.o. 😀 中文 e\u0301", 1704.72, QDate(2023, 8, 1), true},
            {"FV/2/2023", "", -0.01, zeroDate(), false},
            {"FV/3/2023", nullptr, 9999999999999999.0, QDate(2023, 8, 31), QVariant()},
            {"FV/4/2023", "usunięta", 1.0, QDate(2023, 8, 2), true},
        };
        for (const auto &inv : invoices) {
            t.invoices.append();
            t.invoices.setValue(QStringLiteral("P_2A"), QString::fromUtf8(inv.number));
            t.invoices.setValue(QStringLiteral("P_3A"),
                                inv.buyer ? QVariant(QString::fromUtf8(inv.buyer)) : QVariant());
            t.invoices.setValue(QStringLiteral("P_15"), inv.amount);
            t.invoices.setValue(QStringLiteral("P_1"), inv.date);
            t.invoices.setValue(QStringLiteral("P_16"), inv.cash);
            t.invoices.setValue(QStringLiteral("P_106E_3"), QVariant());
            ASSERT_TRUE(t.invoices.post());
            for (int l = 0; l < 2; ++l) {
                t.invoiceLines.append();
                t.invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("towar %1").arg(l));
                t.invoiceLines.setValue(QStringLiteral("P_8B"), 1.234567);
                ASSERT_TRUE(t.invoiceLines.post());
            }
        }
        for (int o = 0; o < 2; ++o) {
            t.orders.append();
            t.orders.setValue(QStringLiteral("P_2AZ"), QStringLiteral("ZAM/%1").arg(o));
            ASSERT_TRUE(t.orders.post());
            t.orderLines.append();
            t.orderLines.setValue(QStringLiteral("P_7Z"), QStringLiteral("zaliczka %1").arg(o));
            ASSERT_TRUE(t.orderLines.post());
        }
        w.controls().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
        w.controls().setDate(QStringLiteral("ed_DataOd_Date"), QDate(2023, 8, 1));
        // the fourth invoice is deleted by the user; its row waits to be dropped
        port.defaultAnswer = true;
        t.invoices.moveTo(3);
        ASSERT_TRUE(t.invoices.remove());
        ASSERT_GT(t.invoices.deletedRows(), 0);
    }
    QByteArray json(Workspace &w, const char *name)
    {
        const QString path = home.file(QString::fromLatin1(name));
        EXPECT_TRUE(JsonExchange::exportFile(w, path));
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempHome home;
    RecordingPort port;
    Workspace ws{&port};
};

TEST_F(Recovery, WhatGoesInComesBackExactlyWrittenWholeOrInSlices)
{
    fill(ws);
    const QString copy = home.file(QStringLiteral("kopia.odzysk"));
    for (const bool slices : {false, true}) {
        SCOPED_TRACE(slices ? "in slices" : "whole");
        if (slices) {
            QFile::remove(copy);
            RecoveryCopy writer(ws.tables(), ws.controls());
            ASSERT_TRUE(writer.begin(copy));
            int steps = 0;
            for (;;) {
                Result<bool> done = writer.step(0); // the least slice the writer makes
                ASSERT_TRUE(done) << done.reason().toStdString();
                ++steps;
                EXPECT_FALSE(QFile::exists(copy)) << "nothing in place before the copy is whole";
                if (*done)
                    break;
            }
            EXPECT_EQ(steps, 1) << "a few records go in one slice";
            ASSERT_TRUE(writer.finish());
        } else {
            ASSERT_TRUE(RecoveryCopy::write(copy, ws.tables(), ws.controls()));
        }
        Result<RecoveryCopy::Summary> summary = RecoveryCopy::summary(copy);
        ASSERT_TRUE(summary) << summary.reason().toStdString();
        EXPECT_EQ(summary->invoices, 3) << "the deleted invoice is not in the copy";

        RecordingPort otherPort;
        TempHome otherHome;
        Workspace restored(&otherPort);
        restored.start({}, otherHome.path());
        int pumps = 0;
        ASSERT_TRUE(RecoveryCopy::restore(copy, restored.tables(), restored.controls(), [&] { ++pumps; }));
        ws.tables().dropDeletedRows();
        EXPECT_EQ(json(restored, "b.json"), json(ws, "a.json"));
        EXPECT_TRUE(restored.tables().lineLinkOn());
        EXPECT_EQ(restored.tables().lastOrderIdx(), ws.tables().lastOrderIdx());
        const DocumentTable &fak = restored.tables().invoices;
        EXPECT_FALSE(fak.isNullAt(1, fak.fieldIndex(QStringLiteral("P_3A")))) << "an empty text is not a null";
        EXPECT_TRUE(fak.isNullAt(2, fak.fieldIndex(QStringLiteral("P_3A"))));
        EXPECT_EQ(fak.valueAt(1, fak.fieldIndex(QStringLiteral("P_1"))).toDate(), zeroDate());
        EXPECT_TRUE(fak.isNullAt(0, fak.fieldIndex(QStringLiteral("P_106E_3"))));
        EXPECT_EQ(restored.tables().invoiceLines.rowsWithKey(QStringLiteral("FV/1/2023")).size(), 2U);
        EXPECT_EQ(restored.controls().text(QStringLiteral("ed_NIP_Text")), QStringLiteral("5261040828"));
        EXPECT_EQ(restored.controls().date(QStringLiteral("ed_DataOd_Date")), QDate(2023, 8, 1));
        // a new order after the restore is numbered past the restored ones
        restored.tables().orders.append();
        EXPECT_EQ(restored.tables().orders.value(0).toInt(), ws.tables().lastOrderIdx() + 1);
        restored.tables().orders.cancel();
    }
}

TEST_F(Recovery, ACopyThatIsNotWholeIsRefusedAndLeavesTheTablesEmpty)
{
    fill(ws);
    const QString copy = home.file(QStringLiteral("kopia.odzysk"));
    ASSERT_TRUE(RecoveryCopy::write(copy, ws.tables(), ws.controls()));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray otherLength = whole;
    otherLength[whole.size() - 1] = char(0x7F);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut in the middle", whole.left(whole.size() / 2)},
        {"without its end mark", whole.left(whole.size() - 8)},
        {"a length that is not its own", otherLength},
        {"random bytes", QByteArray(4096, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        home.write(QStringLiteral("zla.odzysk"), c.bytes);
        EXPECT_FALSE(RecoveryCopy::summary(home.file(QStringLiteral("zla.odzysk"))));
        RecordingPort p;
        TempHome h;
        Workspace w(&p);
        w.start({}, h.path());
        const Result<> restored =
            RecoveryCopy::restore(home.file(QStringLiteral("zla.odzysk")), w.tables(), w.controls(), [] {});
        EXPECT_FALSE(restored);
        EXPECT_TRUE(restored.reason().contains(home.file(QStringLiteral("zla.odzysk"))))
            << "the message names the file";
        for (DocumentTable *t : w.tables().all())
            EXPECT_EQ(t->storedCount(), 0);
    }
}

TEST_F(Recovery, TheWorkspaceKeepsACopyWhileChangesAreUnsavedAndOffersItAtStart)
{
    ws.keepRecoveryCopies(true);
    fill(ws);
    EXPECT_TRUE(ws.hasUnsavedChanges());
    bool written = false;
    QObject::connect(&ws, &Workspace::recoveryCopyWritten, [&] { written = true; });
    QElapsedTimer clock;
    clock.start();
    while (!written && clock.elapsed() < Workspace::kRecoveryLatestMs + 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(written);
    ASSERT_TRUE(QFile::exists(ws.recoveryPath()));

    // while this one keeps the copy, another program of the same folder neither offers nor
    // touches it
    {
        RecordingPort p;
        p.defaultAnswer = true;
        Workspace second(&p);
        second.start({}, home.path());
        EXPECT_FALSE(second.keepRecoveryCopies(true));
        second.offerRecovery();
        ASSERT_EQ(p.messages.size(), 1);
        EXPECT_EQ(p.messages.at(0).kind, QStringLiteral("info"));
        EXPECT_FALSE(second.recoveryProblem().isEmpty());
        second.removeRecoveryCopy();
        EXPECT_TRUE(QFile::exists(ws.recoveryPath()));
    }
    // the next start of the same folder, once this one gave it up: "yes" restores the copy
    ws.keepRecoveryCopies(false);
    {
        RecordingPort p;
        p.queueAnswer(true);
        Workspace next(&p);
        next.start({}, home.path());
        ASSERT_TRUE(next.keepRecoveryCopies(true));
        next.offerRecovery();
        ASSERT_EQ(p.messages.size(), 2);
        EXPECT_TRUE(p.messages.at(0).text.contains(QStringLiteral("(3 faktury)")))
            << p.messages.at(0).text.toStdString();
        EXPECT_TRUE(p.messages.at(1).text.startsWith(QStringLiteral("Odzyskano niezapisane zmiany: faktur 3,")))
            << p.messages.at(1).text.toStdString();
        EXPECT_EQ(next.tables().invoices.recordCount(), 3);
        EXPECT_TRUE(next.hasUnsavedChanges());
    }
    // a generated file (here: saved tables) removes the copy
    ASSERT_TRUE(ws.keepRecoveryCopies(true));
    ws.markSaved();
    EXPECT_FALSE(QFile::exists(ws.recoveryPath()));
}

// The copy's whole content is checked before a byte of it is believed: a flipped bit anywhere,
// or counts that promise more than the file holds, make it damaged; the window puts it aside
// beside the ones put aside before and says so.
TEST_F(Recovery, ADamagedCopyIsNeverBelievedAndIsPutAsideBesideTheOnesBefore)
{
    fill(ws);
    const QString copy = home.file(QStringLiteral("kopia.odzysk"));
    ASSERT_TRUE(RecoveryCopy::write(copy, ws.tables(), ws.controls()));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    // one bit flipped in every byte in turn: none restores, none is taken for a copy
    int believed = 0;
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray flipped = whole;
        flipped[at] = char(flipped[at] ^ (1 << (at % 8)));
        home.write(QStringLiteral("zla.odzysk"), flipped);
        const QString bad = home.file(QStringLiteral("zla.odzysk"));
        RecordingPort p;
        TempHome h;
        Workspace w(&p);
        w.start({}, h.path());
        const Result<> restored = RecoveryCopy::restore(bad, w.tables(), w.controls(), [] {});
        if (RecoveryCopy::summary(bad) || restored)
            ++believed;
        else
            EXPECT_EQ(restored.code(), ErrorCode::Damaged) << "byte " << at;
    }
    EXPECT_EQ(believed, 0) << "of " << whole.size() << " flips";

    // counts beyond the bytes: a table of no fields promising 10^12 records, and one whose
    // records would need more bytes than the file has; each with a checksum of its own
    const auto withCounts = [&](quint32 fields, qint64 rows) {
        QByteArray b("TAVRIX-JPK-ODZYSK\n");
        const auto put = [&b](auto v) { b.append(reinterpret_cast<const char *>(&v), sizeof v); };
        put(quint32(2));                        // version
        put(qint64(0));                         // when
        put(qint64(std::max<qint64>(rows, 0))); // invoices
        put(quint32(0));                        // header fields
        put(quint8(0));                         // line link
        put(qint64(0));                         // order counter
        put(quint32(fields));                   // the invoices' fields
        for (quint32 i = 0; i < fields; ++i) {  // the first of them: P_1, a date
            const QString name = ws.tables().invoices.fields().at(int(i)).name;
            put(quint32(name.size()));
            b.append(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
            put(quint8(ws.tables().invoices.fields().at(int(i)).type));
        }
        put(qint64(rows));
        const qint64 length = b.size();
        b.append("KONIEC\n");
        put(quint64(length));
        put(quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(length))));
        return b;
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
    } bombs[] = {
        {"10^12 records of no fields", withCounts(0, 1000000000000LL)},
        {"10^12 records of one field", withCounts(1, 1000000000000LL)},
        {"records counted below zero", withCounts(1, -5)},
    };
    for (const auto &bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        home.write(QStringLiteral("bomba.odzysk"), bomb.bytes);
        ASSERT_TRUE(RecoveryCopy::summary(home.file(QStringLiteral("bomba.odzysk")))) << "a copy by its checksum";
        RecordingPort p;
        TempHome h;
        Workspace w(&p);
        w.start({}, h.path());
        // refused from its counts, not read record by record (that would not end)
        const Result<> restored =
            RecoveryCopy::restore(home.file(QStringLiteral("bomba.odzysk")), w.tables(), w.controls(), [] {});
        EXPECT_FALSE(restored);
        EXPECT_EQ(restored.code(), ErrorCode::Damaged);
        EXPECT_EQ(w.tables().invoices.storedCount(), 0);
    }

    // at the start: a damaged copy is put aside and said; a second one does not replace the first
    QByteArray flipped = whole;
    flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 0x10);
    for (int round = 1; round <= 2; ++round) {
        RecordingPort p;
        p.defaultAnswer = true;
        Workspace w(&p);
        w.start({}, home.path());
        ASSERT_TRUE(w.keepRecoveryCopies(true));
        QFile::remove(w.recoveryPath());
        home.write(QFileInfo(w.recoveryPath()).fileName(), round == 1 ? flipped : withCounts(0, 1000000000000LL));
        w.offerRecovery();
        const QString aside =
            w.recoveryPath() + (round == 1 ? QStringLiteral(".uszkodzona") : QStringLiteral(".uszkodzona-2"));
        ASSERT_FALSE(p.messages.isEmpty());
        EXPECT_EQ(p.messages.last().kind, QStringLiteral("info"));
        EXPECT_TRUE(p.messages.last().text.contains(QStringLiteral("Odłożono ją jako: ") + aside))
            << p.messages.last().text.toStdString();
        EXPECT_TRUE(QFile::exists(aside));
        EXPECT_FALSE(QFile::exists(w.recoveryPath()));
        EXPECT_EQ(w.tables().invoices.storedCount(), 0);
        EXPECT_FALSE(w.hasUnsavedChanges()) << "nothing was announced as recovered";
    }
    EXPECT_TRUE(QFile::exists(ws.recoveryPath() + QStringLiteral(".uszkodzona"))) << "the first one put aside stays";
}

} // namespace
