#pragma once
// The real program in test mode with the test stand one button away. The
// meter rig adds the new force meter on COM2, the pressure meter on COM3 and
// the torque sensor on COM4, each on a pseudo-terminal of its own.

#include "AppFixture.h"
#include "simecu/SimInstrument.h"
#include "teststand/TestRun.h"
#include "teststand/TestRunState.h"
#include "teststand/TestStandWindows.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

struct StandRig : AppFixture
{
    explicit StandRig(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : AppFixture(options, timeScale)
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 2"));
    }

    QPointer<TestRun> stand;

    // Every wait of these tests is for an event and ends at this bound only
    // when the event never comes: generous, so a busy 2-core machine is no
    // failure, and a failure says what did not happen.
    static constexpr int WaitMs = 60000;

    TestRunState &st() { return TestRunStateOf(*module); }

    // Why the last helper below answered false (or nullptr).
    const char *why() const { return failure_.constData(); }
    bool fail(const char *what)
    {
        failure_ = QByteArray(what);
        return false;
    }

    // Starts the program unless it runs, opens the window by its button and
    // waits until its first ticks have read the ECU's limits. The ECU's
    // record starts with the click. nullptr, with why(), when the window
    // did not come or did not settle.
    TestRun *open()
    {
        if (!window->openChild() && !module->EcuFound)
            start();
        ecu->clearReceived();
        window->Command5->click();
        stand = qobject_cast<TestRun *>(window->openChild());
        if (!stand) {
            fail("the \"TestRun\" button opened no test stand");
            return nullptr;
        }
        if (!waitUntil([this] {
                return !stand || (stand->loadDone() && !st().RpmRangeRequest
                                  && !st().RatedThrustRequest);
            }, WaitMs) || !stand) {
            fail(stand ? "the test stand did not read the ECU's limits after its load"
                       : "the test stand closed while it loaded");
            return nullptr;
        }
        return stand;
    }

    // Waits for n more ticks to end; false when the window went first.
    bool ticks(int n, int timeoutMs = WaitMs)
    {
        if (!stand)
            return fail("no test stand to tick");
        int done = 0;
        auto c = QObject::connect(stand, &TestRun::tickFinished, stand, [&done] { ++done; });
        waitUntil([&] { return done >= n || stand.isNull(); }, timeoutMs);
        QObject::disconnect(c);
        if (stand.isNull())
            return fail("the test stand closed while the test waited for its ticks");
        if (done < n)
            return fail("the test stand's ticks stopped");
        return true;
    }

    // Waits for the window's next link check; its result, or nothing when
    // none came.
    std::optional<bool> nextLinkCheck(int timeoutMs = WaitMs)
    {
        if (!stand) {
            fail("no test stand to check the link");
            return std::nullopt;
        }
        std::optional<bool> found;
        auto c = QObject::connect(stand, &TestRun::linkChecked, stand,
                                  [&found](bool f) { found = f; });
        waitUntil([&] { return found.has_value() || stand.isNull(); }, timeoutMs);
        QObject::disconnect(c);
        if (!found)
            fail("no link check came");
        return found;
    }

    // Runs `act` right after the window's next tick ends (between two
    // ticks, as a click does), once.
    void afterThisTick(const std::function<void()> &act)
    {
        QObject::connect(stand, &TestRun::tickFinished, stand, act, Qt::SingleShotConnection);
    }

    // Acts right after a tick and returns what the ECU received in the next
    // one, in which no link check reads the ECU's identity again.
    QStringList nextTickLines(const std::function<void()> &act)
    {
        bool armed = false;
        bool captured = false;
        int emptyTicks = 0;
        QStringList lines;
        auto end = QObject::connect(stand, &TestRun::tickFinished, stand, [&] {
            if (!armed) {
                armed = true;
                st().LinkCheckTicks = 0;
                ecu->clearReceived();
                act();
            } else if (!captured) {
                // A tick whose reads gave way to a line the keeper had still
                // to write ends with nothing on the wire: the next one counts.
                lines = ecu->commandLines();
                captured = !lines.isEmpty() || ++emptyTicks >= 3;
            }
        });
        waitUntil([&] { return captured || stand.isNull(); }, WaitMs);
        QObject::disconnect(end);
        if (!captured)
            return {QStringLiteral("<no whole tick came after the action>")};
        return lines;
    }

    // Closes the window as its close box does and waits until it is gone
    // and the link is free.
    bool closeStand(int timeoutMs = WaitMs)
    {
        if (stand)
            stand->close();
        if (!waitUntil([this] { return stand.isNull() && linkFree(); }, timeoutMs))
            return fail(stand ? "the test stand did not close" : "the link was not given back");
        return true;
    }

private:
    QByteArray failure_;
};

struct MeterRig : StandRig
{
    explicit MeterRig(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : StandRig(options, timeScale)
    {
        settings.mapCom(2, force.devicePath());
        settings.mapCom(3, pressure.devicePath());
        settings.mapCom(4, torque.devicePath());
        force.setValue(-12.5);
        pressure.setValue(997);
        torque.setValue(1.0);
        // Lines every 20 ms instead of 100: a reading waits for the next
        // whole line, and the window's ticks wait for the readings.
        force.setPeriodMs(20);
        pressure.setPeriodMs(20);
    }

    sim::SimInstrument force{sim::SimInstrument::Kind::NewForce, DeviceLink("force")};
    sim::SimInstrument pressure{sim::SimInstrument::Kind::Pressure, DeviceLink("pressure")};
    sim::SimInstrument torque{sim::SimInstrument::Kind::Torque, DeviceLink("torque")};
};
