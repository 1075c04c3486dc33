#include "app/workspace.h"

#include "app/recovery_copy.h"
#include "base/user_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QTimer>

// The recovery copy: kept while the tables hold the user's unsaved changes, written a slice at
// a time while the window is idle, offered at the next start when a run did not end cleanly.

namespace {
constexpr int kSliceMs = 8; // a slice of the write: the window never waits longer than that
}

Workspace::~Workspace()
{
    // the tables go with this object: what they signal while they go reaches nothing here
    for (DocumentTable *table : m_tables.all())
        table->disconnect(this);
    abandonRecoveryCopy();
    waitForRecoveryCopy();
}

void Workspace::waitForRecoveryCopy()
{
    if (m_finisher.joinable())
        m_finisher.join();
}

QString Workspace::recoveryPath() const
{
    // beside the settings file of the configuration, named after it
    const QFileInfo settings(m_settings.path());
    return settings.dir().filePath(settings.completeBaseName() + QStringLiteral(".odzysk"));
}

bool Workspace::keepRecoveryCopies(bool on)
{
    if (!on) {
        // the folder is given up: another program may keep its copy from now on
        m_keepCopies = false;
        abandonRecoveryCopy();
        waitForRecoveryCopy();
        m_lock.reset();
        return true;
    }
    if (!m_lock) {
        // the lock names this process; one left by a process that is gone is taken over, one of
        // a running program never is, however old
        auto lock = std::make_unique<QLockFile>(recoveryPath() + QStringLiteral(".lock"));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            const QString settings = QFileInfo(m_settings.path()).fileName();
            const bool another = lock->error() == QLockFile::LockFailedError;
            m_port->info(applicationTitle(),
                         another ? QStringLiteral("W tym folderze programu z tą konfiguracją (%1) pracuje już inne "
                                                  "uruchomione okno programu (proces %2).\rTo okno nie prowadzi kopii "
                                                  "niezapisanych zmian i nie rusza kopii tamtego okna: jego zmian nie "
                                                  "chroni kopia na wypadek awarii.\rAby pracować w dwóch oknach "
                                                  "naraz, uruchom drugie z inną konfiguracją (-cnf:NN).")
                                       .arg(settings, QString::number(pid))
                                 : QStringLiteral("Nie można założyć blokady kopii niezapisanych zmian w folderze %1: "
                                                  "to okno nie prowadzi kopii.")
                                       .arg(QFileInfo(recoveryPath()).absolutePath()));
            setRecoveryProblem(another ? QStringLiteral("Kopia niezapisanych zmian nie jest prowadzona: w tym "
                                                        "folderze pracuje inne okno programu.")
                                       : QStringLiteral("Kopia niezapisanych zmian nie jest prowadzona: nie można "
                                                        "założyć jej blokady."));
            return false;
        }
        m_lock = std::move(lock);
    }
    m_keepCopies = true;
    if (m_recoveryTimer)
        return true;
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    connect(m_recoveryTimer, &QTimer::timeout, this, &Workspace::beginRecoveryCopy);
    // a command changes the tables wholesale: the copy being written is stopped, and after the
    // command the copy is written again when what it holds is still unsaved
    connect(this, &Workspace::busyChanged, this, [this](bool busy) {
        if (busy)
            abandonRecoveryCopy();
        else if (m_unsaved && m_revisionOnDisk != m_dataRevision)
            scheduleRecoveryCopy();
    });
    connect(this, &Workspace::unsavedChanged, this, [this](bool unsaved) {
        if (!unsaved)
            removeRecoveryCopy();
    });
    return true;
}

void Workspace::setRecoveryProblem(const QString &problem)
{
    if (problem == m_recoveryProblem)
        return;
    m_recoveryProblem = problem;
    emit recoveryProblemChanged(problem);
}

void Workspace::noteChangeForRecovery()
{
    if (!m_keepCopies || !m_unsaved || m_busy.isBusy())
        return;
    abandonRecoveryCopy(); // what it was reading has changed
    scheduleRecoveryCopy();
}

void Workspace::scheduleRecoveryCopy()
{
    if (!m_recoveryTimer)
        return;
    if (!m_firstUnwritten.isValid())
        m_firstUnwritten.start();
    // after a pause in the changes, and never later than the limit after the first one
    const qint64 left = kRecoveryLatestMs - m_firstUnwritten.elapsed();
    m_recoveryTimer->start(int(std::clamp<qint64>(left, 0, kRecoveryQuietMs)));
}

void Workspace::abandonRecoveryCopy()
{
    if (m_copy)
        m_copy->abandon();
    m_copy.reset();
}

void Workspace::beginRecoveryCopy()
{
    if (!m_keepCopies || !m_unsaved || m_busy.isBusy() || m_copy)
        return;
    m_copy = std::make_unique<RecoveryCopy>(m_tables, m_controls);
    if (Result<> begun = m_copy->begin(recoveryPath()); !begun) {
        m_copy.reset();
        m_port->notice(applicationTitle(), begun.reason());
        setRecoveryProblem(begun.reason());
        return;
    }
    m_copyRevision = m_dataRevision;
    writeRecoverySlice();
}

void Workspace::writeRecoverySlice()
{
    if (!m_copy)
        return;
    if (m_busy.isBusy() || m_copyRevision != m_dataRevision) {
        // the tables changed under the copy: it starts again from their new state
        abandonRecoveryCopy();
        if (!m_busy.isBusy())
            scheduleRecoveryCopy();
        return;
    }
    // a slice may write the end of a large table to disk and wait for it: the user's
    // keys wait at most that long
    Result<bool> done = m_copy->step(kSliceMs);
    if (!done) {
        m_copy.reset();
        m_port->notice(applicationTitle(), done.reason());
        setRecoveryProblem(done.reason());
        return;
    }
    if (!*done) {
        QTimer::singleShot(0, this, &Workspace::writeRecoverySlice);
        return;
    }
    finishRecoveryCopy();
}

