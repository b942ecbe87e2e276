// The live window's stop switch when the link goes bad: flipped twice
// within one send, an answer that comes late or under another tag, a box
// already up, the port gone, a start or stop flipped around the other. The
// stop reaches the ECU within 2.5 s whatever the window is doing, goes again
// about once a second until the ECU's own "OK" confirms it, and the window
// says where it stands. Real timing: the points are times on the wire.

#include "AppFixture.h"
#include "FreezeWatch.h"
#include "RealUi.h"
#include "WireTimes.h"
#include "live/IstWerte.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using sim::SimReply;

namespace {

const QString StopLine = QStringLiteral("1,TCO,0");
const QString StartLine = QStringLiteral("1,TCO,1");
constexpr int WaitMs = 60000; // a fault's bound, never a pace

// The program at real timing, the engine held running (or off) under
// remote control, and the live window open by its button.
struct LiveFx : AppFixture
{
    LiveFx() : AppFixture({}, 1.0) {}

    QPointer<IstWerte> w;
    QString failure;

    bool fail(const QString &text)
    {
        failure = text;
        whyText = text.toUtf8();
        return false;
    }
    QByteArray whyText;

    // state: the engine's state number (7 runs, 0 stands); pulse: throttle
    // and aux pulses instead of the engine switch.
    bool open(int state, bool pulse)
    {
        if (!startAndCheck())
            return fail(QString::fromUtf8(AppFixture::why()));
        sim::SimLive l;
        l.rpm = state == 0 ? 0 : 60000;
        l.egt = state == 0 ? 20 : 600;
        l.pumpVoltage = state == 0 ? 0 : 1.5;
        l.state = state;
        l.throttlePercent = state == 0 ? 0 : 30;
        ecu->setEngineFrozen(true);
        ecu->setLiveValues(l);
        auto conn = QObject::connect(live, &LiveSession::started, live, [this](IstWerte *win) { w = win; });
        QTest::mouseClick(window->Test, Qt::LeftButton);
        QObject::disconnect(conn);
        if (!w)
            return fail(QStringLiteral("no live window"));
        QSignalSpy passes(w.data(), &IstWerte::dataPassFinished);
        if (!passes.wait(15000))
            return fail(QStringLiteral("no data pass"));
        w->Timer1.stop();
        w->AlternateCheck1->setChecked(!pulse);
        w->RemoteControl_Toggle->setValue(true);
        w->IstWerte_RemoteControl_Toggle_Switched();
        if (!waitUntil([this] { return ecu->remoteControlOn(); }, 15000))
            return fail(QStringLiteral("remote control did not come on"));
        return passesAfter(1) || fail(QStringLiteral("no data pass after remote control came on"));
    }

    bool passesAfter(int n)
    {
        if (!w)
            return false;
        QSignalSpy passes(w.data(), &IstWerte::dataPassFinished);
        return waitUntil([&] { return !w || passes.size() >= n; }, 15000) && w;
    }

    // As the pilot flips the switch, with the mouse; only a second flip to
    // where it stands already (which no mouse can do) goes by the handler.
    void flip(bool stop)
    {
        since.start();
        if (w->TurbStart->Value() != stop) {
            QTest::mouseClick(w->TurbStart, Qt::LeftButton);
            return;
        }
        w->TurbStart->setValue(stop);
        w->IstWerte_TurbStart_Switched();
    }

    QString stopStatus() const { return w ? w->StopStatus_Label->text() : QString(); }

    bool close()
    {
        if (w)
            w->IstWerte_Command1_Click();
        if (!waitUntil([this] { return !live->window() && !window->openChild() && linkFree(); }, WaitMs))
            return fail(QStringLiteral("the live window did not close"));
        return true;
    }

    QElapsedTimer since;
};

// A click as the window system delivers it, through the widget's window: a
// modal window blocks it as it blocks the user's (a click sent to the
// widget itself is never blocked).
void userClick(QWidget *widget)
{
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(top, widget->rect().center()));
}

#define STEP(fx, step) QVERIFY2((step), (fx).whyText.constData())
#define WAIT_FOR(condition, what) QVERIFY2(waitUntil([&] { return bool(condition); }, WaitMs), what)

} // namespace

