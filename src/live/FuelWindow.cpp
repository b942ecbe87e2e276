#include "FuelWindow.h"

#include "live/SatelliteFigures.h"
#include "platform/instruments/GSlider.h"
#include "platform/instruments/Strip.h"

#include <QGridLayout>
#include <QLabel>

FuelWindow::FuelWindow(QWidget *parent) : SatelliteWindow(QStringLiteral("Fuel Info"), parent)
{
    auto *grid = new QGridLayout;
    RestVolumeStrip = new Strip(this);
    RestVolumeStrip->setObjectName(QStringLiteral("RestVolumeStrip"));
    RestVolumeStrip->setTrackCaption(0, QStringLiteral("Rest fuel (ml)"));
    FuelFlowStrip = new Strip(this);
    FuelFlowStrip->setObjectName(QStringLiteral("FuelFlowStrip"));
    FuelFlowStrip->setTrackCaption(0, QStringLiteral("Fuel consumption (ml/min)"));
    // Small enough, beside the tank gauge and its flow caption, to stand
    // beside the live window on a 1366 x 768 screen.
    for (Strip *s : {RestVolumeStrip, FuelFlowStrip})
        s->setMinimumSize(270, 150);
    FuelTank = new GSlider(this);
    FuelTank->setObjectName(QStringLiteral("FuelTank"));
    // No percentage until the ECU's tank size is known.
    FuelTank->setGSliderMax(0);
    // The flow's caption whole at the fonts of every system, up to the
    // largest flow a turbine of ours burns.
    FuelTank->setMinimumWidth(FuelTank->widthForCaption(LongestFlowCaption()));
    LastRunTime = new QLabel(QStringLiteral("0 Min 0 Sec"), this);
    LastRunTime->setObjectName(QStringLiteral("LastRunTime"));
    grid->addWidget(RestVolumeStrip, 0, 0, 1, 2);
    grid->addWidget(FuelFlowStrip, 1, 0, 1, 2);
    grid->addWidget(FuelTank, 0, 2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Run Time:"), this), 2, 0);
    grid->addWidget(LastRunTime, 2, 1);
    setContent(grid);
    Restart();
}

QString FuelWindow::LongestFlowCaption()
{
    return FlowCaption(9999.9);
}

QList<QWidget *> FuelWindow::ecuValues() const
{
    return {RestVolumeStrip, FuelFlowStrip, FuelTank, LastRunTime};
}

void FuelWindow::Restart()
{
    RestartLiveStrip(RestVolumeStrip);
    RestartLiveStrip(FuelFlowStrip);
}

void FuelWindow::AddFuelValue2Strip(double x, double restFuel)
{
    FuelTank->setValue(restFuel);
    FuelTank->setGSliderCaptionIndex(1);
    FuelTank->setCaption(TankPercentCaption(restFuel, FuelTank->GSliderMax()));
    AddLivePoint(RestVolumeStrip, x, restFuel);
}

void FuelWindow::AddFuelFlowValue2Strip(double x, double flow)
{
    FuelTank->setGSliderCaptionIndex(3);
    FuelTank->setCaption(FlowCaption(flow));
    AddLivePoint(FuelFlowStrip, x, flow);
}

void FuelWindow::SetTankVolume(double tankSize)
{
    FuelTank->setGSliderMax(tankSize);
}
