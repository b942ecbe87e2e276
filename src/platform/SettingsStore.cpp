#include "SettingsStore.h"

#include "RegistrySettings.h"

#include <QFile>
#include <QSettings>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
SettingsStore *g_store = nullptr;
std::function<void(const QString &)> g_saveFailure;

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

QString registrySubKey()
{
    return QStringLiteral("Software\\VB and VBA Program Settings\\Korvanta");
}
} // namespace

QString SettingsStore::RegistryPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + registrySubKey();
}

SettingsStore::SettingsStore()
#ifdef Q_OS_WIN
    : registry_(std::make_unique<RegistrySettings>(registrySubKey()))
#else
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Korvanta"),
                                            QStringLiteral("Korvanta")))
#endif
{
}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore()
{
    if (settings_)
        settings_->sync();
}

QString SettingsStore::GetSetting(const QString &section, const QString &key,
                                  const QString &defaultValue) const
{
    if (registry_)
        return registry_->Read(section, key).value_or(defaultValue);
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
    if (registry_)
        return registry_->Read(section, key).has_value();
    return settings_->contains(keyPath(section, key));
}

QStringList SettingsStore::Keys(const QString &section) const
{
    if (registry_)
        return registry_->Keys(section);
    settings_->beginGroup(section);
    const QStringList keys = settings_->childKeys();
    settings_->endGroup();
    return keys;
}

bool SettingsStore::SaveSetting(const QString &section, const QString &key, const QString &value)
{
    if (registry_) {
        // A registry write reaches the registry at once; read back, as
        // another reader of the registry will see it.
        const bool ok = registry_->Write(section, key, value)
            && registry_->Read(section, key) == std::optional<QString>(value);
        if (!ok)
            registryFailed_ = true;
        return batchDepth_ == 0 ? flush() : true;
    }
    settings_->setValue(keyPath(section, key), value);
    if (batchDepth_ == 0)
        return flush();
    return true;
}

QString SettingsStore::FailureCause() const
{
    if (registry_)
        return cause_;
    if (cause_.isEmpty() && !settings_->isWritable())
        return QStringLiteral("the file or its folder cannot be written");
    return cause_;
}

bool SettingsStore::Writable() const
{
    return registry_ ? registry_->Writable() : settings_->isWritable();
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
    return registry_ ? RegistryPath() : settings_->fileName();
}

bool SettingsStore::flush()
{
    if (registry_) {
        const bool ok = !std::exchange(registryFailed_, false);
        cause_ = ok ? QString() : QStringLiteral("the registry did not take what was written");
        if (!ok)
            ReportSaveFailure();
        return ok;
    }
    // A second name for the file as it is now, which costs no disk space: a
    // write that fails part-way (a full disk) must not leave the settings
    // cut short, so the old file comes back under its name.
    const QString fileName = settings_->fileName();
    const QString kept = fileName + QStringLiteral(".previous");
    QFile::remove(kept);
    bool keptOld = false;
#ifdef Q_OS_UNIX
    keptOld = ::link(QFile::encodeName(fileName).constData(), QFile::encodeName(kept).constData()) == 0;
#else
    keptOld = QFile::copy(fileName, kept);
#endif
    settings_->sync();
    // A format complaint is about the file as it was read (a hand-written
    // line without "="); the write itself is judged by what reached the disk.
    bool ok = settings_->status() != QSettings::AccessError && settings_->isWritable();
    cause_.clear();
    if (!ok)
        cause_ = QStringLiteral("the file or its folder cannot be written");
    if (ok) {
        // A write cut short (a full disk) can pass unnoticed by QSettings,
        // and another QSettings on the file would only read its cache: the
        // file itself must hold a line for every key.
        QFile file(settings_->fileName());
        qsizetype lines = 0;
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                if (!line.startsWith('[') && line.contains('='))
                    ++lines;
            }
        }
        ok = lines == settings_->allKeys().size();
        if (!ok)
            cause_ = QStringLiteral("the file does not hold what was written (the disk may be full)");
    }
    if (!ok && keptOld) {
        QFile::remove(fileName);
        QFile::rename(kept, fileName);
    }
    QFile::remove(kept);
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