class TstLiveOwedStop : public QObject
{
    Q_OBJECT
private slots:
    void onlyItsOwnAnswerConfirmsTheStop_data();
    void onlyItsOwnAnswerConfirmsTheStop();
    void stopWhileABoxIsUp();
    void realBoxLeavesTheWindowUsable();
    void stopDuringThePulseStartSequence();
    void startReplacesAnOwedStop_data();
    void startReplacesAnOwedStop();
    void stopDropsAStartNotYetSent();
    void stopAfterAStartWhileTheDataIsOld_data();
    void stopAfterAStartWhileTheDataIsOld();
    void stopThatCannotBeWrittenIsSaid();
    // Last: on a frozen loop the watch ends the whole program.
    void flippedTwiceWithinOneSend();
};

// The ECU answers the stop 250 ms late and the switch is flipped to stop a
// second time meanwhile: the window keeps answering, no flood on the wire,
// and the stop is confirmed.
void TstLiveOwedStop::flippedTwiceWithinOneSend()
{
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    SimReply late = SimReply::ok();
    late.delayMs = 250;
    fx.ecu->setReply(StopLine, late);
    fx.ecu->clearReceived();
    sim::SimEcu *ecu = fx.ecu.get();
    FreezeWatch watch(3000, [ecu] {
        return "the ECU had received " + QByteArray::number(ecu->received().size()) + " lines";
    });
    fx.flip(true);
    WAIT_FOR(fx.ecu->lines().contains(StopLine), "the stop never went out");
    fx.flip(true); // its answer still 250 ms away
    bool zeroTimer = false;
    QTimer::singleShot(0, fx.w, [&zeroTimer] { zeroTimer = true; });
    QVERIFY2(waitUntil([&] { return zeroTimer; }, 1000), "a zero timer did not run within 1 s");
    WAIT_FOR(fx.stopStatus().isEmpty(), qPrintable(fx.stopStatus()));
    QVERIFY(fx.passesAfter(3));
    const QList<sim::SimEcu::Line> got = fx.ecu->received();
    const qint64 span = got.last().ms - got.first().ms + 1;
    const int polls = int(fx.ecu->commandLines().count(QStringLiteral("1,RAC,1")));
    QVERIFY2(polls < 30, qPrintable(QStringLiteral("%1 polls in %2 ms").arg(polls).arg(span)));
    const int stops = int(fx.ecu->commandLines().count(StopLine));
    QVERIFY2(stops <= 2, qPrintable(QStringLiteral("the stop went %1 times").arg(stops)));
    STEP(fx, fx.close());
}

// Only the stop's own "OK" confirms it, whenever it comes: "1,TCO,OK" 1.5 s
// after the echo confirms it (sent at most twice, no warning at the close);
// "1,ZZZ,OK" confirms nothing: the stop goes again about once a second and
// the window says it is not confirmed.
void TstLiveOwedStop::onlyItsOwnAnswerConfirmsTheStop_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("confirms");
    QTest::newRow("\"1,TCO,OK\" 1.5 s late") << QString() << 1500 << true;
    QTest::newRow("\"1,ZZZ,OK\"") << QStringLiteral("ZZZ") << 0 << false;
}
void TstLiveOwedStop::onlyItsOwnAnswerConfirmsTheStop()
{
    QFETCH(QString, tag);
    QFETCH(int, delayMs);
    QFETCH(bool, confirms);
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    SimReply answer = SimReply::ok();
    answer.delayMs = delayMs;
    answer.tag = tag;
    fx.ecu->setReply(StopLine, answer);
    fx.ecu->clearReceived();
    fx.ui.messages.clear();
    fx.flip(true);
    WAIT_FOR(fx.ecu->lines().contains(StopLine), "the stop never went out");
    if (confirms) {
        // Past the first answer's arrival, and a resend's.
        waitUntil([&] { return fx.since.elapsed() > 4000; }, 6000);
        QStringList faults;
        if (!fx.stopStatus().isEmpty())
            faults << QStringLiteral("4 s after the flip the window says: \"%1\"").arg(fx.stopStatus());
        const int stops = int(fx.ecu->commandLines().count(StopLine));
        if (stops > 2)
            faults << QStringLiteral("the stop went %1 times").arg(stops);
        STEP(fx, fx.close());
        const QString all = fx.ui.messageTexts().join('|') + '|' + fx.module->LastWarning();
        if (all.contains(QLatin1String("confirm")))
            faults << QStringLiteral("at the close: ") + all;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        return;
    }
    waitUntil([&] { return timesOf(*fx.ecu, StopLine).size() >= 3 || fx.since.elapsed() > 6000; }, 8000);
    const QList<qint64> sends = timesOf(*fx.ecu, StopLine);
    QVERIFY2(sends.size() >= 3,
             qPrintable(QStringLiteral("the stop went %1 times in 6 s; the window says: \"%2\"")
                            .arg(sends.size()).arg(fx.stopStatus())));
    QVERIFY2(aboutASecondApart(sends), qPrintable(gapsText(sends)));
    QCOMPARE(fx.stopStatus(), QLatin1String(IstWerte::StopNotConfirmedText));
    // Closed unconfirmed: the warning names the switch the user knows.
    STEP(fx, fx.close());
    const QString left = fx.module->LastWarning();
    QVERIFY2(left.contains(QLatin1String("Stop Turbine")) && !left.contains(StopLine), qPrintable(left));
}

