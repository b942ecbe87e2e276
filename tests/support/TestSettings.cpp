#include "TestSettings.h"
#include "QuietPlatform.h"

#include <QDateTime>
#include <QFile>

TestSettings::TestSettings()
{
    QuietPlatformWarnings();
    store_ = std::make_unique<SettingsStore>(iniPath());
    SetAppSettings(store_.get());
}

TestSettings::~TestSettings()
{
    SetAppSettings(nullptr);
}

QString TestSettings::iniPath() const
{
    return dir_.filePath(QStringLiteral("Korvanta.ini"));
}

QString TestSettings::fileText() const
{
    QFile f(iniPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestSettings::mapCom(int number, const QString &device)
{
    store_->SaveSetting(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(number), device);
}

void TestSettings::writeRaw(const QByteArray &bytes)
{
    // Past times, one second apart, never equal to a time the store itself
    // leaves on the file when it saves.
    static qint64 stamp = 0;
    QFile f(iniPath());
    // Flushed first: the buffered bytes reaching the disk later would stamp
    // the file with the present time again.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()
        || !f.setFileTime(QDateTime::fromSecsSinceEpoch(946684800 + ++stamp, Qt::UTC),
                          QFileDevice::FileModificationTime))
        qFatal("cannot write the test settings file");
}

void TestSettings::reopen()
{
    SetAppSettings(nullptr);
    store_.reset();
    store_ = std::make_unique<SettingsStore>(iniPath());
    SetAppSettings(store_.get());
}
