/*
 * Owns the link objects the program shares and turns their outcomes into something the user sees.
 * The identity and the menu store are built over the link, and the menu store over the modes as
 * well, in the order the header declares them, so link and modes must stay declared before the
 * members that use them. A connection check leads to the identity read. When the serial number
 * read is neither the cached one nor synced this session, it also leads to a full menu reload.
 * Owed lines the ECU left unconfirmed become a kept warning.
 */
#include "MainModule.h"

#include "platform/SettingsStore.h"

MainModule::MainModule(QObject *parent)
    : QObject(parent), identity(link), menus(link, identity, modes)
{
    connect(&link, &EcuLink::owedLinesUnconfirmed, this,
            [this](const QStringList &names, const QStringList &mayRun) {
                LeaveWarning(UnconfirmedText(names, mayRun));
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
    // Only 20 names exist; state indices 20 to 22 get empty text.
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
    // With nothing cached, "---" is compared. Any serial read then starts a reload, unless the
    // store already synced that serial this session.
    if (cached != identity.SerNo && !menus.SyncedThisSession(identity.SerNo))
        co_await menus.ReloadMenusFromEcu();
}

QString MainModule::UnconfirmedText(const QStringList &names, const QStringList &mayRun)
{
    const auto quoted = [](const QStringList &list) {
        QStringList texts;
        for (const QString &item : list)
            texts.append(QLatin1Char('"') + item + QLatin1Char('"'));
        return texts.join(QStringLiteral(" and "));
    };
    // A stop acts on the engine; an output's off line on the output, which
    // the user knows by its button.
    const QString engine = QLatin1String(OwedLines::EngineSubject);
    QStringList outputs = mayRun;
    // Example: mayRun holding the engine subject and "Pump" gives "The engine and "Pump"" with
    // "them"; the engine subject alone gives "The engine" with "it".
    const bool engineMayRun = outputs.removeAll(engine) > 0;
    QString what = quoted(outputs);
    if (engineMayRun)
        what = what.isEmpty() ? QStringLiteral("The engine") : QStringLiteral("The engine and ") + what;
    const bool one = outputs.size() + (engineMayRun ? 1 : 0) <= 1;
    return QStringLiteral("The ECU did not confirm %1 before the window closed. %2 may still be "
                          "running: check %3, and switch the ECU off if it does not answer.")
        .arg(quoted(names), what, one ? QStringLiteral("it") : QStringLiteral("them"));
}

void MainModule::LeaveWarning(const QString &text)
{
    // Kept before the signal, so LastWarning still returns it to a window that connects later.
    lastWarning_ = text;
    emit warningLeft(text);
}
