// "Stop Engine" on the test stand when the link goes bad: a second click, a
// box already open, an answer that comes late or under another tag, a start
// or a set point clicked around the stop. The stop reaches the ECU within
// 2.5 s of the click whatever the window is doing, goes again about once a
// second until the ECU's own "1,TCO,OK" confirms it, and the window says
// where it stands. Real timing wherever timing is the point.

#include "FreezeWatch.h"
#include "RealUi.h"
#include "StandFixture.h"
#include "WireTimes.h"
#include "teststand/TestRun.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using sim::SimReply;

namespace {

const QString StopLine = QStringLiteral("1,TCO,0");
const QString StartLine = QStringLiteral("1,TCO,1");

// Every wait below is for an event; the bound is only reached when the
// event never comes.
#define WAIT_FOR(condition, what)                                                                  \
    QVERIFY2(waitUntil([&] { return bool(condition); }, StandRig::WaitMs), what)

// A click as the window system delivers it, through the button's window:
// a modal window blocks it as it blocks the user's (a click sent to the
// widget itself is never blocked).
void userClick(QWidget *button)
{
    QWidget *top = button->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(top, button->rect().center()));
}

QStringList linesFrom(const sim::SimEcu &ecu, qsizetype from)
{
    return ecu.lines().mid(from);
}

// The stand at real timing, every "ECU-Disconnected" answered with Retry
// unless a test holds its boxes.
struct OwedFx : MeterRig
{
    OwedFx() : MeterRig({}, 1.0) { ui.retryAnswers = QList<bool>(1000, true); }

    QPushButton *stopButton() { return stand->Command13; }
    QPushButton *startButton() { return stand->Command15; }
    QString status() const { return stand ? stand->StatusLabel->text() : QString(); }

    // Leaves every box open until the guard goes; whatever the outcome, the
    // boxes are then answered (Cancel closes the window) and the ECU speaks
    // again before the fixture shuts the program down.
    auto holdBoxes()
    {
        ui.holdBoxes = true;
        return qScopeGuard([this] {
            ecu->setSilent(false);
            ui.holdBoxes = false;
            while (ui.answerBox(false)) {
            }
        });
    }

    // Clicks "Stop Engine" between two ticks, with `before` done first, as
    // a user's click lands; true once it was clicked.
    bool stopBetweenTicks(const std::function<void()> &before = {})
    {
        bool clicked = false;
        afterThisTick([&] {
            ecu->clearReceived();
            if (before)
                before();
            since.start();
            QTest::mouseClick(stopButton(), Qt::LeftButton);
            clicked = true;
        });
        if (!waitUntil([&] { return clicked || stand.isNull(); }, WaitMs) || !clicked)
            return fail("no tick ended to click \"Stop Engine\" after");
        return true;
    }

    // The stop reached the ECU; how long after the click.
    qint64 stopReached(int timeoutMs = 10000)
    {
        if (!waitUntil([&] { return ecu->lines().contains(StopLine); }, timeoutMs))
            return -1;
        return since.elapsed();
    }

    QElapsedTimer since; // from the click
};

} // namespace

class TstOwedStop : public QObject
{
    Q_OBJECT
private slots:
    void stopWhileDisconnectedIsOpen();
    void realBoxLeavesTheStandUsable_data();
    void realBoxLeavesTheStandUsable();
    void freshLineOnASilentEcuGoesAtOnceOrNever_data();
    void freshLineOnASilentEcuGoesAtOnceOrNever();
    void onlyItsOwnAnswerConfirmsTheStop_data();
    void onlyItsOwnAnswerConfirmsTheStop();
    void startReplacesAStopOnTheWire_data();
    void startReplacesAStopOnTheWire();
    void setPointNeverGoesAfterTheStop();
    void silentEcuWhileTheStopIsOwed();
    void stopDropsAStartNotYetSent();
    void setPointBeforeAStartKeepsItsPlace();
    void stopDropsASetPointNotYetSent();
    void aLineThatGaveWayIsNoSilence_data();
    void aLineThatGaveWayIsNoSilence();
    void startOnceOnACrLfEcu_data();
    void startOnceOnACrLfEcu();
    // Last: on a frozen loop the watch ends the whole program.
    void secondClickWhileTheStopWaitsForItsAnswer();
};

