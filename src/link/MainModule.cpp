#include "MainModule.h"

#include "platform/SettingsStore.h"

MainModule::MainModule(QObject *parent)
    : QObject(parent), identity(link), menus(link, identity, modes)
{
    connect(&link, &EcuLink::owedLinesUnconfirmed, this, [this](const QStringList &names) {
        QStringList quoted;
        for (const QString &name : names)
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        LeaveWarning(QStringLiteral("The ECU did not confirm %1 before the window closed. The "
                                    "engine may still be running: check it, and switch the ECU "
                                    "off if it does not answer.")
                         .arg(quoted.join(QStringLiteral(" and "))));
    });
}

void MainModule::FillEngineStateNames()
{
    static const char *names[] = {
        "--OFF--",  "Stby/START", "Ignite...", "acceler.",   "Stabilise",
        "LearnHi",  "LearnLo",    "RUN...",    "SlowDown",   "Manual",
        "SwitchOff", "RUN (reg.)", "AccelrDly", "SpeedCtrl", "RPM2 Reg.",
        "PreHeat 1", "PreHeat 2", "MainFuel Start", "Burner Decay", "Kerosene full On",
    };
    for (int i = 0; i < EngineStateCount; ++i)
        EngineStateNames[i] = i < 20 ? QLatin1String(names[i]) : QString();
}

QCoro::Task<> MainModule::ConnectionCheck()
{
    EcuFound = co_await identity.CheckEcuConnection();
    if (EcuFound)
        co_await ReadIdentityAndSyncMenus();
}

QCoro::Task<> MainModule::ReadIdentityAndSyncMenus(bool quick)
{
    const bool read = co_await identity.ReadEcuIdentity(quick);
    if (!read)
        co_return;
    const QString cached = AppSettings().GetSetting(QStringLiteral("Settings"),
                                                    QStringLiteral("SerNo"), QStringLiteral("---"));
    if (cached != identity.SerNo && !menus.SyncedThisSession(identity.SerNo))
        co_await menus.ReloadMenusFromEcu();
}

void MainModule::LeaveWarning(const QString &text)
{
    lastWarning_ = text;
    emit warningLeft(text);
}