// A poll refused with "PR" puts "Parameter Range Error" up and the user
// leaves it up; the switch flipped to stop meanwhile reaches the ECU within
// 2.5 s, and again about once a second while the box stays up and the ECU
// is silent.
void TstLiveOwedStop::stopWhileABoxIsUp()
{
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    fx.ui.holdBoxes = true;
    // Whatever the outcome, the box is answered before the fixture shuts
    // the program down.
    const auto answerAll = qScopeGuard([&] {
        fx.ecu->setSilent(false);
        fx.ui.holdBoxes = false;
        while (fx.ui.answerBox()) {
        }
    });
    fx.ecu->setReply(QStringLiteral("RAC"), SimReply::refused("PR"));
    WAIT_FOR(!fx.ui.boxesUp().isEmpty(), "no box came for the refused poll");
    fx.ecu->clearReply(QStringLiteral("RAC"));
    fx.ecu->setSilent(true);
    const qsizetype from = fx.ecu->received().size();
    fx.flip(true);
    const bool reached = waitUntil([&] { return !timesOf(*fx.ecu, StopLine, from).isEmpty(); }, 5000);
    QVERIFY2(reached, qPrintable(QStringLiteral("no stop reached the ECU within 5 s of the flip while \"%1\" was up")
                                     .arg(fx.ui.boxesUp().join('|'))));
    const qint64 took = fx.since.elapsed();
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    WAIT_FOR(timesOf(*fx.ecu, StopLine, from).size() >= 3, "the stop did not go again");
    const QList<qint64> sends = timesOf(*fx.ecu, StopLine, from);
    QVERIFY2(aboutASecondApart(sends), qPrintable(gapsText(sends)));
    QVERIFY(!fx.ui.boxesUp().isEmpty());
    fx.ecu->setSilent(false);
    fx.ui.holdBoxes = false;
    while (fx.ui.answerBox()) {
    }
    STEP(fx, fx.close());
}

// The real "Parameter Range Error" left open as a user leaves it: nothing
// is modal, the box covers none of the turbine controls, a real click on
// the switch puts the stop on the wire, and "Close" takes the window from
// the screen within 1 s, the box with it.
void TstLiveOwedStop::realBoxLeavesTheWindowUsable()
{
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    RealUi real(fx.ui);
    QGroupBox *controls = nullptr;
    for (QGroupBox *g : fx.w->findChildren<QGroupBox *>())
        if (g->title().startsWith(QLatin1String("Turbine Control")))
            controls = g;
    QVERIFY2(controls, "no \"Turbine Control\" group");
    QPointer<QMessageBox> box;
    auto boxUp = [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(top); b && b->isVisible())
                box = b;
        return !box.isNull() && box->isVisible();
    };
    // Whatever the outcome, the box goes before the fixture shuts the
    // program down.
    const auto answer = qScopeGuard([&] {
        if (box)
            box->reject();
    });
    fx.ecu->setReply(QStringLiteral("RAC"), SimReply::refused("PR"));
    WAIT_FOR(boxUp(), "no box came for the refused poll");
    fx.ecu->clearReply(QStringLiteral("RAC"));
    QCOMPARE(box->text(), QStringLiteral("Parameter Range Error"));
    if (QWindow *modal = QGuiApplication::modalWindow())
        QFAIL(qPrintable(QStringLiteral("\"%1\" is modal while the live window works on").arg(modal->title())));
    QTest::qWait(0); // a frame nudged after the show
    const QRect controlsAt(controls->mapToGlobal(QPoint(0, 0)), controls->size());
    const QRect boxAt = box->frameGeometry();
    QVERIFY2(!boxAt.intersects(controlsAt),
             qPrintable(QStringLiteral("the box at %1,%2 %3x%4 covers the controls at %5,%6 %7x%8")
                            .arg(boxAt.x()).arg(boxAt.y()).arg(boxAt.width()).arg(boxAt.height())
                            .arg(controlsAt.x()).arg(controlsAt.y()).arg(controlsAt.width())
                            .arg(controlsAt.height())));
    const qsizetype from = fx.ecu->received().size();
    fx.w->TurbStart->setValue(false); // the lever at run: a click stops
    userClick(fx.w->TurbStart);
    QVERIFY2(fx.w->TurbStart->Value(), "the click did not reach the switch");
    WAIT_FOR(!timesOf(*fx.ecu, StopLine, from).isEmpty(), "the stop never went out");
    QElapsedTimer t;
    t.start();
    userClick(fx.w->Command1);
    WAIT_FOR(fx.w.isNull() || !fx.w->isVisible() || t.elapsed() > 5000, "the test's own bound");
    QVERIFY2(fx.w.isNull() || !fx.w->isVisible(), "\"Close\" left the live window on the screen");
    QVERIFY2(t.elapsed() < 1000, qPrintable(QStringLiteral("the window went %1 ms after \"Close\"").arg(t.elapsed())));
    QVERIFY2(box.isNull() || !box->isVisible(), "the box stayed when its window went");
    STEP(fx, fx.close());
}

