#pragma once
// Gives the main window its live window ("Show Real Values") and keeps what
// the window remembers between its openings.

#include "live/IstWerte.h"
#include "live/LiveSatellites.h"
#include "live/LiveState.h"

#include <QObject>
#include <QPointer>

class MainModule;
class SatelliteWindows;

class LiveSession : public QObject
{
    Q_OBJECT
public:
    LiveSession(MainModule &m, QObject *parent = nullptr);

    // A new live window on the remembered state; the main window opens it.
    IstWerte *NewWindow();

    IstWerte *window() const { return window_; }
    LiveState &state() { return state_; }
    void setSatellites(LiveSatellites *satellites) { satellites_ = satellites; }
    // The chart, fuel and GPS windows the live windows feed.
    SatelliteWindows *satelliteWindows() const { return windows_; }

signals:
    // A window was made; its procedure starts when the main window opens it.
    void started(IstWerte *window);

private:
    MainModule &m_;
    LiveState state_;
    SatelliteWindows *windows_;
    LiveSatellites *satellites_;
    QPointer<IstWerte> window_;
};
