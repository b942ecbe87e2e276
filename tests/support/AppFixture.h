#pragma once
// The real main window on a simulated ECU: settings in a temporary file with
// COM1 on the pty, scripted modal interactions, and the link's waits scaled
// down.

#include "LinkFixture.h"
#include "app/Startup.h"
#include "link/MainModule.h"
#include "app/WindowWiring.h"
#include "live/LiveSession.h"

#include <QPointer>
#include <memory>

struct AppFixture : LinkFixture
{
    explicit AppFixture(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : LinkFixture(options), timeScale_(timeScale)
    {
        makeWindow();
    }

    ~AppFixture() { shutDown(); }

    // A fresh program on the same settings file, as a restart is.
    void restart()
    {
        shutDown();
        settings.reopen();
        makeWindow();
    }

    // Runs the start-up sequence; the idle check is stopped right after it so
    // a test sees only the exchanges it causes itself.
    void start(bool keepIdleCheck = false)
    {
        run(window->Startup_Form_Load());
        if (!keepIdleCheck)
            window->Timer1.stop();
    }

    // A test sees only the exchanges it causes itself.
    void quietIdleCheck()
    {
        window->Timer1.stop();
        window->Timer1.setInterval(600000);
    }

    // One tick of the idle check, run to its end.
    void idleCheck()
    {
        window->Startup_Timer1_Timer();
        waitUntil([this] { return !window->checking(); }, 60000);
    }

    // True when no procedure holds or waits for the link.
    bool linkFree() const
    {
        if (!module || module->link.Leased())
            return false;
        auto probe = module->link.tryLease();
        return probe.has_value();
    }

    // Ends every window and procedure, so nothing suspended outlives the
    // objects it works on.
    void shutDown()
    {
        if (window) {
            window->Timer1.stop();
            if (PatternWindow *child = window->openChild())
                child->close();
            for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (w->isWindow())
                    w->close();
            // A window that never closes or a lease never given back ends
            // the test program here, by name, not at the test time-out.
            if (!waitUntil([this] { return !window->openChild() && linkFree(); }, 30000))
                qFatal("shutting down: %s", window->openChild() ? "the open window never closed"
                                                                : "the link's lease was never given back");
            QTest::qWait(1); // deferred deletions
        }
        window.reset();
        module.reset();
    }

    std::unique_ptr<MainModule> module;
    std::unique_ptr<Startup> window;
    LiveSession *live = nullptr; // owned by the window

private:
    void makeWindow()
    {
        module = std::make_unique<MainModule>();
        module->link.SetTimeScale(timeScale_);
        window = std::make_unique<Startup>(*module);
        live = RegisterLiveWindow(*window);
    }
    double timeScale_;
};

// Waits until the dialog's exchange has ended (or the dialog has gone).
template <class Dialog>
bool dialogSettled(const QPointer<Dialog> &dialog, int timeoutMs = 30000)
{
    return waitUntil([&] { return dialog.isNull() || !dialog->exchangeRunning(); }, timeoutMs);
}

// The lines a full read-out of the simulator's menus 0..last sends.
inline QStringList readOutLines(const QList<sim::SimMenu> &menus, int last)
{
    QStringList lines;
    auto nt = [](int n) { return QStringLiteral(" %1").arg(n); };
    for (int m = 0; m <= last && m < menus.size(); ++m) {
        lines << QStringLiteral("1,RMI,") + nt(m);
        for (int p = 0; p < menus[m].params.size(); ++p) {
            lines << QStringLiteral("1,RPL,%1,%2").arg(nt(m), nt(p));
            const sim::SimParam &par = menus[m].params[p];
            if (par.isList)
                for (int k = 0; k <= int(par.max); ++k)
                    lines << QStringLiteral("1,RPS,%1,%2,%3").arg(nt(m), nt(p), nt(k));
        }
    }
    return lines;
}
