#pragma once
// A simulated ECU on a pty, the program's settings in a temporary file with
// COM1 pointing at the pty, and scripted modal interactions.

#include "DeviceLink.h"
#include "RunTask.h"
#include "ScriptedUi.h"
#include "TestSettings.h"
#include "simecu/SimEcu.h"

#include <memory>

struct LinkFixture
{
    explicit LinkFixture(const sim::SimEcu::Options &options = {})
        : ecu(std::make_unique<sim::SimEcu>(withLink(options)))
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

private:
    static sim::SimEcu::Options withLink(sim::SimEcu::Options options)
    {
        if (options.linkPath.isEmpty())
            options.linkPath = DeviceLink("ecu");
        return options;
    }
};
