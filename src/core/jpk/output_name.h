#pragma once

#include <QString>

// Corrects an output file name to the schema's pattern [a-zA-Z0-9_.-]{5,55} with the
// extension ".xml"; `note` gets what the user is told when more than the extension changed.
QString correctOutputName(const QString &text, QString *note = nullptr);
