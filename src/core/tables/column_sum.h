#pragma once

#include "base/result.h"

#include <QString>
#include <vector>

class DocumentTable;

// act_SumaWgKolumny: the total of an amount column over the records the table presents, as
// the message tells it, with the column's JPK element name; fails for a column that holds no
// amount. The current record stays. With `shown`, only those presented positions (what a
// filtered grid shows), and the text says so.
Result<QString> columnSumText(DocumentTable &table, int field, const std::vector<int> *shown = nullptr);
// The sum as the message shows it: two decimals, grouped, in the user's locale.
QString sumText(double sum);
