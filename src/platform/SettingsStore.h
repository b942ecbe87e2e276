#pragma once
// The per-user settings store, in the place of the registry: texts by section
// and key, stored exactly as written (" 9600" keeps its blank). QSettings in
// INI format, user scope, organisation and application "Korvanta": on Linux
// $XDG_CONFIG_HOME/Korvanta/Korvanta.ini.

#include <QString>
#include <memory>

class QSettings;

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
    // On disk before it returns, as a registry write is, unless a batch is
    // open: then at the end of the batch.
    void SaveSetting(const QString &section, const QString &key, const QString &value);

    QString fileName() const;

    // Groups many writes (the menu cache holds thousands of keys) into one
    // write to disk. Nestable; the outermost end flushes.
    class Batch
    {
    public:
        explicit Batch(SettingsStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        SettingsStore &store_;
    };

private:
    void flush();
    std::unique_ptr<QSettings> settings_;
    int batchDepth_ = 0;
};

// The store the program uses; set once at start-up (tests set their own).
SettingsStore &AppSettings();
void SetAppSettings(SettingsStore *store);
