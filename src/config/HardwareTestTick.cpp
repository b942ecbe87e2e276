// The hardware test's tick: the only code of the window that talks to the
// ECU. A close is served at the next step: the rest of the tick is dropped
// and the closing lines switch off what the window switched on.

#include "HardwareTest.h"

#include "config/TypedNumber.h"
#include "link/MainModule.h"
#include "link/Secrets.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"
#include "platform/AppTitle.h"
#include "platform/instruments/NumLED.h"

#include <QLabel>
#include <QLineEdit>

#include <cmath>

QCoro::Task<> HardwareTest::Procedure()
{
    HardwareTest_Form_Load();
    emit loaded();
    while (!closeRequested()) {
        while (!tickDue_ && !closeRequested())
            co_await waitForWork();
        if (closeRequested())
            break;
        tickDue_ = false;
        co_await HardwareTest_HardwareTestTimer_Timer();
        emit tickFinished();
    }
    HardwareTestTimer.stop();
    BeginClosingLines();
    co_await switchOffAll();
    emit switchedOff();
}

QCoro::Task<> HardwareTest::HardwareTest_HardwareTestTimer_Timer()
{
    // 1. The live values, every fifth tick.
    if (++PollTick >= 5) {
        PollTick = 0;
        co_await poll();
    }
    if (closeRequested())
        co_return;
    // 2., 3. The baud rate.
    if (rq_.Baud38400Requested) {
        co_await switchBaud(38400, 6);
        rq_.Baud38400Requested = false;
    }
    if (closeRequested())
        co_return;
    if (rq_.Baud9600Requested) {
        co_await switchBaud(9600, 3);
        rq_.Baud9600Requested = false;
    }
    if (closeRequested())
        co_return;
    // 4. The hand-typed line.
    if (rq_.DirectCommandRequested) {
        co_await directCommand();
        rq_.DirectCommandRequested = false;
    }
    if (closeRequested())
        co_return;
    // 5. to 8. The flow sensor.
    if (rq_.ReadFlowCalRequested) {
        co_await readFlowCal();
        rq_.ReadFlowCalRequested = false;
    }
    if (closeRequested())
        co_return;
    if (rq_.ClearLoFlowRequested) {
        co_await clearFlowRow(FlowSampler::Low);
        rq_.ClearLoFlowRequested = false;
    }
    if (closeRequested())
        co_return;
    if (rq_.ClearHiFlowRequested) {
        co_await clearFlowRow(FlowSampler::High);
        rq_.ClearHiFlowRequested = false;
    }
    if (closeRequested())
        co_return;
    if (rq_.SendCalRequested) {
        co_await sendCalibration();
        rq_.SendCalRequested = false;
    }
    if (closeRequested())
        co_return;
    if (flow_.measuring())
        co_await flowSample();
    if (closeRequested())
        co_return;
    // 9. to 11. The simulation mode.
    if (rq_.SimValuesRequested) {
        rq_.SimValuesRequested = false;
        co_await sendSimValues();
        notSentSaid(QStringLiteral("Transfer Simulation values"));
    }
    if (closeRequested())
        co_return;
    if (rq_.SimOnRequested) {
        rq_.SimOnRequested = false;
        co_await simulationOn();
        notSentSaid(QStringLiteral("Activate Sim. Mode"));
    }
    if (closeRequested())
        co_return;
    if (rq_.SimOffRequested) {
        rq_.SimOffRequested = false;
        co_await service(18, QStringLiteral("0"));
        // Switching off is never dropped: it goes out once the link is back.
        if (!closeRequested() && !m_.link.LastSent())
            rq_.SimOffRequested = true;
    }
    if (closeRequested())
        co_return;
    // 12. to 20. The valves. The outputs' on and off lines go from the
    // link's keeper (HardwareTest::pressed, released), not from here.
    if (rq_.SmokerValveRequested) {
        rq_.SmokerValveRequested = false;
        co_await service(6, QStringLiteral("1"));
    }
    if (closeRequested())
        co_return;
    if (rq_.GasValveRequested) {
        rq_.GasValveRequested = false;
        co_await service(6, QStringLiteral("3"));
    }
    if (closeRequested())
        co_return;
    if (rq_.FuelValveRequested) {
        rq_.FuelValveRequested = false;
        co_await service(6, QStringLiteral("0"));
    }
}

