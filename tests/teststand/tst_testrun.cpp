// The test-stand window in the real program: opened by the main window's
// "TestRun" button in test mode, against the simulated ECU and simulated
// bench instruments on their own pseudo-terminals. Checks the exact lines
// the ECU received, what the window shows, and the settings written.

#include "DeviceLink.h"
#include "RealUi.h"
#include "StandFixture.h"
#include "link/Secrets.h"
#include "platform/AppTitle.h"
#include "platform/instruments/NumLED.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/TestRun.h"
#include "teststand/TestStandWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>

using sim::SimInstrument;
using sim::SimReply;

namespace {

SimReply silentReply()
{
    SimReply r;
    r.silent = true;
    return r;
}

// The meter rig; the ECU knows its rated thrust ("Max-Thrust (N)", 180).
struct StandFx : MeterRig
{
    explicit StandFx(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : MeterRig(options, timeScale)
    {
    }

    // The ECU's cable is pulled and the window's link check has noticed;
    // "ECU-Disconnected" is answered with Retry from here on.
    bool unplugged()
    {
        ui.retryAnswers = QList<bool>(1000, true);
        ecu->unplug();
        if (nextLinkCheck() != false)
            return fail("the lost port was not noticed");
        return true;
    }
};

// Waits for a condition of the window, bounded generously; fails the test
// with what did not happen.
#define WAIT_FOR(condition, what)                                                                  \
    QVERIFY2(waitUntil([&] { return bool(condition); }, StandFx::WaitMs), what)

} // namespace

class TestTestRun : public QObject
{
    Q_OBJECT
private slots:
    void opensReadsAndExits();
    void oneTickWithBothSetPoints();
    void setPointCheckedIsSent();
    void plusMinusButtons();
    void engineValuesRounded();
    void setPointsRefused();
    void serialWriteKeepsPilotName();
    void serialWriteRefusals();
    void serialWriteWithIdentityUnread();
    void unansweredRepliesLeaveValues();
    void limitReadsWithoutParameter();
    void ecuSilentAsksOnceAndRecovers();
    void ecuLostCancelCloses();
    void meterFailureShownAsFailed();
    void useBoxOnMissingPort();
    void missingMeterAtLoad();
    void forcePortDialog();
    void logDataNow();
    void closeDuringFirstExchange();
    void closeDuringSilentMeterRead();
    void closeOnSilentEcu_data();
    void closeOnSilentEcu();
    void engineButtonJustBeforeClose_data();
    void engineButtonJustBeforeClose();
    void silentEcuNoticedAtOnce();
    void silenceMarksEngineValuesWithinThreeSeconds_data();
    void silenceMarksEngineValuesWithinThreeSeconds();
    void engineButtonsWhileThePortIsGone();
    void stopGoesFirstAndIsOwedUntilConfirmed_data();
    void stopGoesFirstAndIsOwedUntilConfirmed();
    void silenceAtTheIdentityReadNoticedOnce();
    void lateReplyBeforeTheStartsEcho();
    void exitWithAStopOwedWarns();
    void oneMessageBoxAtATime();
    void buttonsKeepTheirSize();
    void exitWhileOpen();
    void exitWhileQuestionOpen();
};

// The whole road: test mode shows "TestRun", its window loads (port texts,
// "Use" boxes, limits), ticks read the engine and the three meters, and
// "Exit" closes the ports and stores their numbers.
void TestTestRun::opensReadsAndExits()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    QCOMPARE(w->windowTitle(), QStringLiteral("Test Run"));
    QVERIFY(!fx.window->Command5->isHidden());
    QVERIFY(!fx.window->Command1->isEnabled());
    QVERIFY(fx.module->link.Leased());
    QCOMPARE(w->ForceCom_Text->text(), QStringLiteral(" 2"));
    QCOMPARE(w->PressureCom_Text->text(), QStringLiteral(" 3"));
    QCOMPARE(w->TorqueCom_Text->text(), QStringLiteral(" 4"));
    for (QCheckBox *b : {w->UseForceMeter_Check, w->UseNewForceMeter_Check,
                         w->UsePressureMeter_Check, w->UseTorqueSens_Check})
        QVERIFY2(b->isChecked(), qPrintable(b->text()));
    QCOMPARE(w->IdleRpmText->text(), QStringLiteral(" 35000"));
    QCOMPARE(w->MaxRpmText->text(), QStringLiteral(" 120000"));
    QCOMPARE(w->RatedThrust_Text->text(), QStringLiteral(" 180"));
    QCOMPARE(w->StatusLabel->text(), QString()); // no "could not be read"
    // The ECU's limits, as a data collection asks for them: "MaxRpm" is the
    // limit, not the rotor's "MaxRPM LowLimit" further down the menus.
    fx.st().EcuLimitsRequest = true;
    QVERIFY(waitUntil([&] { return !fx.st().EcuLimitsRequest; }, 10000));
    QVERIFY(fx.st().EcuLimitsKnown);
    QCOMPARE(fx.st().EcuMaxTemp, 800.0f);
    QCOMPARE(fx.st().EcuMaxRpm, 125000.0f);
    QCOMPARE(fx.st().EcuMaxPump, 3.0f);
    QCOMPARE(w->StatusLabel->text(), QString());
    // The program has given the ECU its serial number at start-up.
    const QString serial = fx.ecu->identity().serNo;
    QCOMPARE(w->ECUInfo->text(), QLatin1String("KVT-ECU IV-r, SN:") + serial);
    QCOMPARE(w->SerialNumberText->text(), serial);

    // The tick never runs inside itself, however long it waits.
    int inTick = 0;
    int nested = 0;
    QObject::connect(w, &TestRun::tickStarted, w, [&] { nested += inTick++ > 0; });
    QObject::connect(w, &TestRun::tickFinished, w, [&] { --inTick; });
    fx.ecu->setReplyDelayMs(150);
    QTest::mouseClick(w->Command15, Qt::LeftButton); // "Start Engine"
    WAIT_FOR(fx.ecu->lastTco() == 1, "\"Start Engine\" did not reach the ECU");
    QVERIFY2(fx.ticks(2), fx.why());
    fx.ecu->setReplyDelayMs(0);
    WAIT_FOR(fx.st().ActualRpm > 30000, "the window never read the started engine's rpm");
    QVERIFY2(fx.ticks(3), fx.why());
    WAIT_FOR(fx.st().Force.valid && fx.st().Pressure.valid && fx.st().Torque.valid,
             "the three meters were never read together");
    QCOMPARE(w->ForceNumLED->Value().toString(), QStringLiteral("-12.5"));
    QCOMPARE(w->PressureNumLED->Value().toString(), QStringLiteral("997.0"));
    QCOMPARE(w->TorqueNumLED->Value().toString(), QStringLiteral("1.025")); // x 1.025
    QVERIFY(fx.st().Force.valid && fx.st().Pressure.valid && fx.st().Torque.valid);
    QVERIFY(fx.torque.requests() > 0);
    double shown = -1;
    double kept = -2;
    bool peakHolds = false;
    auto c = QObject::connect(w, &TestRun::tickFinished, w, [&] {
        shown = w->RPMNumLED->Value().toDouble();
        kept = fx.st().ActualRpm;
        peakHolds = fx.st().PeakRpm >= fx.st().ActualRpm
            && w->MaxRpmNumLED->Value().toDouble() == double(fx.st().PeakRpm);
    });
    QVERIFY2(fx.ticks(2), fx.why());
    QObject::disconnect(c);
    QCOMPARE(shown, kept);
    QVERIFY(peakHolds);
    QVERIFY(w->TurbineStateLabel->text().startsWith(QLatin1String("( ")));

