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

struct StandRig : AppFixture
{
    explicit StandRig(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : AppFixture(options, timeScale)
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 2"));
    }

    QPointer<TestRun> stand;

    TestRunState &st() { return TestRunStateOf(*module); }

    // Starts the program unless it runs, opens the window by its button and
    // waits until its first ticks have read the ECU's limits. The ECU's
    // record starts with the click.
    TestRun *open()
    {
        if (!window->openChild() && !module->EcuFound)
            start();
        ecu->clearReceived();
        window->Command5->click();
        stand = qobject_cast<TestRun *>(window->openChild());
        if (!stand)
            return nullptr;
        if (!waitUntil([this] {
                return stand && stand->loadDone() && !st().RpmRangeRequest
                    && !st().RatedThrustRequest;
            }, 20000))
            qWarning("the test stand did not settle");
        return stand;
    }

    // Waits for n more ticks to end; false when the window went first.
    bool ticks(int n, int timeoutMs = 20000)
    {
        int done = 0;
        auto c = QObject::connect(stand, &TestRun::tickFinished, stand, [&done] { ++done; });
        const bool ok = waitUntil([&] { return done >= n || stand.isNull(); }, timeoutMs);
        QObject::disconnect(c);
        return ok && !stand.isNull();
    }

    // Closes the window as its close box does and waits until it is gone
    // and the link is free.
    bool closeStand(int timeoutMs = 20000)
    {
        if (stand)
            stand->close();
        return waitUntil([this] { return stand.isNull() && linkFree(); }, timeoutMs);
    }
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
    }

    sim::SimInstrument force{sim::SimInstrument::Kind::NewForce};
    sim::SimInstrument pressure{sim::SimInstrument::Kind::Pressure};
    sim::SimInstrument torque{sim::SimInstrument::Kind::Torque};
};
