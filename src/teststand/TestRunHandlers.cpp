// The test-stand window's buttons: each sets the tick's request flags.

#include "TestRun.h"

#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"
#include "teststand/TestRunLogic.h"

#include <QLineEdit>
#include <QPushButton>

#include <cmath>

// ---------------------------------------------------------------- handlers

void TestRun::TestRun_Command1_Click()
{
    // "Exit" leaves as the close box does: the tick ends at its next step.
    st_.ExitRequested = true;
    close();
}

double TestRun::RpmSetPointMaximum() const
{
    double max = st_.EcuRpmRangeKnown ? st_.EcuRpmMaximum : 0;
    if (max <= 0) {
        int menu = 0, param = 0;
        if (m_.menus.FindParamByName(menu, param, QStringLiteral("RPM"), QStringLiteral("Maximum")))
            max = m_.menus.menu(menu).number(param);
    }
    return std::isfinite(max) && max > 0 ? max : 0;
}

void TestRun::TestRun_Command14_Click()
{
    const double max = RpmSetPointMaximum();
    if (max <= 0) {
        st_.RpmRangeRequest = true;
        Ui().Beep();
        Tell(QStringLiteral("The ECU's maximum rpm is not known yet: the rpm was not set."));
        return;
    }
    const std::optional<double> rpm = TypedSetPoint(RpmSetText->text(), max,
                                                    QStringLiteral("######"));
    if (!rpm) {
        Ui().Beep();
        Tell(QLatin1String("Set Rpm: enter an rpm from 0 to") + NumText(max)
             + QLatin1String(". Nothing was sent."));
        return;
    }
    RequestSetRpm(*rpm);
}

void TestRun::TestRun_Command12_Click()
{
    const std::optional<double> percent = TypedSetPoint(RpmPercText->text(), 100,
                                                        QStringLiteral("###0"));
    if (!percent) {
        Ui().Beep();
        Tell(QStringLiteral("Set %: enter a percentage from 0 to 100. Nothing was sent."));
        return;
    }
    RequestSetPercent(*percent);
}

void TestRun::TestRun_Command10_Click()
{
    const QString p = StepPercentText(RpmPercText->text(), IncrPerc_Text->text(), true);
    RpmPercText->setText(p);
    RequestSetPercent(LeadValue(p));
}

void TestRun::TestRun_Command11_Click()
{
    const QString p = StepPercentText(RpmPercText->text(), DecrPerc_Text->text(), false);
    RpmPercText->setText(p);
    RequestSetPercent(LeadValue(p));
}

void TestRun::TestRun_Command16_Click()
{
    RpmPercText->setText(QStringLiteral(" 0"));
    RequestSetPercent(0);
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command17_Click()
{
    RpmPercText->setText(QStringLiteral(" 100"));
    RequestSetPercent(100);
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command15_Click()
{
    // Welcome only while the click is fresh; once on the wire it replaces
    // a stop the ECU has not confirmed (sent again after the start, that
    // would stop the engine the user has just started).
    m_.link.RequestEngineLines(QLatin1String(StartName), {QString::fromLatin1(StartLine)},
                               QLatin1String(EngineSubject));
    st_.RefreshRequest = true;
    st_.RatedThrustRequest = true;
    st_.RpmRangeRequest = true;
}

void TestRun::TestRun_Command13_Click()
{
    if (leaving())
        return;
    // The keeper drops a start or a set point not yet on the wire (both
    // lie under the engine): a line asked before the stop must not reach
    // the engine after it.
    m_.link.OweEngineLines(QLatin1String(StopName), {QString::fromLatin1(StopLine)},
                           QLatin1String(EngineSubject));
}

void TestRun::TestRun_Command19_Click()
{
    if (SerialNumberText->text().isEmpty()) {
        Ui().Beep();
        Tell(QStringLiteral("Enter serial number!"));
        SerialNumberText->setFocus();
        return;
    }
    if (steps.writeData2Protocol)
        steps.writeData2Protocol(*this);
    // The number stops at the top of its 16-bit range.
    if (st_.LogSeqNo < 32767)
        ++st_.LogSeqNo;
}