// The ECU answers the stop 250 ms late and the user clicks "Stop Engine"
// again meanwhile: the window keeps answering, the wire carries the stop
// and the window's polls at their pace (no flood), and the stop is
// confirmed.
void TstOwedStop::secondClickWhileTheStopWaitsForItsAnswer()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    SimReply late = SimReply::ok();
    late.delayMs = 250;
    fx.ecu->setReply(StopLine, late);
    sim::SimEcu *ecu = fx.ecu.get();
    FreezeWatch watch(3000, [ecu] {
        return "the ECU had received " + QByteArray::number(ecu->received().size()) + " lines";
    });
    QVERIFY2(fx.stopBetweenTicks(), fx.why());
    QVERIFY2(fx.stopReached() >= 0, "the first stop never went out");
    QTest::mouseClick(fx.stopButton(), Qt::LeftButton); // its answer still 250 ms away
    bool zeroTimer = false;
    QTimer::singleShot(0, fx.stand, [&zeroTimer] { zeroTimer = true; });
    QVERIFY2(waitUntil([&] { return zeroTimer; }, 1000), "a zero timer did not run within 1 s");
    WAIT_FOR(!fx.status().contains(QLatin1String("Stop Engine")), qPrintable(fx.status()));
    QVERIFY2(fx.ticks(4), fx.why());
    const QList<sim::SimEcu::Line> got = fx.ecu->received();
    const qint64 span = got.last().ms - got.first().ms + 1;
    const int polls = int(fx.ecu->commandLines().count(QStringLiteral("1,RAC,1")));
    QVERIFY2(polls < 30, qPrintable(QStringLiteral("%1 polls in %2 ms").arg(polls).arg(span)));
    const int stops = int(fx.ecu->commandLines().count(StopLine));
    QVERIFY2(stops <= 2, qPrintable(QStringLiteral("the stop went %1 times").arg(stops)));
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU falls silent at a link check and "ECU-Disconnected" comes up; the
// user clicks "Stop Engine" with the box still open and leaves it open: the
// stop reaches the ECU within 2.5 s and again about once a second.
void TstOwedStop::stopWhileDisconnectedIsOpen()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    const auto answerAll = fx.holdBoxes();
    fx.afterThisTick([&] {
        fx.ecu->clearReceived();
        fx.st().LinkCheckTicks = TestRun::LinkCheckEvery; // the next tick checks the link
        fx.ecu->setSilent(true);
    });
    WAIT_FOR(fx.ui.boxesUp().contains(QStringLiteral("ECU-Disconnected")), "no \"ECU-Disconnected\" came");
    const qsizetype from = fx.ecu->received().size();
    fx.since.start();
    QTest::mouseClick(fx.stopButton(), Qt::LeftButton);
    const bool reached = waitUntil([&] { return linesFrom(*fx.ecu, from).contains(StopLine); }, 5000);
    QVERIFY2(reached, "no stop reached the ECU within 5 s of the click while \"ECU-Disconnected\" was open");
    const qint64 took = fx.since.elapsed();
    qInfo("the stop went out %lld ms after the click", took);
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    WAIT_FOR(timesOf(*fx.ecu, StopLine, from).size() >= 3, "the stop did not go again");
    const QList<qint64> sends = timesOf(*fx.ecu, StopLine, from);
    QVERIFY2(aboutASecondApart(sends), qPrintable(gapsText(sends)));
    QCOMPARE(fx.ui.boxesUp(), QStringList{QStringLiteral("ECU-Disconnected")});
    fx.ecu->setSilent(false);
    fx.ui.holdBoxes = false;
    fx.ui.answerBox(true);
    QVERIFY2(fx.closeStand(), fx.why());
}

