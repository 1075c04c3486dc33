#pragma once

#include <QList>
#include <QString>

// The program's title: the caption of its information messages and of most error boxes.
QString applicationTitle();

// What an operation of the core hands back besides its value: what it has to tell the user, in
// the order it came to it (a closing count, cut texts, values it changed, a block it missed),
// and, when it failed, why — a code the program can act on and the reason in Polish. The
// command that ran the operation tells it once, when the operation is over.
class Report
{
public:
    enum class Code
    {
        None,
        Refused,      // the settings or the input cannot work: nothing was read
        NotFound,     // a block, a file or an element that must be there is not
        InvalidInput, // the input was read, and part of it could not be used
        Io,           // reading or writing failed
    };
    struct Said
    {
        enum class Kind
        {
            Info,    // a word that wants to be read (a box in the window)
            Notice,  // a closing word that needs no answer (the status bar)
            Failure, // a word that tells of a failure
            Error    // a failure told in a box of its own caption (a schema error with its line)
        };
        Kind kind;
        QString text;
        QString caption; // an Error's; the others carry the program's title
        bool operator==(const Said &) const = default;
    };

    void info(const QString &text) { m_said.append({Said::Kind::Info, text, QString()}); }
    void notice(const QString &text) { m_said.append({Said::Kind::Notice, text, QString()}); }
    // A failure: said in its place among the rest; the first one gives the operation's error.
    void fail(Code code, const QString &text)
    {
        m_said.append({Said::Kind::Failure, text, QString()});
        failed(code, text);
    }
    // The same, in a box of its own caption.
    void error(Code code, const QString &caption, const QString &text)
    {
        m_said.append({Said::Kind::Error, text, caption});
        failed(code, text);
    }

    bool failed() const { return m_code != Code::None; }
    Code code() const { return m_code; }
    QString error() const { return m_error; }
    const QList<Said> &said() const { return m_said; }

private:
    void failed(Code code, const QString &text)
    {
        if (m_code == Code::None) {
            m_code = code;
            m_error = text;
        }
    }
    QList<Said> m_said;
    Code m_code = Code::None;
    QString m_error;
};
