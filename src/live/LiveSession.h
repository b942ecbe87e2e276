#pragma once
// Hooks the live window into the main window's "Show Real Values" button and
// keeps what the window remembers between its openings.

#include "live/LiveSatellites.h"
#include "live/IstWerte.h"
#include "live/LiveState.h"

#include <QObject>
#include <QPointer>

class Startup;

class LiveSession : public QObject
{
    Q_OBJECT
public:
    explicit LiveSession(Startup &main);

    // "Show Real Values": the window pattern, the window's load, then its
    // polling loop, which returns when the window has closed.
    void Run();

    IstWerte *window() const { return window_; }
    LiveState &state() { return state_; }
    void setSatellites(LiveSatellites *satellites) { satellites_ = satellites; }

signals:
    // The window is loaded and its loop is about to start.
    void started(IstWerte *window);

private:
    Startup &main_;
    LiveState state_;
    LiveSatellites noSatellites_;
    LiveSatellites *satellites_ = &noSatellites_;
    QPointer<IstWerte> window_;
};

// Registers the live window with the main window; the session is a child of
// the main window.
LiveSession *RegisterLiveWindow(Startup &main);
