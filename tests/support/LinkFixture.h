#pragma once
// A simulated ECU on a pty, the program's settings in a temporary file with
// COM1 pointing at the pty, and scripted modal interactions.

#include "ScriptedUi.h"
#include "TestSettings.h"
#include "simecu/SimEcu.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

struct LinkFixture
{
    explicit LinkFixture(const sim::SimEcu::Options &options = {})
        : ecu(std::make_unique<sim::SimEcu>(options))
    {
        settings.mapCom(1, ecu->devicePath());
        // The program ships without guard numbers; the tests use the
        // simulated ECU's.
        settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                     options.serviceGuard);
        settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ResetGuard"),
                                     options.resetGuard);
    }

    TestSettings settings;
    ScriptedUi ui;
    std::unique_ptr<sim::SimEcu> ecu;
};

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Runs a coroutine of the program to its end (tests may wait; the program
// never does).
template <typename T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}
