#pragma once
// Gives a test its own settings file, so the user's settings are never
// touched and each test starts from what it writes itself.

#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <memory>

class TestSettings
{
public:
    TestSettings();  // installs a fresh store on a file in a temporary folder
    ~TestSettings(); // restores the previous store

    SettingsStore &store() { return *store_; }
    QString iniPath() const;
    // The raw text of the INI file, for exact checks of what was written.
    QString fileText() const;
    // Points COMn at a device path.
    void mapCom(int number, const QString &device);
    // Drops the store and opens the same file again, as a restart does.
    void reopen();

private:
    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> store_;
};
