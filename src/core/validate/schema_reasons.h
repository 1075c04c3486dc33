#pragma once

#include <QString>

// The reason of one libxml2 schema error in plain Polish (what is wrong with the value or the
// order, in the user's words, without type names); *element and *value are taken from it.
// The validator's report and "Sprawdź plik" say the same thing in the same words.
namespace SchemaReasons {
QString polishReason(const QString &message, QString *element, QString *value);
}