// Pulse control, the engine standing: the user starts, and flips to stop as
// soon as the start sequence's first aux line reaches the ECU. No further
// start line goes out (no aux high, no full throttle), and the stop's
// lines (idle throttle, aux off) go out and are owed like any stop.
void TstLiveOwedStop::stopDuringThePulseStartSequence()
{
    LiveFx fx;
    STEP(fx, fx.open(0, true));
    fx.ecu->clearReceived();
    fx.flip(false); // start
    WAIT_FOR(fx.ecu->commandLines().filter(QStringLiteral("1,WAU,")).size() >= 1, "the start sequence did not begin");
    const qsizetype from = fx.ecu->received().size();
    fx.flip(true);
    // The sequence's own waits are 2.4 s; past them.
    waitUntil([&] { return fx.since.elapsed() > 3500; }, 5000);
    QStringList sinceFlip;
    const QList<sim::SimEcu::Line> got = fx.ecu->received();
    for (qsizetype i = from; i < got.size(); ++i)
        if (!got[i].bytes.isEmpty())
            sinceFlip << got[i].text();
    for (const char *start : {"1,WTH,3000", "1,WTH,4000"})
        QVERIFY2(!sinceFlip.contains(QLatin1String(start)),
                 qPrintable(QStringLiteral("after the flip to stop: ") + sinceFlip.join('|')));
    QVERIFY2(sinceFlip.contains(QStringLiteral("1,WTH,2000")) && sinceFlip.contains(QStringLiteral("1,WAU,3000")),
             qPrintable(QStringLiteral("after the flip to stop: ") + sinceFlip.join('|')));
    STEP(fx, fx.close());
}

// A stop on the wire to an ECU that only echoes, or answers it 1.5 s
// late, then the switch flipped to start (rpm mode): the start replaces
// the stop at once; no stop goes after the flip and the start reaches the
// ECU within 2.5 s.
void TstLiveOwedStop::startReplacesAnOwedStop_data()
{
    QTest::addColumn<bool>("echoOnly");
    QTest::newRow("ECU that echoes only") << true;
    QTest::newRow("ECU answering the stop 1.5 s late") << false;
}
void TstLiveOwedStop::startReplacesAnOwedStop()
{
    QFETCH(bool, echoOnly);
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    const auto back = qScopeGuard([&] { fx.ecu->setEchoWithoutReply(false); });
    if (echoOnly) {
        fx.ecu->setEchoWithoutReply(true);
    } else {
        SimReply late = SimReply::ok();
        late.delayMs = 1500;
        fx.ecu->setReply(StopLine, late);
    }
    fx.flip(true);
    WAIT_FOR(fx.ecu->lines().contains(StopLine), "the stop never went out");
    const qsizetype from = fx.ecu->received().size();
    fx.flip(false);
    const bool started = waitUntil([&] { return !timesOf(*fx.ecu, StartLine, from).isEmpty(); }, 9000);
    const qint64 took = fx.since.elapsed();
    waitUntil([&] { return fx.since.elapsed() > 3500; }, 5000);
    QStringList faults;
    if (!started || took >= 2500)
        faults << (started ? QStringLiteral("the start went %1 ms after the flip").arg(took)
                           : QStringLiteral("no start within 9 s of the flip"));
    const int stops = int(timesOf(*fx.ecu, StopLine, from).size());
    if (stops > 0)
        faults << QStringLiteral("the stop went %1 times after the flip to start").arg(stops);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; ")) + QLatin1String("; the ECU got: ")
                                          + fx.ecu->lines().mid(from).join('|')));
    STEP(fx, fx.close());
}

