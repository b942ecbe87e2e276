#include "FlightLogWindows.h"

#include "app/PatternWindow.h"

PatternWindow *NewFlightData(MainModule &)
{
    return new PlaceholderWindow(QStringLiteral("ECU Turbine Log data"));
}
