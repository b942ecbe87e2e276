#include "Program.h"

#include "app/Startup.h"
#include "app/WindowWiring.h"
#include "link/MainModule.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

Program::Program(SettingsStore *settings, double timeScale)
{
    if (!settings) {
        ownSettings_ = std::make_unique<SettingsStore>();
        SetAppSettings(ownSettings_.get());
    }
    module_ = std::make_unique<MainModule>();
    module_->link.SetTimeScale(timeScale);
    window_ = std::make_unique<Startup>(*module_);
    RegisterLiveWindow(*window_);
    connect(window_.get(), &Startup::exitReady, this, &Program::onExitReady, Qt::QueuedConnection);
}

Program::~Program()
{
    // Windows that went with deleteLater during the last turns of the loop
    // go now, while the module they work on still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    module_.reset();
    if (ownSettings_)
        SetAppSettings(nullptr);
}

void Program::start()
{
    // The window first: the start-up check runs from the main loop, so the
    // window is on screen and answers whatever the ECU does.
    window_->show();
    Startup *w = window_.get();
    QTimer::singleShot(0, w, [w] { w->Startup_Form_Load(); });
}

int Program::exec()
{
    return QCoreApplication::exec();
}

void Program::onExitReady()
{
    if (exitCalls_++ > 0)
        return;
    QCoreApplication::exit(0);
}
