#include "LiveSession.h"

#include "app/Startup.h"
#include "live/IstWerte.h"

LiveSession::LiveSession(Startup &main) : QObject(&main), main_(main) {}

void LiveSession::Run()
{
    if (window_)
        return;
    auto *w = new IstWerte(main_, state_, *satellites_);
    window_ = w;
    main_.OpenPatternWindow(w, false);
    w->IstWerte_Form_Load();
    emit started(w);
    w->Do_IstWerte();
}

LiveSession *RegisterLiveWindow(Startup &main)
{
    auto *session = new LiveSession(main);
    main.SetLiveRunner([session](Startup &) { session->Run(); });
    return session;
}