    QCOMPARE(nested, 0);
    w->TorqueCom_Text->setText(QStringLiteral("4"));
    // The three meter ports, as the window leaves them when it unloads.
    QStringList leftOpen{QStringLiteral("<not unloaded>")};
    QObject::connect(w, &PatternWindow::unloaded, w, [&] {
        leftOpen.clear();
        for (MeterPort *m : {&w->ForceCOM, &w->TorqueCOM, &w->PressureCOM})
            if (m->PortOpen())
                leftOpen << QStringLiteral("COM%1").arg(m->PortNumber());
    });
    QTest::mouseClick(w->Command1, Qt::LeftButton); // "Exit"
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "\"Exit\" did not end the window");
    QVERIFY(fx.window->Command1->isEnabled());
    QVERIFY(fx.window->Timer1.isActive());
    SettingsStore &s = fx.settings.store();
    QCOMPARE(s.GetSetting("RS232", "ForceComPort", QString()), QStringLiteral(" 2"));
    QCOMPARE(s.GetSetting("RS232", "TorqueComPort", QString()), QStringLiteral(" 4"));
    QCOMPARE(s.GetSetting("RS232", "PressureComPort", QString()), QStringLiteral(" 3"));
    // The meters' ports are free again: another program may open them.
    QVERIFY2(leftOpen.isEmpty(), qPrintable(leftOpen.join(' ')));
    const QList<std::pair<int, QString>> meters{{2, fx.force.devicePath()},
                                                {3, fx.pressure.devicePath()},
                                                {4, fx.torque.devicePath()}};
    for (const auto &[port, device] : meters) {
        MeterPort again;
        QVERIFY2(again.OpenPort(port, 9600),
                 qPrintable(QStringLiteral("COM%1 (%2) did not open again: %3")
                                .arg(port)
                                .arg(device, QString::fromLocal8Bit(LockHolder(device)))));
    }
}

// "Set Rpm" and "Set %" before one tick: both lines before that tick's
// own, in the order of the clicks, then one refresh.
void TestTestRun::oneTickWithBothSetPoints()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    w->RpmSetText->setText(QStringLiteral("75000"));
    w->RpmPercText->setText(QStringLiteral("30"));
    const QStringList lines = fx.nextTickLines([&] {
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        QTest::mouseClick(w->Command12, Qt::LeftButton);
    });
    QCOMPARE(lines, (QStringList{"1,WRP,75000", "1,WPE,30", "1,RAC,1", "1,RFI,1", "1,RS1,1"}));
    // Served once: the next tick sends neither again.
    const QStringList after = fx.nextTickLines([] {});
    QVERIFY2(after.filter(QRegularExpression("^1,W(RP|PE),")).isEmpty(), qPrintable(after.join('|')));
    // A flag set twice before its tick is served once; 0 % keeps its digit.
    const QStringList zero = fx.nextTickLines([&] {
        QTest::mouseClick(w->Command16, Qt::LeftButton);
        QTest::mouseClick(w->Command16, Qt::LeftButton);
    });
    QCOMPARE(zero.count(QStringLiteral("1,WPE,0")), 1);
    QVERIFY(zero.indexOf(QStringLiteral("1,WPE,0")) < zero.indexOf(QStringLiteral("1,RAC,1")));
}

// The value checked at the click is the value sent: an edit before the
// tick changes nothing, and a text is read the way the line is built.
void TestTestRun::setPointCheckedIsSent()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    w->RpmPercText->setText(QStringLiteral("50"));
    w->RpmSetText->setText(QStringLiteral("60000"));
    const QStringList lines = fx.nextTickLines([&] {
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        w->RpmPercText->setText(QStringLiteral("150"));
        w->RpmSetText->setText(QStringLiteral("1200000"));
    });
    // In the order of the clicks.
    QCOMPARE(lines.mid(0, 2), (QStringList{"1,WPE,50", "1,WRP,60000"}));

    // Texts the line would read otherwise than the check: refused, nothing
    // sent (an exponent, a decimal comma, a group separator, a sign).
    for (const QString &text : {QStringLiteral("1200000e-1"), QStringLiteral("60000,5"),
                                QStringLiteral("60,000"), QStringLiteral("-0")}) {
        w->RpmSetText->setText(text);
        const int messages = int(fx.ui.messages.size());
        const QStringList refused =
            fx.nextTickLines([&] { QTest::mouseClick(w->Command14, Qt::LeftButton); });
        QVERIFY2(refused.filter(QStringLiteral("1,WRP,")).isEmpty(), qPrintable(text));
        QCOMPARE(fx.ui.messages.size(), messages + 1);
    }
    // A set point rounds as its line does: 119999.6 goes out as 120000.
    w->RpmSetText->setText(QStringLiteral("119999.6"));
    QCOMPARE(fx.nextTickLines([&] { QTest::mouseClick(w->Command14, Qt::LeftButton); }).value(0),
             QStringLiteral("1,WRP,120000"));
    w->RpmSetText->setText(QStringLiteral("120000.6"));
    QVERIFY(fx.nextTickLines([&] { QTest::mouseClick(w->Command14, Qt::LeftButton); })
                .filter(QStringLiteral("1,WRP,")).isEmpty());
}

// "+" and "-" move the whole percentage by their steps, halves to even,
// within 0 to 100, and send it on the next tick.
void TestTestRun::plusMinusButtons()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    struct Row { QString percent; QString step; bool up; QString shown; QString line; };
    const QList<Row> rows = {
        {"98", "5", true, " 100", "1,WPE,100"},
        {"3", "10", false, " 0", "1,WPE,0"},
        {"30", "2.5", true, " 32", "1,WPE,32"},
        {"31", "2.5", true, " 34", "1,WPE,34"},
        {"50", "-5", true, " 45", "1,WPE,45"},
    };
    for (const Row &r : rows) {
        w->RpmPercText->setText(r.percent);
        (r.up ? w->IncrPerc_Text : w->DecrPerc_Text)->setText(r.step);
        const QStringList lines = fx.nextTickLines(
            [&] { QTest::mouseClick(r.up ? w->Command10 : w->Command11, Qt::LeftButton); });
        QCOMPARE(w->RpmPercText->text(), r.shown);
        QCOMPARE(lines.value(0), r.line);
    }
}

// The engine values as the ECU reports them, kept as the window shows them.
void TestTestRun::engineValuesRounded()
{
    StandFx fx;
    fx.ecu->setEngineFrozen(true);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    struct Row { double rpm; double shaft; int state; double shownRpm; double shownShaft; QString label; };
    const QList<Row> rows = {
        {123456, 12345, 30, 123400, 12340, QStringLiteral("( 22)= ")},
        {12345, 999, 7, 12300, 990, QStringLiteral("( 7)= RUN...")},
    };
    for (const Row &row : rows) {
        sim::SimLive l = fx.ecu->liveValues();
        l.rpm = row.rpm;
        l.shaftRpm = row.shaft;
        l.state = row.state;
        l.setRpm = 77777;
        fx.ecu->setLiveValues(l);
        QVERIFY(waitUntil([&] { return w->RPMNumLED->Value().toDouble() == row.shownRpm; }, 5000));
        QVERIFY2(fx.ticks(2), fx.why());
        QCOMPARE(w->PropNumLED->Value().toDouble(), row.shownShaft);
        QCOMPARE(w->TurbineStateLabel->text(), row.label);
        QCOMPARE(fx.st().EcuSetRpm, 77700.0f);
    }
    // A peak stays at the highest value.
    QCOMPARE(w->MaxRpmNumLED->Value().toDouble(), 123400.0);
}

