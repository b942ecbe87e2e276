/*
 * Creates the live session and gives the main window a factory lambda that captures the session
 * pointer. Each call of the factory asks that session for a new live window.
 */
#include "WindowWiring.h"

#include "app/Startup.h"
#include "live/LiveSession.h"

LiveSession *RegisterLiveWindow(Startup &main)
{
    auto *session = new LiveSession(main.module(), &main);
    main.SetLiveWindowFactory([session]() -> PatternWindow * { return session->NewWindow(); });
    return session;
}
