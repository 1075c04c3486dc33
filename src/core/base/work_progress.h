#pragma once

#include <QString>

// Thrown when the user stopped the running command ("Przerwij", Esc, Ctrl+C); the Workspace
// catches it, gives back the tables as they were and says so.
struct CommandCancelled
{
    // what the stop did not undo, said after "Przerwano" (a file already written)
    QString note;
};

// What an operation of the core may do while it works, and all it may do: show how far it has
// come, let pending events run, and stop when the user asked it to. It never speaks: what it
// has to say goes into its Report, which the command that ran it tells.
class WorkProgress
{
public:
    virtual ~WorkProgress();

    virtual void progressShow(int minimum, int maximum) = 0;
    // What the progress counts ("wierszy", "rekordów", "KiB"); a front end may show it.
    virtual void progressUnit(const QString &unit) { (void)unit; }
    virtual void progressPosition(int position) = 0;
    virtual void progressHide() = 0;
    virtual void processEvents() = 0;

    // "Przerwij": the running command stops at its next step.
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    void clearCancel() { m_cancel = false; }
    // Lets pending events run, then stops the command (CommandCancelled) when the user asked
    // to. Not from inside a C library's callback: there, check cancelRequested().
    void pump()
    {
        processEvents();
        if (m_cancel)
            throw CommandCancelled{};
    }

private:
    bool m_cancel = false;
};

// Progress no one watches: for a step inside an operation that shows its own.
class SilentProgress : public WorkProgress
{
public:
    void progressShow(int, int) override {}
    void progressPosition(int) override {}
    void progressHide() override {}
    void processEvents() override {}
};

// How many threads a piece of work that can use two takes: two where the machine has two cores,
// one where it has one or where TAVRIX_THREADS=1 asks for one (a machine shared with other work).
int workThreads();