// Typed set points outside what the ECU takes are refused before anything
// is sent; good ones go out.
void TestTestRun::setPointsRefused()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    struct Case { QPushButton *button; QLineEdit *text; QString value; };
    const QList<Case> refused = {
        {w->Command12, w->RpmPercText, QStringLiteral("150")},
        {w->Command12, w->RpmPercText, QStringLiteral("-20")},
        {w->Command12, w->RpmPercText, QStringLiteral("abc")},
        {w->Command14, w->RpmSetText, QString()},
        {w->Command14, w->RpmSetText, QStringLiteral("130000")}, // above "RPM Maximum"
    };
    for (const Case &c : refused) {
        c.text->setText(c.value);
        const int messages = fx.ui.messages.size();
        const QStringList lines = fx.nextTickLines([&] { QTest::mouseClick(c.button, Qt::LeftButton); });
        QVERIFY2(lines.filter(QRegularExpression("^1,W(PE|RP),")).isEmpty(), qPrintable(c.value));
        QCOMPARE(fx.ui.messages.size(), messages + 1);
    }
    QVERIFY(fx.ui.lastMessage().startsWith(QLatin1String("Set Rpm")));
    w->RpmSetText->setText(QStringLiteral("0"));
    QCOMPARE(fx.nextTickLines([&] { QTest::mouseClick(w->Command14, Qt::LeftButton); }).value(0),
             QStringLiteral("1,WRP,"));
    w->RpmSetText->setText(QStringLiteral("120000"));
    QCOMPARE(fx.nextTickLines([&] { QTest::mouseClick(w->Command14, Qt::LeftButton); }).value(0),
             QStringLiteral("1,WRP,120000"));
}

// "Set" writes the serial number with the ECU's own pilot name, then the
// service line; the settings learn it once the ECU took the write.
void TestTestRun::serialWriteKeepsPilotName()
{
    StandFx fx;
    sim::SimIdentity id = fx.ecu->identity();
    id.pilotName = QStringLiteral("Hanna");
    fx.ecu->setIdentity(id);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    w->SerialNumberText->setText(QStringLiteral("TS-0815"));
    const QStringList lines = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QCOMPARE(lines.mid(0, 3), (QStringList{"1,RSN,1", "1,WSN,TS-0815,Hanna", "1,SER,51,TS-0815,2853"}));
    QCOMPARE(fx.ecu->identity().serNo, QStringLiteral("TS-0815"));
    QCOMPARE(fx.ecu->identity().pilotName, QStringLiteral("Hanna"));
    QCOMPARE(fx.module->identity.SerNo, QStringLiteral("TS-0815"));
    QCOMPARE(fx.settings.store().GetSetting("Settings", "SerNo", QString()), QStringLiteral("TS-0815"));
    QVERIFY(w->StatusLabel->text().contains(QLatin1String("written")));
    QVERIFY(!w->StatusLabel->text().contains(QLatin1String("NOT")));

    // An ECU that keeps no pilot name answers the serial number alone; the
    // write still goes out, with an empty pilot field.
    id = fx.ecu->identity();
    id.typeText = QStringLiteral("KVT-ECU");
    fx.ecu->setIdentity(id);
    SimReply serialOnly;
    serialOnly.fields = QStringList{QStringLiteral("TS-0815")};
    fx.ecu->setReply(QStringLiteral("1,RSN,1"), serialOnly);
    WAIT_FOR(fx.module->identity.EcuTypeText == QLatin1String("KVT-ECU"),
             "the window's link check never read the new ECU type");
    w->SerialNumberText->setText(QStringLiteral("TS-0816"));
    const QStringList plain = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QCOMPARE(plain.mid(0, 3), (QStringList{"1,RSN,1", "1,WSN,TS-0816,", "1,SER,51,TS-0816,2853"}));
    QCOMPARE(fx.module->identity.SerNo, QStringLiteral("TS-0816"));
    fx.ecu->clearReply(QStringLiteral("1,RSN,1"));

    // "Read" takes the ECU's answer into the text.
    w->SerialNumberText->setText(QStringLiteral("typed"));
    fx.nextTickLines([&] { QTest::mouseClick(w->Command23, Qt::LeftButton); });
    QCOMPARE(w->SerialNumberText->text(), QStringLiteral("TS-0816"));
}

void TestTestRun::serialWriteRefusals()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    const QString serial = fx.ecu->identity().serNo;
    // Texts that would change the line's fields, or that the port cannot
    // carry as typed, never go out.
    for (const QString &bad : {QStringLiteral("A,1"), QStringLiteral("A\r1"), QString(),
                               QStringLiteral("SN\u03a91")}) {
        w->SerialNumberText->setText(bad);
        const QStringList lines = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
        QVERIFY(lines.filter(QStringLiteral("SN,")).isEmpty());
        QVERIFY(lines.filter(QStringLiteral("SER")).isEmpty());
    }
    QCOMPARE(fx.ecu->identity().serNo, serial);

    // The ECU refuses the write: said so, and neither the program nor the
    // settings take the new number.
    SimReply refused;
    refused.status = QStringLiteral("PA");
    fx.ecu->setReply(QStringLiteral("WSN"), refused);
    const QString before = fx.settings.store().GetSetting("Settings", "SerNo", QString());
    w->SerialNumberText->setText(QStringLiteral("NEW1"));
    const QStringList lines = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QVERIFY(lines.filter(QStringLiteral("SER,51")).isEmpty());
    QCOMPARE(fx.module->identity.SerNo, serial);
    QCOMPARE(fx.settings.store().GetSetting("Settings", "SerNo", QString()), before);
    QVERIFY(fx.ui.lastMessage().startsWith(QLatin1String("Serial number NOT written")));

    // The write taken, the service line refused: the ECU holds the new
    // number, and the window says what did not go through.
    fx.ecu->clearReply(QStringLiteral("WSN"));
    fx.ecu->setReply(QStringLiteral("SER"), refused);
    w->SerialNumberText->setText(QStringLiteral("NEW2"));
    const QStringList half = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QCOMPARE(half.filter(QStringLiteral("SER,51,NEW2")).size(), 1);
    QCOMPARE(fx.ecu->identity().serNo, QStringLiteral("NEW2"));
    QCOMPARE(fx.module->identity.SerNo, QStringLiteral("NEW2"));
    QCOMPARE(fx.settings.store().GetSetting("Settings", "SerNo", QString()), QStringLiteral("NEW2"));
    QCOMPARE(fx.ui.lastMessage(),
             QStringLiteral("Serial number NEW2 written, but the ECU did not accept the service line."));
    fx.ecu->clearReply(QStringLiteral("SER"));

    // Without the service guard configured nothing goes out at all.
    fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"), QString());
    const QStringList unguarded = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QVERIFY(unguarded.filter(QRegularExpression("^1,(RSN|WSN|SER)")).isEmpty());
    QVERIFY(fx.ui.lastMessage().contains(ServiceGuardMissingText()));
    fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"), QStringLiteral("2853"));

    // No pilot name to keep: nothing is written.
    fx.ecu->clearReply(QStringLiteral("WSN"));
    fx.ecu->setReply(QStringLiteral("RSN"), silentReply());
    const QStringList unread = fx.nextTickLines([&] { QTest::mouseClick(w->Command22, Qt::LeftButton); });
    QVERIFY(unread.filter(QStringLiteral("WSN")).isEmpty());
    QCOMPARE(fx.ecu->identity().serNo, QStringLiteral("NEW2"));
}

