#pragma once

#include "base/report.h"
#include "base/result.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/work_context.h"

// Import through the user's own application: it is started with the period and the name
// of the exchange file, waited for, and its exchange file is imported as a common file.
class ImportDriver;

namespace ExternalApp {

// dateForApplication: the date in the import date format ("dd-mm-yyyy", "yyyy-mm-dd",
// "ddmmyyyy", "yyyymmdd"; the short date layout when none is chosen).
QString dateForApplication(const QDate &date, int dateFormat);

// Fills a template by the %-placeholder rules ("%0:s", "%s" for the next argument, "%%").
// Fails, with the reason, for a placeholder that cannot be filled.
// A width or precision over 1024 cannot be filled either.
Result<QString> formatParams(const QString &templ, const QStringList &args);
// The same, argument by argument: the template is split at spaces first, then each piece is
// filled, so that a file name with spaces stays one argument.
Result<QStringList> formatArguments(const QString &templ, const QStringList &args);

// Where the command stopped before starting anything: the field to bring into view.
enum class Check
{
    Passed,
    Application,
    ApplicationMissing,
    ExchangeFile,
    DateFrom,
    DateTo
};

// What is started: the program (its path resolved once), its arguments, the exchange file.
struct Call
{
    QString program;
    QStringList arguments;
    QString exchange;
};

// The checks before anything starts, from the settings of "Wywołanie 'aplikacji'". Returns the
// failed check, its message in `report`; Passed with a failure in `report` when the arguments
// cannot be filled; otherwise Passed, and `call` is what to start.
Check prepareCall(const WorkContext &context, Call *call, Report &report);

// Starts the call's program, waits for it, then imports its exchange file as a common file;
// what happened is in the driver's report.
void importThroughApplication(const WorkContext &context, const Call &call, ImportDriver &driver);

// startAndWait: starts the program without a shell and lets events run until it ends or
// the workspace closes; closing stops the waiting, not the program. Fails when it cannot start.
Result<> startAndWait(const WorkContext &context, const QString &program, const QStringList &arguments);

} // namespace ExternalApp
