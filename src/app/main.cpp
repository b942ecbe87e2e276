#include "app/Startup.h"
#include "link/MainModule.h"
#include "app/WindowWiring.h"
#include "live/LiveSession.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvanta"));
    QApplication::setOrganizationName(QStringLiteral("Korvanta"));
    QApplication::setApplicationVersion(QStringLiteral(DELMORA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    SettingsStore settings;
    SetAppSettings(&settings);

    MainModule module;
    Startup mainWindow(module);
    RegisterLiveWindow(mainWindow);
    QObject::connect(&mainWindow, &QObject::destroyed, &app, &QApplication::quit);
    QObject::connect(&mainWindow, &Startup::exitReady, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // The window first: the start-up check runs from the main loop, so the
    // window is on screen and answers whatever the ECU does.
    mainWindow.show();
    QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.Startup_Form_Load(); });
    const int rc = app.exec();
    SetAppSettings(nullptr);
    return rc;
}
