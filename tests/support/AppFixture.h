#pragma once
// The real main window on a simulated ECU: settings in a temporary file with
// COM1 on the pty, scripted modal interactions, and the link's waits scaled
// down.

#include "LinkFixture.h"
#include "app/Startup.h"
#include "link/MainModule.h"
#include "app/WindowWiring.h"
#include "live/LiveSession.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <algorithm>
#include <memory>

// Real timing on the link for as long as it lives. The probe at the start of
// every connection check sends a carriage return and reads, a fixed 200 ms
// later, whatever has come: shortened, that wait is shorter than a busy
// machine may take to pass a line through the pty to the simulator and
// back, and the ECU goes "not found". The same holds for a reply the
// simulator is told to delay. Exchanges that wait for a reply end on the
// reply, so they cost nothing at real timing; only waits for a silence do.
class RealTiming
{
public:
    explicit RealTiming(EcuLink &link) : link_(link), saved_(link.TimeScale())
    {
        link_.SetTimeScale(std::max(saved_, 1.0));
    }
    ~RealTiming() { link_.SetTimeScale(saved_); }
    RealTiming(const RealTiming &) = delete;
    RealTiming &operator=(const RealTiming &) = delete;

private:
    EcuLink &link_;
    double saved_;
};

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

    // Runs the start-up sequence once; true when it found the ECU, else
    // why() says so. What it sends is exactly what the sequence sends; its
    // probe runs at the fixture's scale, so a test that needs the ECU found
    // runs it under RealTiming or calls startConnected(). The idle check
    // stays quiet afterwards, so a test sees only the exchanges it causes
    // itself; keepIdleCheck gives it back its own interval.
    bool start(bool keepIdleCheck = false)
    {
        run(window->Startup_Form_Load());
        quietAfterStart(keepIdleCheck);
        return found(QByteArrayLiteral("the start-up"));
    }

    // Starts the program and sees it connected, its menus in step with the
    // ECU, for tests of what comes after the start: at the fixture's scale,
    // and a probe that a busy machine answered too late is followed by idle
    // checks, as the running program's own would follow it; false, with
    // why(), when none connects.
    bool startConnected(bool keepIdleCheck = false)
    {
        run(window->Startup_Form_Load());
        quietAfterStart(keepIdleCheck);
        return connected();
    }

    // Connected as startConnected() leaves it, and then one idle check that
    // found the ECU: the check after the identity is read takes the
    // engine's class from it. A probe missed on a busy machine is followed
    // by further checks, as above.
    bool startAndCheck()
    {
        return startConnected() && (idleCheck() || connected());
    }

    // Runs the start-up sequence where no ECU answers (silent or absent);
    // true when, as meant, it found none.
    bool startWithoutEcu()
    {
        run(window->Startup_Form_Load());
        quietAfterStart(false);
        if (module->EcuFound)
            return fail("the start-up found an ECU where none should answer");
        return true;
    }

    // Runs idle checks until the program is connected: the ECU found, its
    // identity read and the menu cache keyed to it. True at once when it is.
    bool connected()
    {
        for (int tries = 0; !inStep(); ++tries) {
            if (tries == kConnectTries)
                return fail("the program did not connect to the simulated ECU in "
                            + QByteArray::number(kConnectTries) + " idle checks (" + stateText() + ')');
            if (!tick())
                return false;
        }
        return true;
    }

    // Leaves the idle check's timer running, but so slowly that it never
    // ticks within a test; the program restarts it after every window.
    void quietIdleCheck()
    {
        window->Timer1.stop();
        window->Timer1.setInterval(kQuietTickMs);
    }

    // One tick of the idle check, run to its end at the fixture's scale;
    // true when it found the ECU, else why() says so (also when the tick
    // started no check). connected() repeats it until the ECU is found.
    bool idleCheck() { return tick() && found(QByteArrayLiteral("the idle check")); }

    // Why the last start(), idleCheck() or fixture step of a test failed.
    const char *why() const { return failure_.constData(); }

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
            auto ended = [this] { return !window->openChild() && linkFree(); };
            if (!waitUntil(ended, 30000)) {
                // A window that never closes or a lease never given back
                // fails the test by name. With the ECU's port gone every
                // read ends at once, so the procedure can still end and the
                // next test run; if even that does not end it, nothing can
                // be freed safely under it and the program stops here.
                const char *what = window->openChild() ? "the open window never closed"
                                                       : "the link's lease was never given back";
                QTest::qFail(qPrintable(QStringLiteral("shutting down: %1").arg(QLatin1String(what))),
                             __FILE__, __LINE__);
                ecu->hangUp();
                if (!waitUntil(ended, 30000))
                    qFatal("shutting down: %s, also after the ECU's port was lost", what);
            }
            // The closed windows delete themselves later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        window.reset();
        module.reset();
    }

    std::unique_ptr<MainModule> module;
    std::unique_ptr<Startup> window;
    LiveSession *live = nullptr; // owned by the window

protected:
    // Keeps the reason for why(); false, for a fixture step to return.
    bool fail(const QByteArray &reason)
    {
        failure_ = reason;
        return false;
    }

private:
    // Far beyond any test's length.
    static constexpr int kQuietTickMs = 3600000;
    // Each a probe more; a busy machine misses one now and then, not ten.
    static constexpr int kConnectTries = 10;

    void makeWindow()
    {
        module = std::make_unique<MainModule>();
        module->link.SetTimeScale(timeScale_);
        window = std::make_unique<Startup>(*module);
        live = RegisterLiveWindow(*window);
        // The window starts its idle check at once; on a busy machine its
        // first tick could come before the test's start() and add a check
        // of its own to the lines the test counts.
        programTickMs_ = window->Timer1.interval();
        quietIdleCheck();
        window->Timer1.start();
    }

    // One tick of the idle check, waited for to its end.
    bool tick()
    {
        QSignalSpy finished(window.get(), &Startup::checkFinished);
        window->Startup_Timer1_Timer();
        if (finished.isEmpty() && !window->checking())
            return fail("the idle check's tick started no check");
        if (finished.isEmpty() && !finished.wait(60000))
            return fail("the idle check did not end within 60 s");
        return true;
    }

    void quietAfterStart(bool keepIdleCheck)
    {
        if (keepIdleCheck) {
            window->Timer1.setInterval(programTickMs_);
            window->Timer1.start();
        } else {
            window->Timer1.stop();
        }
    }

    bool found(const QByteArray &what)
    {
        if (module->EcuFound)
            return true;
        return fail(what + " did not find the simulated ECU (" + stateText() + ')');
    }

    bool inStep() const
    {
        // The cache key where the program keeps it.
        const QString key = AppSettings().GetSetting(QStringLiteral("Settings"),
                                                     QStringLiteral("SerNo"), QString());
        return module->EcuFound && !module->identity.SerNo.isEmpty() && key == module->identity.SerNo;
    }

    QByteArray stateText() const
    {
        SerialPort &port = module->link.port();
        QByteArray text = window->ECU_Found->text().toUtf8() + "; link: "
            + module->link.RS232InfoL().toUtf8() + "; port "
            + (port.PortOpen() ? "open" : "closed");
        if (!port.errorString().isEmpty())
            text += " (" + port.errorString().toUtf8() + ')';
        return text + lockText() + "; the ECU got " + QByteArray::number(ecu->lines().size())
            + " lines";
    }

    // Who holds the serial layer's lock file on the ECU's device, if anyone.
    QByteArray lockText() const { return LockHolder(ecu->devicePath()); }

    double timeScale_;
    int programTickMs_ = 2000;
    QByteArray failure_;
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
