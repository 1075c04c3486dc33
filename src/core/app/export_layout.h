#pragma once

#include <QString>

class Controls;
class MappingTables;

// The layout of the sales export the settings describe, for the person who writes the export
// (or the vendor of the sales program): the file's format, then for the header, the invoices,
// their lines, the orders and their lines a table of the fields the export gives — position,
// JPK field, the schema's description, whether the schema requires it, its format, the values
// the schema allows, and what the import puts in when the field is empty.
namespace ExportLayout {

// As Markdown. schemaPaths: the main schema first, then the schemas it imports; without them
// the tables lack the schema's columns but still list every field.
QString markdown(const Controls &controls, const MappingTables &maps, const QStringList &schemaPaths);

// The glossary of the four tables' columns, for the user: the column's title in the grid, the
// JPK field, the schema's description and what the column holds (text, date, amount, yes/no).
QString fieldGlossary(const QStringList &schemaPaths);

} // namespace ExportLayout