void Workspace::finishRecoveryCopy()
{
    // the copy's end, the disk's flush and the rename on a helper thread: the copy reads no
    // table any more, and the window goes on meanwhile (its changes make the next copy)
    waitForRecoveryCopy();
    std::shared_ptr<RecoveryCopy> copy(std::move(m_copy));
    const quint64 revision = m_copyRevision;
    m_firstUnwritten.invalidate();
    // the helper's result waits in members for the window's thread, which joins the helper
    // before it reads them; the call back is by name, so nothing made on the helper is read
    m_finishPending = true;
    m_finisher = std::thread([this, copy, revision] {
        m_finishedCopy = copy->finish();
        m_finishedRevision = revision;
        QMetaObject::invokeMethod(this, "recoveryCopyFinished", Qt::QueuedConnection);
    });
}

void Workspace::recoveryCopyFinished()
{
    // a newer copy may have started since: its result is the one that counts, told once
    waitForRecoveryCopy();
    if (!m_finishPending)
        return;
    m_finishPending = false;
    const Result<> finished = m_finishedCopy;
    const quint64 revision = m_finishedRevision;
    if (!finished) {
        m_port->notice(applicationTitle(), finished.reason());
        setRecoveryProblem(finished.reason());
        return;
    }
    if (!m_unsaved) { // saved meanwhile: no copy is wanted
        QFile::remove(recoveryPath());
        return;
    }
    m_revisionOnDisk = revision;
    setRecoveryProblem(QString());
    emit recoveryCopyWritten();
    if (revision != m_dataRevision)
        scheduleRecoveryCopy();
}

void Workspace::removeRecoveryCopy()
{
    abandonRecoveryCopy();
    waitForRecoveryCopy(); // a copy being put in place is in place before it goes
    m_finishPending = false;
    if (m_recoveryTimer)
        m_recoveryTimer->stop();
    m_firstUnwritten.invalidate();
    m_revisionOnDisk = ~quint64(0);
    // the copy is the lock holder's: a second window never removes the first one's
    if (m_lock)
        QFile::remove(recoveryPath());
    if (m_lock && m_recoveryProblem.size())
        setRecoveryProblem(QString());
}

namespace {

// Where a copy that cannot be restored is put aside: beside it, never over one put aside before.
QString asidePath(const QString &path)
{
    QString aside = path + QStringLiteral(".uszkodzona");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".uszkodzona-%1").arg(n);
    return aside;
}

// "1 faktura", "2 faktury", "5 faktur", "22 faktury", "112 faktur"
QString invoicesText(qint64 count, const QLocale &polish)
{
    const qint64 ones = count % 10, tens = count % 100;
    const char *word = count == 1                                           ? "faktura"
                       : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "faktury"
                                                                            : "faktur";
    return polish.toString(count) + u' ' + QLatin1String(word);
}

} // namespace

void Workspace::offerRecovery()
{
    // only the program that keeps the copy offers it: a second window leaves it to its owner
    if (!m_lock)
        return;
    const QString path = recoveryPath();
    if (!QFileInfo(path).isFile())
        return;
    const QString title = QStringLiteral("Odzyskiwanie niezapisanych zmian");
    const auto putAside = [&](const QString &why) {
        // a damaged copy is put aside, not deleted: nothing the user made is thrown away
        const QString aside = asidePath(path);
        if (!QFile::rename(path, aside)) {
            m_port->failure(title, why + QStringLiteral(".\rNie udało się jej odłożyć jako: ") + aside);
            return;
        }
        m_port->failure(title, why + QStringLiteral(".\rOdłożono ją jako: ") + aside);
    };
    Result<RecoveryCopy::Summary> copy = RecoveryCopy::summary(path);
    if (!copy) {
        putAside(copy.reason());
        return;
    }
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    const QString when = copy->written.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QString text = QStringLiteral("Poprzednia praca programu nie została zakończona poprawnie.\r"
                                        "Odzyskać niezapisane zmiany z %1 (%2)?\r"
                                        "Bez odzyskania kopia zostanie usunięta.")
                             .arg(when, invoicesText(copy->invoices, polish));
    if (!m_port->question(title, text)) {
        removeRecoveryCopy();
        return;
    }
    Result<> restored = runLongOperation(QStringLiteral("Odzyskiwanie niezapisanych zmian"), true, [&] {
        return RecoveryCopy::restore(path, m_tables, m_controls, [this] { m_port->pump(); });
    });
    if (!restored) {
        if (restored.code() == ErrorCode::Damaged) // the copy itself is damaged
            putAside(restored.reason());
        else
            m_port->failure(title, restored.reason());
        return;
    }
    // the tables hold the unsaved changes again, and the copy on disk holds them
    setUnsaved(true);
    m_revisionOnDisk = m_dataRevision;
    m_port->notice(
        applicationTitle(),
        QStringLiteral("Odzyskano niezapisane zmiany: faktur %1, wierszy faktur %2, zamówień %3, wierszy "
                       "zamówień %4. Zapisz je, generując plik JPK.")
            .arg(polish.toString(m_tables.invoices.storedCount()), polish.toString(m_tables.invoiceLines.storedCount()),
                 polish.toString(m_tables.orders.storedCount()), polish.toString(m_tables.orderLines.storedCount())));
}
