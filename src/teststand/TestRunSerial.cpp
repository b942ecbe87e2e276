// The ECU's serial number: "Read" and "Set", and their lines in the tick.

#include "TestRun.h"

#include "link/MainModule.h"
#include "link/Secrets.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"
#include "teststand/TestRunLogic.h"

#include <QLineEdit>

void TestRun::TestRun_Command23_Click()
{
    st_.ReadSerialRequest = true;
}

void TestRun::TestRun_Command22_Click()
{
    const QString serial = SerialNumberText->text();
    if (!SerialTextAllowed(serial)) {
        Ui().Beep();
        Tell(QStringLiteral("A serial number must not be empty and must not hold a comma, a "
                            "control character or a character outside Latin-1. Nothing was "
                            "written."));
        return;
    }
    // The text as it was when the user asked: a later edit is a new request.
    serialToWrite_ = serial;
    st_.WriteSerialRequest = true;
}

QCoro::Task<> TestRun::readSerial()
{
    const bool ok = co_await QueryLine(QStringLiteral("1,RSN,1"), 4);
    // Unanswered because the window is going: nothing to say.
    if (leaving())
        co_return;
    if (!ok) {
        say(QStringLiteral("Serial number not read: no valid answer from the ECU."));
        co_return;
    }
    m_.identity.SerNo = m_.link.Reply.ReplyFields[3];
    SerialNumberText->setText(m_.identity.SerNo);
    say(QString());
}

QCoro::Task<> TestRun::writeSerial()
{
    const QString serial = serialToWrite_;
    const QString guard = ServiceGuard();
    auto refuse = [this](const QString &why) {
        // A window on its way out has nothing to report.
        if (leaving())
            return;
        const QString text = QLatin1String("Serial number NOT written: ") + why;
        say(text);
        Tell(text);
    };
    if (guard.isEmpty()) {
        refuse(ServiceGuardMissingText());
        co_return;
    }
    // The write carries the pilot name too, so that writing a serial number
    // never erases it: the ECU's own one, from its answer read now. An ECU
    // that keeps no pilot name answers the serial number alone; only an ECU
    // known (by its type) to keep none may get an empty pilot field.
    const bool read = co_await QueryLine(QStringLiteral("1,RSN,1"), 4);
    if (!read) {
        refuse(QStringLiteral("the ECU did not answer."));
        co_return;
    }
    QString pilot;
    if (m_.link.Reply.ReplyValueCount + 3 >= 5) { // the pilot field is there
        pilot = m_.link.Reply.ReplyFields[4];
    } else {
        const QString type = m_.identity.EcuTypeText;
        const bool keepsNone = !type.isEmpty()
            && EcuIdentity::PilotNameMark(type) != EcuIdentity::PilotMark::Passed;
        if (!keepsNone) {
            refuse(QStringLiteral("the ECU's pilot name could not be read."));
            co_return;
        }
    }
    if (leaving())
        co_return;
    const bool written = co_await QueryLine(QLatin1String("1,WSN,") + serial + QLatin1Char(',')
                                                + pilot,
                                            3);
    if (!written) {
        refuse(QStringLiteral("the ECU did not accept it."));
        co_return;
    }
    // The ECU holds the new number from here on, whatever follows.
    m_.identity.SerNo = serial;
    m_.identity.EcuPilotName = pilot;
    AppSettings().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), serial);
    const bool serviced = co_await QueryLine(QLatin1String("1,SER,51,") + serial
                                                 + QLatin1Char(',') + guard,
                                             3);
    if (leaving())
        co_return;
    if (!serviced) {
        const QString text = QLatin1String("Serial number ") + serial
            + QLatin1String(" written, but the ECU did not accept the service line.");
        say(text);
        Tell(text);
        co_return;
    }
    say(QLatin1String("Serial number ") + serial + QLatin1String(" written."));
}