// The switch flipped to start and at once to stop on a slow ECU (rpm
// mode): the start goes before the stop or not at all, never after it.
void TstLiveOwedStop::stopDropsAStartNotYetSent()
{
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    fx.ecu->setReplyDelayMs(300);
    fx.ecu->clearReceived();
    fx.flip(false);
    fx.flip(true);
    WAIT_FOR(fx.ecu->lines().contains(StopLine), "the stop never went out");
    WAIT_FOR(fx.stopStatus().isEmpty(), qPrintable(fx.stopStatus()));
    QVERIFY(fx.passesAfter(2));
    const QStringList lines = fx.ecu->commandLines();
    QVERIFY2(!lines.mid(lines.indexOf(StopLine)).contains(StartLine), qPrintable(lines.join('|')));
    STEP(fx, fx.close());
}

// The engine stood when the data was last current; the ECU then answers
// late or not at all, the start goes out, and the stop is flipped: the
// engine may run, so the stop goes and is kept, whatever state the window
// last read.
void TstLiveOwedStop::stopAfterAStartWhileTheDataIsOld_data()
{
    QTest::addColumn<bool>("echoOnly");
    QTest::newRow("ECU that echoes only") << true;
    QTest::newRow("ECU answering 1.5 s late") << false;
}
void TstLiveOwedStop::stopAfterAStartWhileTheDataIsOld()
{
    QFETCH(bool, echoOnly);
    LiveFx fx;
    STEP(fx, fx.open(0, false));
    const auto back = qScopeGuard([&] {
        fx.ecu->setEchoWithoutReply(false);
        fx.ecu->setReplyDelayMs(0);
    });
    if (echoOnly)
        fx.ecu->setEchoWithoutReply(true);
    else
        fx.ecu->setReplyDelayMs(1500);
    WAIT_FOR(!fx.w || !fx.w->dataCurrent(), "the values were never marked old");
    const qsizetype from = fx.ecu->received().size();
    fx.flip(false);
    WAIT_FOR(!timesOf(*fx.ecu, StartLine, from).isEmpty(), "the start never went out");
    fx.flip(true);
    const bool stopped = waitUntil([&] { return timesOf(*fx.ecu, StopLine, from).size() >= 2; }, 9000);
    QVERIFY2(stopped, qPrintable(QLatin1String("the stop was not sent and kept; the ECU got: ")
                                 + fx.ecu->lines().mid(from).join('|')));
    STEP(fx, fx.close());
}

// The port is gone when the switch is flipped to stop: nothing can be
// written, and the window says so at once; it does not claim to be
// "sending it again" before any line was written.
void TstLiveOwedStop::stopThatCannotBeWrittenIsSaid()
{
    LiveFx fx;
    STEP(fx, fx.open(7, false));
    fx.ecu->unplug();
    QVERIFY(fx.passesAfter(1));
    fx.ecu->clearReceived();
    bool claimed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (fx.stopStatus().contains(QLatin1String("sending it again")))
            claimed = true;
    });
    watch.start(5);
    fx.flip(true);
    const bool said = waitUntil([&] { return !fx.stopStatus().isEmpty() || claimed; }, 3000);
    QVERIFY2(said, "nothing said within 3 s of the flip");
    waitUntil([&] { return fx.since.elapsed() > 2500; }, 4000);
    QVERIFY2(!claimed, qPrintable(fx.stopStatus()));
    QVERIFY2(!fx.stopStatus().isEmpty(), "the window says nothing of the stop");
    fx.ecu->plugIn();
    STEP(fx, fx.close());
}

QTEST_MAIN(TstLiveOwedStop)
#include "tst_liveowedstop.moc"
