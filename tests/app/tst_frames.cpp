// Every working window on a laptop screen of 1366 x 768 with a taskbar of
// 40 px, under a real window manager: its frame, title bar included, opens
// inside the 1366 x 728 left to windows, so that its close button and its
// title bar (to move it by) are on the screen, and so are its Exit or Close
// button and its status line. The offscreen platform's frames are about
// 2 px; a window manager's title bar is 20 px or more, and it is what goes
// off the top of the screen. So this test runs on an X server of its own
// with openbox, whatever platform the other tests use.

#include "teststand/StandFixture.h"
#include "ManagedScreen.h"
#include "ScreenReach.h"
#include "app/AdressSelector.h"
#include "app/RS232Setup.h"
#include "config/HardwareTest.h"
#include "config/SaveECU2Disk.h"
#include "live/FuelWindow.h"
#include "live/GpsWindow.h"
#include "live/IstWerte.h"
#include "teststand/Protocoll.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/TestRun.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

ManagedScreen *managed = nullptr;
bool managedUp = false;

// The window manager has put its frame around the window, and it is shown.
bool framed(const QWidget *w)
{
    const QWindow *h = w->windowHandle();
    return w->isVisible() && h && h->isExposed() && !h->frameMargins().isNull();
}

// What keeps the user from `window`'s way out, once the window manager has
// framed it and put it where it stays: the window manager moves a window
// as it frames it, so the frame is read once it stands still inside the
// area, or once a bound has passed without that.
QStringList framedFaults(QWidget *window, const QList<QWidget *> &reach)
{
    if (!waitUntil([window] { return framed(window); }, 30000))
        return {window->windowTitle() + QStringLiteral(": never framed by the window manager")};
    waitUntil([&] { return outOfReach(window, reach).isEmpty(); }, 5000);
    QStringList faults = outOfReach(window, reach);
    const QMargins frame = window->windowHandle()->frameMargins();
    // A test of nothing, else.
    if (frame.top() < 15)
        faults << window->windowTitle() + QStringLiteral(": a title bar of %1 px").arg(frame.top());
    return faults;
}

#define VERIFY_FRAMED(window, ...)                                                                 \
    do {                                                                                           \
        const QStringList faults = framedFaults(window, __VA_ARGS__);                              \
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));                \
    } while (false)

QList<QWidget *> visibleButtons(const QList<QPushButton *> &buttons)
{
    QList<QWidget *> out;
    for (QPushButton *b : buttons)
        if (b->isVisible())
            out << b;
    return out;
}

// The window manager's title font, set in its settings below.
QFont titleFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    font.setBold(true);
    return font;
}

QWidget *topLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

enum class Opened { LogData, ParameterEdit, Settings, SystemControl, HardwareTest, TestStand, Live };

} // namespace

Q_DECLARE_METATYPE(Opened)

class TstFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(managedUp, managed->why());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The window manager is up once it has told the area it leaves.
        QVERIFY2(waitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().size()
                                           == managed->available(); },
                           30000)
                     || !managed->windowManagerRuns(),
                 managed->why());
        QVERIFY2(managed->windowManagerRuns(), managed->why());
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(QPoint(0, 0), managed->available()));
    }

    // Each window opened as the user opens it, with the controls that end
    // it and the line that tells its state. Caught: "Test Run" with its
    // title bar above the screen (its client area at the corner), the
    // hardware test 12 px taller than the area with its frame.
    void windowInsideWithItsWayOut_data()
    {
        QTest::addColumn<Opened>("opened");
        QTest::newRow("Log Data Screen") << Opened::LogData;
        QTest::newRow("ECU Parameter Edit") << Opened::ParameterEdit;
        QTest::newRow("Show ECU Settings") << Opened::Settings;
        QTest::newRow("ECU System Control") << Opened::SystemControl;
        QTest::newRow("hardware test") << Opened::HardwareTest;
        QTest::newRow("TestRun") << Opened::TestStand;
        QTest::newRow("Show Real Values") << Opened::Live;
    }

    void windowInsideWithItsWayOut()
    {
        QFETCH(Opened, opened);
        StandRig fx;
        // Master and test mode: every button of the main window is shown.
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                        QStringLiteral(" 3"));
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        VERIFY_FRAMED(fx.window.get(), visibleButtons(fx.window->sixButtons()) << fx.window->ECU_Found);

        // As the user clicks: only a button that is shown.
        auto click = [](QPushButton *button) {
            if (!button->isVisible())
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        };
        // The window is at work: its load done.
        auto loaded = [&](QPointer<PatternWindow> w) {
            return waitUntil([&] { return !w || (w->isLoaded() && w->isVisible()); }, StandRig::WaitMs) && w;
        };
        QPointer<PatternWindow> window;
        QPointer<SaveECU2Disk> control;
        QList<QWidget *> reach;
        switch (opened) {
        case Opened::LogData:
            QVERIFY2(click(fx.window->Command1), "the button is not shown");
            window = fx.window->openChild();
            QVERIFY(loaded(window));
            break;
        case Opened::ParameterEdit:
            QVERIFY2(click(fx.window->Command2), "the button is not shown");
            window = fx.window->openChild();
            QVERIFY(loaded(window));
            break;
        case Opened::Settings:
            QVERIFY2(click(fx.window->Command3), "the button is not shown");
            window = fx.window->openChild();
            QVERIFY(loaded(window));
            break;
        case Opened::SystemControl:
        case Opened::HardwareTest:
            QVERIFY2(click(fx.window->Command4), "the button is not shown");
            control = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
            QVERIFY(control);
            QVERIFY(waitUntil([&] { return control && control->idle() && control->isVisible(); }, StandRig::WaitMs));
            window = control.data();
            reach << control->ServiceResult;
            if (opened == Opened::HardwareTest) {
                QVERIFY2(click(control->Command21), "the button is not shown"); // "Hardware Test"
                QVERIFY(waitUntil([&] { return control && control->findChild<HardwareTest *>(); }, StandRig::WaitMs));
                QPointer<HardwareTest> hardware = control->findChild<HardwareTest *>();
                QSignalSpy ticks(hardware.data(), &HardwareTest::tickFinished);
                QVERIFY(waitUntil([&] { return !hardware || ticks.count() > 0; }, StandRig::WaitMs));
                QVERIFY(hardware);
                window = hardware.data();
                reach = {hardware->Hint_Label, hardware->Outputs_Label};
            }
            break;
        case Opened::TestStand: {
            QPointer<TestRun> stand = fx.open();
            QVERIFY2(stand, fx.why());
            window = stand.data();
            reach << stand->Command19 << stand->Command18 << stand->Command20 << stand->Command21
                  << stand->StatusLabel;
            break;
        }
        case Opened::Live: {
            QVERIFY2(click(fx.window->Test), "the button is not shown");
            QPointer<IstWerte> live = fx.live->window();
            QVERIFY(live);
            QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
            QVERIFY(waitUntil([&] { return !live || passes.count() > 0; }, StandRig::WaitMs));
            QVERIFY(live);
            window = live.data();
            reach << live->StopStatus_Label;
            break;
        }
        }
        QVERIFY(window);
        // Every one but the flight log and the editor, which end by their
        // title bar alone, has a button to end it.
        const QList<QWidget *> out = waysOut(window);
        QVERIFY2(!out.isEmpty() || opened == Opened::LogData || opened == Opened::ParameterEdit,
                 "no Exit or Close button found");
        VERIFY_FRAMED(window.data(), reach + out);

        window->close();
        QVERIFY(waitUntil([&] { return !window; }, StandRig::WaitMs));
        if (control) {
            QVERIFY(waitUntil([&] { return !control || control->isVisible(); }, StandRig::WaitMs));
            if (control)
                control->close();
        }
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // The windows opened from the working windows and from the main
    // window's menu: the COM settings, the live window's fuel and GPS
    // windows, the test stand's force meter settings and its protocol.
    void theirDialogsInside()
    {
        StandRig fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QVERIFY(waitUntil([&] { return framed(fx.window.get()); }, 30000));

        fx.window->COM_Einstellungen->trigger();
        QPointer<RS232Setup> com = FindOpenDialog<RS232Setup>(*fx.window);
        QVERIFY(com);
        QVERIFY(dialogSettled(com, StandRig::WaitMs));
        VERIFY_FRAMED(com.data(), {com->Command1, com->AutoDetect, com->Status});
        com->close();

        QTest::mouseClick(fx.window->Test, Qt::LeftButton);
        QPointer<IstWerte> live = fx.live->window();
        QVERIFY(live);
        QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
        QVERIFY(waitUntil([&] { return !live || passes.count() > 0; }, StandRig::WaitMs));
        QVERIFY(live);
        QTest::mouseClick(live->Command2, Qt::LeftButton); // "Show Fuel Info"
        QTest::mouseClick(live->ShowGPS, Qt::LeftButton);
        for (const char *satellite : {"FuelWindow", "GpsWindow"}) {
            QVERIFY2(waitUntil([&] { return topLevel(satellite); }, StandRig::WaitMs), satellite);
            VERIFY_FRAMED(topLevel(satellite), {});
        }
        VERIFY_FRAMED(live.data(), {live->Command1, live->StopStatus_Label});
        live->Command1->click();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));

        QPointer<TestRun> stand = fx.open();
        QVERIFY2(stand, fx.why());
        stand->ComPortSetupForce->trigger();
        QPointer<RS232ForceSetup> force = stand->forceSetup();
        QVERIFY(force);
        VERIFY_FRAMED(force.data(), {force->Command1, force->Status});
        force->close();
        QTest::mouseClick(stand->Command18, Qt::LeftButton); // "Show Protocoll"
        QVERIFY(waitUntil([] { return topLevel("Protocoll"); }, StandRig::WaitMs));
        auto *protocol = static_cast<Protocoll *>(topLevel("Protocoll"));
        VERIFY_FRAMED(protocol, {protocol->Command1, protocol->Command2});
        protocol->close();
        VERIFY_FRAMED(stand.data(), {stand->Command1, stand->StatusLabel});
        stand->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // The address selector beside the test stand: on the screen with its
    // buttons, and its title whole in its title bar, which shows the title
    // between the window's icon and its buttons. Caught: "Adres…lector".
    void selectorTitleWhole()
    {
        StandRig fx;
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiMode"),
                                        QStringLiteral(" 1"));
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MaxSlaves"),
                                        QStringLiteral(" 2"));
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        AdressSelector *selector = fx.window->adressSelector();
        QVERIFY(selector->isVisible());
        VERIFY_FRAMED(selector, {selector->Left_Command, selector->Right_Command});

        const QMargins frame = selector->windowHandle()->frameMargins();
        const int title = QFontMetrics(titleFont()).horizontalAdvance(selector->windowTitle());
        // Icon, iconify, maximize and close: each about as wide as the title
        // bar is high; and as much room again around the text (the title
        // was seen whole in a frame of 217 px, cut in one of 207).
        const int needed = title + 6 * frame.top();
        QVERIFY2(selector->frameGeometry().width() >= needed,
                 qPrintable(QStringLiteral("a frame %1 px wide, the title \"%2\" needs %3")
                                .arg(selector->frameGeometry().width())
                                .arg(selector->windowTitle())
                                .arg(needed)));

        QPointer<TestRun> stand = fx.open();
        QVERIFY2(stand, fx.why());
        VERIFY_FRAMED(stand.data(), {stand->Command1});
        VERIFY_FRAMED(selector, {selector->Left_Command, selector->Right_Command});
        stand->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }
};

int main(int argc, char *argv[])
{
    // Its own X server, whatever platform the suite is run on.
    ManagedScreen screen(QSize(1366, 768), 40);
    managed = &screen;
    managedUp = screen.start();
    QApplication app(argc, argv);
    TstFrames test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frames.moc"
