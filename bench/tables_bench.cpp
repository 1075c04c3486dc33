// Filling and walking the document tables: the cost every import, load and generation pays
// per record.
#include "silent_port.h"
#include "tables/document_tables.h"

#include <benchmark/benchmark.h>

namespace {

// Appends `invoices` invoice records, each followed by `lines` line records; views stay suspended
// for the whole fill and are resumed once at the end. fill(t, 10000, 3) posts 10000 invoices and
// 30000 lines.
void fill(DocumentTables &t, int invoices, int lines)
{
    t.suspendViews();
    for (int i = 0; i < invoices; ++i) {
        const QString number = QStringLiteral("FV/%1/08/2023").arg(i);
        t.invoices.append();
        t.invoices.setValue(QStringLiteral("P_2A"), number);
        t.invoices.setValue(QStringLiteral("P_3A"), QStringLiteral("Przedsiębiorstwo Handlowe Żuraw Sp. z o.o."));
        // i % 28 keeps the day within 1..28, a valid August date for any count.
        t.invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, 1 + i % 28));
        t.invoices.setValue(QStringLiteral("P_15"), 123.45 + i);
        t.invoices.post();
        for (int j = 0; j < lines; ++j) {
            t.invoiceLines.append();
            t.invoiceLines.setValue(QStringLiteral("P_7"), QStringLiteral("Usługa serwisowa"));
            t.invoiceLines.setValue(QStringLiteral("P_11"), 10.0 * j);
            t.invoiceLines.post();
        }
    }
    t.resumeViews();
}

void BM_FillTables(benchmark::State &state)
{
    // The argument is the invoice count; each iteration builds a new port and table set, so every
    // timed fill starts from empty tables.
    const int invoices = int(state.range(0));
    for (auto _ : state) {
        SilentPort port;
        DocumentTables t;
        fill(t, invoices, 3);
        // Reading the stored line count through DoNotOptimize keeps the fill from being discarded.
        benchmark::DoNotOptimize(t.invoiceLines.storedCount());
    }
    // Four records per invoice, the invoice and its three lines: 10000 invoices count as 40000
    // items per iteration.
    state.SetItemsProcessed(state.iterations() * invoices * 4);
}
BENCHMARK(BM_FillTables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WalkLinkedLines(benchmark::State &state)
{
    SilentPort port;
    DocumentTables t;
    // The fill and the linking run once, outside the timed loop; only the nested walk is measured.
    fill(t, int(state.range(0)), 3);
    t.linkLinesToInvoices();
    // The field index is looked up once, so the loop reads values by index rather than by name.
    const int p11 = t.invoiceLines.fieldIndex(QStringLiteral("P_11"));
    for (auto _ : state) {
        double sum = 0;
        t.suspendViews();
        for (t.invoices.first(); !t.invoices.atEnd(); t.invoices.next())
            for (t.invoiceLines.first(); !t.invoiceLines.atEnd(); t.invoiceLines.next())
                sum += t.invoiceLines.floatAt(t.invoiceLines.bookmark(), p11);
        t.resumeViews();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkLinkedLines)->Arg(100000)->Unit(benchmark::kMillisecond);

// Deleting one invoice with its lines, from the middle of the table: the cost must not grow
// with the table (compare the 10k and the 1M figure).
void BM_DeleteInvoice(benchmark::State &state)
{
    SilentPort port;
    DocumentTables t;
    fill(t, int(state.range(0)), 3);
    t.linkLinesToInvoices();
    for (auto _ : state) {
        // Each iteration removes one invoice, so the table shrinks; with 2000 iterations and 10000
        // invoices 8000 remain, and the guard only ends a run that would go below two.
        if (t.invoices.recordCount() < 2) {
            state.SkipWithError("the table ran out of invoices");
            break;
        }
        // The middle record: with 10000 invoices the first move is to index 5000.
        t.invoices.moveTo(t.invoices.recordCount() / 2);
        benchmark::DoNotOptimize(t.invoices.remove());
    }
    state.SetItemsProcessed(state.iterations());
}
// A fixed 2000 iterations makes both sizes delete the same number of invoices.
BENCHMARK(BM_DeleteInvoice)->Arg(10000)->Arg(1000000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Counting the stored rows after the deletions drops them: once, for all of them.
void BM_DropDeletedRows(benchmark::State &state)
{
    for (auto _ : state) {
        // The fill, linking and 1000 deletions at indexes 0, 7, …, 6993 are paused; only the two
        // storedCount calls are timed.
        state.PauseTiming();
        SilentPort port;
        DocumentTables t;
        fill(t, int(state.range(0)), 3);
        t.linkLinesToInvoices();
        for (int i = 0; i < 1000; ++i) {
            t.invoices.moveTo(i * 7);
            t.invoices.remove();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.invoices.storedCount() + t.invoiceLines.storedCount());
    }
}
BENCHMARK(BM_DropDeletedRows)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
