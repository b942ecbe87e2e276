/*
 * Makes the flight-log window, a FlightData on the given module.
 */
#include "FlightLogWindows.h"

#include "flightlog/FlightData.h"

PatternWindow *NewFlightData(MainModule &m)
{
    return new FlightData(m);
}