// "Set" while the ECU's identity is not read (or read without the pilot
// name): the pilot name comes from the ECU's own answer to "1,RSN,1", and
// without it nothing is written.
void TestTestRun::serialWriteWithIdentityUnread()
{
    StandFx fx;
    sim::SimIdentity id = fx.ecu->identity();
    id.pilotName = QStringLiteral("Hanna");
    fx.ecu->setIdentity(id);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    const QString serial = fx.ecu->identity().serNo;
    struct Row { QString type; bool answerHasPilot; QStringList lines; };
    const QList<Row> rows = {
        {QString(), false, {"1,RSN,1"}},
        {QStringLiteral("KVT-ECU IV-r"), false, {"1,RSN,1"}},
        {QString(), true, {"1,RSN,1", "1,WSN,TS-0815,Hanna", "1,SER,51,TS-0815,2853"}},
    };
    for (const Row &row : rows) {
        SimReply serialOnly;
        serialOnly.fields = QStringList{fx.ecu->identity().serNo};
        if (row.answerHasPilot)
            fx.ecu->clearReply(QStringLiteral("1,RSN,1"));
        else
            fx.ecu->setReply(QStringLiteral("1,RSN,1"), serialOnly);
        w->SerialNumberText->setText(QStringLiteral("TS-0815"));
        const QStringList lines = fx.nextTickLines([&] {
            fx.module->identity.EcuTypeText = row.type;
            QTest::mouseClick(w->Command22, Qt::LeftButton);
        });
        QCOMPARE(lines.mid(0, row.lines.size()), row.lines);
        QVERIFY2(lines.filter(QStringLiteral("WSN")).size() == row.lines.filter(QStringLiteral("WSN")).size(),
                 qPrintable(lines.join('|')));
        QCOMPARE(fx.ecu->identity().pilotName, QStringLiteral("Hanna"));
        if (!row.answerHasPilot) {
            QCOMPARE(fx.ecu->identity().serNo, serial);
            QVERIFY(fx.ui.lastMessage().contains(QLatin1String("pilot name")));
        }
    }
    QCOMPARE(fx.ecu->identity().serNo, QStringLiteral("TS-0815"));
}

// Replies that did not come, or came with an error status, change nothing:
// the set rpm is not taken from another reply, the serial number stays.
void TestTestRun::unansweredRepliesLeaveValues()
{
    StandFx fx;
    fx.ecu->setEngineFrozen(true);
    sim::SimLive l = fx.ecu->liveValues();
    l.setRpm = 50000;
    l.pumpVoltage = 1.5;
    fx.ecu->setLiveValues(l);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    const QString serial = fx.ecu->identity().serNo;
    WAIT_FOR(fx.st().EcuSetRpm == 50000, "the set rpm was never read");
    fx.ecu->setReply(QStringLiteral("1,RFI,1"), silentReply());
    l.setRpm = 70000;
    fx.ecu->setLiveValues(l);
    const int asked = fx.ecu->commandLines().count(QStringLiteral("1,RFI,1"));
    WAIT_FOR(fx.ecu->commandLines().count(QStringLiteral("1,RFI,1")) > asked + 1,
             "\"1,RFI,1\" was not asked again");
    QVERIFY2(fx.ticks(2), fx.why());
    QCOMPARE(fx.st().EcuSetRpm, 50000.0f);
    QCOMPARE(w->FlowNumLED->NumLEDDigitColour(), 33023); // not current
    fx.ecu->clearReply(QStringLiteral("1,RFI,1"));

    for (const QString &status : {QStringLiteral("NA"), QString()}) {
        SimReply r = status.isEmpty() ? silentReply() : SimReply{};
        r.status = status.isEmpty() ? QStringLiteral("OK") : status;
        r.fields = QStringList{QString(), QStringLiteral("x")};
        fx.ecu->setReply(QStringLiteral("1,RSN,1"), r);
        fx.nextTickLines([&] { QTest::mouseClick(w->Command23, Qt::LeftButton); });
        QCOMPARE(fx.module->identity.SerNo, serial);
        QCOMPARE(w->SerialNumberText->text(), serial);
    }
}

// A limit whose parameter the ECU does not have, or that is not answered:
// the texts stay and the window says so; parameter (0, 0) is never read
// in its place.
void TestTestRun::limitReadsWithoutParameter()
{
    StandFx fx;
    QList<sim::SimMenu> menus = fx.ecu->menus();
    menus[0].params[0].name = QStringLiteral("Idle speed");  // no "RPM Minimum"
    menus[0].params[1].name = QStringLiteral("Top speed");   // no "RPM Maximum"
    for (sim::SimMenu &m : menus)                             // no rated thrust
        m.params.removeIf([](const sim::SimParam &p) { return p.name == QLatin1String("Max-Thrust (N)"); });
    fx.ecu->setMenus(menus);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    QCOMPARE(w->IdleRpmText->text(), QStringLiteral("50000"));
    QCOMPARE(w->MaxRpmText->text(), QStringLiteral("125000"));
    QCOMPARE(w->RatedThrust_Text->text(), QString());
    QVERIFY(!w->StatusLabel->text().isEmpty());
    QVERIFY(fx.ecu->commandLines().filter(QStringLiteral("1,RPL, 0, 0")).isEmpty());

    // "Start Engine" asks again; an unanswered read keeps the texts too.
    // (the program's menu store learns the names as a menu read would)
    fx.module->menus.menu(0).ParamName[0] = QStringLiteral("RPM Minimum");
    fx.module->menus.menu(0).ParamName[1] = QStringLiteral("RPM Maximum");
    fx.ecu->setReply(QStringLiteral("RPL"), silentReply());
    fx.ecu->clearReceived();
    QTest::mouseClick(w->Command15, Qt::LeftButton);
    WAIT_FOR(!fx.st().RpmRangeRequest && !fx.module->link.EngineRequestWaiting(),
             "\"Start Engine\" and its limit reads were never served");
    QCOMPARE(w->MaxRpmText->text(), QStringLiteral("125000"));
    // The first read timed out: the window asks nothing more until its
    // link check.
    const QStringList asked = fx.ecu->commandLines();
    QVERIFY2(asked.contains(QStringLiteral("1,RPL, 0, 0")), qPrintable(asked.join('|')));
    QVERIFY2(!asked.contains(QStringLiteral("1,RPL, 0, 1")), qPrintable(asked.join('|')));
    QVERIFY(asked.contains(QStringLiteral("1,TCO,1")));
}

// The ECU goes silent: one "ECU-Disconnected" question, however long it
// stays away; when it is back the window reads its identity and limits.
void TestTestRun::ecuSilentAsksOnceAndRecovers()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    fx.ui.retryAnswers = {true, true, true};
    fx.ecu->setSilent(true);
    WAIT_FOR(fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")),
             "no \"ECU-Disconnected\" came");
    QCOMPARE(fx.ui.messages.last().title, AppTitle());
    // Two more link checks while it is away ask nothing.
    for (int i = 0; i < 2; ++i) {
        const std::optional<bool> found = fx.nextLinkCheck();
        QVERIFY2(found, fx.why());
        QVERIFY(!*found);
    }
    QCOMPARE(fx.ui.messageTexts().count(QStringLiteral("ECU-Disconnected")), 1);
    QVERIFY(fx.stand);

    fx.ecu->clearReceived();
    fx.ecu->setSilent(false);
    WAIT_FOR(fx.module->EcuFound, "the link check never found the ECU again");
    WAIT_FOR(fx.ecu->commandLines().filter(QStringLiteral("1,RPL,")).size() >= 2,
             "the limits were not read again");
    const QStringList lines = fx.ecu->commandLines();
    QVERIFY(lines.indexOf(QStringLiteral("1,RTY,1")) >= 0);
    QVERIFY(lines.indexOf(QStringLiteral("1,RTY,1")) < lines.indexOf(QStringLiteral("1,RAC,1")));
    QCOMPARE(w->ECUInfo->text(), QLatin1String("KVT-ECU IV-r, SN:") + fx.ecu->identity().serNo);
    QCOMPARE(fx.ui.messageTexts().count(QStringLiteral("ECU-Disconnected")), 1);
}