void HardwareTest::notSentSaid(const QString &what)
{
    // A request whose line never reached the wire (the port was gone) is
    // dropped, and the user is told: switching something on later, when
    // nobody expects it, is worse than asking again.
    if (closeRequested() || m_.link.LastSent())
        return;
    hint(QStringLiteral("\"%1\" was not sent: %2. Click it again once the ECU is back.")
             .arg(what, m_.link.PortFailureText()));
}

QCoro::Task<> HardwareTest::simulationOn()
{
    if (ServiceGuard().isEmpty()) {
        hint(ServiceGuardMissingText());
        co_return;
    }
    co_await service(HardwareTestOutputs::ServiceNumber(HardwareTestOutputs::Simulation),
                     QStringLiteral("1.0"));
}

void HardwareTest::showOwedOutputs()
{
    QStringList sent;
    QStringList waiting;
    for (int o = 0; o < HardwareTestOutputs::Count; ++o) {
        const auto output = HardwareTestOutputs::Output(o);
        const QString name = HardwareTestOutputs::ButtonName(output);
        if (!outs_.offOwed(output) || !m_.link.EngineLinesOwed(name))
            continue;
        (m_.link.OwedLinesSent(name) ? sent : waiting).append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    QStringList texts;
    if (!waiting.isEmpty())
        texts << QStringLiteral("Switching off %1: the off line is waiting to go out.")
                     .arg(waiting.join(QStringLiteral(", ")));
    if (!sent.isEmpty())
        texts << QStringLiteral("May still be running: %1. The ECU has not confirmed the off "
                                "line; it is sent again every second.")
                     .arg(sent.join(QStringLiteral(", ")));
    Outputs_Label->setText(texts.join(QLatin1Char(' ')));
}

// ---------------------------------------------------------------- closing

QCoro::Task<> HardwareTest::switchOffAll()
{
    // The simulation mode goes off at every close, as the Close button
    // does, whether or not this window knows it on; then the outputs,
    // whatever switched them on (a button or the direct command line): their
    // off lines are owed like a release's, and each goes once more here.
    // What the ECU has still not confirmed then is the keeper's to give up
    // and to report when this window ends, once.
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        for (int o = 0; o < HardwareTestOutputs::Count; ++o) {
            const auto output = HardwareTestOutputs::Output(o);
            if (output != HardwareTestOutputs::Simulation && !outs_.on(output))
                continue;
            qWarning("hardware test: the closing line \"1,SER,%d,0,\" is not sent: the service "
                     "guard (settings section \"Codes\", key \"ServiceGuard\") is not set",
                     HardwareTestOutputs::ServiceNumber(output));
        }
        co_return;
    }
    co_await service(HardwareTestOutputs::ServiceNumber(HardwareTestOutputs::Simulation),
                     QStringLiteral("0"));
    for (int o = 0; o < HardwareTestOutputs::Count; ++o) {
        const auto output = HardwareTestOutputs::Output(o);
        if (output != HardwareTestOutputs::Simulation && outs_.on(output)
            && !m_.link.EngineLinesOwed(HardwareTestOutputs::ButtonName(output)))
            oweOff(output);
    }
    co_await m_.link.SendOwedLines();
}

// ---------------------------------------------------------------- steps

QCoro::Task<bool> HardwareTest::serviceQuery(int number, QString value, int fields)
{
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        hint(ServiceGuardMissingText());
        co_return false;
    }
    const QString line = QLatin1String("1,SER,") + QString::number(number) + QLatin1Char(',')
        + value + QLatin1Char(',') + guard;
    const bool ok = co_await m_.link.Query(line, fields);
    showIfUnanswered();
    co_return ok;
}

QCoro::Task<bool> HardwareTest::service(int number, QString value)
{
    const bool ok = co_await serviceQuery(number, value, 3);
    co_return ok;
}

