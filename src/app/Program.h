#pragma once
// What main() builds and runs: the settings store, the module, the main
// window with the working windows registered, and the one road out of the
// program. Tests build the same object and run its loop.
//
// Ending is decided here and only here: when the main window reports that
// EXIT has done its work (the open window's closing lines are out and the
// link is free), the loop ends with QCoreApplication::exit(0), once. Nothing
// asks the windows to close on the way out, so no window can veto the end.

#include <QObject>
#include <memory>

class MainModule;
class SettingsStore;
class Startup;

class Program : public QObject
{
    Q_OBJECT
public:
    // settings: the store to use (it stays the caller's and must already be
    // the program's store); nullptr: the user's own store, made here.
    // timeScale: scales the link's waits (tests run faster).
    explicit Program(SettingsStore *settings = nullptr, double timeScale = 1.0);
    ~Program() override;

    MainModule &module() { return *module_; }
    Startup &mainWindow() { return *window_; }

    // Shows the main window and posts the start-up sequence to the loop.
    void start();
    // Runs the loop until the program ends; its exit code.
    int exec();
    // How often the loop was told to end (1 in a sound program).
    int exitCalls() const { return exitCalls_; }

private:
    void onExitReady();

    std::unique_ptr<SettingsStore> ownSettings_;
    std::unique_ptr<MainModule> module_;
    std::unique_ptr<Startup> window_;
    int exitCalls_ = 0;
};
