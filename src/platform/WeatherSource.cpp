/*
 * Turns ambient readings into numbers and locale texts. LeseDatenAusDemInternet clears the last
 * readings, then either feeds the file named by key "File" through ReadText or passes the
 * section's own three keys straight to take. take parses each value with readNumber.
 * MakeWeatherSource returns what a test's maker makes, else a local source on AppSettings.
 */
#include "WeatherSource.h"

#include "NumberText.h"
#include "SettingsStore.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString Section = QStringLiteral("Weather");

// "." or "," as the decimal point, as a station or a hand may write it.
bool readNumber(const QString &text, double *value)
{
    // One optional sign, then digits with at most one separator, or a separator then digits:
    // "997.5", "-3," and ",5" pass, while "1e3" and "1.000,5" do not.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = t.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// A station file is a handful of lines; anything larger is not one.
constexpr qint64 MaxFileBytes = 64 * 1024;

WeatherSourceMaker &maker()
{
    static WeatherSourceMaker m;
    return m;
}

} // namespace

LocalWeatherSource::LocalWeatherSource(const SettingsStore &settings) : settings_(settings) {}

void LocalWeatherSource::take(const QString &key, const QString &value)
{
    double v = 0;
    const bool isNumber = readNumber(value, &v);
    const QString k = key.trimmed().toLower();
    // Pressure must also be positive, since 0 marks a failed fetch; a key other than these three
    // changes nothing.
    if (k == QLatin1String("pressure"))
        pressure_ = isNumber && v > 0 ? v : 0;
    else if (k == QLatin1String("temperature"))
        temperature_ = isNumber ? LocaleText(v) : QString();
    else if (k == QLatin1String("humidity"))
        humidity_ = isNumber ? LocaleText(v) : QString();
}

void LocalWeatherSource::ReadText(const QString &text)
{
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (QString line : lines) {
        // The comment is cut before the "=" is looked for, so "# pressure=1" gives nothing.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips blank lines and lines with nothing before the "=".
        if (eq <= 0)
            continue;
        take(line.left(eq), line.mid(eq + 1));
    }
}

void LocalWeatherSource::LeseDatenAusDemInternet()
{
    pressure_ = 0;
    temperature_.clear();
    humidity_.clear();
    const QString path = settings_.GetSetting(Section, QStringLiteral("File"), QString()).trimmed();
    if (!path.isEmpty()) {
        QFile file(path);
        // A missing file has size 0 and then fails to open, which leaves pressure 0; once File is
        // set, the section's own keys are not read either way.
        if (file.size() <= MaxFileBytes && file.open(QIODevice::ReadOnly))
            ReadText(QString::fromUtf8(file.read(MaxFileBytes)));
        return;
    }
    take(QStringLiteral("pressure"), settings_.GetSetting(Section, QStringLiteral("Pressure"), QString()));
    take(QStringLiteral("temperature"),
         settings_.GetSetting(Section, QStringLiteral("Temperature"), QString()));
    take(QStringLiteral("humidity"), settings_.GetSetting(Section, QStringLiteral("Humidity"), QString()));
}

std::unique_ptr<WeatherSource> MakeWeatherSource()
{
    if (maker())
        return maker()();
    return std::make_unique<LocalWeatherSource>(AppSettings());
}

void SetWeatherSourceMaker(WeatherSourceMaker m)
{
    maker() = std::move(m);
}
