#pragma once

#include <QByteArrayView>
#include <QString>

// Walks the bytes of a JSON text without building it, so that a large file is parsed one
// record at a time: it finds where each value begins and ends, and counts the keys an object
// holds. QJsonDocument keeps one value of a key written twice without a word; comparing the
// count here with the parsed object's size tells such a key.
//
//     JsonWalk walk(bytes);
//     if (!walk.take('{')) …
//     QString key; walk.key(&key); walk.take(':');
//     const qsizetype begin = walk.at(); qsizetype keys = 0;
//     walk.value(&keys); // bytes.sliced(begin, walk.at() - begin) is the value
//
// The inside of a value is checked only for its brackets and strings; QJsonDocument checks
// the rest when the value is parsed.
class JsonWalk
{
public:
    explicit JsonWalk(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype at() const { return m_at; }
    // the next byte after white space (0 at the end)
    char peek();
    // the byte c after white space, taken
    bool take(char c);
    bool atEnd();
    // a string at the cursor, decoded
    bool key(QString *text);
    // one value at the cursor, skipped; for an object, the number of its own keys
    bool value(qsizetype *keys = nullptr);

    // what is wrong where the walk stopped, in Polish
    const QString &error() const { return m_error; }
    qsizetype errorAt() const { return m_errorAt; }
    bool fail(const QString &why);

private:
    bool skipString();

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    QString m_error;
    qsizetype m_errorAt = 0;
};

// The key of one object (its bytes from '{' to '}') that stands in it twice; empty if none.
QString repeatedKey(QByteArrayView object);

// QJsonParseError's reason in Polish.
QString jsonErrorText(int parseError);
