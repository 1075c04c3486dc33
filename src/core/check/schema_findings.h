#pragma once

#include "base/result.h"
#include "check/findings.h"
#include "validate/schema_reasons.h"

class WorkProgress;

// Every schema error of a file (not only the first), each named by its record: the kind, its
// number in the file, the invoice, the element, its value, and a reason in plain Polish built
// from the error and the schema's own documentation.
namespace SchemaFindings {

// The findings, or why the file or its schema cannot be read at all.
// With a port, the check lets its events run and "Przerwij" or Ctrl+C stops it (CommandCancelled).
Result<QList<Finding>> check(const QString &path, const QString &home, WorkProgress *port = nullptr);

// The reason of one libxml2 schema error in Polish; *element and *value are taken from it.
using SchemaReasons::polishReason;

} // namespace SchemaFindings
