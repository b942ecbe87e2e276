#pragma once
// What the whole program shares: the ECU link, the ECU's identity, the menu
// store, the operating modes, the test stand's meter ports and the engine
// state names. One instance lives as long as the program; tests make their
// own.

#include "link/EcuIdentity.h"
#include "link/EcuLink.h"
#include "link/MenuStore.h"
#include "link/OperatingModes.h"

#include <QObject>
#include <QString>
#include <array>

class MainModule : public QObject
{
    Q_OBJECT
public:
    explicit MainModule(QObject *parent = nullptr);

    EcuLink link;
    EcuIdentity identity;
    OperatingModes modes;
    MenuStore menus;

    bool EcuFound = false;
    int ForceComPortNo = 2;
    int TorqueComPortNo = 4;
    int PressureComPortNo = 3;

    static constexpr int EngineStateCount = 23; // indices 0 to 22
    std::array<QString, EngineStateCount> EngineStateNames;
    void FillEngineStateNames();

    // The identity read, then a full menu re-read when the ECU's serial
    // number is not the cached one. An unanswered serial number starts no
    // re-read: a flaky line must not rewrite the ECU.
    // quick: a line that gets nothing at all is not sent again, and nothing
    // more is asked of a silent ECU (a window's own link check).
    QCoro::Task<> ReadIdentityAndSyncMenus(bool quick = false);
    // The connection check, then, when an ECU answers, the identity read
    // and menu sync; sets EcuFound. The caller holds the link's lease.
    QCoro::Task<> ConnectionCheck();

    static QString CrLf() { return QStringLiteral("\r\n"); }

    // A warning that must outlive the window that gives it (an output that
    // may still run at the ECU after the hardware test has gone): kept here
    // and shown by the main window.
    void LeaveWarning(const QString &text);
    // The warning when the ECU did not confirm the owed requests names
    // (their buttons) before their window went; mayRun: what they act on
    // ("engine" for a stop, else the output's button).
    static QString UnconfirmedText(const QStringList &names, const QStringList &mayRun);
    QString LastWarning() const { return lastWarning_; }

signals:
    void warningLeft(const QString &text);

private:
    QString lastWarning_;
};
