#pragma once

#include "check/findings.h"
#include "check/vat_register.h"

class DocumentTables;
class WorkProgress;

// "Uzgodnij z JPK_V7": the invoices of the tables against the sales rows of a VAT register
// and its declaration. An invoice and a row are the same when their numbers (P_2A,
// DowodSprzedazy) are equal without white space and letter case; several rows of one number
// are compared as their sum. The findings U01 … U14 (see the guide's table of rules).
namespace Reconcile {

// The net fields of P_13_6 for a buyer from outside the EU: 0 % at home or an export.
inline constexpr char kZeroRateAbroad[] = "K_13+K_22";

// Fails only when the register's sums pass what the program counts exactly.
Result<CheckResult> run(const DocumentTables &tables, const VatRegister &reg, const QString &source,
                        WorkProgress *progress = nullptr);

// The declaration's totals and the positions each one adds up (and takes away), as the
// schema's annotations of P_37 and P_38 name them.
struct DeclarationTotal
{
    int total;
    QList<int> added;
    QList<int> taken;
};
const QList<DeclarationTotal> &declarationTotals();

// A number as both sides are matched by: no white space, letters folded.
QString matchKey(QStringView number);
// A tax number as compared: without separators and a leading country prefix, upper case;
// "brak" is none.
QString buyerKey(QStringView number);
bool euCountry(QStringView code);

} // namespace Reconcile
