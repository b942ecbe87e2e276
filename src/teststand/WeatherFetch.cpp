/*
 * Fetches the ambient pressure, temperature and humidity from a new weather source on each call,
 * and reports a failure to the user only once until a fetch succeeds.
 */
#include "WeatherFetch.h"

#include "platform/NumberText.h"
#include "platform/WeatherSource.h"

#include <cmath>

WeatherFetch::Result WeatherFetch::Get_Weather()
{
    Result r;
    double p = 0;
    if (const auto source = MakeWeatherSource()) {
        source->LeseDatenAusDemInternet();
        p = source->LuftdruckBerechnet();
        r.AmbientTempText = source->Temperatur();
        r.AmbientHumidityText = source->Luftfeuchtigkeit();
    }
    // No source, NaN, infinite or non-positive pressure all count as failure.
    if (!std::isfinite(p) || !(p > 0))
        p = 0;
    r.failed = p == 0;
    r.AmbientPressureText = LocaleText(p);
    // told_ makes only the first failure in a row set tellUser.
    if (r.failed) {
        r.tellUser = !told_;
        told_ = true;
    } else {
        told_ = false;
    }
    return r;
}
