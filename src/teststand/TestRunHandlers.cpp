// The test-stand window's buttons: each sets the tick's request flags.

#include "TestRun.h"

#include "link/MainModule.h"
#include "link/Secrets.h"
#include "link/SettingsValues.h"
#include "platform/AppTitle.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/TestRunLogic.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- handlers

void TestRun::TestRun_Command1_Click()
{
    st_.ExitRequested = true;
}

void TestRun::TestRun_Command14_Click()
{
    // The highest set point the ECU takes: its maximum rpm parameter, as
    // read by the limit reads or as the menu store holds it.
    double max = st_.EcuRpmRangeKnown ? st_.EcuRpmMaximum : 0;
    if (max <= 0) {
        int menu = 0, param = 0;
        if (m_.menus.FindParamByName(menu, param, QStringLiteral("RPM"), QStringLiteral("Maximum")))
            max = m_.menus.menu(menu).number(param);
    }
    if (max <= 0) {
        st_.RpmRangeRequest = true;
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("The ECU's maximum rpm is not known yet: the rpm was not set."),
                    AppTitle());
        return;
    }
    if (!TypedSetPoint(RpmSetText->text(), max)) {
        Ui().Beep();
        Ui().MsgBox(this, QLatin1String("Set Rpm: enter an rpm from 0 to") + NumText(max)
                              + QLatin1String(". Nothing was sent."),
                    AppTitle());
        return;
    }
    st_.SetRpmRequest = true;
}

void TestRun::TestRun_Command12_Click()
{
    if (!TypedSetPoint(RpmPercText->text(), 100)) {
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("Set %: enter a percentage from 0 to 100. Nothing was sent."),
                    AppTitle());
        return;
    }
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command10_Click()
{
    RpmPercText->setText(StepPercentText(RpmPercText->text(), IncrPerc_Text->text(), true));
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command11_Click()
{
    RpmPercText->setText(StepPercentText(RpmPercText->text(), DecrPerc_Text->text(), false));
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command16_Click()
{
    RpmPercText->setText(QStringLiteral(" 0"));
    st_.SetPercentRequest = true;
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command17_Click()
{
    RpmPercText->setText(QStringLiteral(" 100"));
    st_.SetPercentRequest = true;
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command15_Click()
{
    st_.StartEngineRequest = true;
    st_.RatedThrustRequest = true;
    st_.RpmRangeRequest = true;
}

void TestRun::TestRun_Command13_Click()
{
    st_.StopEngineRequest = true;
}

void TestRun::TestRun_Command19_Click()
{
    if (SerialNumberText->text().isEmpty()) {
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("Enter serial number!"), AppTitle());
        SerialNumberText->setFocus();
        return;
    }
    if (steps.writeData2Protocol)
        steps.writeData2Protocol(*this);
    if (st_.LogSeqNo < 32767)
        ++st_.LogSeqNo;
}