void TestTestRun::ecuLostCancelCloses()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ui.retryAnswers.clear(); // Cancel
    fx.ecu->setSilent(true);
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "Cancel on \"ECU-Disconnected\" did not close the window");
    QCOMPARE(fx.ui.messageTexts().count(QStringLiteral("ECU-Disconnected")), 1);
    QVERIFY(fx.window->Command1->isEnabled());
}

// A meter that stops sending, or sends no reading: "----", no peak, the
// window goes on; once it sends again its reading is back.
void TestTestRun::meterFailureShownAsFailed()
{
    StandFx fx;
    fx.force.setValue(50);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    WAIT_FOR(fx.st().PeakThrust == 50.0f, "the force meter's 50 N never came");
    w->ForceCOM.lineTimeoutMs = 300;
    w->TorqueCOM.answerTimeoutMs = 200;
    fx.force.setValue(90);
    fx.force.setSilent(true);
    fx.torque.setTorqueAnswer(QByteArray::fromHex("0000c07f")); // NaN
    fx.pressure.setLine("garbage\r");
    WAIT_FOR(w->ForceNumLED->Value().toString() == QLatin1String("----"), "force not shown failed");
    WAIT_FOR(w->TorqueNumLED->Value().toString() == QLatin1String("----"), "torque not shown failed");
    WAIT_FOR(w->PressureNumLED->Value().toString() == QLatin1String("----"), "pressure not shown failed");
    QVERIFY(!fx.st().Force.valid && !fx.st().Torque.valid && !fx.st().Pressure.valid);
    QCOMPARE(fx.st().PeakThrust, 50.0f);
    QVERIFY2(fx.ticks(3), fx.why()); // the loop goes on
    fx.force.setSilent(false);
    WAIT_FOR(fx.st().PeakThrust == 90.0f, "the force meter's reading did not come back");
}

// Checking "Use Force Meter" with a port that is not there: one beep, the
// box unchecks itself, the number is kept in the program, not stored.
void TestTestRun::useBoxOnMissingPort()
{
    StandFx fx;
    fx.settings.mapCom(9, QStringLiteral("/nonexistent/delmora-force"));
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    QTest::mouseClick(w->UseForceMeter_Check, Qt::LeftButton); // off
    QVERIFY(!w->ForceCOM.PortOpen());
    w->ForceCom_Text->setText(QStringLiteral("9"));
    const int beeps = fx.ui.beeps;
    QTest::mouseClick(w->UseForceMeter_Check, Qt::LeftButton); // on
    QCOMPARE(fx.ui.beeps, beeps + 1);
    QVERIFY(!w->UseForceMeter_Check->isChecked());
    QCOMPARE(fx.module->ForceComPortNo, 9);
    QCOMPARE(fx.settings.store().GetSetting("RS232", "ForceComPort", QString()), QStringLiteral(" 2"));
}

// A meter stored on a port that is not there: two beeps at load (the load's
// own opening and its "Use" box's), its box ends unchecked, the others run.
void TestTestRun::missingMeterAtLoad()
{
    StandFx fx;
    fx.settings.mapCom(9, QStringLiteral("/nonexistent/delmora-pressure"));
    fx.settings.store().SaveSetting(QStringLiteral("RS232"), QStringLiteral("PressureComPort"),
                                    QStringLiteral(" 9"));
    QVERIFY2(fx.startConnected(), fx.why());
    const int beeps = fx.ui.beeps;
    fx.window->Command5->click();
    fx.stand = qobject_cast<TestRun *>(fx.window->openChild());
    QVERIFY(fx.stand);
    WAIT_FOR(!fx.stand || fx.stand->loadDone(), "the window did not load");
    QVERIFY(fx.stand);
    QCOMPARE(fx.ui.beeps, beeps + 2);
    QCOMPARE(fx.stand->PressureCom_Text->text(), QStringLiteral(" 9"));
    QVERIFY(!fx.stand->UsePressureMeter_Check->isChecked());
    QVERIFY(fx.stand->UseForceMeter_Check->isChecked());
    WAIT_FOR(fx.st().Force.valid, "the force meter was never read");
    QVERIFY(!fx.st().Pressure.valid);
}

// The port dialog: the ECU's port and missing ports cannot be chosen; the
// choice moves the meter, shows in the window and is what gets stored.
void TestTestRun::forcePortDialog()
{
    StandFx fx;
    SimInstrument second(SimInstrument::Kind::NewForce, DeviceLink("force"));
    second.setValue(321);
    fx.settings.mapCom(5, second.devicePath());
    for (int n : {6, 7, 8, 9, 10})
        fx.settings.mapCom(n, QStringLiteral("/nonexistent/delmora-%1").arg(n));
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    w->ComPortSetupForce->trigger();
    RS232ForceSetup *d = w->forceSetup();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Force meter Communication settings"));
    QVERIFY(!d->ComPort[0]->isEnabled()); // the ECU's
    QVERIFY(d->ComPort[1]->isEnabled() && d->ComPort[1]->isChecked());
    QVERIFY(d->ComPort[4]->isEnabled());
    for (int i = 5; i < 10; ++i)
        QVERIFY(!d->ComPort[size_t(i)]->isEnabled());
    QVERIFY(w->ForceCOM.PortOpen() && w->ForceCOM.PortNumber() == 2);

    QTest::mouseClick(d->ComPort[4], Qt::LeftButton);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    WAIT_FOR(!w->forceSetup(), "the port dialog did not close");
    QCOMPARE(w->ForceCom_Text->text(), QStringLiteral(" 5"));
    QCOMPARE(fx.module->ForceComPortNo, 5);
    WAIT_FOR(fx.st().Force.valid && fx.st().Force.value == 321.0f, "the meter on COM5 was never read");
    QVERIFY2(fx.closeStand(), fx.why());
    QCOMPARE(fx.settings.store().GetSetting("RS232", "ForceComPort", QString()), QStringLiteral(" 5"));
    QCOMPARE(fx.module->ForceComPortNo, 5);
}

void TestTestRun::logDataNow()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    QList<int> logged;
    w->steps.writeData2Protocol = [&](TestRun &t) { logged << t.state().LogSeqNo; };
    w->SerialNumberText->setText(QString());
    QTest::mouseClick(w->Command19, Qt::LeftButton);
    QCOMPARE(fx.ui.lastMessage(), QStringLiteral("Enter serial number!"));
    QVERIFY(logged.isEmpty());
    w->SerialNumberText->setText(QStringLiteral("4711"));
    QTest::mouseClick(w->Command19, Qt::LeftButton);
    QTest::mouseClick(w->Command19, Qt::LeftButton);
    QCOMPARE(logged, (QList<int>{1, 2}));
    // The number stops at the top of its 16-bit range.
    logged.clear();
    fx.st().LogSeqNo = 32766;
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w->Command19, Qt::LeftButton);
    QCOMPARE(logged, (QList<int>{32766, 32767, 32767}));
    QCOMPARE(fx.st().LogSeqNo, 32767);
}

