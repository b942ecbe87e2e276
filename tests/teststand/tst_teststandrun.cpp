// The test stand's measurement, protocol and automatic sequences in the real
// program: the main window's "TestRun" button, the simulated ECU and bench
// instruments on their pseudo-terminals, the real buttons. Checks what the
// ECU received, what the window and its protocol show, and that every way
// out of a run leaves the engine at the ECU's own idle rpm, once.

#include "StandFixture.h"
#include "platform/WeatherSource.h"
#include "platform/instruments/NumLED.h"
#include "teststand/Protocoll.h"
#include "teststand/TestRun.h"
#include "teststand/TestStandFeatures.h"
#include "teststand/TestStandWindows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <functional>


namespace {

// The meter rig, a weather source the test sets; the engine is running at
// idle.
struct StandFx : MeterRig
{
    explicit StandFx(double timeScale = 0.25) : MeterRig({}, timeScale)
    {
        weather->pressure = 997;
        weather->temperature = QStringLiteral("21");
        weather->humidity = QStringLiteral("40");
        auto script = weather;
        SetWeatherSourceMaker([script] { return std::make_unique<ScriptedWeatherSource>(script); });
        sim::SimLive live = ecu->liveValues();
        live.state = sim::EngineState::Running;
        live.rpm = 35000;
        live.setRpm = 35000;
        live.egt = 480;
        ecu->setLiveValues(live);
    }
    ~StandFx()
    {
        shutDown();
        SetWeatherSourceMaker({});
    }

    std::shared_ptr<ScriptedWeatherSource::Script> weather =
        std::make_shared<ScriptedWeatherSource::Script>();
    QPointer<TestStandPanel> panel;

    TestStandFeatureState &fs() { return TestStandFeaturesOf(*module); }

    // Opens the window and finds its panel.
    TestRun *open()
    {
        TestRun *w = MeterRig::open();
        panel = w ? w->findChild<TestStandPanel *>() : nullptr;
        if (w && !panel) {
            fail("the test stand has no measurement panel");
            return nullptr;
        }
        return w;
    }

    // Measurement cycles, each in a tick of its own.
    bool cycles(int n, int timeoutMs = WaitMs)
    {
        if (!stand)
            return fail("no test stand to measure");
        int done = 0;
        auto c = QObject::connect(stand, &TestRun::tickStarted, stand, [this, &done] {
            if (st().RefreshRequest)
                ++done;
        });
        waitUntil([&] { return done > n || stand.isNull(); }, timeoutMs);
        QObject::disconnect(c);
        if (stand.isNull())
            return fail("the test stand closed while the test waited for its measurements");
        if (done <= n)
            return fail("the test stand's measurement cycles stopped");
        return true;
    }

    QStringList setPointLines() const
    {
        QStringList out;
        for (const QString &l : ecu->commandLines())
            if (l.startsWith(QLatin1String("1,WRP,")) || l.startsWith(QLatin1String("1,WPE,")))
                out << l;
        return out;
    }


    QString protocolText() { return fs().book.Window().Text(); }
    int heldLines() { return fs().book.store.ProtocolLineCount(); }

    // Every measurement cycle stable while the readings come: no filtering.
    void steadyAtOnce()
    {
        panel->Filter_Text->setText(QStringLiteral("0"));
        panel->NoOfSamples_Text->setText(QStringLiteral("1"));
    }
};

// Waits for a condition, bounded generously; fails with what did not
// happen.
#define WAIT_FOR(condition, what)                                                                  \
    QVERIFY2(waitUntil([&] { return bool(condition); }, StandFx::WaitMs), what)

} // namespace

class TstTestStandRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Corrections on the displays, and the protocol line's corrected force
    // with the same factor the display used.
    void correctedDisplaysAndLogLine()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        QTest::mouseClick(fx.panel->Use_TestStand_CorrFakt_Check, Qt::LeftButton,
                          Qt::NoModifier, QPoint(4, 4));
        QVERIFY(fx.panel->Use_TestStand_CorrFakt_Check->isChecked());
        QCOMPARE(fx.stand->ForceNumLED->NumLEDDigitColour(), 33023);
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.panel->ISA_CorrFakt_Text->text(), QStringLiteral(" 1.037472"));
        QCOMPARE(fx.panel->IsaStatusLabel->text(), QString());
        QCOMPARE(fx.stand->ForceNumLED->Value().toString(), QStringLiteral("-13.9"));
        QCOMPARE(fx.panel->TotalFaktor_Text->text(), QStringLiteral(" 1.11217"));
        QCOMPARE(fx.panel->RatedThrustCor_Text->text().isEmpty(), false);

        QTest::mouseClick(fx.stand->Command19, Qt::LeftButton);
        QCOMPARE(fx.heldLines(), 1);
        const QString line = fx.fs().book.store.ProtocolLine(0);
        // S_Rpm1, R_Rpm1, EGT, Pump, F(N), F_COR, Flow
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.value(4), QStringLiteral("-12.50"));
        QCOMPARE(fields.value(5), QStringLiteral("-13.90"));
        const QString text = fx.protocolText();
        QVERIFY(text.startsWith(QStringLiteral("Quellmar Engine Testprotocol\n")));
        QVERIFY(text.contains(QStringLiteral("\nAir pressure: \t997 mbar\n")));
        QVERIFY(text.contains(QStringLiteral(" , Teststand Corr:1,072 , Total Corr: 1.11217\n")));
        QVERIFY(text.endsWith(line + QLatin1Char('\n')));
        QCOMPARE(fx.fs().book.store.Ambient.TotalFaktor_Text, QStringLiteral(" 1.11217"));

        // A failed force reading is logged as such, not with the last value.
        fx.force.setSilent(true);
        QVERIFY2(fx.cycles(2, 30000), fx.why());
        QCOMPARE(fx.stand->ForceNumLED->Value().toString(), QStringLiteral("----"));
        // A power made from the failed reading is failed too, not 0 W.
        QCOMPARE(fx.panel->FPow2NumLED->Value().toString(), QStringLiteral("----"));
        QTest::mouseClick(fx.stand->Command19, Qt::LeftButton);
        QVERIFY(fx.fs().book.store.ProtocolLine(1).contains(QStringLiteral("\t----  \t----  \t")));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // The pressure meter's peak display follows the measurement cycle: it
    // rises with the meter, holds when the pressure falls, and its "Reset"
    // starts it again from the next reading.
    void pressurePeak()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->PressureNumLED->Value().toString(), QStringLiteral("997.0"));
        QCOMPARE(fx.stand->MaxPressureNumLED->Value().toString(), QStringLiteral("997.0"));
        fx.pressure.setValue(1003);
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->MaxPressureNumLED->Value().toString(), QStringLiteral("1003.0"));
        fx.pressure.setValue(990);
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->PressureNumLED->Value().toString(), QStringLiteral("990.0"));
        QCOMPARE(fx.stand->MaxPressureNumLED->Value().toString(), QStringLiteral("1003.0"));
        QTest::mouseClick(fx.stand->Command7, Qt::LeftButton);
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->MaxPressureNumLED->Value().toString(), QStringLiteral("990.0"));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // A test-stand factor typed with a comma is taken under a German locale;
    // a text that is no number is refused with a message and the last valid
    // factor stays, on the display and in the protocol heading alike.
    void testStandFactorText()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.panel->Use_ISA_CorrFakt_Check->setChecked(false);
        fx.panel->Use_TestStand_CorrFakt_Check->setChecked(true);
        QLineEdit *factor = fx.panel->TestStand_CorrFakt_Text;
        factor->setFocus();
        factor->selectAll();
        QTest::keyClicks(factor, QStringLiteral("1,2"));
        QTest::keyClick(factor, Qt::Key_Return);
        QCOMPARE(fx.panel->TotalFaktor_Text->text(), QStringLiteral(" 1.2"));
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->ForceNumLED->Value().toString(), QStringLiteral("-15,0"));

        factor->selectAll();
        QTest::keyClicks(factor, QStringLiteral("abc"));
        QTest::keyClick(factor, Qt::Key_Return);
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains(QStringLiteral("\"abc\"")));
        QCOMPARE(factor->text(), QStringLiteral("1,2"));
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.stand->ForceNumLED->Value().toString(), QStringLiteral("-15,0"));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // A weather source with no number: the window opens and runs, the
    // factor is 1 and marked, and the failure is said once, not at every
    // refresh. Values the user types then stay through later failed
    // fetches, still marked as no weather data; fetched values come when a
    // fetch works, and stay when the next one fails.
    void weatherWithoutNumber()
    {
        StandFx fx;
        fx.weather->pressure = 0;
        fx.weather->temperature = QStringLiteral("n/a");
        QVERIFY2(fx.open(), fx.why());
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.panel->AmbientPressureText->text(), QStringLiteral("0"));
        QCOMPARE(fx.panel->ISA_CorrFakt_Text->text(), QStringLiteral(" 1"));
        QCOMPARE(fx.panel->IsaStatusLabel->text(), QStringLiteral("no weather data"));
        QCOMPARE(fx.stand->ForceNumLED->Value().toString(), QStringLiteral("-12.5"));

        fx.panel->AmbientPressureText->setText(QStringLiteral("997"));
        fx.panel->AmbientTempText->setText(QStringLiteral("21"));
        fx.panel->AmbientHumidityText->setText(QStringLiteral("40"));
        fx.st().WeatherTicks = TestRun::WeatherEvery;
        QVERIFY2(fx.ticks(3), fx.why());
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.weather->fetches, 2);
        QCOMPARE(fx.panel->AmbientPressureText->text(), QStringLiteral("997"));
        QCOMPARE(fx.panel->AmbientTempText->text(), QStringLiteral("21"));
        QCOMPARE(fx.panel->AmbientHumidityText->text(), QStringLiteral("40"));
        QCOMPARE(fx.panel->ISA_CorrFakt_Text->text(), QStringLiteral(" 1.037472"));
        QCOMPARE(fx.panel->IsaStatusLabel->text(), QStringLiteral("no weather data"));
        QCOMPARE(fx.ui.messageTexts().count(QStringLiteral("Wetterdaten nicht abgerufen!")), 1);
        // The heading shows the values the factor was made from.
        fx.stand->SerialNumberText->setText(QStringLiteral("4711"));
        QTest::mouseClick(fx.stand->Command19, Qt::LeftButton);
        QVERIFY(fx.protocolText().contains(QStringLiteral("\nAir pressure: \t997 mbar\n")));

        // Good data come, then a fetch fails again: the fetched values stay.
        fx.weather->pressure = 1003;
        fx.weather->temperature = QStringLiteral("15");
        fx.st().WeatherTicks = TestRun::WeatherEvery;
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.panel->AmbientPressureText->text(), QStringLiteral("1003"));
        QCOMPARE(fx.panel->IsaStatusLabel->text(), QString());
        const QString factor = fx.panel->ISA_CorrFakt_Text->text();
        fx.weather->pressure = 0;
        fx.weather->temperature = QStringLiteral("n/a");
        fx.st().WeatherTicks = TestRun::WeatherEvery;
        QVERIFY2(fx.cycles(2), fx.why());
        QCOMPARE(fx.panel->AmbientPressureText->text(), QStringLiteral("1003"));
        QCOMPARE(fx.panel->AmbientTempText->text(), QStringLiteral("15"));
        QCOMPARE(fx.panel->ISA_CorrFakt_Text->text(), factor);
        QCOMPARE(fx.panel->IsaStatusLabel->text(), QStringLiteral("no weather data"));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // "Take Samples" by the user: the box locks while the series runs, one
    // averaged line, then the box is free again and the number moves on.
    void userSeriesWithAveraging()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.panel->Filter_Text->setText(QStringLiteral("0"));
        fx.panel->NoOfSamples_Text->setText(QStringLiteral("3"));
        fx.panel->ColumnChecks[ProtocolFormat::SeqNo]->setChecked(true);
        QTest::mouseClick(fx.panel->TakeSamples_Check, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QVERIFY(fx.panel->TakeSamples_Check->isChecked());
        QVERIFY(!fx.panel->TakeSamples_Check->isEnabled());
        WAIT_FOR(!fx.panel->TakeSamples_Check->isChecked(), "the series did not end");
        QVERIFY(fx.panel->TakeSamples_Check->isEnabled());
        QCOMPARE(fx.heldLines(), 1);
        QVERIFY(fx.fs().book.store.ProtocolLine(0).startsWith(QStringLiteral("1    \t")));
        QCOMPARE(fx.st().LogSeqNo, 2);
        QCOMPARE(fx.panel->Samples_Text->text(), QStringLiteral("0"));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // Two cycles: three passes, six lines, 2, 1, 0, idle at the end; no
    // collection can start meanwhile.
    void twoCycleRun()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        const QString idle = fx.stand->IdleRpmText->text();
        QCOMPARE(idle, QStringLiteral(" 35000"));
        fx.stand->CyclesText->setText(QStringLiteral("2"));
        fx.stand->IdleTimeText->setText(QStringLiteral("1"));
        fx.stand->MaxRpmTimeText->setText(QStringLiteral("1"));
        fx.panel->ColumnChecks[ProtocolFormat::SeqNo]->setChecked(true);
        QStringList shown;
        QObject::connect(fx.stand->TestCyclesText, &QLineEdit::textChanged, fx.stand,
                         [&shown](const QString &t) { shown << t; });
        fx.ecu->clearReceived();
        QTest::mouseClick(fx.stand->Command8, Qt::LeftButton);
        QCOMPARE(fx.stand->Command8->text(), QStringLiteral("Abort Test-Run"));
        QVERIFY(!fx.stand->Sweep_Command->isEnabled());
        QVERIFY(!fx.stand->Collect2PointData_Command->isEnabled());
        WAIT_FOR(fx.stand->Command8->text() == QStringLiteral("Start Test-Run"), "the run did not end");
        QCOMPARE(shown, (QStringList{" 2", " 1", " 0"}));
        QCOMPARE(fx.heldLines(), 6);
        const QString toIdle = QStringLiteral("1,WRP,35000");
        const QString toMax = QStringLiteral("1,WRP,120000");
        // The last set point may still be on the wire as the button changes.
        WAIT_FOR(fx.setPointLines().size() >= 7, "the run's last set point never reached the ECU");
        QCOMPARE(fx.setPointLines(),
                 (QStringList{toIdle, toMax, toIdle, toMax, toIdle, toMax, toIdle}));
        QVERIFY(fx.stand->Sweep_Command->isEnabled());
        // The run does not advance the sequence number.
        for (int i = 0; i < 6; ++i)
            QVERIFY(fx.fs().book.store.ProtocolLine(i).startsWith(QStringLiteral("1    \t")));
        QVERIFY2(fx.closeStand(), fx.why());
        QVERIFY(!fx.setPointLines().mid(7).contains(toIdle));
    }

    // The rpm boxes can be edited while a sequence runs: a set point the
    // ECU cannot take (beyond its maximum, or a text that reads larger than
    // it looks) ends the sequence with a word, and never reaches the engine.
    void sequenceStopsAtAnRpmTheEcuCannotTake_data()
    {
        QTest::addColumn<bool>("collection");
        QTest::addColumn<bool>("idleBox");
        QTest::addColumn<QString>("text");
        QTest::newRow("test run, maximum with an exponent") << false << false << "1200000e-1";
        QTest::newRow("test run, above the maximum") << false << false << "130000";
        QTest::newRow("idle/max collection, maximum typed above the maximum") << true << false << "130000";
    }
    void sequenceStopsAtAnRpmTheEcuCannotTake()
    {
        QFETCH(bool, collection);
        QFETCH(bool, idleBox);
        QFETCH(QString, text);
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.stand->IdleTimeText->setText(QStringLiteral("1"));
        QLineEdit *box = idleBox ? fx.stand->IdleRpmText : fx.stand->MaxRpmText;
        fx.ecu->clearReceived();
        if (collection) {
            // The collection reads the ECU's range into the boxes first; the
            // user types over it while the idle series runs.
            QTest::mouseClick(fx.stand->Collect2PointData_Command, Qt::LeftButton);
            WAIT_FOR(fx.setPointLines().contains(QStringLiteral("1,WRP,35000")), "the collection did not start");
            box->setText(text);
        } else {
            box->setText(text);
            QTest::mouseClick(fx.stand->Command8, Qt::LeftButton);
        }
        QVERIFY2(waitUntil([&] { return fx.stand->StatusLabel->text().contains(QLatin1String("has ended")); },
                           StandFx::WaitMs),
                 qPrintable(QLatin1String("the sequence did not end at the rpm it cannot send; status: ")
                            + fx.stand->StatusLabel->text() + QLatin1String(" | ")
                            + fx.setPointLines().join(QLatin1Char('|'))));
        QVERIFY2(fx.stand->StatusLabel->text().contains(QLatin1String("is no rpm from 0 to 120000")),
                 qPrintable(fx.stand->StatusLabel->text()));
        QVERIFY2(fx.ticks(5), fx.why());
        for (const QString &l : fx.setPointLines())
            QVERIFY2(l == QLatin1String("1,WRP,35000"), qPrintable(fx.setPointLines().join('|')));
        QCOMPARE(fx.stand->Command8->text(), QStringLiteral("Start Test-Run"));
        QVERIFY(fx.stand->Command8->isEnabled());
        QVERIFY(fx.stand->Collect2PointData_Command->isEnabled());
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // "Collect data and Incr" at 30 % with a step of 5 against the engine.
    void collectAndIncrement()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.steadyAtOnce();
        fx.stand->RpmPercText->setText(QStringLiteral("30"));
        // A percentage that is none is refused at the click.
        fx.stand->RpmPercText->setText(QStringLiteral("150"));
        QTest::mouseClick(fx.stand->CollDataIncr_Command, Qt::LeftButton);
        QVERIFY(!fx.fs().collect.Active);
        QVERIFY(fx.ui.lastMessage().startsWith(QLatin1String("Enter a percentage")));
        fx.stand->RpmPercText->setText(QStringLiteral("30"));
        fx.ecu->clearReceived();
        QTest::mouseClick(fx.stand->CollDataIncr_Command, Qt::LeftButton);
        QVERIFY2(fx.fs().collect.Active, qPrintable("the collection did not start: "
                                                    + fx.ui.messageTexts().join(" / ")));
        QVERIFY(!fx.stand->CollDataIncr_Command->isEnabled());
        QVERIFY(!fx.stand->Command8->isEnabled());
        WAIT_FOR(!fx.fs().collect.Active, "the collection did not end");
        QVERIFY(fx.stand->CollDataIncr_Command->isEnabled());
        QCOMPARE(fx.stand->RpmPercText->text(), QStringLiteral(" 35"));
        QCOMPARE(fx.heldLines(), 1);
        QVERIFY2(fx.ticks(2), fx.why());
        QCOMPARE(fx.setPointLines(), (QStringList{"1,WPE,30", "1,WPE,35"}));
        // The line was taken at the 30 % point: 35000 + 30 % of 85000.
        QVERIFY(fx.fs().book.store.ProtocolLine(0).startsWith(QStringLiteral("60500 \t")));
        QVERIFY(!fx.stand->DataCollectionTimer.isActive());
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // A sweep from 90 % in steps of 5: series at 90, 95 and 100, then 0 %.
    void sweep()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.steadyAtOnce();
        fx.stand->RpmPercText->setText(QStringLiteral("90"));
        fx.ecu->clearReceived();
        QTest::mouseClick(fx.stand->Sweep_Command, Qt::LeftButton);
        QVERIFY2(fx.fs().collect.Active, qPrintable("the sweep did not start: "
                                                    + fx.ui.messageTexts().join(" / ")));
        // Three series and four set points: the longest wait of these tests.
        QVERIFY2(waitUntil([&] { return !fx.fs().collect.Active; }, 3 * StandFx::WaitMs),
                 "the sweep did not end");
        QVERIFY(fx.stand->Sweep_Command->isEnabled());
        QCOMPARE(fx.stand->RpmPercText->text(), QStringLiteral(" 0"));
        QCOMPARE(fx.heldLines(), 3);
        QVERIFY2(fx.ticks(2), fx.why());
        // The "+" action and the next step both ask for the new percentage;
        // whether the tick sends it once or twice depends on which comes
        // first. The same line twice in a row is the same set point.
        QStringList points;
        for (const QString &l : fx.setPointLines())
            if (points.isEmpty() || points.last() != l)
                points << l;
        QCOMPARE(points, (QStringList{"1,WPE,90", "1,WPE,95", "1,WPE,100", "1,WPE,0"}));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // However the window goes during a run or a collection, the ECU's idle
    // rpm goes out once, never the rpm typed into the window.
    void closeDuringSequence_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<bool>("byExit");
        QTest::addColumn<double>("timeScale");
        QTest::newRow("run, frame") << "run" << false << 0.25;
        QTest::newRow("run, Exit") << "run" << true << 0.25;
        QTest::newRow("collection, frame") << "collection" << false << 0.25;
        QTest::newRow("run, frame, real timing") << "run" << false << 1.0;
    }
    void closeDuringSequence()
    {
        QFETCH(QString, sequence);
        QFETCH(bool, byExit);
        QFETCH(double, timeScale);
        StandFx fx(timeScale);
        QVERIFY2(fx.open(), fx.why());
        fx.stand->IdleRpmText->setText(QStringLiteral("50000"));
        fx.stand->MaxRpmText->setText(QStringLiteral("50000"));
        fx.stand->IdleTimeText->setText(QStringLiteral("100"));
        fx.stand->RpmPercText->setText(QStringLiteral("60"));
        fx.panel->Tolerance_Text->setText(QStringLiteral("0")); // never stable
        if (sequence == QLatin1String("run"))
            QTest::mouseClick(fx.stand->Command8, Qt::LeftButton);
        else
            QTest::mouseClick(fx.stand->CollDataIncr_Command, Qt::LeftButton);
        QVERIFY2(fx.ticks(5), fx.why());
        fx.ecu->clearReceived();
        if (byExit) {
            QTest::mouseClick(fx.stand->Command1, Qt::LeftButton);
            WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "\"Exit\" did not close the window");
        } else {
            QVERIFY2(fx.closeStand(), fx.why());
        }
        QCOMPARE(fx.setPointLines(), QStringList{QStringLiteral("1,WRP,35000")});
        QVERIFY(!fx.fs().run.Running());
        QVERIFY(!fx.fs().collect.Active);
    }

    // A lost link ends the run and stops the collection timer; the window
    // sends nothing for them any more, and a re-opened window does not
    // resume them.
    void linkLossEndsRunAndReopenDoesNotResume()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        fx.stand->IdleTimeText->setText(QStringLiteral("100"));
        QTest::mouseClick(fx.stand->Command8, Qt::LeftButton);
        QVERIFY2(fx.ticks(2), fx.why());
        QVERIFY(fx.fs().run.Running());
        fx.ui.retryAnswers << true;
        fx.ecu->setSilent(true);
        WAIT_FOR(!fx.fs().run.Running(), "the lost link did not end the run");
        QCOMPARE(fx.stand->Command8->text(), QStringLiteral("Start Test-Run"));
        QVERIFY(fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")));
        QVERIFY(fx.stand->Collect2PointData_Command->isEnabled());
        QVERIFY2(fx.closeStand(30000), fx.why());
        fx.ecu->setSilent(false);

        // Open again with a collection left over in the state: nothing goes on.
        fx.fs().collect.Start(DataCollection::CollectIncr);
        fx.fs().run.TestRunState = TestRunCycle::HoldMax;
        QVERIFY2(fx.open(), fx.why());
        fx.ecu->clearReceived();
        QVERIFY2(fx.ticks(10), fx.why());
        QVERIFY(!fx.fs().run.Running());
        QVERIFY(!fx.stand->DataCollectionTimer.isActive());
        QVERIFY(fx.setPointLines().isEmpty());
        QVERIFY2(fx.closeStand(), fx.why());
    }
    // "Set" writes the new serial number with the pilot name the ECU holds
    // at the click, not the one read when the program connected: the
    // transmitter or another program may have changed it since.
    void serialWriteTakesThePilotNameTheEcuHoldsNow()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        QCOMPARE(fx.module->identity.EcuPilotName, QStringLiteral("Pilot"));
        const QStringList lines = fx.nextTickLines([&] {
            sim::SimIdentity id = fx.ecu->identity();
            id.pilotName = QStringLiteral("Hanna");
            fx.ecu->setIdentity(id);
            fx.stand->SerialNumberText->setText(QStringLiteral("TS-0815"));
            QTest::mouseClick(fx.stand->Command22, Qt::LeftButton);
        });
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^1,(RSN|WSN),"))),
                 (QStringList{"1,RSN,1", "1,WSN,TS-0815,Hanna"}));
        QCOMPARE(fx.ecu->identity().pilotName, QStringLiteral("Hanna"));
        QCOMPARE(fx.module->identity.EcuPilotName, QStringLiteral("Hanna"));
        QVERIFY2(fx.closeStand(), fx.why());
    }

    // The window's boxes come one at a time: while "ECU-Disconnected" is up,
    // two refusals the user causes wait, and each goes up only once the box
    // before it has been answered, in the order they were asked for.
    void boxesComeOneAtATimeInOrder()
    {
        StandFx fx;
        QVERIFY2(fx.open(), fx.why());
        // A failed check leaves no box up for the window's close to wait on.
        struct AnswerAll
        {
            ScriptedUi &ui;
            ~AnswerAll()
            {
                ui.holdBoxes = false;
                while (ui.answerBox())
                    ;
            }
        } answerAll{fx.ui};
        fx.ui.holdBoxes = true;
        const QString lost = QStringLiteral("ECU-Disconnected");
        fx.ecu->setSilent(true);
        WAIT_FOR(fx.ui.boxesUp() == QStringList{lost}, "the lost ECU was not reported");
        fx.stand->SerialNumberText->clear();
        QTest::mouseClick(fx.stand->Command22, Qt::LeftButton);
        fx.stand->RpmPercText->clear();
        QTest::mouseClick(fx.stand->Command12, Qt::LeftButton);
        const QStringList queued{
            QStringLiteral("A serial number must not be empty and must not hold a comma, a "
                           "control character or a character outside Latin-1. Nothing was "
                           "written."),
            QStringLiteral("Set %: enter a percentage from 0 to 100. Nothing was sent.")};
        // The tick waits for the answer to the question; the refusals wait
        // for their turn.
        QCOMPARE(fx.ui.boxesUp(), QStringList{lost});

        fx.ecu->setSilent(false);
        QVERIFY(fx.ui.answerBox(true));
        for (const QString &text : queued) {
            WAIT_FOR(!fx.ui.boxesUp().isEmpty(), qPrintable("no box came for: " + text));
            // Every waiting box has had its turn to wake meanwhile.
            QVERIFY2(fx.ticks(2), fx.why());
            QCOMPARE(fx.ui.boxesUp(), QStringList{text});
            QVERIFY(fx.ui.answerBox());
        }
        QVERIFY2(fx.ticks(2), fx.why());
        QCOMPARE(fx.ui.boxesUp(), QStringList());
        QCOMPARE(fx.ui.mostBoxesUp, 1);
        QCOMPARE(fx.ui.messageTexts(), QStringList{lost} + queued);
        QVERIFY2(fx.closeStand(), fx.why());
    }
};

QTEST_MAIN(TstTestStandRun)
#include "tst_teststandrun.moc"