// The real "ECU-Disconnected" box left open as a user leaves it: nothing is
// modal, the box covers none of the engine controls, and a real mouse click
// on "Stop Engine" puts the stop on the wire; "Exit" takes the window from
// the screen within 1 s, the box with it, and its closing lines go once.
void TstOwedStop::realBoxLeavesTheStandUsable_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("exit");
    QTest::newRow("Stop Engine") << true << false;
    QTest::newRow("Exit") << false << true;
    QTest::newRow("Stop Engine, then Exit") << true << true;
}
void TstOwedStop::realBoxLeavesTheStandUsable()
{
    QFETCH(bool, stop);
    QFETCH(bool, exit);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    RealUi real(fx.ui);
    QGroupBox *controls = nullptr;
    for (QGroupBox *g : fx.stand->findChildren<QGroupBox *>())
        if (g->title() == QLatin1String("Engine control"))
            controls = g;
    QVERIFY2(controls, "no \"Engine control\" group");
    QPointer<QMessageBox> box;
    auto boxUp = [&] {
        if (fx.stand)
            for (QMessageBox *b : fx.stand->findChildren<QMessageBox *>())
                if (b->isVisible())
                    box = b;
        return !box.isNull() && box->isVisible();
    };
    fx.afterThisTick([&] {
        fx.st().LinkCheckTicks = TestRun::LinkCheckEvery; // the next tick checks the link
        fx.ecu->setSilent(true);
    });
    WAIT_FOR(boxUp(), "no \"ECU-Disconnected\" came");
    QCOMPARE(box->text(), QStringLiteral("ECU-Disconnected"));
    if (QWindow *modal = QGuiApplication::modalWindow())
        QFAIL(qPrintable(QStringLiteral("\"%1\" is modal while the test stand works on").arg(modal->title())));
    // Sized and placed at its show; a frame nudged afterwards only once
    // the loop has run.
    WAIT_FOR(box->isVisible() && box->frameGeometry().isValid(), "the box went");
    QTest::qWait(0);
    const QRect controlsAt(controls->mapToGlobal(QPoint(0, 0)), controls->size());
    QVERIFY2(!box->frameGeometry().intersects(controlsAt),
             qPrintable(QStringLiteral("the box at %1,%2 %3x%4 covers the engine controls at %5,%6 %7x%8")
                            .arg(box->frameGeometry().x()).arg(box->frameGeometry().y())
                            .arg(box->frameGeometry().width()).arg(box->frameGeometry().height())
                            .arg(controlsAt.x()).arg(controlsAt.y()).arg(controlsAt.width())
                            .arg(controlsAt.height())));
    if (stop) {
        const qsizetype from = fx.ecu->received().size();
        fx.since.start();
        userClick(fx.stopButton());
        WAIT_FOR(linesFrom(*fx.ecu, from).contains(StopLine) || fx.since.elapsed() > 10000,
                 "the test's own bound");
        QVERIFY2(linesFrom(*fx.ecu, from).contains(StopLine),
                 "a click on \"Stop Engine\" put no stop on the wire while the box was up");
    }
    if (!exit) {
        box->button(QMessageBox::Retry)->click();
        fx.ecu->setSilent(false);
        QVERIFY2(fx.closeStand(), fx.why());
        return;
    }
    const qsizetype atExit = fx.ecu->received().size();
    QElapsedTimer t;
    t.start();
    userClick(fx.stand->Command1);
    WAIT_FOR(fx.stand.isNull() || !fx.stand->isVisible() || t.elapsed() > 5000, "the test's own bound");
    const qint64 gone = t.elapsed();
    QVERIFY2(fx.stand.isNull() || !fx.stand->isVisible(), "\"Exit\" left the test stand on the screen");
    QVERIFY2(gone < 1000, qPrintable(QStringLiteral("the window went %1 ms after \"Exit\"").arg(gone)));
    QVERIFY2(box.isNull() || !box->isVisible(), "the box stayed when its window went");
    WAIT_FOR(fx.stand.isNull() && fx.linkFree(), "the test stand did not end");
    // An owed stop goes once more as the closing line, nothing else.
    const QStringList closing = linesFrom(*fx.ecu, atExit);
    QVERIFY2(closing.count(StopLine) <= (stop ? 1 : 0) && closing.size() == closing.count(StopLine),
             qPrintable(closing.join('|')));
    QVERIFY2(fx.window->openChild() == nullptr, "the main window still holds the test stand");
}

