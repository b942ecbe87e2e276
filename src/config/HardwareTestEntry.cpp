#include "HardwareTestEntry.h"

#include "config/HardwareTest.h"
#include "link/MainModule.h"
#include "platform/AwaitSignal.h"

#include <QPointer>

QCoro::Task<> RunHardwareTest(MainModule &m, PatternWindow &owner)
{
    if (owner.closeRequested())
        co_return;
    QPointer<HardwareTest> window = new HardwareTest(m, &owner);
    // The owner is hidden: a close asked of it (the program's exit) can only
    // mean that the hardware test ends too.
    QObject::connect(&owner, &PatternWindow::closeAsked, window, [window] {
        if (window)
            window->close();
    });
    window->show();
    // The selector stands beside the window that works with the ECU, and
    // goes back beside the owner when the hardware test has ended.
    emit owner.dockSelector(window);
    window->start();
    if (window && !window->isUnloaded()) {
        AwaitSignal closed(static_cast<PatternWindow *>(window.data()), &PatternWindow::unloaded);
        co_await closed;
    }
    emit owner.dockSelector(&owner);
    // The hardware test's closing lines are out; an owner that is closing
    // meanwhile goes on stopped.
    if (owner.closeRequested())
        m.link.StopExchanges();
}
