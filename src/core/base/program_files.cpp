/*
 * Finds the program's own files by trying candidate paths in a fixed order: the program folder
 * (home) first, then the folder of shipped schemas that installedSchemas locates beside the
 * executable or in the install's share folder. Each schema lookup goes through installedSchemas,
 * so a folder set by setShippedSchemas replaces that search everywhere at once. mainSchema also
 * checks the content of the copy beside the program through mainSchemaProblem, while ksefSchema
 * and the catalogs go by existence alone. defaultHomeFor chooses the settings folder and may
 * create it.
 */
#include "base/program_files.h"

#include "base/xml_scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ProgramFiles {

namespace {
// When set, installedSchemas returns this value as it is, even an empty folder, without looking at
// the disk; nullopt brings the search back.
std::optional<QString> g_shippedOverride;
}

void setShippedSchemas(const std::optional<QString> &dir)
{
    g_shippedOverride = dir;
}

QString installedSchemas()
{
    if (g_shippedOverride)
        return *g_shippedOverride;
    // Without an application object there is no executable folder to search from, so no shipped
    // schemas are found.
    if (!QCoreApplication::instance())
        return QString();
    // the build places them beside the executables, the install in its share folder: found
    // whatever the program folder (--home) is
    const QDir exe(QCoreApplication::applicationDirPath());
    // The build-tree folder is tried before the install layout, and a candidate counts only when
    // catalog.xml is inside it.
    for (const QString &candidate : {QStringLiteral("schemas"), QStringLiteral("../share/tavrix-jpk/schemas")}) {
        const QString dir = exe.absoluteFilePath(candidate);
        if (QFile::exists(QDir(dir).filePath(QStringLiteral("catalog.xml"))))
            return QDir::cleanPath(dir);
    }
    return QString();
}

QStringList schemaCatalogs(const QString &home)
{
    QStringList catalogs;
    // The program folder's catalog is listed first, before the shipped one.
    const QString own = QDir(home).filePath(QStringLiteral("schemas/catalog.xml"));
    if (QFile::exists(own))
        catalogs << own;
    const QString installed = installedSchemas();
    if (!installed.isEmpty())
        catalogs << QDir(installed).filePath(QStringLiteral("catalog.xml"));
    return catalogs;
}

QString mainSchemaProblem(const QString &file)
{
    XmlRootInfo root;
    XmlError error;
    if (!Xml::scanFile(file, &root, &error))
        return error.reason;
    if (root.hasDoctype)
        return QStringLiteral("schema z deklaracją DOCTYPE nie jest przyjmowana");
    // Local name and namespace are compared rather than the tag, so a root written with any prefix
    // (xs:schema) passes.
    if (root.localName != u"schema" || root.namespaceUri != u"http://www.w3.org/2001/XMLSchema")
        return QStringLiteral("to nie jest schema XML (element główny <%1>)").arg(root.localName);
    if (root.targetNamespace != QLatin1String(kMainNamespace))
        return QStringLiteral("to schema innej struktury (przestrzeń nazw „%1”)").arg(root.targetNamespace);
    return QString();
}

QString mainSchema(const QString &home, QString *refused)
{
    const QString beside = QDir(home).filePath(QString::fromLatin1(kMainSchema));
    // A file beside the program that fails the check is passed over and the shipped copy is tried;
    // *refused is written only in that case, with the native path and the problem.
    if (QFile::exists(beside)) {
        const QString problem = mainSchemaProblem(beside);
        if (problem.isEmpty())
            return beside;
        if (refused)
            *refused = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(beside), problem);
    }
    const QString installed = installedSchemas();
    const QString there = installed.isEmpty() ? QString() : QDir(installed).filePath(QString::fromLatin1(kMainSchema));
    return !there.isEmpty() && QFile::exists(there) ? there : QString();
}

QString ksefSchema(const QString &home, const QString &fileName)
{
    // Unlike mainSchema, the file beside the program is taken on existence alone, without a check
    // of its content.
    const QString beside = QDir(home).filePath(QStringLiteral("schemas/ksef/") + fileName);
    if (QFile::exists(beside))
        return beside;
    const QString installed = installedSchemas();
    const QString there =
        installed.isEmpty() ? QString() : QDir(installed).filePath(QStringLiteral("ksef/") + fileName);
    return !there.isEmpty() && QFile::exists(there) ? there : QString();
}

QString guideFile()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .absoluteFilePath(QStringLiteral("../share/doc/tavrix-jpk/instrukcja.md"));
#ifdef TAVRIX_SOURCE_DIR
    // The source folder is fixed at build time and is tried only after the installed guide; a
    // candidate counts only when it is a regular file.
    candidates << QStringLiteral(TAVRIX_SOURCE_DIR "/docs/instrukcja.md");
#endif
    for (const QString &c : std::as_const(candidates))
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    return QString();
}

QString defaultHome()
{
    return defaultHomeFor(QCoreApplication::applicationDirPath());
}

QString defaultHomeFor(const QString &exe)
{
    // a program installed beside its shared files (<prefix>/bin and <prefix>/share/tavrix-jpk)
    // never keeps its settings among the system's executables, whoever runs it (root may write
    // there); a copy in a folder of its own that the user may write does
    const bool installed = QFileInfo(QDir(exe).filePath(QStringLiteral("../share/tavrix-jpk"))).isDir();
    // Example: for /usr/bin with /usr/share/tavrix-jpk present the program counts as installed, so
    // the data folder is used even when /usr/bin is writable.
    if (!installed && QFileInfo(exe).isWritable())
        return exe;
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location known, the user's home folder takes its place.
    if (data.isEmpty())
        data = QDir::homePath();
    const QString home = QDir(data).filePath(QStringLiteral("tavrix-jpk"));
    QDir().mkpath(home);
    return home;
}

} // namespace ProgramFiles
