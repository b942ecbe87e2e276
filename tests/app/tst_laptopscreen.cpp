// Every working window on the most common laptop screen, whose available
// area is 1366 x 728 beside the taskbar: the window opens inside that area,
// frame included, and its Exit, Close and Stop buttons and its status line
// are there to be clicked and read without moving the window or scrolling.
// Each field is as wide as the longest text it shows.

#include "teststand/StandFixture.h"
#include "LayoutCheck.h"
#include "ScreenReach.h"
#include "app/AdressSelector.h"
#include "app/RS232Setup.h"
#include "config/HardwareTest.h"
#include "config/MenuEdit.h"
#include "config/SaveECU2Disk.h"
#include "live/IstWerte.h"
#include "platform/instruments/Toggle.h"
#include "support/RecordingPrinter.h"
#include "teststand/Protocoll.h"
#include "teststand/ProtocolPrintout.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/TestRun.h"
#include "window/DialogHost.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

const QSize Laptop(1366, 728);

// A label shows `text` whole in one line: its room is at least the text's.
bool fitsOneLine(QLabel *label, const QString &value)
{
    label->setText(value);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return label->fontMetrics().horizontalAdvance(value) <= label->contentsRect().width();
}

// Where each control of `window` but `except` stands, and the window's size.
QStringList places(QWidget *window, const QWidget *except)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out{QStringLiteral("window %1x%2").arg(window->width()).arg(window->height())};
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w != except && w->isVisible() && w->window() == window
            && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
            out << controlName(w) + QStringLiteral(" ") + rectText(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    return out;
}

// A text of whole words that takes `lines` lines in `label` at its width.
QString wordsFor(QLabel *label, int lines)
{
    QFont font = label->font();
    QString words;
    for (int i = 0;; ++i) {
        const QString next = words + (words.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("word%1").arg(i);
        const int height = QFontMetrics(font)
                               .boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                             Qt::TextWordWrap, next)
                               .height();
        if (height > lines * QFontMetrics(font).lineSpacing())
            return words;
        words = next;
    }
}

// Whether a window of one class had its size at its first show: one that Qt
// sizes at its show hands the window manager its corner as the client
// area's, and the title bar goes above it, off the screen.
class SizedAtFirstShow : public QObject
{
public:
    explicit SizedAtFirstShow(const char *className) : className_(className)
    {
        qApp->installEventFilter(this);
    }
    bool seen = false;
    bool sized = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!seen && event->type() == QEvent::Show && object->inherits(className_)) {
            seen = true;
            sized = static_cast<QWidget *>(object)->testAttribute(Qt::WA_Resized);
        }
        return false;
    }

private:
    const char *className_;
};

