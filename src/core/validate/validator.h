#pragma once

#include "base/report.h"

#include <QString>

class QFile;
class WorkProgress;
struct _xmlSchema;

// JpkValidator: validates one XML file against its XSD schema and puts the outcome in its
// report. Created for one validation and disposed of; reading and validating stream the
// file, so memory does not grow with it.
class JpkValidator
{
public:
    JpkValidator(WorkProgress *port, const QString &programDir);
    ~JpkValidator(); // stores "ustawienia.xml" (unless storeSettings did)
    // Stores "ustawienia.xml" now, so that what it has to say is in report().
    void storeSettings();
    JpkValidator(const JpkValidator &) = delete;
    JpkValidator &operator=(const JpkValidator &) = delete;

    QString documentPath;     // the file to validate
    QString nameSpace;        // the namespace the schema is added under
    QString schemaLocation;   // the schema: a file path or a network address
    bool fromDocument = true; // derive namespace and schema from the file alone

    // Reads the file, checks its root element and derives the namespace and the schema
    // location. False when a message has been shown and validation must not go on.
    bool prepare();
    // prepare, then validation and its message. True only for a conforming file.
    bool validate();
    // What the validation has to say (the outcome, the first schema error with its line, a
    // schema that could not serve), for the command to tell.
    const Report &report() const { return m_report; }
    // The schema beside the program (or installed with it) as schemaLocation, when there is one.
    void useSchemaBesideProgram();
    // Compiles schemaLocation (catalog, cache, network) and checks its namespace; null, or a
    // schema with *failure set, when it cannot serve. The caller frees the schema.
    _xmlSchema *compileSchema(QString *failure) const;

    // The official address of the schema of a namespace (the namespace and "schemat.xsd") when
    // it is an address of the Ministry's; empty for any other.
    static QString officialSchemaAddress(const QString &nameSpace);
    // The structure a namespace belongs to ("JPK_FA(3)", "JPK_V7M(3)"); empty for one unknown.
    static QString structureName(const QString &nameSpace);

    // The schema location cut out of an xsi:schemaLocation value: up to the first ".xsd",
    // after the last character outside the location character set.
    static QString cutSchemaLocation(const QString &value);
    // The location hint of a schemaLocation/noNamespaceSchemaLocation attribute value.
    static QString attributeHint(const QString &value);

private:
    void reportValidationError(int code, const QString &reason, int line, int column);
    // what is said when the document's namespace is not the schema's
    QString namespaceMismatchText() const;

    WorkProgress *m_progress; // progress, and "Przerwij"
    Report m_report;
    QString m_programDir;
    QByteArray m_settings;         // "ustawienia.xml" as read
    bool m_settingsUnread = false; // it could not be read (too large, no regular file): it stays as it is
    bool m_settingsStored = false;
    static constexpr qint64 kMaxSettingsXml = 1 << 20;
    mutable QString m_namespaceMismatch;     // the schema's own namespace when the document's is another
    mutable bool m_unknownStructure = false; // no schema is known for the document's namespace
};

// A document as libxml2's validator reads it (xmlParserInputBufferCreateIO with read): with a
// port, events run every 256 KiB (and the gauge moves, with showProgress), and a stop ends the
// read.
struct ValidatedStream
{
    QFile *file;
    WorkProgress *port;
    bool showProgress = false;
    qint64 done = 0;
    static int read(void *context, char *buffer, int len);
};

// Compiles the schema at location (a file or an address) with the program's catalogs, its
// cache and, when allowed, the network; null with *failure set when it cannot be read. With a
// port, a download lets its events run and "Przerwij" stops the command (CommandCancelled).
_xmlSchema *compileSchemaFile(const QString &programDir, const QString &location, QString *failure,
                              WorkProgress *port = nullptr);

// The window's operation: validate one file with the schema beside the program when it is there.
// True for a conforming file; what the user is to be told is in `report`.
bool validateFile(WorkProgress *port, const QString &programDir, const QString &path, Report &report);
