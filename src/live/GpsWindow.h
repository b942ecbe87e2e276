#pragma once
// "GPS-Data Display": position, fix, satellites, time, altitude with its
// range since the last reset, ground speed, course, distance, radius and
// g-forces, as the live loop's GPS polls last read them.

#include "live/ChartWindow.h"

struct GpsShown;
class NumLED;

class GpsWindow : public SatelliteWindow
{
    Q_OBJECT
public:
    explicit GpsWindow(QWidget *parent = nullptr);

    void Show(const GpsShown &shown);

    NumLED *GroundSpeedNumLED = nullptr;
    NumLED *AltitudeNumLED = nullptr;
    NumLED *CourseNumLED = nullptr;
    NumLED *DistanceNumLED = nullptr;
    NumLED *MaxRadNumLED = nullptr;
    NumLED *GForceNumLED = nullptr;
    QLabel *LatiLabel = nullptr;
    QLabel *LongiLabel = nullptr;
    QLabel *SatLabel = nullptr;
    QLabel *FixLabel = nullptr;
    QLabel *TimeLabel = nullptr;
    QLabel *MaxGLabel = nullptr;
    QLabel *GpsAltMinLabel = nullptr;
    QLabel *GpsAltMaxLabel = nullptr;
    QLabel *GpsAltDeltaLabel = nullptr;

protected:
    QList<QWidget *> ecuValues() const override;
};
