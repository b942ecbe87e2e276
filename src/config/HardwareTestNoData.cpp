// The hardware test's mark for values that are no longer the ECU's, as the
// live window marks them: a technician must never take the last answer's
// rpm or temperature for the present one while the ECU says nothing.

#include "HardwareTest.h"

#include "link/MainModule.h"
#include "platform/instruments/NumLED.h"
#include "window/ValueMarks.h"

#include <QLabel>
#include <QLineEdit>

QList<QWidget *> HardwareTest::polledDisplays() const
{
    return {RPMNumLED,      RPM2NumLED, EGTNumLED,   KTYNumLED,    AirSpeedNumLED,
            ThrNumLED,      AuxNumLED,  TE_ADNumLED, KTY_ADNumLED, GPSTime};
}

bool HardwareTest::showPollOutcome(const QList<QWidget *> &displays, bool ok)
{
    // An exchange cut short by the close says nothing of the ECU.
    if (closeRequested())
        return false;
    const bool answered = m_.link.LastAnswered();
    if (ok)
        ShowValuesCurrent(displays, true);
    else
        // An ECU that says nothing at all makes every value old, not only
        // this line's; one that refuses a line, only that line's.
        ShowValuesCurrent(answered ? displays : polledDisplays(), false);
    NoData_Label->setVisible(!answered);
    return answered;
}

void HardwareTest::watchEcuSilence()
{
    // The link tells at the first echo that does not come at all, whatever
    // the line (a switch, the flow sensor's reading): not only after its
    // retries.
    connect(&m_.link, &EcuLink::displaysChanged, this, [this] {
        if (!m_.link.EcuSilent() || closeRequested() || NoData_Label->isVisibleTo(this))
            return;
        ShowValuesCurrent(polledDisplays(), false);
        NoData_Label->setVisible(true);
    });
}

void HardwareTest::showIfUnanswered()
{
    // Whatever the line was for, an ECU that said nothing to it makes every
    // value old now, not at the next poll.
    if (closeRequested() || m_.link.LastAnswered() || m_.link.LastCancelled())
        return;
    ShowValuesCurrent(polledDisplays(), false);
    NoData_Label->setVisible(true);
}