// A close while the window's first exchange waits on a slow ECU, at real
// wire timing: the window goes within a second, a stop given just before
// the close still goes out once, and the link is free afterwards.
void TestTestRun::closeDuringFirstExchange()
{
    sim::SimEcu::Options o;
    o.wireTime = true;
    StandFx fx(o, 1.0);
    QVERIFY2(fx.startConnected(), fx.why());
    fx.ecu->setReplyDelayMs(400);
    fx.ecu->clearReceived();
    fx.window->Command5->click();
    fx.stand = qobject_cast<TestRun *>(fx.window->openChild());
    QVERIFY(fx.stand);
    WAIT_FOR(!fx.ecu->commandLines().isEmpty(), "the window sent nothing");
    QTest::mouseClick(fx.stand->Command13, Qt::LeftButton); // "Stop Engine"
    QElapsedTimer t;
    t.start();
    fx.stand->close();
    WAIT_FOR(fx.stand.isNull(), "the window did not close");
    QVERIFY2(t.elapsed() < 2500, QByteArray::number(t.elapsed()));
    WAIT_FOR(fx.linkFree(), "the link was not given back");
    QCOMPARE(fx.ecu->commandLines().count(QStringLiteral("1,TCO,0")), 1);
    QVERIFY(fx.window->Command5->isEnabled());
}

// The longest wait of a tick: three silent meters. A close cuts it short.
void TestTestRun::closeDuringSilentMeterRead()
{
    StandFx fx;
    fx.force.setSilent(true);
    fx.pressure.setSilent(true);
    fx.torque.setSilent(true);
    QVERIFY2(fx.open(), fx.why());
    QVERIFY2(fx.ticks(1), fx.why());
    // Long meter time-outs: only the close can end the read in time.
    for (MeterPort *m : {&fx.stand->ForceCOM, &fx.stand->PressureCOM})
        m->lineTimeoutMs = 20000;
    fx.stand->TorqueCOM.answerTimeoutMs = 20000;
    WAIT_FOR(fx.stand->PressureCOM.Busy() || fx.stand->ForceCOM.Busy() || fx.stand->TorqueCOM.Busy(),
             "the window never read a meter");
    QElapsedTimer t;
    t.start();
    fx.stand->close();
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "the window did not close");
    QVERIFY2(t.elapsed() < 1000, QByteArray::number(t.elapsed()));
}

// The ECU falls silent and the window is asked to go while a poll waits
// out its time-outs (real timing), by the close box or "Exit": the tick
// asks nothing more, a stop given just before goes out in the closing
// lines (one transaction), no question comes up in the closing window, and
// the link is free afterwards.
void TestTestRun::closeOnSilentEcu_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<int>("boundMs");
    // The bounds: the window goes at once and the poll on the wire is cut
    // short; the stop, a closing line, waits at most for the cut poll's echo
    // (2 s) and then briefly for its own from an ECU known to be silent.
    QTest::newRow("close box") << false << false << 1500;
    QTest::newRow("Exit") << true << false << 1500;
    QTest::newRow("close box right after Stop Engine") << false << true << 4000;
}

void TestTestRun::closeOnSilentEcu()
{
    QFETCH(bool, byExit);
    QFETCH(bool, stopFirst);
    QFETCH(int, boundMs);
    StandFx fx({}, 1.0);
    QVERIFY2(fx.open(), fx.why());
    fx.ui.retryAnswers = {true};
    QVERIFY2(fx.ticks(1), fx.why());
    // Between two ticks: the next tick's poll meets the silence.
    fx.st().LinkCheckTicks = 0;
    fx.ecu->setSilent(true);
    fx.ecu->clearReceived();
    WAIT_FOR(fx.ecu->commandLines().contains(QStringLiteral("1,RAC,1")), "no poll went out");
    const int before = int(fx.ecu->commandLines().size());
    if (stopFirst)
        QTest::mouseClick(fx.stand->Command13, Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    if (byExit)
        QTest::mouseClick(fx.stand->Command1, Qt::LeftButton);
    else
        fx.stand->close();
    WAIT_FOR(fx.stand.isNull() || !fx.stand->isVisible(), "the window stayed on screen");
    QVERIFY2(t.elapsed() < 1000, QByteArray::number(t.elapsed()));
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "the window did not close");
    QVERIFY2(t.elapsed() < boundMs, QByteArray::number(t.elapsed()));
    // Nothing of the tick after the click: only the poll on the wire, cut
    // short and never sent again, and the stop, once.
    const QStringList after = fx.ecu->commandLines().mid(before);
    const QStringList others = QStringList(after).filter(
        QRegularExpression(QStringLiteral("^(?!1,TCO,0$)")));
    QVERIFY2(others.isEmpty(), qPrintable(after.join('|')));
    QCOMPARE(int(after.count(QStringLiteral("1,TCO,0"))), stopFirst ? 1 : 0);
    QVERIFY(!fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")));
    QVERIFY(fx.window->Command5->isEnabled());
}

// A button pressed just before the close, with no tick in between: the
// closing lines send a stop once; a start or a set point is never sent to
// an engine nobody watches, and a serial read is dropped.
void TestTestRun::engineButtonJustBeforeClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<QStringList>("closingLines");
    QTest::newRow("Start Engine") << "Start Engine" << false << QStringList{};
    QTest::newRow("Start Engine, then Exit") << "Start Engine" << true << QStringList{};
    QTest::newRow("Stop Engine") << "Stop Engine" << false << QStringList{"1,TCO,0"};
    QTest::newRow("Stop Engine, then Exit") << "Stop Engine" << true << QStringList{"1,TCO,0"};
    QTest::newRow("Set %") << "Set %" << false << QStringList{};
    QTest::newRow("Read") << "Read" << false << QStringList{};
}

void TestTestRun::engineButtonJustBeforeClose()
{
    QFETCH(QString, button);
    QFETCH(bool, byExit);
    QFETCH(QStringList, closingLines);
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    QPushButton *pressed = nullptr;
    for (QPushButton *b : fx.stand->findChildren<QPushButton *>())
        if (b->text() == button)
            pressed = b;
    QVERIFY(pressed);
    bool done = false;
    auto c = QObject::connect(fx.stand, &TestRun::tickFinished, fx.stand, [&] {
        if (done)
            return;
        done = true;
        fx.ecu->clearReceived();
        pressed->click();
        if (byExit)
            fx.stand->Command1->click();
        else
            fx.stand->close();
    });
    WAIT_FOR(done, "no tick came");
    QObject::disconnect(c);
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "the window did not close");
    QCOMPARE(fx.ecu->commandLines(), closingLines);
}

