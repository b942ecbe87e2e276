#pragma once
// The per-user settings store: texts by section and key, stored exactly as
// written (" 9600" keeps its blank). On Windows the registry, where the
// platform's classic per-application settings functions keep application
// "Korvanta" (RegistryPath, one key per section, every value a string), so an
// existing installation's settings are read as they are and it reads ours
// (RegistrySettings: a text starting with "@" too). Elsewhere QSettings in
// INI format, user scope, organisation and application "Korvanta": on Linux
// $XDG_CONFIG_HOME/Korvanta/Korvanta.ini; the file is this program's own,
// and its texts come back exactly as written.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;
class RegistrySettings;

class SettingsStore
{
public:
    SettingsStore();
    // A store on a given INI file (tests, and the demo's own folder).
    explicit SettingsStore(const QString &iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString GetSetting(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    bool HasSetting(const QString &section, const QString &key) const;
    // The keys of a section, as they are spelt in the store.
    QStringList Keys(const QString &section) const;
    // On disk before it returns, as a registry write is, unless a batch is
    // open: then at the end of the batch. False when the file could not be
    // written (then said once, see SetSaveFailureHandler); inside a batch
    // the batch's end tells.
    bool SaveSetting(const QString &section, const QString &key, const QString &value);

    // Whether the settings file can be written at all (a read-only folder or
    // file says no; a full disk shows only when a write fails).
    bool Writable() const;
    // Tells the user once per store that the settings cannot be saved, and
    // where they are.
    void ReportSaveFailure();
    // Who tells the user (the program shows a message; tests record it).
    static void SetSaveFailureHandler(std::function<void(const QString &fileName)> handler);

    QString fileName() const;
    // Why the last save failed, in words for the user; empty after a save
    // that reached the disk.
    QString FailureCause() const;

    // The registry key of the program's settings on Windows.
    static QString RegistryPath();

    // Groups many writes (the menu cache holds thousands of keys) into one
    // write to disk. Nestable; the outermost end flushes.
    class Batch
    {
    public:
        explicit Batch(SettingsStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Ends the batch now; false when the writes did not reach the disk.
        bool end();

    private:
        SettingsStore &store_;
        bool ended_ = false;
    };

private:
    bool flush();
    bool reported_ = false;
    QString cause_;
    // One of the two: the INI file, or the registry.
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<RegistrySettings> registry_;
    int batchDepth_ = 0;
    bool registryFailed_ = false; // a registry write of the open batch failed
};

// The store the program uses; set once at start-up (tests set their own).
SettingsStore &AppSettings();
void SetAppSettings(SettingsStore *store);
