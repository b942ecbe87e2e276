#include "LiveSession.h"

#include "app/Startup.h"
#include "live/IstWerte.h"

LiveSession::LiveSession(MainModule &m, QObject *parent) : QObject(parent), m_(m) {}

IstWerte *LiveSession::NewWindow()
{
    auto *w = new IstWerte(m_, state_, *satellites_);
    window_ = w;
    emit started(w);
    return w;
}

LiveSession *RegisterLiveWindow(Startup &main)
{
    auto *session = new LiveSession(main.module(), &main);
    main.SetLiveWindowFactory([session]() -> PatternWindow * { return session->NewWindow(); });
    return session;
}
