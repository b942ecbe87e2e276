#include "SettingsStore.h"

#include <QSettings>

namespace {
SettingsStore *g_store = nullptr;
std::function<void(const QString &)> g_saveFailure;

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Korvanta"),
                                            QStringLiteral("Korvanta")))
{
}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore()
{
    settings_->sync();
}

QString SettingsStore::GetSetting(const QString &section, const QString &key,
                                  const QString &defaultValue) const
{
    const QVariant v = settings_->value(keyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    // QSettings splits an unquoted value that a user typed by hand at its
    // commas; joined without blanks, "9600,N,8,1" reads back as typed.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool SettingsStore::HasSetting(const QString &section, const QString &key) const
{
    return settings_->contains(keyPath(section, key));
}

bool SettingsStore::SaveSetting(const QString &section, const QString &key, const QString &value)
{
    settings_->setValue(keyPath(section, key), value);
    if (batchDepth_ == 0)
        return flush();
    return true;
}

bool SettingsStore::Writable() const
{
    return settings_->isWritable();
}

void SettingsStore::ReportSaveFailure()
{
    if (reported_)
        return;
    reported_ = true;
    qWarning("settings cannot be saved to %s", qPrintable(fileName()));
    if (g_saveFailure)
        g_saveFailure(fileName());
}

void SettingsStore::SetSaveFailureHandler(std::function<void(const QString &)> handler)
{
    g_saveFailure = std::move(handler);
}

QString SettingsStore::fileName() const
{
    return settings_->fileName();
}

bool SettingsStore::flush()
{
    settings_->sync();
    const bool ok = settings_->status() == QSettings::NoError && settings_->isWritable();
    if (!ok)
        ReportSaveFailure();
    return ok;
}

SettingsStore::Batch::Batch(SettingsStore &store) : store_(store)
{
    ++store_.batchDepth_;
}

SettingsStore::Batch::~Batch()
{
    end();
}

bool SettingsStore::Batch::end()
{
    if (ended_)
        return true;
    ended_ = true;
    if (--store_.batchDepth_ == 0)
        return store_.flush();
    return true;
}

SettingsStore &AppSettings()
{
    if (!g_store) {
        static SettingsStore fallback;
        g_store = &fallback;
    }
    return *g_store;
}

void SetAppSettings(SettingsStore *store)
{
    g_store = store;
}
