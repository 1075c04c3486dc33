// Generation of the JPK file from N invoices with K lines each: wall time per run and the
// memory the generation adds on top of the filled tables (it must not grow with N).
//   bench_generate [INVOICES] [LINES] [RUNS] [OUTFILE]
#include "app/workspace.h"
#include "bench_fill.h"
#include "silent_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace BenchFill;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int invoices = a.size() > 1 ? a.at(1).toInt() : 100000;
    const int lines = a.size() > 2 ? a.at(2).toInt() : 3;
    const int runs = a.size() > 3 ? a.at(3).toInt() : 5;
    // The default output lies in a temporary directory that is removed when main returns; a path
    // given as OUTFILE is kept.
    QTemporaryDir dir;
    const QString out = a.size() > 4 ? a.at(4) : dir.filePath(QStringLiteral("JPK_FA4.xml"));

    SilentPort port;
    Workspace ws(&port);
    ws.start({}, dir.path());
    ws.controls().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(ws.tables(), invoices, lines);
    const double fillSeconds = fillTimer.elapsed() / 1000.0;
    // Resident memory right after the fill is the baseline printed for the tables themselves.
    const long tablesKiB = statusKiB("VmRSS:");

    QList<double> seconds;
    long growth = 0;
    for (int r = 0; r < runs; ++r) {
        // Each run deletes the previous file and sets the output path again, so every run writes a
        // new file.
        QFile::remove(out);
        ws.controls().setText(QStringLiteral("fn_JPK_Text"), out);
        // The peak is reset first and the current size read next, so VmHWM minus before is how far
        // generation alone pushed the process up. The largest value over the runs is kept.
        resetPeak();
        const long before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (!ws.generateJpk()) {
            std::fprintf(stderr, "generation failed\n");
            return 1;
        }
        seconds << timer.elapsed() / 1000.0;
        growth = std::max(growth, statusKiB("VmHWM:") - before);
    }
    // Sorted, so first and last are the fastest and the slowest run.
    std::sort(seconds.begin(), seconds.end());
    std::printf("invoices %d, lines %d: tables filled in %.2f s, RSS with tables %ld KiB\n", invoices, invoices * lines,
                fillSeconds, tablesKiB);
    std::printf("generate: median %.3f s (min %.3f, max %.3f, %d runs), peak memory added %ld KiB, file %lld bytes\n",
                seconds.at(seconds.size() / 2), seconds.first(), seconds.last(), runs, growth, QFile(out).size());
    return 0;
}