// The ECU falls silent (real timing): the poll stops at its first time-out
// instead of asking the next values, the next tick checks the link, and
// "ECU-Disconnected" comes within that one poll's time-outs and the probe.
void TestTestRun::silentEcuNoticedAtOnce()
{
    StandFx fx({}, 1.0);
    QVERIFY2(fx.open(), fx.why());
    fx.ui.retryAnswers = {true};
    QElapsedTimer t;
    fx.afterThisTick([&] {
        fx.st().LinkCheckTicks = 0;
        fx.ecu->clearReceived();
        fx.ecu->setSilent(true);
        t.start();
    });
    WAIT_FOR(fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")),
             "no \"ECU-Disconnected\" came");
    const qint64 noticed = t.elapsed();
    // The poll's one 2-s echo time-out, then the 1.1-s probe: about 3.2 s.
    // A second try of the poll would add 2.1 s, waiting for the next regular
    // link check instead 2.6 s.
    qInfo("\"ECU-Disconnected\" came %lld ms after the ECU fell silent", noticed);
    QVERIFY2(noticed < 5000, QByteArray::number(noticed));
    const QStringList asked = fx.ecu->commandLines();
    QVERIFY2(asked.count(QStringLiteral("1,RAC,1")) == 1, qPrintable(asked.join('|')));
    QVERIFY2(!asked.contains(QStringLiteral("1,RFI,1")) && !asked.contains(QStringLiteral("1,RS1,1")),
             qPrintable(asked.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU falls silent at the refresh's first read, at its last and at a
// limit read, at the link's real time-outs: the engine values are greyed
// within 3 s of the silence's first line, stay so while "ECU-Disconnected"
// is up, and are live again with the first refresh answered in full.
// Faults caught: a silent limit read leaving the values green behind the
// question; the mark waiting for retries.
void TestTestRun::silenceMarksEngineValuesWithinThreeSeconds_data()
{
    QTest::addColumn<QString>("silentFrom");
    QTest::newRow("the refresh's first read") << "RAC";
    QTest::newRow("the refresh's last read") << "RS1";
    QTest::newRow("a limit read") << "RPL";
}
void TestTestRun::silenceMarksEngineValuesWithinThreeSeconds()
{
    QFETCH(QString, silentFrom);
    QElapsedTimer sinceFixture; // started before the simulator's clock
    sinceFixture.start();
    StandFx fx({}, 1.0);
    QVERIFY2(fx.open(), fx.why());
    TestRun *w = fx.stand;
    const auto marked = [&](bool old) {
        for (QWidget *v : {static_cast<QWidget *>(w->RPMNumLED), static_cast<QWidget *>(w->EGTNumLED),
                           static_cast<QWidget *>(w->FlowNumLED), static_cast<QWidget *>(w->TurbineStateLabel)})
            if ((v->graphicsEffect() != nullptr) != old)
                return false;
        return fx.st().EngineValuesCurrent != old;
    };
    WAIT_FOR(marked(false), "the values of an answering ECU are not shown as current");
    fx.ui.holdBoxes = true;
    // A failed check leaves no question open behind it.
    const auto letGo = qScopeGuard([&] {
        fx.ui.holdBoxes = false;
        while (fx.ui.answerBox(false)) {
        }
    });
    const qsizetype before = fx.ecu->received().size();
    fx.afterThisTick([&] {
        fx.ecu->silenceFrom(silentFrom);
        if (silentFrom == QLatin1String("RPL"))
            fx.st().RpmRangeRequest = true;
    });
    WAIT_FOR(marked(true), "the values were not marked old");
    const qint64 markedAt = sinceFixture.elapsed();
    qint64 silentAt = -1;
    const QList<sim::SimEcu::Line> got = fx.ecu->received();
    for (qsizetype i = before; i < got.size() && silentAt < 0; ++i)
        if (got[i].text().section(QLatin1Char(','), 1, 1) == silentFrom)
            silentAt = got[i].ms;
    QVERIFY2(silentAt >= 0, "marked before the silence");
    qInfo("marked %lld ms after the silence", markedAt - silentAt);
    QVERIFY2(markedAt - silentAt < 3000,
             qPrintable(QStringLiteral("marked %1 ms after the silence").arg(markedAt - silentAt)));
    WAIT_FOR(fx.ui.boxesUp().contains(QStringLiteral("ECU-Disconnected")), "no \"ECU-Disconnected\" came");
    QVERIFY(marked(true));
    fx.ecu->setSilent(false);
    QVERIFY(fx.ui.answerBox(true));
    fx.ui.holdBoxes = false;
    WAIT_FOR(marked(false), "the values did not come back live");
    QVERIFY2(fx.closeStand(), fx.why());
}

// Engine buttons clicked while the port is gone: the stop is kept and goes
// out once, as soon as the port is back; a start or a set point is dropped
// and said so, never sent later when nobody expects it.
void TestTestRun::engineButtonsWhileThePortIsGone()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    QVERIFY2(fx.unplugged(), fx.why());
    const QString status = QStringLiteral("\"%1\" was not sent: RS232 Error");
    fx.stand->RpmSetText->setText(QStringLiteral("50000"));
    fx.stand->Command14->click(); // "Set Rpm"
    WAIT_FOR(fx.stand->StatusLabel->text().startsWith(QLatin1String("Set Rpm not sent: RS232 Error")),
             qPrintable(fx.stand->StatusLabel->text()));
    fx.stand->Command15->click(); // "Start Engine"
    WAIT_FOR(fx.stand->StatusLabel->text().startsWith(QLatin1String("Start Engine not sent: RS232 Error")),
             qPrintable(fx.stand->StatusLabel->text()));
    fx.stand->Command13->click(); // "Stop Engine"
    WAIT_FOR(fx.stand->StatusLabel->text().startsWith(status.arg("Stop Engine")),
             qPrintable(fx.stand->StatusLabel->text()));
    QVERIFY(fx.ticks(3));
    fx.ecu->clearReceived();
    fx.ecu->plugIn();
    WAIT_FOR(fx.ecu->commandLines().contains(QStringLiteral("1,TCO,0")), "the stop never went out");
    QVERIFY(fx.ticks(5));
    // Confirmed: "was not sent" is not left standing.
    QVERIFY2(!fx.stand->StatusLabel->text().contains(QLatin1String("Stop Engine")),
             qPrintable(fx.stand->StatusLabel->text()));
    const QStringList sent = fx.ecu->commandLines();
    QCOMPARE(sent.count(QStringLiteral("1,TCO,0")), 1);
    QVERIFY2(!sent.contains(QStringLiteral("1,TCO,1")), qPrintable(sent.join('|')));
    QVERIFY2(sent.filter(QStringLiteral("1,WRP,")).isEmpty(), qPrintable(sent.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU stops answering (silent, or echoing without an answer) and the
// user clicks "Stop Engine" while the tick waits on it (real timing): the
// wait gives way, and the stop is the next line on the wire, within 2.5 s,
// before any poll, probe or identity read. Unconfirmed, it is said so and
// goes again; once the ECU is back it is sent and confirmed, and the window
// stops saying so.
void TestTestRun::stopGoesFirstAndIsOwedUntilConfirmed_data()
{
    QTest::addColumn<bool>("echoOnly");
    QTest::newRow("silent ECU") << false;
    QTest::newRow("ECU that echoes only") << true;
}
void TestTestRun::stopGoesFirstAndIsOwedUntilConfirmed()
{
    QFETCH(bool, echoOnly);
    StandFx fx({}, 1.0);
    QVERIFY2(fx.open(), fx.why());
    fx.ui.retryAnswers = QList<bool>(1000, true);
    bool armed = false;
    fx.afterThisTick([&] {
        armed = true;
        fx.ecu->clearReceived();
        if (echoOnly)
            fx.ecu->setEchoWithoutReply(true);
        else
            fx.ecu->setSilent(true);
    });
    // A line is under way that will get no answer.
    WAIT_FOR(armed && !fx.ecu->commandLines().isEmpty(), "the window sent nothing");
    const int before = int(fx.ecu->lines().size());
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(fx.stand->Command13, Qt::LeftButton); // "Stop Engine"
    WAIT_FOR(fx.ecu->lines().contains(QStringLiteral("1,TCO,0")), "the stop never went out");
    const qint64 took = t.elapsed();
    qInfo("the stop went out %lld ms after the click", took);
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    const QStringList lines = fx.ecu->lines();
    QVERIFY2(lines.indexOf(QStringLiteral("1,TCO,0")) <= before,
             qPrintable(lines.join('|') + QStringLiteral(" (%1 before the click)").arg(before)));
    WAIT_FOR(fx.stand->StatusLabel->text().contains(QLatin1String("has not confirmed")),
             qPrintable(fx.stand->StatusLabel->text()));

    // The ECU is back: the stop goes again, is confirmed, and said no more.
    fx.ecu->setSilent(false);
    fx.ecu->setEchoWithoutReply(false);
    fx.ecu->clearReceived();
    WAIT_FOR(fx.ecu->commandLines().contains(QStringLiteral("1,TCO,0")) && fx.ecu->lastTco() == 0,
             "the stop was not sent again once the ECU was back");
    WAIT_FOR(fx.stand->StatusLabel->text().isEmpty(), qPrintable(fx.stand->StatusLabel->text()));
    QVERIFY(!fx.module->link.EngineLinesOwed());
    QVERIFY2(fx.ticks(3), fx.why());
    QCOMPARE(fx.ecu->commandLines().count(QStringLiteral("1,TCO,0")), 1);
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU falls silent at the identity read of a link check (real timing):
// the read is not sent again, the serial number is not asked, and the next
// tick's probe puts "ECU-Disconnected" up about 3.5 s after the ECU went,
// not after every read's tries and the next regular check (12 s).
void TestTestRun::silenceAtTheIdentityReadNoticedOnce()
{
    StandFx fx({}, 1.0);
    QVERIFY2(fx.open(), fx.why());
    fx.ui.retryAnswers = {true};
    fx.afterThisTick([&] {
        fx.ecu->clearReceived();
        fx.ecu->silenceFrom(QStringLiteral("RTY"));
        fx.st().LinkCheckTicks = TestRun::LinkCheckEvery; // the next tick checks the link
    });
    WAIT_FOR(fx.ecu->commandLines().contains(QStringLiteral("1,RTY,1")), "no identity read came");
    QElapsedTimer t;
    t.start();
    WAIT_FOR(fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")),
             "no \"ECU-Disconnected\" came");
    const qint64 noticed = t.elapsed();
    qInfo("\"ECU-Disconnected\" came %lld ms after the ECU fell silent", noticed);
    QVERIFY2(noticed < 5000, QByteArray::number(noticed));
    const QStringList asked = fx.ecu->commandLines();
    QVERIFY2(asked.count(QStringLiteral("1,RTY,1")) == 1, qPrintable(asked.join('|')));
    QVERIFY2(!asked.contains(QStringLiteral("1,RSN,1")), qPrintable(asked.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU answers "Set %" late, after the link has given up on it; "Start
// Engine" follows at once, and the late answer lands between the start's
// send and its echo: it is passed over, and the start goes out once.
void TestTestRun::lateReplyBeforeTheStartsEcho()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    SimReply late = SimReply::ok();
    late.delayMs = 400; // the reply time-out is 250 ms here
    fx.ecu->setReply(QStringLiteral("WPE"), late);
    fx.ecu->clearReceived();
    fx.stand->RpmPercText->setText(QStringLiteral("50"));
    QTest::mouseClick(fx.stand->Command12, Qt::LeftButton); // "Set %"
    QTest::mouseClick(fx.stand->Command15, Qt::LeftButton); // "Start Engine"
    WAIT_FOR(fx.ecu->lastTco() == 1, "\"Start Engine\" did not reach the ECU");
    QVERIFY2(fx.ticks(3), fx.why());
    const QStringList sent = fx.ecu->commandLines();
    QVERIFY2(sent.count(QStringLiteral("1,TCO,1")) == 1, qPrintable(sent.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// "Stop Engine" while the port is gone, then "Exit": the stop goes with the
// closing lines as far as it can, and as nothing confirmed it the main
// window keeps a plain warning that the engine may still be running.
void TestTestRun::exitWithAStopOwedWarns()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    QVERIFY2(fx.unplugged(), fx.why());
    fx.stand->Command13->click(); // "Stop Engine"
    WAIT_FOR(fx.stand->StatusLabel->text().startsWith(QLatin1String("\"Stop Engine\" was not sent")),
             qPrintable(fx.stand->StatusLabel->text()));
    fx.stand->Command1->click(); // "Exit"
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "\"Exit\" did not end the window");
    fx.ecu->plugIn();
    const QStringList texts = fx.ui.messageTexts();
    const auto warned = std::any_of(texts.begin(), texts.end(), [](const QString &m) {
        return m.contains(QLatin1String("\"Stop Engine\"")) && !m.contains(QLatin1String("1,TCO,0"))
            && m.contains(QLatin1String("may still be running"));
    });
    QVERIFY2(warned, qPrintable(texts.join('|')));
}

// A hang-up puts "ECU-Disconnected" up; a button that has something to say
// meanwhile waits its turn: one box at a time, the second after the first
// is answered.
void TestTestRun::oneMessageBoxAtATime()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    RealUi real(fx.ui);
    auto boxes = [&] {
        QList<QMessageBox *> up;
        if (fx.stand)
            for (QMessageBox *b : fx.stand->findChildren<QMessageBox *>())
                if (b->isVisible())
                    up << b;
        return up;
    };
    fx.ecu->hangUp();
    WAIT_FOR(boxes().size() == 1, "no \"ECU-Disconnected\" box came");
    QCOMPARE(boxes().constFirst()->text(), QStringLiteral("ECU-Disconnected"));
    fx.stand->Command8->click(); // "Start TestRun" with no ECU: a message
    QCoreApplication::processEvents();
    QCOMPARE(boxes().size(), 1);
    boxes().constFirst()->button(QMessageBox::Retry)->click();
    WAIT_FOR(boxes().size() == 1 && boxes().constFirst()->text() != QLatin1String("ECU-Disconnected"),
             "the waiting message did not follow");
    QCOMPARE(boxes().constFirst()->text(), QStringLiteral("No ECU: the test run cannot start."));
    boxes().constFirst()->accept();
    WAIT_FOR(boxes().isEmpty(), "the message did not go");
    QVERIFY2(fx.closeStand(), fx.why());
}

// "+", "-" and "Read" at their natural size, not stretched to their
// columns.
void TestTestRun::buttonsKeepTheirSize()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.stand->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.stand));
    for (QPushButton *b : {fx.stand->Command10, fx.stand->Command11, fx.stand->Command23})
        QVERIFY2(b->width() == b->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 wide, %3 natural").arg(b->text()).arg(b->width())
                                .arg(b->sizeHint().width())));
    QVERIFY2(fx.closeStand(), fx.why());
}

// EXIT from the main window while the test stand runs ends the program
// after the window has gone.
void TestTestRun::exitWhileOpen()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    bool ended = false;
    QObject::connect(fx.window.get(), &Startup::exitReady, fx.window.get(), [&] { ended = true; });
    QTest::mouseClick(fx.stand->Command13, Qt::LeftButton); // "Stop Engine"
    fx.window->EXIT->trigger();
    WAIT_FOR(ended, "EXIT did not end the program");
    QVERIFY(fx.stand.isNull());
    QCOMPARE(fx.ecu->commandLines().count(QStringLiteral("1,TCO,0")), 1);
}

// EXIT while the real "ECU-Disconnected" box waits for an answer: the box
// goes as if Cancel had been pressed and the program ends; nobody has to
// answer it first.
void TestTestRun::exitWhileQuestionOpen()
{
    StandFx fx;
    QVERIFY2(fx.open(), fx.why());
    RealUi real(fx.ui);
    bool ended = false;
    QObject::connect(fx.window.get(), &Startup::exitReady, fx.window.get(), [&] { ended = true; });
    fx.ecu->setSilent(true);
    QPointer<QMessageBox> box;
    QVERIFY2(waitUntil([&] {
        box = fx.stand ? fx.stand->findChild<QMessageBox *>() : nullptr;
        return box && box->isVisible();
    }, StandFx::WaitMs), "no \"ECU-Disconnected\" box came");
    QCOMPARE(box->text(), QStringLiteral("ECU-Disconnected"));
    fx.window->EXIT->trigger();
    WAIT_FOR(ended, "EXIT did not end the program");
    QVERIFY(fx.stand.isNull());
    QVERIFY(box.isNull() || !box->isVisible());
}

QTEST_MAIN(TestTestRun)
#include "tst_testrun.moc"
