/*
 * Fills the document tables for the benchmarks with N invoices of one buyer and seller, each
 * followed by its lines, and reads the process's memory figures from /proc. fill suspends the
 * tables' views for the whole bulk append and resumes them once at the end. Each invoice is posted
 * before its lines, and the lines point back to it through P_2B, which holds the invoice's P_2A
 * number. resetPeak followed later by statusKiB("VmHWM:") gives the peak reached by the step in
 * between.
 */
#pragma once

// What the benchmarks of generate and reconcile share: N invoices of one kind, each with its
// lines, in the tables, and the memory the process holds.
#include "tables/document_tables.h"

#include <QDate>
#include <QFile>
#include <cstring>

namespace BenchFill {

// Reads a line such as "VmRSS:   51234 kB" from /proc/self/status: it cuts off the key, trims, and
// converts the first word, giving 51234. It gives 0 when the file cannot be opened or the key is
// absent, and toLong gives 0 for a non-number.
inline long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// Forget the high-water mark so the next reading is the peak of what follows.
inline void resetPeak()
{
    // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size. If the file
    // cannot be opened nothing is reset, and a later VmHWM reading still holds the older peak.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline void fill(DocumentTables &t, int invoices, int lines)
{
    t.suspendViews();
    const QString buyer = QStringLiteral("Przedsiębiorstwo Handlowe \"Żuraw\" Sp. z o.o.");
    for (int i = 1; i <= invoices; ++i) {
        const QString number = QStringLiteral("FV/%1/08/2023").arg(i);
        DocumentTable &f = t.invoices;
        f.append();
        f.setValue(QStringLiteral("KodWaluty"), QStringLiteral("PLN"));
        // The day is 1 + i % 28, so it is always 1..28 and valid in August: i = 28 gives the 1st,
        // i = 29 the 2nd.
        f.setValue(QStringLiteral("P_1"), QDate(2023, 8, 1 + i % 28));
        f.setValue(QStringLiteral("P_2A"), number);
        f.setValue(QStringLiteral("P_3A"), buyer);
        f.setValue(QStringLiteral("P_3B"), QStringLiteral("ul. Polna %1, Kraków").arg(i % 90));
        f.setValue(QStringLiteral("P_3C"), QStringLiteral("Tavrix Demo Sp. z o.o."));
        f.setValue(QStringLiteral("P_3D"), QStringLiteral("ul. Marszałkowska 12/3, 00-001 Warszawa"));
        f.setValue(QStringLiteral("P_4A"), QStringLiteral("PL"));
        f.setValue(QStringLiteral("P_4B"), QStringLiteral("5261040828"));
        f.setValue(QStringLiteral("P_5B"), QStringLiteral("1008063609"));
        f.setValue(QStringLiteral("P_6"), QDate(2023, 8, 1 + i % 28));
        // Each amount has its own modulus, so they cycle apart: i = 1234 gives P_13_1 334, P_14_1
        // 107 and P_15 127.
        f.setValue(QStringLiteral("P_13_1"), 100.0 + i % 1000);
        f.setValue(QStringLiteral("P_14_1"), 23.0 + i % 230);
        f.setValue(QStringLiteral("P_15"), 123.0 + i % 1230);
        f.setValue(QStringLiteral("RodzajFaktury"), QStringLiteral("VAT"));
        f.post();
        for (int j = 0; j < lines; ++j) {
            DocumentTable &p = t.invoiceLines;
            p.append();
            // Every line of invoice i repeats its number in P_2B; P_9A and P_11 grow with j, so j
            // = 2 gives 52 and 104.
            p.setValue(QStringLiteral("P_2B"), number);
            p.setValue(QStringLiteral("P_7"), QStringLiteral("Usługa serwisowa nr %1").arg(j));
            p.setValue(QStringLiteral("P_8A"), QStringLiteral("szt."));
            p.setValue(QStringLiteral("P_8B"), 2.0);
            p.setValue(QStringLiteral("P_9A"), 50.0 + j);
            p.setValue(QStringLiteral("P_11"), 100.0 + 2 * j);
            p.setValue(QStringLiteral("P_12"), QStringLiteral("23"));
            p.post();
        }
    }
    t.resumeViews();
}

} // namespace BenchFill
