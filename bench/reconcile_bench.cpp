// "Uzgodnij z JPK_V7" at scale, against generating the JPK_FA file of the same invoices in the
// same run: N invoices with their lines in the tables, a VAT register of N rows that agrees with
// them (written here, as a JPK_V7M(3) file), then RUNS of generate and RUNS of the
// reconciliation (reading the register and comparing), medians, and the memory each adds.
//   bench_reconcile [INVOICES] [LINES] [RUNS]
#include "app/workspace.h"
#include "bench_fill.h"
#include "check/reconcile.h"
#include "check/vat_register.h"
#include "silent_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace BenchFill;

namespace {

// The register of the invoices BenchFill::fill makes: one row each, K_19/K_20 their net and tax.
bool writeRegister(const QString &path, int invoices)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The XML is built in a byte buffer and written in pieces, so the memory used for the register
    // stays near 1 MiB however many rows are asked for.
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JPK xmlns=\"http://crd.gov.pl/wzor/2025/12/19/14090/\">\n"
           "<Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (3)\" wersjaSchemy=\"1-0E\">JPK_VAT</KodFormularza>"
           "</Naglowek>\n<Ewidencja>\n";
    qint64 tax = 0;
    // Each row repeats what fill puts in invoice i: net 100 + i % 1000 as in P_13_1, tax 23 + i %
    // 230 as in P_14_1, day 1 + i % 28 and the number FV/i/08/2023. For i = 1234 this gives K_19
    // 334.00, K_20 107.00 and the date 2023-08-03.
    for (int i = 1; i <= invoices; ++i) {
        const int net = 100 + i % 1000;
        const int vat = 23 + i % 230;
        tax += vat;
        // QString::arg fills every %1 with the same i, so LpSprzedazy and the number in
        // DowodSprzedazy both carry i.
        out += QStringLiteral("<SprzedazWiersz><LpSprzedazy>%1</LpSprzedazy><NrKontrahenta>1008063609</NrKontrahenta>"
                              "<NazwaKontrahenta>Żuraw</NazwaKontrahenta><DowodSprzedazy>FV/%1/08/2023</DowodSprzedazy>"
                              "<DataWystawienia>%2</DataWystawienia><BFK>1</BFK><K_19>%3.00</K_19><K_20>%4.00</K_20>"
                              "</SprzedazWiersz>\n")
                   .arg(i)
                   .arg(QDate(2023, 8, 1 + i % 28).toString(Qt::ISODate))
                   .arg(net)
                   .arg(vat)
                   .toUtf8();
        // Past 1 MiB the buffer goes to the file and is cleared; a short write ends the function
        // with false.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return false;
            out.clear();
        }
    }
    // The control block carries the row count and the sum of every row's tax, written with .00 as
    // the rows are.
    out += QStringLiteral("<SprzedazCtrl><LiczbaWierszySprzedazy>%1</LiczbaWierszySprzedazy>"
                          "<PodatekNalezny>%2.00</PodatekNalezny></SprzedazCtrl>\n</Ewidencja>\n</JPK>\n")
               .arg(invoices)
               .arg(tax)
               .toUtf8();
    // Success depends on the last piece, with the control block, being written whole; the file is
    // closed when QFile leaves scope.
    return file.write(out) == out.size();
}

// Sorts a copy and takes the upper middle for an even count.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int invoices = a.size() > 1 ? a.at(1).toInt() : 1000000;
    const int lines = a.size() > 2 ? a.at(2).toInt() : 3;
    const int runs = a.size() > 3 ? a.at(3).toInt() : 3;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("JPK_FA4.xml"));
    const QString reg = dir.filePath(QStringLiteral("JPK_V7M.xml"));

    SilentPort port;
    Workspace ws(&port);
    ws.start({}, dir.path());
    // The NIP control gets the same value that fill puts in P_4B.
    ws.controls().setText(QStringLiteral("ed_NIP_Text"), QStringLiteral("5261040828"));
    fill(ws.tables(), invoices, lines);
    if (!writeRegister(reg, invoices)) {
        std::fprintf(stderr, "the register could not be written\n");
        return 1;
    }

    QList<double> generate, reconcile, reading;
    long generateGrowth = 0, reconcileGrowth = 0;
    // Starts at -1, so with no runs the exit code is 1 as well.
    qsizetype findings = -1;
    for (int r = 0; r < runs; ++r) {
        QFile::remove(out);
        ws.controls().setText(QStringLiteral("fn_JPK_Text"), out);
        resetPeak();
        long before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (!ws.generateJpk()) {
            std::fprintf(stderr, "generation failed\n");
            return 1;
        }
        generate << timer.elapsed() / 1000.0;
        generateGrowth = std::max(generateGrowth, statusKiB("VmHWM:") - before);

        // Each phase resets the peak and takes its own baseline, so each growth figure is that
        // phase's own peak.
        resetPeak();
        before = statusKiB("VmRSS:");
        // The timer restarts once and is read twice: first for reading alone, then for reading
        // plus Reconcile::run. The reconcile figure therefore includes the reading.
        timer.start();
        Result<VatRegister> read = readVatRegister(reg);
        if (!read) {
            std::fprintf(stderr, "%s\n", qPrintable(read.reason()));
            return 1;
        }
        reading << timer.elapsed() / 1000.0;
        const Result<CheckResult> reconciled = Reconcile::run(ws.tables(), *read, reg);
        if (!reconciled) {
            std::fprintf(stderr, "%s\n", qPrintable(reconciled.reason()));
            return 1;
        }
        const CheckResult &result = *reconciled;
        reconcile << timer.elapsed() / 1000.0;
        reconcileGrowth = std::max(reconcileGrowth, statusKiB("VmHWM:") - before);
        // The findings of the last run are the ones reported, and they decide the exit code.
        findings = result.findings.size();
    }
    std::printf("invoices %d (lines %d), register rows %d, %lld bytes\n", invoices, invoices * lines, invoices,
                QFile(reg).size());
    std::printf("generate:  median %.3f s (%d runs), peak memory added %ld KiB\n", median(generate), runs,
                generateGrowth);
    std::printf("reconcile: median %.3f s (reading the register %.3f s), peak memory added %ld KiB, findings %lld\n",
                median(reconcile), median(reading), reconcileGrowth, static_cast<long long>(findings));
    std::printf("reconcile / generate: %.2f\n", median(reconcile) / median(generate));
    // Exit 0 only when the last run found nothing, against a register written from the same values
    // as the tables.
    return findings == 0 ? 0 : 1;
}
