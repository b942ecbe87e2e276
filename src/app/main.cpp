#include "app/Startup.h"
#include "link/MainModule.h"
#include "live/LiveSession.h"
#include "platform/SettingsStore.h"

#include <QApplication>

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
    mainWindow.Startup_Form_Load();
    mainWindow.show();
    const int rc = app.exec();
    SetAppSettings(nullptr);
    return rc;
}