QCoro::Task<> HardwareTest::poll()
{
    EcuLink &link = m_.link;
    const EcuReply &r = link.Reply;
    // A display changes only on a real answer to its own line: a time-out
    // or a foreign reply must not show another reply's numbers. Each line is
    // a poll, asked again within a second: an ECU that says nothing to one
    // is not asked it twice, and the rest of the poll is not asked at all,
    // so every value is marked old after one echo time.
    link.NextIsPoll();
    bool ok = co_await link.Query(QStringLiteral("1,RAC,1"), 5);
    if (ok) {
        RPMNumLED->setValue(r.ReplyValues[3]);
        EGTNumLED->setValue(r.ReplyValues[4]);
    }
    if (!showPollOutcome({RPMNumLED, EGTNumLED}, ok))
        co_return;
    link.NextIsPoll();
    ok = co_await link.Query(QStringLiteral("1,RS1,1"), 5);
    if (ok)
        RPM2NumLED->setValue(r.ReplyValues[4]);
    if (!showPollOutcome({RPM2NumLED}, ok))
        co_return;
    link.NextIsPoll();
    ok = co_await link.Query(QStringLiteral("1,RSY,0"), 9);
    if (ok) {
        TE_ADNumLED->setValue(std::trunc(r.ReplyValues[3]));
        KTY_ADNumLED->setValue(std::trunc(r.ReplyValues[4]));
        AirSpeedNumLED->setValue(std::trunc(r.ReplyValues[6]));
        ThrNumLED->setValue(r.ReplyValues[7]);
        AuxNumLED->setValue(r.ReplyValues[8]);
    }
    if (!showPollOutcome({TE_ADNumLED, KTY_ADNumLED, AirSpeedNumLED, ThrNumLED, AuxNumLED}, ok))
        co_return;
    link.NextIsPoll();
    ok = co_await link.Query(QStringLiteral("1,RA1,1"), 5);
    if (ok)
        KTYNumLED->setValue(r.ReplyValues[4]);
    if (!showPollOutcome({KTYNumLED}, ok))
        co_return;
    link.NextIsPoll();
    ok = co_await link.Query(QStringLiteral("1,RG1,1"), 9);
    if (ok)
        GPSTime->setText(r.ReplyFields[8]);
    showPollOutcome({GPSTime}, ok);
}

QCoro::Task<> HardwareTest::switchBaud(qint32 rate, int code)
{
    EcuLink &link = m_.link;
    const qint32 old = link.Baudrate;
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        hint(ServiceGuardMissingText());
        co_return;
    }
    // The ECU changes its rate only after all three lines: when it refuses
    // one of the first two, nothing is switched.
    bool ok = co_await link.Query(QLatin1String("1,WBD,") + QString::number(code));
    if (ok && !closeRequested())
        ok = co_await link.Query(QStringLiteral("1,WEE,2"));
    if (closeRequested())
        co_return; // cut short by the close, which says nothing of the ECU
    if (!ok) {
        const QString text = QStringLiteral("The ECU did not take %1 baud: ECU and PC stay at %2 baud.")
                                 .arg(rate).arg(old);
        hint(text);
        Ui().MsgBox(this, text, AppTitle());
        co_return;
    }
    // Its reply comes at the old rate, or is lost in the switch.
    co_await link.Query(QLatin1String("1,SER,24,1,") + guard);

    link.CloseEcuPort();
    link.Baudrate = rate;
    bool atNew = false;
    if (!closeRequested())
        atNew = co_await link.ProbeEcuAtPort(link.ComPort, rate);
    const auto saveRate = [&link] {
        AppSettings().SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"),
                                  NumText(link.Baudrate));
    };
    if (closeRequested()) {
        // The ECU took all three lines: the closing lines go out at the new
        // rate, as they would without the check.
        saveRate();
        co_return;
    }
    QString text;
    bool save = true;
    if (atNew) {
        text = QStringLiteral("ECU and PC now talk at %1 baud.").arg(rate);
    } else {
        link.CloseEcuPort();
        link.Baudrate = old;
        const bool atOld = co_await link.ProbeEcuAtPort(link.ComPort, old);
        if (closeRequested()) {
            saveRate();
            co_return;
        }
        if (atOld) {
            text = QStringLiteral("The ECU does not answer at %1 baud; it still answers at %2 baud, "
                                  "and the PC stays at %2 baud. The ECU may have stored %1 baud "
                                  "for its next start.")
                       .arg(rate).arg(old);
        } else {
            save = false;
            text = QStringLiteral("The ECU answers at neither %1 nor %2 baud. The PC stays at "
                                  "%2 baud and the stored rate is unchanged; find the ECU with "
                                  "the COM-port settings' search.")
                       .arg(rate).arg(old);
        }
    }
    if (save)
        saveRate();
    hint(text);
    Ui().MsgBox(this, text, AppTitle());
}

