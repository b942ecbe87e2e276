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
    // Replaces the file with hand-written bytes, as an editor or a damaged
    // disk would. The file gets a modification time of its own: the settings
    // layer keeps a parsed copy per path and re-reads only when size or time
    // differ, so a rewrite of equal size within one clock tick went unseen.
    void writeRaw(const QByteArray &bytes);
    // Drops the store and opens the same file again, as a restart does.
    void reopen();

private:
    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> store_;
};