// The ECU silent and "ECU-Disconnected" left open, "Start Engine" or "Set
// Rpm": its line reaches the ECU at once or never; never once the ECU is
// back and the user presses Retry, and the window names what became of it.
// (Caught: a start or a set point kept for the window's tick, which reaches
// the engine seconds after the click.)
void TstOwedStop::freshLineOnASilentEcuGoesAtOnceOrNever_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("line");
    QTest::newRow("Start Engine") << "Start Engine" << StartLine;
    QTest::newRow("Set Rpm") << "Set Rpm" << "1,WRP,50000";
}
void TstOwedStop::freshLineOnASilentEcuGoesAtOnceOrNever()
{
    QFETCH(QString, button);
    QFETCH(QString, line);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    const auto answerAll = fx.holdBoxes();
    fx.afterThisTick([&] {
        fx.st().LinkCheckTicks = TestRun::LinkCheckEvery; // the next tick checks the link
        fx.ecu->setSilent(true);
    });
    WAIT_FOR(fx.ui.boxesUp().contains(QStringLiteral("ECU-Disconnected")), "no \"ECU-Disconnected\" came");
    const qsizetype from = fx.ecu->received().size();
    fx.stand->RpmSetText->setText(QStringLiteral("50000"));
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(line == StartLine ? fx.startButton() : fx.stand->Command14, Qt::LeftButton);
    qint64 seenAt = -1;
    waitUntil([&] {
        if (seenAt < 0 && linesFrom(*fx.ecu, from).contains(line))
            seenAt = t.elapsed();
        return t.elapsed() > 4000;
    }, 6000);
    const int whileSilent = int(linesFrom(*fx.ecu, from).count(line));
    const bool said = waitUntil([&] { return fx.status().contains(button); }, 3000);
    const QString shown = fx.status();
    qInfo("%s reached the ECU %lld ms after the click (-1: never); the window said: %s", qPrintable(button),
          seenAt, qPrintable(shown));
    fx.ecu->setSilent(false);
    fx.ui.holdBoxes = false;
    fx.ui.answerBox(true); // Retry
    QVERIFY2(fx.ticks(30), fx.why());
    const QStringList after = linesFrom(*fx.ecu, from);
    QStringList faults;
    // Seen by polling the record: the write itself came earlier.
    if (seenAt > 3000)
        faults << QStringLiteral("%1 reached the ECU %2 ms after the click").arg(button).arg(seenAt);
    if (after.count(line) != whileSilent)
        faults << QStringLiteral("%1 went once the ECU was back").arg(button);
    if (!said)
        faults << QStringLiteral("the window never named %1: \"%2\"").arg(button, shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; ")) + QLatin1String("; the ECU got: ")
                                          + after.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// Only the stop's own "OK" confirms it, whenever it comes: one 1.5 s after
// the echo confirms it (no more sends piling up, no warning at the close);
// an "OK" under another tag confirms nothing, and the stop goes again about
// once a second while the window says so.
void TstOwedStop::onlyItsOwnAnswerConfirmsTheStop_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("confirms");
    QTest::newRow("\"1,TCO,OK\" 1.5 s late") << QString() << 1500 << true;
    QTest::newRow("\"1,ZZZ,OK\"") << QStringLiteral("ZZZ") << 0 << false;
}
void TstOwedStop::onlyItsOwnAnswerConfirmsTheStop()
{
    QFETCH(QString, tag);
    QFETCH(int, delayMs);
    QFETCH(bool, confirms);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    SimReply answer = SimReply::ok();
    answer.delayMs = delayMs;
    answer.tag = tag;
    fx.ecu->setReply(StopLine, answer);
    QVERIFY2(fx.stopBetweenTicks(), fx.why());
    QVERIFY2(fx.stopReached() >= 0, "the stop never went out");
    if (confirms) {
        const bool confirmed = waitUntil([&] { return !fx.status().contains(QLatin1String("Stop Engine")); }, 8000);
        QStringList faults;
        if (!confirmed)
            faults << QStringLiteral("8 s after the click the window says: \"%1\"").arg(fx.status());
        QVERIFY2(fx.ticks(4), fx.why());
        const int stops = int(fx.ecu->commandLines().count(StopLine));
        if (stops > 2)
            faults << QStringLiteral("the stop went %1 times").arg(stops);
        QVERIFY2(fx.closeStand(), fx.why());
        const QString all = fx.ui.messageTexts().join('|') + '|' + fx.module->LastWarning();
        if (all.contains(QLatin1String("confirm")))
            faults << QStringLiteral("at the close: ") + all;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        return;
    }
    WAIT_FOR(timesOf(*fx.ecu, StopLine).size() >= 3 || fx.since.elapsed() > 6000,
             "the test's own bound");
    const QList<qint64> sends = timesOf(*fx.ecu, StopLine);
    QVERIFY2(sends.size() >= 3,
             qPrintable(QStringLiteral("the stop went %1 times in 6 s; the window says: \"%2\"")
                            .arg(sends.size()).arg(fx.status())));
    QVERIFY2(aboutASecondApart(sends), qPrintable(gapsText(sends)));
    QVERIFY2(fx.status().contains(QLatin1String("has not confirmed")), qPrintable(fx.status()));
    // Closed unconfirmed: the warning names the button the user knows.
    QVERIFY2(fx.closeStand(), fx.why());
    const QString left = fx.module->LastWarning();
    QVERIFY2(left.contains(QLatin1String("Stop Engine")) && !left.contains(StopLine), qPrintable(left));
}

// "Start Engine" clicked while the stop waits on the wire for its answer
// (an ECU that only echoes, one that answers 1.5 s late): the start
// replaces the stop at once: no stop follows the click, and the start
// reaches the ECU within 2.5 s.
void TstOwedStop::startReplacesAStopOnTheWire_data()
{
    QTest::addColumn<bool>("echoOnly");
    QTest::newRow("ECU that echoes only") << true;
    QTest::newRow("ECU answering 1.5 s late") << false;
}
void TstOwedStop::startReplacesAStopOnTheWire()
{
    QFETCH(bool, echoOnly);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    if (echoOnly) {
        fx.ecu->setEchoWithoutReply(true);
    } else {
        SimReply late = SimReply::ok();
        late.delayMs = 1500;
        fx.ecu->setReply(StopLine, late);
    }
    QVERIFY2(fx.stopBetweenTicks(), fx.why());
    QVERIFY2(fx.stopReached() >= 0, "the stop never went out");
    const qsizetype from = fx.ecu->received().size();
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(fx.startButton(), Qt::LeftButton);
    const bool started = waitUntil([&] { return linesFrom(*fx.ecu, from).contains(StartLine); }, 9000);
    const qint64 took = t.elapsed();
    // Time for a stop's next send to show.
    waitUntil([&] { return t.elapsed() > 3500; }, 5000);
    const QStringList after = linesFrom(*fx.ecu, from);
    QStringList faults;
    if (!started || took >= 2500)
        faults << (started ? QStringLiteral("the start went %1 ms after the click").arg(took)
                           : QStringLiteral("no start within 9 s of the click"));
    if (after.contains(StopLine))
        faults << QStringLiteral("the stop went %1 times after the start click").arg(after.count(StopLine));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; ")) + QLatin1String("; the ECU got: ")
                                          + after.join('|')));
    fx.ecu->setEchoWithoutReply(false);
    QVERIFY2(fx.closeStand(), fx.why());
}