QCoro::Task<> HardwareTest::directCommand()
{
    Text2->clear();
    const QString line = Text1->text();
    if (!IsSendableCommand(line)) {
        hint(QStringLiteral("The command line is empty or holds control characters: nothing sent."));
        co_return;
    }
    // A typed line that switches an output makes it this window's business
    // as much as its button would.
    const std::optional<HardwareTestOutputs::Switch> switches = HardwareTestOutputs::FromCommandLine(line);
    const bool isOutput = switches && switches->output != HardwareTestOutputs::Simulation;
    if (switches && switches->on) {
        outs_.switchedOn(switches->output);
        showOwedOutputs();
    } else if (isOutput) {
        outs_.letGo(switches->output);
    }
    EcuLink &link = m_.link;
    const QString reply = co_await link.SendEcuCommand(line);
    if (closeRequested())
        co_return;
    const bool answered = link.LastAnswered();
    if (answered)
        Text2->setText(reply);
    else
        hint(QStringLiteral("No answer to \"%1\".").arg(MaskSecrets(line)));
    if (switches && !switches->on) {
        EcuReply parsed;
        QString text = reply;
        ParseEcuReply(parsed, text);
        outs_.offAnswered(switches->output, answered && parsed.ReplyStatus == 0);
        // Not confirmed: its off line is owed as a release's is.
        if (isOutput && outs_.offOwed(switches->output))
            oweOff(switches->output);
        showOwedOutputs();
    }
}

QCoro::Task<> HardwareTest::readFlowCal()
{
    Text2->clear();
    const bool ok = co_await serviceQuery(38, QStringLiteral("0"), 7);
    if (!ok)
        co_return;
    const EcuReply &r = m_.link.Reply;
    QLineEdit *boxes[] = {I1_Text, I2_Text, F1_Text, F2_Text};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(LocaleText(std::trunc(r.ReplyValues[3 + i])));
}

QCoro::Task<> HardwareTest::clearFlowRow(FlowSampler::Row row)
{
    Text2->clear();
    const bool ok = co_await service(36, QStringLiteral("0"));
    if (!ok)
        co_return;
    flow_.clear(row);
    const bool low = row == FlowSampler::Low;
    for (QLineEdit *box : {low ? ICnt1_Text : ICnt2_Text, low ? AvgFreq1_Text : AvgFreq2_Text,
                           low ? Weight1_Text : Weight2_Text, low ? Volume1_Text : Volume2_Text})
        setBox(box, QStringLiteral("0"), false);
}

