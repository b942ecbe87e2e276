#pragma once
// Where the test stand gets its ambient data. The program has no network
// source: the local source reads what the user or a local weather station
// left in the settings or in a small text file; tests script their own.
//
// A source is made anew for every fetch. A fetch never fails loudly: a source
// that has no data gives a pressure of 0, the mark of a failed fetch.

#include <QString>
#include <functional>
#include <memory>

class SettingsStore;

class WeatherSource
{
public:
    virtual ~WeatherSource() = default;

    // Fetches the current ambient data, so that the members below hold them.
    virtual void LeseDatenAusDemInternet() = 0;
    // The air pressure in mbar; 0 when no data were fetched.
    virtual double LuftdruckBerechnet() const = 0;
    // The air temperature in degrees Celsius and the humidity in percent, as
    // texts in the user's locale; empty when not known.
    virtual QString Temperatur() const = 0;
    virtual QString Luftfeuchtigkeit() const = 0;
};

// Reads settings section "Weather": key "File" names a text file of lines
// "pressure=997.5", "temperature=21", "humidity=40" (as a station writes
// them; "." or "," as the decimal point, "#" starts a comment); without a
// file the keys "Pressure", "Temperature" and "Humidity" of the section
// itself are read. A value that is no number counts as missing.
class LocalWeatherSource : public WeatherSource
{
public:
    explicit LocalWeatherSource(const SettingsStore &settings);

    void LeseDatenAusDemInternet() override;
    double LuftdruckBerechnet() const override { return pressure_; }
    QString Temperatur() const override { return temperature_; }
    QString Luftfeuchtigkeit() const override { return humidity_; }

    // Parses a station file's text; exposed for tests.
    void ReadText(const QString &text);

private:
    void take(const QString &key, const QString &value);

    const SettingsStore &settings_;
    double pressure_ = 0;
    QString temperature_;
    QString humidity_;
};

// Answers what a test sets; counts its fetches.
class ScriptedWeatherSource : public WeatherSource
{
public:
    struct Script
    {
        double pressure = 0;
        QString temperature;
        QString humidity;
        int fetches = 0;
    };
    explicit ScriptedWeatherSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    void LeseDatenAusDemInternet() override { ++script_->fetches; }
    double LuftdruckBerechnet() const override { return script_->pressure; }
    QString Temperatur() const override { return script_->temperature; }
    QString Luftfeuchtigkeit() const override { return script_->humidity; }

private:
    std::shared_ptr<Script> script_;
};

// Makes the source of one fetch: the local source on the program's settings
// unless a test set another maker.
using WeatherSourceMaker = std::function<std::unique_ptr<WeatherSource>()>;
std::unique_ptr<WeatherSource> MakeWeatherSource();
void SetWeatherSourceMaker(WeatherSourceMaker maker);
