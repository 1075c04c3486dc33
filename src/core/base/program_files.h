#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the program finds its own files. The program folder (--home, by default the folder of
// the executable) holds the settings, the schema beside the program and schemas/catalog.xml.
// The program also has the schemas it ships with, whatever the program folder: beside the
// executable in the build tree (bin/schemas), or in <prefix>/share/tavrix-jpk/schemas next to
// <prefix>/bin once installed; so it validates offline. The program folder's own come first.
namespace ProgramFiles {

inline constexpr char kMainSchema[] = "Schemat_JPK_FA(4)_v1-0.xsd";
inline constexpr char kMainNamespace[] = "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/";

// Why a file is no JPK_FA(4) schema (not well-formed, a DOCTYPE, another root, another target
// namespace); empty when it is one.
QString mainSchemaProblem(const QString &file);

// The schema catalogs that exist, the program folder's first.
QStringList schemaCatalogs(const QString &home);
// The JPK_FA(4) schema beside the program, else the installed one; empty when neither exists.
// A file of that name beside the program that is no such schema (a login page a download
// stored) never hides the installed one: it is passed over, and *refused tells why.
QString mainSchema(const QString &home, QString *refused = nullptr);
// A schema of the e-invoice structures (schemas/ksef/<fileName>) beside the program, else
// the installed one; empty when neither exists.
QString ksefSchema(const QString &home, const QString &fileName);
// The folder of the shipped schemas (with catalog.xml): beside the executable, else the
// install's share folder; empty when neither exists.
QString installedSchemas();
// Tests of the download and cache roads take the shipped schemas away (an empty folder), or
// give them back (nullopt).
void setShippedSchemas(const std::optional<QString> &dir);
// The user's guide (instrukcja.md): where the package installs it (<prefix>/share/doc/tavrix-jpk),
// else, for a program run from its build tree, the source's docs folder; empty when neither is.
QString guideFile();
// The program folder when none is given: the executable's folder when it can be written to and
// the program is not installed (a program unpacked anywhere), else the user's data folder
// (~/.local/share/tavrix-jpk): an installed program (<prefix>/share/tavrix-jpk beside its bin)
// never takes the folder of its executables, even when run by root.
QString defaultHome();
// The same for the executable's folder exe.
QString defaultHomeFor(const QString &exe);

} // namespace ProgramFiles