QCoro::Task<> HardwareTest::sendCalibration()
{
    struct Value
    {
        int service;
        QLineEdit *box;
        const char *caption;
    };
    const Value values[] = {{39, CalImp1_Text, "Cal.Val Imp/L (1)"},
                            {40, CalImp2_Text, "Cal.Val Imp/L (2)"},
                            {41, AvgFreq1_Text, "AvgFreq (1)"},
                            {42, AvgFreq2_Text, "AvgFreq (2)"}};
    // All four or none: half a calibration is worse than the old one. The
    // message names what the technician has still to do.
    for (const Value &v : values) {
        if (!isUserValue(v.box)) {
            const QString caption = QLatin1String(v.caption);
            const QString missing = missingInput(v.box);
            const bool frequency = v.service >= 41;
            const QString button = (v.service == 39 || v.service == 41)
                ? QStringLiteral("\"StartPump-Low\"")
                : QStringLiteral("\"StartPump-Hi\"");
            QString text;
            if (!missing.isEmpty())
                text = QStringLiteral("Send2Sensor: nothing sent; %1, so %2 is no calibration value "
                                      "yet. Type or measure what is missing, then press "
                                      "\"Calculate CalVals\" again.")
                           .arg(missing, caption);
            else if (frequency)
                text = QStringLiteral("Send2Sensor: nothing sent; %1 was never measured or typed: "
                                      "hold %2 until it shows a frequency.")
                           .arg(caption, button);
            else
                text = QStringLiteral("Send2Sensor: nothing sent; %1 was never calculated or typed: "
                                      "measure the row with %2, type its weight, then press "
                                      "\"Calculate CalVals\".")
                           .arg(caption, button);
            hint(text);
            co_return;
        }
        if (!IsEcuNumberText(v.box->text())) {
            hint(QStringLiteral("Send2Sensor: nothing sent; %1 \"%2\" is no number "
                                "(\".\" as the decimal point).")
                     .arg(QLatin1String(v.caption), v.box->text()));
            co_return;
        }
    }
    // The texts checked are the texts sent, whatever is typed meanwhile.
    QStringList texts;
    for (const Value &v : values)
        texts << v.box->text();
    hint(QStringLiteral("Send2Sensor: sending the calibration values ..."));
    // Each line is sent whatever came of the one before: the report then
    // names exactly the values the sensor still holds from before.
    QStringList notTaken;
    for (int i = 0; i < 4; ++i) {
        const bool taken = co_await service(values[i].service, texts[i]);
        if (closeRequested())
            co_return;
        if (!taken)
            notTaken << QStringLiteral("%1 (%2)").arg(values[i].service).arg(QLatin1String(values[i].caption));
    }
    if (notTaken.isEmpty()) {
        hint(QStringLiteral("Send2Sensor: the ECU took all four calibration values (39 to 42)."));
        co_return;
    }
    hint(QStringLiteral("Send2Sensor: the ECU did not take %1 of the calibration values 39 to 42: %2 "
                        "(refused or no answer). The sensor may hold part of the new calibration: "
                        "press \"Send2Sensor\" again, and \"ReadFlowCalVals\" to see what it holds.")
             .arg(notTaken.size()).arg(notTaken.join(QStringLiteral(", "))));
}

QCoro::Task<> HardwareTest::flowSample()
{
    const std::optional<FlowSampler::Row> row = flow_.measuringRow();
    const bool ok = co_await serviceQuery(37, QStringLiteral("0"), 5);
    if (closeRequested())
        co_return;
    std::optional<double> frequency, impulses;
    if (ok) {
        frequency = m_.link.Reply.ReplyValues[3];
        impulses = m_.link.Reply.ReplyValues[4];
    }
    if (!flow_.sample(frequency, impulses))
        co_return;
    const bool low = *row == FlowSampler::Low;
    setBox(low ? AvgFreq1_Text : AvgFreq2_Text, flow_.averageText(*row),
           flow_.averagedSamples(*row) > 0);
    setBox(low ? ICnt1_Text : ICnt2_Text, flow_.impulseText(), true);
}

QCoro::Task<> HardwareTest::sendSimValues()
{
    struct Value
    {
        int service;
        QLineEdit *box;
        const char *caption;
    };
    const Value values[] = {{19, TE_AD_Text, "TE-AD"},
                            {20, KTY_AD_Text, "KTY-AD"},
                            {21, Rpm1_Cnt_Text, "Rpm1-Cnt"},
                            {22, Rpm2_Cnt_Text, "Rpm2-Cnt"}};
    for (const Value &v : values) {
        if (!IsEcuNumberText(v.box->text())) {
            hint(QStringLiteral("Simulation values not sent: %1 \"%2\" is no number "
                                "(\".\" as the decimal point).")
                     .arg(QLatin1String(v.caption), v.box->text()));
            // The simulation mode is not switched on with values it never got.
            rq_.SimOnRequested = false;
            co_return;
        }
    }
    for (const Value &v : values) {
        co_await service(v.service, v.box->text());
        if (closeRequested())
            co_return;
    }
}
