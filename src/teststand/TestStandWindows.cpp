#include "TestStandWindows.h"

#include "link/MainModule.h"
#include "teststand/TestRun.h"
#include "teststand/ProtocolPrintSteps.h"
#include "teststand/TestStandFeatures.h"

namespace {

// Lives as long as the module: the window's values outlive the window.
class TestRunStateHolder : public QObject
{
public:
    explicit TestRunStateHolder(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("TestRunState"));
    }
    TestRunState state;
};

} // namespace

TestRunState &TestRunStateOf(MainModule &m)
{
    auto *holder = dynamic_cast<TestRunStateHolder *>(
        m.findChild<QObject *>(QStringLiteral("TestRunState"), Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new TestRunStateHolder(&m);
    return holder->state;
}

PatternWindow *NewTestRun(MainModule &m)
{
    auto *window = new TestRun(m, TestRunStateOf(m));
    // The measurement, test-run, protocol and print features install their
    // steps here (window->steps).
    InstallTestStandFeatures(*window);
    InstallProtocolPrints(*window);
    return window;
}