QWidget *topLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TstLaptopScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::primaryScreen()->availableGeometry().size() != Laptop)
            QSKIP("made for the offscreen platform's screen of 1366 x 728");
    }

    // The main window, the system control and its hardware test, the
    // parameter editor, the COM dialog: each inside the screen with its
    // Close and its status line. Caught: "ECU System Control" 17 px too
    // tall with its frame.
    void mainWindowAndItsDialogs()
    {
        AppFixture fx;
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                        QStringLiteral(" 1"));
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
        QList<QWidget *> mainControls{fx.window->ECU_Found};
        for (QPushButton *b : fx.window->sixButtons())
            if (b->isVisible())
                mainControls << b;
        VERIFY_REACH(fx.window.get(), mainControls);

        QTest::mouseClick(fx.window->Command4, Qt::LeftButton); // "ECU System Control"
        QPointer<SaveECU2Disk> control = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
        QVERIFY(control);
        QVERIFY(waitUntil([&] { return control && control->idle(); }, 20000));
        QVERIFY(QTest::qWaitForWindowExposed(control));
        VERIFY_REACH(control.data(), {control->Command2, control->ServiceResult});
        VERIFY_LAYOUT(control.data());

        QTest::mouseClick(control->Command21, Qt::LeftButton); // "Hardware Test"
        QVERIFY(waitUntil([&] { return control && control->findChild<HardwareTest *>(); }, 20000));
        QPointer<HardwareTest> hardware = control->findChild<HardwareTest *>();
        QSignalSpy ticks(hardware.data(), &HardwareTest::tickFinished);
        QVERIFY(waitUntil([&] { return !hardware || ticks.count() > 0; }, StandRig::WaitMs));
        QVERIFY(hardware);
        QVERIFY(QTest::qWaitForWindowExposed(hardware));
        VERIFY_REACH(hardware.data(), {hardware->Command1, hardware->Hint_Label, hardware->Outputs_Label});
        hardware->close();
        QVERIFY(waitUntil([&] { return !hardware; }, StandRig::WaitMs));
        QVERIFY(waitUntil([&] { return !control || control->isVisible(); }, 20000));
        QVERIFY(control);
        control->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));

        QTest::mouseClick(fx.window->Command2, Qt::LeftButton); // "ECU Parameter Edit"
        QPointer<MenuEdit> editor = qobject_cast<MenuEdit *>(fx.window->openChild());
        QVERIFY(editor);
        QVERIFY(waitUntil([&] { return editor && editor->idle(); }, 20000));
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        VERIFY_REACH(editor.data(), waysOut(editor) << editor->WriteMark);
        editor->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));

        fx.window->Startup_COM_Einstellungen_Click();
        QPointer<RS232Setup> com = FindOpenDialog<RS232Setup>(*fx.window);
        QVERIFY(com);
        QVERIFY(dialogSettled(com, 60000));
        QVERIFY(QTest::qWaitForWindowExposed(com));
        VERIFY_REACH(com.data(), {com->Command1, com->AutoDetect, com->Status});
        com->close();
    }

    // The live window with its Close, its "Stop Turbine" and the line that
    // warns of an unconfirmed stop.
    void liveWindow()
    {
        AppFixture fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QTest::mouseClick(fx.window->Test, Qt::LeftButton);
        QPointer<IstWerte> live = fx.live->window();
        QVERIFY(live);
        QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
        QVERIFY(waitUntil([&] { return !live || passes.count() > 0; }, StandRig::WaitMs));
        QVERIFY(live);
        QVERIFY(QTest::qWaitForWindowExposed(live));
        VERIFY_REACH(live.data(), {live->Command1, live->StopStatus_Label});
        live->IstWerte_Command1_Click();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // The stop warning appears under "Stop Turbine" and nothing moves, the
    // window keeps its size. Caught: the window 20 px taller with it.
    // At the sizes the desktops' fonts come in (Windows: 9 points).
    void liveStopWarningMovesNothing_data()
    {
        QTest::addColumn<int>("points");
        for (int points : {8, 9, 10, 11, 12})
            QTest::addRow("%d pt", points) << points;
    }
    void liveStopWarningMovesNothing()
    {
        QFETCH(int, points);
        const QFont saved = QApplication::font();
        QFont font = saved;
        font.setPointSize(points);
        QApplication::setFont(font);
        auto restore = qScopeGuard([&] { QApplication::setFont(saved); });
        AppFixture fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QTest::mouseClick(fx.window->Test, Qt::LeftButton);
        QPointer<IstWerte> live = fx.live->window();
        QVERIFY(live);
        QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
        QVERIFY(waitUntil([&] { return !live || passes.count() > 0; }, StandRig::WaitMs));
        QVERIFY(live);
        QVERIFY(QTest::qWaitForWindowExposed(live));
        const QStringList before = places(live, live->StopStatus_Label);
        live->StopStatus_Label->setText(QLatin1String(IstWerte::StopNotConfirmedText));
        const QStringList after = places(live, live->StopStatus_Label);
        const bool whole = live->StopStatus_Label->heightForWidth(live->StopStatus_Label->width())
            <= live->StopStatus_Label->height();
        live->StopStatus_Label->clear();
        QCOMPARE(after, before);
        QVERIFY2(whole, "the warning is cut");
        live->IstWerte_Command1_Click();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // The hardware test's status lines take a second line and nothing
    // moves. Caught: the rows 13 px higher, a click landing on the next.
    void hardwareTestStatusMovesNothing()
    {
        AppFixture fx;
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                        QStringLiteral(" 1"));
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QTest::mouseClick(fx.window->Command4, Qt::LeftButton); // "ECU System Control"
        QPointer<SaveECU2Disk> control = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
        QVERIFY(control);
        QVERIFY(waitUntil([&] { return control && control->idle(); }, 20000));
        QTest::mouseClick(control->Command21, Qt::LeftButton); // "Hardware Test"
        QVERIFY(waitUntil([&] { return control && control->findChild<HardwareTest *>(); }, 20000));
        QPointer<HardwareTest> hardware = control->findChild<HardwareTest *>();
        QSignalSpy ticks(hardware.data(), &HardwareTest::tickFinished);
        QVERIFY(waitUntil([&] { return !hardware || ticks.count() > 0; }, StandRig::WaitMs));
        QVERIFY(hardware);
        QVERIFY(QTest::qWaitForWindowExposed(hardware));
        for (QLabel *status : {hardware->Hint_Label, hardware->Outputs_Label}) {
            // Between ticks, which may set the lines again.
            QVERIFY(ticks.wait(StandRig::WaitMs));
            const QString was = status->text();
            const QStringList before = places(hardware, status);
            status->setText(wordsFor(status, 2));
            const QStringList after = places(hardware, status);
            status->setText(was);
            QCOMPARE(after, before);
        }
        hardware->close();
        QVERIFY(waitUntil([&] { return !hardware; }, StandRig::WaitMs));
        QVERIFY(waitUntil([&] { return !control || control->isVisible(); }, 20000));
        if (control)
            control->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // "Test Run" taller than the screen: it opens inside it, its content
    // scrolls and "Exit", the row beside it, "Stop Engine" and the status
    // line are in view without scrolling; the force meter's settings and
    // the protocol window too, and the address selector beside it stays on
    // the screen with "Right (2)". Caught: the window 1282 x 876 and no
    // smaller; the selector at x = 1285.
    void testStand()
    {
        StandRig fx;
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiMode"),
                                        QStringLiteral(" 1"));
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MaxSlaves"),
                                        QStringLiteral(" 2"));
        SizedAtFirstShow first("AdressSelector");
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
        AdressSelector *selector = fx.window->adressSelector();
        QVERIFY(selector->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(selector));
        QVERIFY2(first.seen && first.sized, "the selector was shown without its size: under a window "
                                            "manager its title bar would open above the screen");
        VERIFY_REACH(selector, {selector->Left_Command, selector->Right_Command});

        QPointer<TestRun> w = fx.open();
        QVERIFY2(w, fx.why());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        VERIFY_REACH(selector, {selector->Left_Command, selector->Right_Command});
        VERIFY_REACH(w.data(), {w->Command19, w->Command18, w->Command20, w->Command21, w->Command1,
                                w->Command13, w->StatusLabel});
        QVERIFY(w->Scroll && w->Scroll->widget());
        QCOMPARE(w->Scroll->verticalScrollBar()->value(), 0);
        // As wide as it was: the screen is wide enough, nothing scrolls sideways.
        QVERIFY(!w->Scroll->horizontalScrollBar()->isVisible());
        QVERIFY(w->Scroll->widget()->width() >= w->Scroll->widget()->minimumSizeHint().width());

        w->ComPortSetupForce->trigger();
        QPointer<RS232ForceSetup> force = w->forceSetup();
        QVERIFY(force);
        QVERIFY(QTest::qWaitForWindowExposed(force));
        VERIFY_REACH(force.data(), {force->Command1, force->Status});
        force->close();

        QTest::mouseClick(w->Command18, Qt::LeftButton); // "Show Protocoll"
        QVERIFY(waitUntil([] { return topLevel("Protocoll"); }, 20000));
        auto *protocol = static_cast<Protocoll *>(topLevel("Protocoll"));
        QVERIFY(QTest::qWaitForWindowExposed(protocol));
        VERIFY_REACH(protocol, {protocol->Command1, protocol->Command2});
        protocol->close();

        w->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // On a screen large enough the test stand keeps the size it had: no
    // scroll bar, nothing scrolls. Run on the laptop screen, the window's
    // content is as large as it wants once the window is made that large.
    void testStandWholeWhereThereIsRoom()
    {
        StandRig fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QPointer<TestRun> w = fx.open();
        QVERIFY2(w, fx.why());
        QVERIFY(w->Scroll);
        QWidget *content = w->Scroll->widget();
        w->resize(w->width() + std::max(0, content->minimumSizeHint().width() - w->Scroll->viewport()->width()),
                  w->height() + content->minimumSizeHint().height() - w->Scroll->viewport()->height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(w->Scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(w->Scroll->horizontalScrollBar()->maximum(), 0);
        VERIFY_LAYOUT(w.data());
        w->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // Each field with its longest value: the COM dialog's status at every
    // port and rate (caught: "Baudrate= 3840"); the force meter's title in
    // its title bar (caught: "Force…ings").
    void longestValuesFit()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        fx.window->show();
        auto *com = new RS232Setup(*fx.module, *fx.window);
        com->show();
        QVERIFY(QTest::qWaitForWindowExposed(com));
        for (const QString &status : RS232Setup::StatusTexts())
            QVERIFY2(fitsOneLine(com->Status, status), qPrintable(status + QStringLiteral(" is cut")));
        com->close();
    }

    void forceMeterTitleFits()
    {
        StandRig fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QPointer<TestRun> w = fx.open();
        QVERIFY2(w, fx.why());
        w->ComPortSetupForce->trigger();
        QPointer<RS232ForceSetup> force = w->forceSetup();
        QVERIFY(force);
        QVERIFY(QTest::qWaitForWindowExposed(force));
        // A title bar shows the icon and three buttons of 46 px beside the
        // title, in bold on many desktops.
        QFont bold = force->font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(force->windowTitle()) + 16 + 3 * 46;
        QVERIFY2(force->width() >= needed, qPrintable(QStringLiteral("%1 px wide, the title needs %2")
                                                          .arg(force->width())
                                                          .arg(needed)));
        force->close();
        w->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, StandRig::WaitMs));
    }

    // The date and time at the top of the protocol page end by the rule's
    // right end for every month and weekday, in English and German. Caught:
    // "…00:14:" cut at the page's edge.
    void protocolDateFitsThePage()
    {
        const QLocale saved;
        for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(locale);
            for (int month = 1; month <= 12; ++month) {
                for (int day = 22; day <= 28; ++day) { // every weekday
                    ProtocolPrintInput in;
                    in.now = QDateTime(QDate(2026, month, day), QTime(23, 58, 59));
                    in.engineType = QStringLiteral("KS15");
                    RecordingPrinter printer;
                    ProtocolPage::Draw(printer, in);
                    const RecordingPrinter::Op first = printer.texts().constFirst();
                    QVERIFY(first.text.contains(QStringLiteral("23:58:59")));
                    const double right = first.x
                        + RecordingPrinter::TextWidthOf(first.text, first.font, first.size);
                    QVERIFY2(right <= 200.01, qPrintable(QStringLiteral("%1 ends at %2 mm")
                                                             .arg(first.text)
                                                             .arg(right)));
                    QVERIFY2(first.x >= 100, qPrintable(first.text + QStringLiteral(" under the title")));
                }
            }
        }
        QLocale::setDefault(saved);
    }
};

// The offscreen platform's own screen is 800 x 600; these tests run on the
// available area of a laptop's 1366 x 768 screen beside a taskbar.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
                "height": 728, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        }
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstLaptopScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_laptopscreen.moc"
