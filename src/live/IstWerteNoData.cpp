// The live window's mark for values that are no longer the engine's: a pilot
// must never read the last answer's rpm and state as the present ones.

#include "IstWerte.h"

#include "link/MainModule.h"
#include "live/LiveSatellites.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "window/ValueMarks.h"

#include <QBoxLayout>
#include <QLabel>

void IstWerte::buildNoDataMark(QBoxLayout *layout)
{
    NoData_Label = new QLabel(QStringLiteral("no data from ECU"), this);
    NoData_Label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    NoData_Label->hide();
    layout->addWidget(NoData_Label);
    // The link tells at the first echo that does not come at all, whatever
    // the line (a read, a switch, a set point): the values are old from
    // then, not from the end of the line's retries.
    connect(&m_.link, &EcuLink::displaysChanged, this, [this] {
        if (m_.link.EcuSilent() && !closeRequested())
            ShowDataCurrent(false);
    });
}

void IstWerte::ShowDataCurrent(bool current)
{
    if (current == dataCurrent_)
        return;
    dataCurrent_ = current;
    NoData_Label->setVisible(!current);
    const QList<QWidget *> values{Rpm_Ana,   Rpm_Dig,   EGT_Ana,       EGT_Dig,           Pump_Ana,
                                  BattGauge, Rpm_Rotor, AirSpeedGauge, TurbineState_Label};
    ShowValuesCurrent(values, current);
    if (!current) {
        // Lit lamps say "data comes" and "the pump runs": neither is known.
        Act_LED->setValue(false);
        PumpRunning_LED->setValue(false);
    }
    // The fuel, GPS and chart windows show what the same silent ECU last
    // said.
    sat_.ShowDataCurrent(current);
    emit dataCurrentChanged(current);
}
