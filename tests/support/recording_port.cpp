/*
 * Implements a test double for UserPort. Each message is appended to messages with its kind.
 * Questions, unsaved-change prompts and file or folder choices are answered from FIFO queues that
 * the test fills beforehand. info also calls the onMessage hook.
 */
#include "support/recording_port.h"

#include "base/report.h"

void RecordingPort::info(const QString &caption, const QString &text)
{
    messages.append({QStringLiteral("info"), caption, text});
    if (onMessage)
        onMessage(messages.last());
}

void RecordingPort::error(const QString &caption, const QString &text)
{
    messages.append({QStringLiteral("error"), caption, text});
}

bool RecordingPort::question(const QString &caption, const QString &text)
{
    messages.append({QStringLiteral("question"), caption, text});
    // The question is recorded even when no answer is queued. In that case defaultAnswer is
    // returned, so a test that queues nothing gets false unless it sets that field.
    if (m_answers.empty())
        return defaultAnswer;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

UserPort::UnsavedAnswer RecordingPort::askAboutUnsaved(const QString &caption, const QString &text)
{
    // Without a queued answer, this defers to UserPort's own handling and records nothing itself.
    // With one, it records a "question" and pops the answer.
    if (m_unsaved.empty())
        return UserPort::askAboutUnsaved(caption, text);
    messages.append({QStringLiteral("question"), caption, text});
    const UnsavedAnswer answer = m_unsaved.front();
    m_unsaved.pop_front();
    return answer;
}

std::optional<QString> RecordingPort::chooseOpenFile(const QString &, const QString &, const QString &)
{
    // An empty queue gives nullopt, as if the user chose nothing. File choices are never recorded
    // in messages.
    if (m_files.empty())
        return std::nullopt;
    QString file = m_files.front();
    m_files.pop_front();
    return file;
}

std::optional<QString> RecordingPort::chooseSaveFile(const QString &a, const QString &b, const QString &c)
{
    // Save and open choices share one queue, so paths must be queued in the order the dialogs
    // appear.
    return chooseOpenFile(a, b, c);
}

void RecordingPort::tell(const Report &report)
{
    // Info, Notice and Failure are shown under applicationTitle(); only Error keeps the report's
    // own caption. Notice and failure go through UserPort's own methods.
    for (const Report::Said &said : report.said()) {
        switch (said.kind) {
        case Report::Said::Kind::Info:
            info(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Notice:
            notice(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Failure:
            failure(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Error:
            error(said.caption, said.text);
            break;
        }
    }
}
