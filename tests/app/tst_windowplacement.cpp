// Where the working windows that stand at the screen's top-left corner open,
// and where the address selector goes meanwhile: each window has its
// position and its size before it is first shown (a move after showing
// reaches no window manager, which then puts the window where it likes; a
// window that Qt sizes at its show hands the window manager the corner as
// its client area's, and the title bar goes off the screen), and the
// selector stands beside whichever window has the link.

#include "teststand/StandFixture.h"
#include "config/HardwareTest.h"
#include "config/SaveECU2Disk.h"
#include "app/AdressSelector.h"
#include "live/IstWerte.h"

#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// What a window of one class held at its first show event, when the
// platform window is already made and takes its position from it.
class FirstShow : public QObject
{
public:
    explicit FirstShow(const QByteArray &className) : className_(className)
    {
        qApp->installEventFilter(this);
    }

    bool seen = false;
    bool moved = false;
    bool sized = false;
    QPoint pos;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!seen && event->type() == QEvent::Show && object->inherits(className_.constData())) {
            const auto *w = static_cast<QWidget *>(object);
            seen = true;
            moved = w->testAttribute(Qt::WA_Moved);
            // Qt clears it again when it sized the window itself.
            sized = w->testAttribute(Qt::WA_Resized);
            pos = w->pos();
        }
        return false;
    }

private:
    QByteArray className_;
};

// The selector's place beside a window: 10 twips right of its frame, at
// the frame's top.
QPoint beside(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const double dpi = window->screen()->logicalDotsPerInchX();
    const int tenTwips = std::max(1, int(10.0 * dpi / 1440.0 + 0.5));
    return QPoint(frame.right() + 1 + tenTwips, frame.top());
}

// Where the selector stands for `window`: beside it, or, beside a window
// too wide for that, as near as it can on the screen. Empty when so.
QString dockFault(const QWidget *selector, const QWidget *window)
{
    const QPoint want = beside(window);
    const QRect available = window->screen()->availableGeometry();
    const QPoint at = selector->pos();
    const bool room = want.x() + selector->frameGeometry().width() <= available.right() + 1;
    if (room ? at == want
             : at.y() == want.y() && at.x() < want.x() && at.x() >= available.left()
                   && at.x() + selector->width() <= available.right() + 1)
        return QString();
    return QStringLiteral("the selector at %1,%2 for a window ending at %3 on a screen of %4")
        .arg(at.x())
        .arg(at.y())
        .arg(window->frameGeometry().right())
        .arg(available.width());
}

enum class Opened { Live, TestStand, HardwareTest };

} // namespace

Q_DECLARE_METATYPE(Opened)

class TstWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void opensAtTopLeftWithSelectorBeside_data();
    void opensAtTopLeftWithSelectorBeside();
};

void TstWindowPlacement::opensAtTopLeftWithSelectorBeside_data()
{
    QTest::addColumn<Opened>("opened");
    QTest::addColumn<QByteArray>("className");
    QTest::newRow("live window") << Opened::Live << QByteArray("IstWerte");
    QTest::newRow("test stand") << Opened::TestStand << QByteArray("TestRun");
    QTest::newRow("hardware test") << Opened::HardwareTest << QByteArray("HardwareTest");
}

// Opened as the user opens it, from the main window (the hardware test from
// the system-control window); the window stays at the corner through its
// load, and the selector follows it there and back.
void TstWindowPlacement::opensAtTopLeftWithSelectorBeside()
{
    QFETCH(Opened, opened);
    QFETCH(QByteArray, className);
    StandRig fx;
    // Master and test mode: "ECU System Control" and "TestRun" are shown.
    fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                    QStringLiteral(" 3"));
    QVERIFY2(fx.startConnected(), fx.why());
    fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
    const AdressSelector *selector = fx.window->adressSelector();
    FirstShow first(className);

    QPointer<PatternWindow> window;
    QPointer<SaveECU2Disk> systemControl;
    // The window's load is over once it works: a first pass of the live
    // values, or the hardware test's first tick (the test stand's opening
    // waits for its load itself).
    std::unique_ptr<QSignalSpy> working;
    switch (opened) {
    case Opened::Live:
        QTest::mouseClick(fx.window->Test, Qt::LeftButton);
        window = fx.live->window();
        QVERIFY(window);
        working = std::make_unique<QSignalSpy>(fx.live->window(), &IstWerte::dataPassFinished);
        break;
    case Opened::TestStand:
        window = fx.open();
        QVERIFY2(window, fx.why());
        break;
    case Opened::HardwareTest:
        QTest::mouseClick(fx.window->Command4, Qt::LeftButton);
        systemControl = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
        QVERIFY(systemControl);
        QVERIFY(waitUntil([&] { return systemControl && systemControl->idle(); }, 20000));
        // Wider than the hardware test, so that "beside" tells the two apart.
        systemControl->resize(systemControl->width() + 200, systemControl->height());
        QTest::mouseClick(systemControl->Command21, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return systemControl && systemControl->findChild<HardwareTest *>(); },
                          20000));
        window = systemControl->findChild<HardwareTest *>();
        working = std::make_unique<QSignalSpy>(systemControl->findChild<HardwareTest *>(),
                                               &HardwareTest::tickFinished);
        break;
    }
    QVERIFY(window);
    QVERIFY2(first.seen, "the window was never shown");
    QVERIFY2(first.moved, "the window was shown before it was given its position");
    QCOMPARE(first.pos, QPoint(0, 0));
    QVERIFY2(first.sized, "the window was shown without a size of its own: under a window manager "
                          "its title bar would open above the screen");
    if (working)
        QVERIFY2(waitUntil([&] { return !window || working->count() > 0; }, StandRig::WaitMs),
                 "the window did not start working");
    QVERIFY2(window, "the window closed during its load");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->frameGeometry().topLeft(), QPoint(0, 0));
    QVERIFY2(dockFault(selector, window).isEmpty(), qPrintable(dockFault(selector, window)));

    window->close();
    QVERIFY(waitUntil([&] { return !window; }, StandRig::WaitMs));
    if (systemControl) {
        QVERIFY(waitUntil([&] { return !systemControl || systemControl->isVisible(); }, 20000));
        QVERIFY(systemControl);
        QVERIFY2(dockFault(selector, systemControl).isEmpty(), qPrintable(dockFault(selector, systemControl)));
        systemControl->close();
    }
    QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    QVERIFY2(dockFault(selector, fx.window.get()).isEmpty(), qPrintable(dockFault(selector, fx.window.get())));
}

QTEST_MAIN(TstWindowPlacement)
#include "tst_windowplacement.moc"