// Every line answered 300 ms late; "Set %" and 50 ms later "Stop Engine":
// the set point goes before the stop or not at all, never after it.
void TstOwedStop::setPointNeverGoesAfterTheStop()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ecu->setReplyDelayMs(300);
    bool clicked = false;
    fx.afterThisTick([&] {
        fx.ecu->clearReceived();
        fx.stand->RpmPercText->setText(QStringLiteral("30"));
        QTest::mouseClick(fx.stand->Command12, Qt::LeftButton); // "Set %"
        QTimer::singleShot(50, fx.stand, [&] {
            QTest::mouseClick(fx.stopButton(), Qt::LeftButton);
            clicked = true;
        });
    });
    WAIT_FOR(clicked && fx.ecu->lines().contains(StopLine), "the stop never went out");
    QVERIFY2(fx.ticks(6), fx.why());
    const QStringList lines = fx.ecu->commandLines();
    const QStringList after = lines.mid(lines.indexOf(StopLine));
    for (const QString &l : after)
        QVERIFY2(!l.startsWith(QLatin1String("1,WPE,")), qPrintable(lines.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// The ECU falls silent as the user clicks "Stop Engine": nothing (no probe
// either) goes before the stop; the window says "sent, but not confirmed"
// once it went, not "waiting to go out"; the stop goes again 0.7 to 1.5 s
// apart; and the silence is still noticed within 5 s. Every finding is
// listed, not only the first.
void TstOwedStop::silentEcuWhileTheStopIsOwed()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    QVERIFY2(fx.stopBetweenTicks([&] { fx.ecu->setSilent(true); }), fx.why());
    const qint64 took = fx.stopReached();
    QStringList faults;
    if (took < 0 || took >= 2500)
        faults << QStringLiteral("the stop went %1 ms after the click").arg(took);
    const QStringList lines = fx.ecu->lines();
    if (lines.mid(0, lines.indexOf(StopLine)).contains(QString()))
        faults << QStringLiteral("a probe went before the stop: ") + lines.join('|');
    const bool saysSent = waitUntil([&] { return fx.status().contains(QLatin1String("sent, but the ECU has not confirmed it")); }, 1500);
    if (!saysSent)
        faults << QStringLiteral("1.5 s after the first send the window says: \"%1\"").arg(fx.status());
    const bool noticed = waitUntil([&] { return fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")); }, 5000 - int(fx.since.elapsed()));
    if (!noticed)
        faults << QStringLiteral("no \"ECU-Disconnected\" within 5 s of the silence");
    waitUntil([&] { return timesOf(*fx.ecu, StopLine).size() >= 5 || fx.since.elapsed() > 8000; }, 10000);
    const QList<qint64> sends = timesOf(*fx.ecu, StopLine);
    if (sends.size() < 5 || !aboutASecondApart(sends))
        faults << QStringLiteral("%1 sends in 8 s, apart: %2").arg(sends.size()).arg(gapsText(sends));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    fx.ecu->setSilent(false);
    QVERIFY2(fx.closeStand(), fx.why());
}

// "Start Engine" and at once "Stop Engine" on a slow ECU: the start goes
// before the stop or not at all, never after it, so the engine is never
// started behind the user's back.
void TstOwedStop::stopDropsAStartNotYetSent()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ecu->setReplyDelayMs(300);
    QVERIFY2(fx.stopBetweenTicks([&] { QTest::mouseClick(fx.startButton(), Qt::LeftButton); }), fx.why());
    QVERIFY2(fx.stopReached() >= 0, "the stop never went out");
    WAIT_FOR(!fx.status().contains(QLatin1String("Stop Engine")), qPrintable(fx.status()));
    QVERIFY2(fx.ticks(3), fx.why());
    const QStringList lines = fx.ecu->commandLines();
    QVERIFY2(!lines.mid(lines.indexOf(StopLine)).contains(StartLine), qPrintable(lines.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// A line cut by the stop on a slow ECU (a poll, asked again after it; a set
// point, not sent again) is no sign of silence: no "ECU-Disconnected", no
// link check before its turn, and the next exchange does not wait for lines
// already read.
void TstOwedStop::aLineThatGaveWayIsNoSilence_data()
{
    QTest::addColumn<bool>("setPoint");
    QTest::newRow("a poll") << false;
    QTest::newRow("\"Set %\"") << true;
}
void TstOwedStop::aLineThatGaveWayIsNoSilence()
{
    QFETCH(bool, setPoint);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ecu->setReplyDelayMs(300);
    int checks = 0;
    QObject::connect(fx.stand, &TestRun::linkChecked, fx.stand, [&checks] { ++checks; });
    bool armed = false;
    fx.afterThisTick([&] {
        fx.st().LinkCheckTicks = 0;
        fx.ecu->clearReceived();
        armed = true;
        if (setPoint)
            QTest::mouseClick(fx.stand->Command12, Qt::LeftButton); // "Set %"
    });
    // The click lands while the line's answer is on its way.
    const QString cut = setPoint ? QStringLiteral("1,WPE,") : QStringLiteral("1,RAC,1");
    WAIT_FOR(armed && !fx.ecu->commandLines().filter(cut).isEmpty(), "the line to cut never came");
    fx.since.start();
    QTest::mouseClick(fx.stopButton(), Qt::LeftButton);
    QVERIFY2(fx.stopReached() >= 0, "the stop never went out");
    WAIT_FOR(!fx.status().contains(QLatin1String("Stop Engine")), qPrintable(fx.status()));
    QVERIFY2(fx.ticks(5), fx.why());
    QVERIFY2(checks == 0, qPrintable(QStringLiteral("%1 link checks before their turn").arg(checks)));
    QVERIFY2(!fx.ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")),
             qPrintable(fx.ui.messageTexts().join('|')));
    // After the stop's answer, the next line goes at the window's pace, not
    // after a wait of its own for lines already read.
    const QList<sim::SimEcu::Line> got = fx.ecu->received();
    qsizetype i = 0;
    while (i < got.size() && got[i].text() != StopLine)
        ++i;
    QVERIFY(i + 1 < got.size());
    const qint64 gap = got[i + 1].ms - got[i].ms;
    QVERIFY2(gap < 1200, qPrintable(QStringLiteral("the line after the stop went %1 ms after it: %2")
                                        .arg(gap).arg(got[i + 1].text())));
    QVERIFY2(fx.closeStand(), fx.why());
}

// A slow ECU that ends its lines with CR LF: a stop cuts a poll, or a set
// point's answer comes after the link gave up on it, and "Start Engine"
// follows; the empty end of the passed-over line is no garbled echo of the
// start, and the start goes out exactly once (as with an ECU that ends its
// lines with CR alone).
void TstOwedStop::startOnceOnACrLfEcu_data()
{
    QTest::addColumn<bool>("lateSetPoint");
    QTest::addColumn<bool>("crLf");
    QTest::newRow("a stop cut a poll, CR LF") << false << true;
    QTest::newRow("a set point answered late, CR LF") << true << true;
    QTest::newRow("a set point answered late, CR alone") << true << false;
}
void TstOwedStop::startOnceOnACrLfEcu()
{
    QFETCH(bool, lateSetPoint);
    QFETCH(bool, crLf);
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ecu->setCrLf(crLf);
    if (lateSetPoint) {
        SimReply late = SimReply::ok();
        late.delayMs = 1300; // past the reply's time-out
        fx.ecu->setReply(QStringLiteral("WPE"), late);
    } else {
        fx.ecu->setReplyDelayMs(300);
    }
    bool armed = false;
    fx.afterThisTick([&] {
        fx.ecu->clearReceived();
        armed = true;
        if (lateSetPoint)
            QTest::mouseClick(fx.stand->Command12, Qt::LeftButton); // "Set %"
    });
    const QString first = lateSetPoint ? QStringLiteral("1,WPE,") : QStringLiteral("1,RAC,1");
    WAIT_FOR(armed && !fx.ecu->commandLines().filter(first).isEmpty(), "no first line came");
    if (!lateSetPoint) {
        QTest::mouseClick(fx.stopButton(), Qt::LeftButton);
        WAIT_FOR(fx.ecu->lines().contains(StopLine), "the stop never went out");
    }
    QTest::mouseClick(fx.startButton(), Qt::LeftButton);
    WAIT_FOR(fx.ecu->lines().contains(StartLine), "the start never went out");
    QVERIFY2(fx.ticks(5), fx.why());
    const QStringList lines = fx.ecu->commandLines();
    QVERIFY2(lines.count(StartLine) == 1, qPrintable(lines.join('|')));
    QVERIFY2(fx.closeStand(), fx.why());
}

// "Set Rpm" and 0.1 s later "Start Engine", on an ECU that echoes every line
// 600 ms late: the set point reaches the ECU before the start, and each goes
// once. (Caught: a set point that waits for the window's tick while the
// start goes at once.)
void TstOwedStop::setPointBeforeAStartKeepsItsPlace()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    fx.ecu->setEchoDelayMs(600);
    bool armed = false;
    fx.afterThisTick([&] {
        fx.ecu->clearReceived();
        armed = true;
    });
    // The clicks land while the tick's poll waits for its echo, as a user's
    // click does on a slow ECU.
    WAIT_FOR(armed && fx.ecu->commandLines().contains(QStringLiteral("1,RAC,1")), "no poll came");
    fx.stand->RpmSetText->setText(QStringLiteral("50000"));
    QTest::mouseClick(fx.stand->Command14, Qt::LeftButton); // "Set Rpm"
    bool started = false;
    QTimer::singleShot(100, fx.stand, [&] {
        QTest::mouseClick(fx.startButton(), Qt::LeftButton);
        started = true;
    });
    WAIT_FOR(started && fx.ecu->commandLines().contains(StartLine), "the start never went out");
    QVERIFY2(fx.ticks(3), fx.why());
    const QStringList engine = fx.ecu->commandLines().filter(QRegularExpression(QStringLiteral("^1,(WRP|TCO),")));
    QCOMPARE(engine, (QStringList{QStringLiteral("1,WRP,50000"), StartLine}));
    QVERIFY2(fx.closeStand(), fx.why());
}

// "Set Rpm" and at once "Stop Engine": the set point never reaches the ECU,
// the stop does. (Caught: a stop that leaves a set point not yet on the
// wire to go before it, or after it.)
void TstOwedStop::stopDropsASetPointNotYetSent()
{
    OwedFx fx;
    QVERIFY2(fx.open(), fx.why());
    QVERIFY2(fx.stopBetweenTicks([&] {
        fx.stand->RpmSetText->setText(QStringLiteral("50000"));
        QTest::mouseClick(fx.stand->Command14, Qt::LeftButton); // "Set Rpm"
    }), fx.why());
    QVERIFY2(fx.stopReached() >= 0, "the stop never went out");
    WAIT_FOR(!fx.status().contains(QLatin1String("Stop Engine")), qPrintable(fx.status()));
    QVERIFY2(fx.ticks(3), fx.why());
    const QStringList lines = fx.ecu->commandLines();
    QVERIFY2(lines.filter(QStringLiteral("1,WRP,")).isEmpty(), qPrintable(lines.join('|')));
    QCOMPARE(int(lines.count(StopLine)), 1);
    QVERIFY2(fx.closeStand(), fx.why());
}

QTEST_MAIN(TstOwedStop)
#include "tst_owedstop.moc"
