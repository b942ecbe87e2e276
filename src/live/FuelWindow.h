#pragma once
// "Fuel Info": rest fuel and fuel flow over the last two minutes, the tank
// gauge and the last run time.

#include "live/ChartWindow.h"

class GSlider;

class FuelWindow : public SatelliteWindow
{
    Q_OBJECT
public:
    explicit FuelWindow(QWidget *parent = nullptr);

    // x: seconds since the loop started.
    void AddFuelValue2Strip(double x, double restFuel);
    void AddFuelFlowValue2Strip(double x, double flow);
    void SetTankVolume(double tankSize);
    void Restart();
    // The widest flow caption the tank gauge must show whole.
    static QString LongestFlowCaption();

    Strip *RestVolumeStrip = nullptr;
    Strip *FuelFlowStrip = nullptr;
    GSlider *FuelTank = nullptr;
    QLabel *LastRunTime = nullptr;

protected:
    QList<QWidget *> ecuValues() const override;
};
