// The recovery copy of N invoices with K lines each: writing it whole, writing it in the
// window's slices (the longest slice is the longest the window waits), and restoring it; a
// plain write of the same number of bytes is the baseline of the same run.
//   bench_recovery [INVOICES] [LINES] [RUNS]
#include "app/recovery_copy.h"
#include "app/workspace.h"
#include "silent_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void fill(DocumentTables &t, int invoices, int lines)
{
    t.suspendViews();
    DocumentTable &f = t.invoices;
    DocumentTable &p = t.invoiceLines;
    // Field indexes are looked up by name once before the loop. The rows are then written with the
    // typed setters by index, between beginAppend and commitAppend.
    const int kod = f.fieldIndex(QStringLiteral("KodWaluty")), p1 = f.fieldIndex(QStringLiteral("P_1")),
              p2a = f.fieldIndex(QStringLiteral("P_2A")), p3a = f.fieldIndex(QStringLiteral("P_3A")),
              p3c = f.fieldIndex(QStringLiteral("P_3C")), p4b = f.fieldIndex(QStringLiteral("P_4B")),
              p131 = f.fieldIndex(QStringLiteral("P_13_1")), p141 = f.fieldIndex(QStringLiteral("P_14_1")),
              p15 = f.fieldIndex(QStringLiteral("P_15")), p16 = f.fieldIndex(QStringLiteral("P_16"));
    const int p2b = p.fieldIndex(QStringLiteral("P_2B")), p7 = p.fieldIndex(QStringLiteral("P_7")),
              p8b = p.fieldIndex(QStringLiteral("P_8B")), p11 = p.fieldIndex(QStringLiteral("P_11"));
    for (int i = 1; i <= invoices; ++i) {
        const QString number = QStringLiteral("FV/%1/08/2023").arg(i);
        f.beginAppend();
        f.setText(kod, u"PLN");
        f.setDate(p1, QDate(2023, 8, 1 + i % 28));
        f.setText(p2a, number);
        f.setText(p3a, u"Zakład Stolarski \"Dąb\" Jan Nowak");
        f.setText(p3c, u"Hurtownia Mazowsze Sp. z o.o.");
        f.setText(p4b, u"5261040828");
        f.setFloat(p131, 100.0 * lines);
        f.setFloat(p141, 23.0 * lines);
        f.setFloat(p15, 123.0 * lines);
        // P_16 alternates: true for even i.
        f.setBoolean(p16, i % 2 == 0);
        f.commitAppend();
        for (int j = 0; j < lines; ++j) {
            p.beginAppend();
            p.setText(p2b, number);
            p.setText(p7, u"Płyta meblowa 18 mm, dąb sonoma");
            p.setFloat(p8b, 2.0);
            p.setFloat(p11, 100.0);
            p.commitAppend();
        }
    }
    t.resumeViews();
    // Called once, after the views are resumed and every line is in.
    t.linkLinesToInvoices();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int invoices = argc > 1 ? atoi(argv[1]) : 100000;
    const int lines = argc > 2 ? atoi(argv[2]) : 3;
    const int runs = argc > 3 ? atoi(argv[3]) : 3;
    // Both temporary directories are made under the current working directory from this pattern
    // and removed when they go out of scope.
    QTemporaryDir dir(QStringLiteral("./recovery-bench-XXXXXX"));
    SilentPort port;
    Workspace ws(&port);
    ws.start({}, dir.path());
    fill(ws.tables(), invoices, lines);
    const QString copy = dir.filePath(QStringLiteral("kopia.odzysk"));
    std::vector<double> whole, sliced, restore, plain, longest;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // First the copy is written in one call and timed whole.
        if (!RecoveryCopy::write(copy, ws.tables(), ws.controls()))
            return 1;
        whole.push_back(t.elapsed() / 1000.0);

        // the window's way: slices of 8 ms with the event loop between them
        RecoveryCopy writer(ws.tables(), ws.controls());
        if (!writer.begin(copy))
            return 1;
        double most = 0;
        t.start();
        for (;;) {
            QElapsedTimer slice;
            slice.start();
            // step gives an error result on failure, otherwise true once the copy is complete.
            // Each call is timed, and the longest call is the run's slice figure.
            Result<bool> done = writer.step(8);
            most = std::max(most, slice.nsecsElapsed() / 1e6);
            if (!done)
                return 1;
            if (*done)
                break;
        }
        // the flush and the rename run on a helper thread in the window: not a slice
        if (!writer.finish())
            return 1;
        // The sliced total runs from the first step through finish, so it includes the flush and
        // the rename.
        sliced.push_back(t.elapsed() / 1000.0);
        longest.push_back(most);

        // the baseline: the same number of bytes written plainly
        const qint64 size = QFileInfo(copy).size();
        // The baseline writes the copy's size in 1 MiB blocks, cutting the last one short: 2.5 MiB
        // takes two whole blocks and a half one. The file closes at the end of the braces, inside
        // the timing.
        QByteArray block(1 << 20, 'x');
        t.start();
        {
            QFile f(dir.filePath(QStringLiteral("plain.bin")));
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            for (qint64 left = size; left > 0; left -= block.size())
                f.write(block.constData(), std::min<qint64>(left, block.size()));
        }
        plain.push_back(t.elapsed() / 1000.0);

        // Restore goes into a fresh workspace with its own port and directory, so the tables it
        // fills are not the ones the copy was written from.
        SilentPort otherPort;
        QTemporaryDir otherDir(QStringLiteral("./recovery-bench-XXXXXX"));
        Workspace restored(&otherPort);
        restored.start({}, otherDir.path());
        t.start();
        if (!RecoveryCopy::restore(copy, restored.tables(), restored.controls(), [] {}))
            return 1;
        restore.push_back(t.elapsed() / 1000.0);
        // Only the invoice count is compared with what fill made; a mismatch ends with exit 1.
        if (restored.tables().invoices.storedCount() != invoices)
            return 1;
    }
    // The size reported is that of the copy from the last run.
    const double mib = QFileInfo(copy).size() / 1048576.0;
    std::printf("recovery copy of %d invoices, %d lines (%.1f MiB), median of %d:\n", invoices, invoices * lines, mib,
                runs);
    std::printf("  write whole   %.3f s  (%.2f x a plain write of the same bytes, %.3f s)\n", median(whole),
                median(whole) / median(plain), median(plain));
    std::printf("  write sliced  %.3f s, longest slice %.1f ms (the window's longest wait)\n", median(sliced),
                median(longest));
    std::printf("  restore       %.3f s\n", median(restore));

    // The window's road: an edit by hand, then the event loop runs until the copy is on disk;
    // a timer of a millisecond measures the longest the loop was held (what the user feels).
    std::vector<double> untilOnDisk, held;
    ws.keepRecoveryCopies(true);
    for (int r = 0; r < runs; ++r) {
        DocumentTable &fak = ws.tables().invoices;
        // Run r edits record r, so each run changes a different invoice's P_15, to 1000 + r.
        fak.moveTo(r);
        fak.setValue(QStringLiteral("P_15"), 1000.0 + r);
        if (!fak.post())
            return 1;
        bool written = false;
        // The signal sets a flag local to this run. The connection is dropped after the wait so
        // that a later signal cannot write to it once the run's variables are gone.
        const QMetaObject::Connection c =
            QObject::connect(&ws, &Workspace::recoveryCopyWritten, [&] { written = true; });
        QElapsedTimer edit, tick;
        edit.start();
        tick.start();
        qint64 longest = 0;
        QTimer beat;
        // A 1 ms timer fires only when the loop reaches it, so the longest gap between its ticks,
        // in nanoseconds, is the longest the loop was held.
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed());
            tick.restart();
        });
        beat.start();
        // Events are processed up to 5 ms at a time until the signal arrives; after 120 s without
        // it, the program exits with 1.
        while (!written && edit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        beat.stop();
        QObject::disconnect(c);
        if (!written)
            return 1;
        // This time includes the quiet pause printed beside it, Workspace::kRecoveryQuietMs.
        untilOnDisk.push_back(edit.elapsed() / 1000.0);
        held.push_back(longest / 1e6);
    }
    std::printf("  window: edit to copy on disk %.3f s (of which %.1f s the pause the copy waits for), "
                "longest hold of the event loop %.1f ms\n",
                median(untilOnDisk), Workspace::kRecoveryQuietMs / 1000.0, median(held));
    // Called only on the normal path; the early returns above skip it.
    ws.removeRecoveryCopy();
    return 0;
}
