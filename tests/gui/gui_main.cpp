#include "widget_user_port.h"

#include <QApplication>
#include <gtest/gtest.h>

// The window of the crash test, run in a child process (own_work_test.cpp).
int ownWorkChildWindow();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TAVRIX_NO_NETWORK", "1"); // only loopback addresses are fetched
    QApplication app(argc, argv);
    WidgetUserPort::installPolishTranslations(); // as the program does
    usePolishForWhatIsShown();
    // started by the crash test as the window it kills: a helper, not a test of its own
    if (!qEnvironmentVariableIsEmpty("TAVRIX_TEST_CHILD_HOME"))
        return ownWorkChildWindow();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
