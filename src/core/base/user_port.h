#pragma once

#include "base/report.h"
#include "base/work_progress.h"

#include <QString>
#include <QStringList>
#include <optional>

// The one way the core reaches the user: messages, questions, file choice, progress and
// letting pending events run. The window shows boxes and dialogs, the command line prints
// and answers from its flags, tests record every text.
class UserPort : public WorkProgress
{
public:
    ~UserPort() override;

    // An information message box with the application's title as caption and an OK button.
    virtual void info(const QString &caption, const QString &text) = 0;
    virtual void error(const QString &caption, const QString &text) = 0;
    // A closing word that needs no answer ("Zaimportowano faktur: …"): the window shows it in
    // its status bar, without a box to close; elsewhere it is an information message.
    virtual void notice(const QString &caption, const QString &text) { info(caption, text); }
    // An information message that tells of a failure ("Brak bloku FAKTURY", "Błąd zapisu JPK
    // do: …"): shown exactly as info() shows it, and counted, so that the command line can tell
    // a command that failed from one that succeeded.
    void failure(const QString &caption, const QString &text)
    {
        ++m_failures;
        info(caption, text);
    }
    // Failure messages shown so far.
    int failureCount() const { return m_failures; }
    // A Yes/No question; anything but Yes counts as No.
    virtual bool question(const QString &caption, const QString &text) = 0;

    // Changes that are in no written file, about to be discarded by a command: write the JPK
    // file first, discard them, or stay where the user was.
    enum class UnsavedAnswer
    {
        WriteFile,
        Discard,
        Stay
    };
    // A port without a box of three answers asks Yes/No: Yes discards (the command goes on as
    // asked), anything else stays.
    virtual UnsavedAnswer askAboutUnsaved(const QString &caption, const QString &text)
    {
        return question(caption, text) ? UnsavedAnswer::Discard : UnsavedAnswer::Stay;
    }

    virtual std::optional<QString> chooseOpenFile(const QString &title, const QString &filter,
                                                  const QString &defaultExt) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString &title, const QString &filter,
                                                  const QString &defaultExt) = 0;

    // A folder to read from; none by default (a port without dialogs).
    virtual std::optional<QString> chooseFolder(const QString &title)
    {
        (void)title;
        return std::nullopt;
    }

    virtual void setBusy(bool busy) = 0;

private:
    int m_failures = 0;
};

// The program speaks only Polish: what it shows (numbers, dates in messages, reports and the
// grids) is formatted in Polish whatever the process locale. Files never use a locale.
void usePolishForWhatIsShown();
