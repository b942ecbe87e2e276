#include "TestSettings.h"

#include <QFile>

TestSettings::TestSettings()
{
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

void TestSettings::reopen()
{
    SetAppSettings(nullptr);
    store_.reset();
    store_ = std::make_unique<SettingsStore>(iniPath());
    SetAppSettings(store_.get());
}
