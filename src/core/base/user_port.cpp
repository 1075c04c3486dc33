#include "base/user_port.h"

#include "base/work_progress.h"

#include <QtGlobal>
#include <algorithm>
#include <thread>

#include <QLocale>

WorkProgress::~WorkProgress() = default;

int workThreads()
{
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("TAVRIX_THREADS", &given);
    if (given && asked >= 1)
        return std::min(asked, 2);
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}
UserPort::~UserPort() = default;

QString applicationTitle()
{
    return QStringLiteral("Tavrix JPK_FA(4).XML");
}

void usePolishForWhatIsShown()
{
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}
