#include "base/user_port.h"

#include "base/work_progress.h"

#include <QLocale>
#include <QtGlobal>
#include <algorithm>
#include <thread>

WorkProgress::~WorkProgress() = default;
UserPort::~UserPort() = default;

int workThreads()
{
    // TAVRIX_THREADS=1 keeps the work on one thread (a machine shared with other work)
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("TAVRIX_THREADS", &given);
    if (given && asked >= 1)
        return std::min(asked, 2);
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

QString applicationTitle()
{
    return QStringLiteral("Tavrix JPK_FA(4).XML");
}

void usePolishForWhatIsShown()
{
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}
