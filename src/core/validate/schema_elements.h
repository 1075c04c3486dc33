#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a schema says of its elements in its own words: the first sentence of each element's
// documentation, whether it may be left out, and the values an enumeration allows.
struct SchemaElement
{
    QString documentation; // the first sentence, without its full stop; may be empty
    bool optional = false; // minOccurs="0" on it or on a group around it
    QStringList choice;    // a branch of a choice: the names of the elements of that choice
    QStringList values;    // the enumeration of the element's own type, in the schema's order
};

namespace SchemaElements {

// Every named element of the schema files, the first declaration of a name winning. Files that
// cannot be read are passed over: the caller shows what is known.
QHash<QString, SchemaElement> read(const QStringList &schemaPaths);

// The elements of a schema as a reader takes them in: in the schema's order, nested as they
// nest, each with its documentation, its type (named, or what its own type allows) and whether
// it is required. Empty when the file cannot be read.
QString readableText(const QString &schemaPath);

// The main schema first, then the schema files of a folder (the types it imports).
QStringList withFolder(const QString &mainSchema, const QString &folder);

} // namespace SchemaElements
