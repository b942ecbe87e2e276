#pragma once
// The test stand's weather fetch: a new source each time, its pressure,
// temperature and humidity as the ambient texts. A failed fetch is said once
// until a fetch works again, not at every five-minute refresh.

#include <QString>

class WeatherFetch
{
public:
    struct Result
    {
        QString AmbientPressureText;
        QString AmbientTempText;
        QString AmbientHumidityText;
        bool failed = false;
        bool tellUser = false; // show FailureText() now
    };

    Result Get_Weather();
    // The last fetch gave no data.
    bool LastFailed() const { return told_; }

    static QString FailureText() { return QStringLiteral("Wetterdaten nicht abgerufen!"); }

private:
    bool told_ = false;
};
