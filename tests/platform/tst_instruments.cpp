// The instrument controls: values read back as set, notifications only from
// the user's mouse, the strip chart's bookkeeping, painting that survives any
// number, and a few pixels of each control where the eye would look.

#include "platform/instruments/AGauge.h"
#include "platform/instruments/GSlider.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/LGauge.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Selector.h"
#include "platform/instruments/Strip.h"
#include "platform/instruments/StripData.h"
#include "platform/instruments/Toggle.h"

#include <QImage>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {
// Awkward values fed to setters and painting, and used in place of real readings.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

// Builds a default control from its class name. An unknown name gives null, which readBack rejects
// with QVERIFY.
std::unique_ptr<QWidget> makeControl(const QString &kind)
{
    if (kind == "AGauge") return std::make_unique<AGauge>();
    if (kind == "LGauge") return std::make_unique<LGauge>();
    if (kind == "NumLED") return std::make_unique<NumLED>();
    if (kind == "Toggle") return std::make_unique<Toggle>();
    if (kind == "Selector") return std::make_unique<Selector>();
    if (kind == "LED") return std::make_unique<LED>();
    if (kind == "Strip") return std::make_unique<Strip>();
    if (kind == "GSlider") return std::make_unique<GSlider>();
    return nullptr;
}

// Spies on every signal the control class itself declares.
std::vector<std::unique_ptr<QSignalSpy>> spyOnAll(QWidget &w)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *mo = w.metaObject();
    // Starting at QWidget's method count skips every signal inherited from QWidget and QObject.
    // Only signals declared in the classes above QWidget are spied on.
    for (int i = QWidget::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(&w, mo->method(i)));
    }
    return spies;
}

// Total emissions over all spies. readBack requires this to be 0 after setting values from code.
int emitted(const std::vector<std::unique_ptr<QSignalSpy>> &spies)
{
    int n = 0;
    for (const auto &spy : spies)
        n += spy->count();
    return n;
}

// The image is filled with magenta before rendering, so any pixel the control leaves unpainted
// reads as magenta and not as leftover memory.
QImage shot(QWidget &w, QSize size)
{
    w.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

QColor pixel(const QImage &image, QPointF at)
{
    return image.pixelColor(at.toPoint());
}

// Sum of absolute RGB differences, ignoring alpha, ranging from 0 to 765. For example, pure green
// against pure red gives 255 + 255 + 0 = 510. The tolerances 60, 90, 120, 150 and 200 used below
// sit on this scale.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Angles are in degrees counter-clockwise from the positive x axis, and y is negated because
// widget rows grow downward. At radius 10, angle 90 gives centre + (0, -10), straight up, and 225
// points to the lower left.
QPointF polar(QPointF centre, double radius, double angleDeg)
{
    const double a = angleDeg * Pi / 180.0;
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

// Any pixel on the straight path from a to b close to the colour?
bool anyNear(const QImage &image, QPointF a, QPointF b, const QColor &colour, int tolerance = 90)
{
    // Samples 41 points, both ends included. Each is rounded to a pixel by toPoint.
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        const QPointF at = a + (b - a) * (double(i) / steps);
        if (distance(pixel(image, at), colour) <= tolerance)
            return true;
    }
    return false;
}
} // namespace

class TestInstruments : public QObject
{
    Q_OBJECT

private slots:
    void readBack_data();
    void readBack();
    void selectionsAddressOneSlot();

    void stripClearAxisOneKeepsAxisZero();
    void stripExtremes();
    void stripMemoryStaysBounded();
    void stripWindowFollowsNewestPoints();
    void stripDegenerateAxisRanges();

    void gaugeAndDisplayClicks();
    void toggleClickFlipsThenNotifies();
    void selectorClicksTurn();
    void lgaugeDragMovesPointer();
    void lockedControlsIgnoreTheMouse();

    void degenerateInputPaints();

    void agaugeNeedlesPointWhereTheyShould();
    void lgaugePointerAtEnds();
    void ledLitAndDark();
    void numLedSegments();
    void toggleLeverPosition();
    void selectorPointer();
    void gsliderFillLevel();
    void stripPointAtAxisTopDrawsNearTop();
};

void TestInstruments::readBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("selector");  // a selecting member set first, or empty
    QTest::addColumn<QVariant>("selection");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QVariant>("value");

    // An empty selector means no selecting member is set before the value.
    const QByteArray none;
    QTest::newRow("AGauge needle 0") << "AGauge" << none << QVariant() << QByteArray("NeedleValue") << QVariant(12.345);
    // When a selector is given it is set first, so the value lands in the chosen needle, band,
    // track, axis or caption slot and must read back from that slot.
    QTest::newRow("AGauge needle 1") << "AGauge" << QByteArray("AGaugeNeedleSelect") << QVariant(1) << QByteArray("NeedleValue") << QVariant(87.25);
    // A value above the scale must read back unchanged, not clipped to the scale.
    QTest::newRow("AGauge needle above scale") << "AGauge" << none << QVariant() << QByteArray("NeedleValue") << QVariant(250.0);
    QTest::newRow("AGauge needle select") << "AGauge" << none << QVariant() << QByteArray("AGaugeNeedleSelect") << QVariant(1);
    QTest::newRow("AGauge scale max") << "AGauge" << none << QVariant() << QByteArray("AGaugeScaleMax") << QVariant(180.0);
    QTest::newRow("AGauge scale max fraction") << "AGauge" << none << QVariant() << QByteArray("AGaugeScaleMax") << QVariant(2.75);
    QTest::newRow("AGauge band select") << "AGauge" << none << QVariant() << QByteArray("AGaugeBandSelect") << QVariant(2);
    QTest::newRow("AGauge band 2 start") << "AGauge" << QByteArray("AGaugeBandSelect") << QVariant(2) << QByteArray("AGaugeBandStart") << QVariant(12.5);
    QTest::newRow("AGauge band 1 end") << "AGauge" << QByteArray("AGaugeBandSelect") << QVariant(1) << QByteArray("AGaugeBandEnd") << QVariant(175.0);
    QTest::newRow("AGauge legend") << "AGauge" << none << QVariant() << QByteArray("Legend") << QVariant(QStringLiteral("Real Core-RPM"));
    QTest::newRow("LGauge pointer") << "LGauge" << none << QVariant() << QByteArray("PointerValue") << QVariant(42.5);
    QTest::newRow("LGauge pointer above 100") << "LGauge" << none << QVariant() << QByteArray("PointerValue") << QVariant(100.4);
    QTest::newRow("LGauge mouse control") << "LGauge" << none << QVariant() << QByteArray("PointerMouseControl") << QVariant(2);
    QTest::newRow("NumLED whole number") << "NumLED" << none << QVariant() << QByteArray("Value") << QVariant(12300);
    QTest::newRow("NumLED fraction") << "NumLED" << none << QVariant() << QByteArray("Value") << QVariant(12.3);
    // A text value is stored as text and must come back as the same string.
    QTest::newRow("NumLED formatted text") << "NumLED" << none << QVariant() << QByteArray("Value") << QVariant(QStringLiteral(" 12,5"));
    QTest::newRow("NumLED colour") << "NumLED" << none << QVariant() << QByteArray("NumLEDDigitColour") << QVariant(33023);
    QTest::newRow("Toggle true") << "Toggle" << none << QVariant() << QByteArray("Value") << QVariant(true);
    QTest::newRow("Selector position") << "Selector" << none << QVariant() << QByteArray("Value") << QVariant(2);
    QTest::newRow("Selector mouse control") << "Selector" << none << QVariant() << QByteArray("MouseControl") << QVariant(0);
    QTest::newRow("LED lit") << "LED" << none << QVariant() << QByteArray("Value") << QVariant(true);
    QTest::newRow("Strip current track") << "Strip" << none << QVariant() << QByteArray("StripCurrentTrack") << QVariant(3);
    QTest::newRow("Strip caption of track 2") << "Strip" << QByteArray("StripCurrentTrack") << QVariant(2) << QByteArray("Caption") << QVariant(QStringLiteral("EGT (°C)"));
    QTest::newRow("Strip current axis") << "Strip" << none << QVariant() << QByteArray("StripCurrentAxis") << QVariant(1);
    QTest::newRow("Strip axis 1 top") << "Strip" << QByteArray("StripCurrentAxis") << QVariant(1) << QByteArray("StripAxisTop") << QVariant(1050.5);
    QTest::newRow("Strip axis 0 bottom") << "Strip" << none << QVariant() << QByteArray("StripAxisBottom") << QVariant(-9.5);
    QTest::newRow("GSlider max") << "GSlider" << none << QVariant() << QByteArray("GSliderMax") << QVariant(2500.0);
    QTest::newRow("GSlider value") << "GSlider" << none << QVariant() << QByteArray("Value") << QVariant(1234.5);
    QTest::newRow("GSlider caption index") << "GSlider" << none << QVariant() << QByteArray("GSliderCaptionIndex") << QVariant(3);
    QTest::newRow("GSlider flow caption") << "GSlider" << QByteArray("GSliderCaptionIndex") << QVariant(3) << QByteArray("Caption") << QVariant(QStringLiteral("Flow= 0.0 ml/min"));
}

void TestInstruments::readBack()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, selector);
    QFETCH(QVariant, selection);
    QFETCH(QByteArray, member);
    QFETCH(QVariant, value);

    auto control = makeControl(kind);
    QVERIFY(control);
    const auto spies = spyOnAll(*control);
    // Only LED, Strip and GSlider may declare no signals of their own. Every other kind must give
    // at least one spy, so the zero-emission check really watches something.
    QVERIFY(!spies.empty() || kind == "LED" || kind == "Strip" || kind == "GSlider");
    if (!selector.isEmpty())
        QVERIFY(control->setProperty(selector, selection));
    // setProperty returns true only for a property declared with Q_PROPERTY. A misspelt member
    // would fail here instead of quietly creating a dynamic property.
    QVERIFY(control->setProperty(member, value));
    control->grab(); // painting in between changes nothing
    QCOMPARE(control->property(member), value);
    // Values set from code must trigger none of the control's own signals.
    QCOMPARE(emitted(spies), 0);
}

void TestInstruments::selectionsAddressOneSlot()
{
    AGauge gauge;
    // The needle setter writes into the slot chosen by AGaugeNeedleSelect. Going back to slot 0
    // must read 55, not the 99 written into slot 1.
    gauge.setNeedleValue(55);
    gauge.setAGaugeNeedleSelect(1);
    gauge.setNeedleValue(99);
    QCOMPARE(gauge.needleValue(0), 55.0);
    QCOMPARE(gauge.needleValue(1), 99.0);
    gauge.setAGaugeNeedleSelect(0);
    QCOMPARE(gauge.NeedleValue(), 55.0);

    // Writes to band 2 must leave band 1 at 10..20.
    gauge.setAGaugeBandSelect(1);
    gauge.setAGaugeBandStart(10);
    gauge.setAGaugeBandEnd(20);
    gauge.setAGaugeBandSelect(2);
    gauge.setAGaugeBandStart(0);
    gauge.setAGaugeBandEnd(5);
    QCOMPARE(gauge.bandStart(1), 10.0);
    QCOMPARE(gauge.bandEnd(1), 20.0);

    // Captions go to the current track and axis tops to the current axis. The 700 set on axis 1
    // survives 160 being written to axis 0.
    Strip strip;
    strip.setStripCurrentTrack(1);
    strip.setCaption("SetRpm");
    strip.setStripCurrentTrack(0);
    strip.setCaption("Rpm");
    QCOMPARE(strip.trackCaption(1), QStringLiteral("SetRpm"));
    strip.setStripCurrentAxis(1);
    strip.setStripAxisTop(700);
    strip.setStripCurrentAxis(0);
    strip.setStripAxisTop(160);
    strip.setStripCurrentAxis(1);
    QCOMPARE(strip.StripAxisTop(), 700.0);

    GSlider tank;
    tank.setGSliderCaptionIndex(1);
    tank.setCaption("75%");
    tank.setGSliderCaptionIndex(3);
    tank.setCaption("Flow=120 ml/min");
    QCOMPARE(tank.captionLine(1), QStringLiteral("75%"));
    tank.setGSliderCaptionIndex(1);
    QCOMPARE(tank.Caption(), QStringLiteral("75%"));
}

void TestInstruments::stripClearAxisOneKeepsAxisZero()
{
    Strip strip;
    // Track t gets y = t*100 + x for x = 0..9, so track 1 spans 100..109 and track 0 ends at (9,
    // 9).
    for (int track = 0; track < 4; ++track) {
        for (int x = 0; x < 10; ++x)
            strip.StripAddPoint(track, x, track * 100 + x);
    }
    // After StripClearAxis(1), tracks 0 and 1 keep all ten points and their extremes, while tracks
    // 2 and 3 are empty.
    strip.StripClearAxis(1);
    QCOMPARE(strip.data().pointCount(0), 10);
    QCOMPARE(strip.data().pointCount(1), 10);
    QCOMPARE(strip.StripTrackMax(1), 109.0);
    QCOMPARE(strip.StripTrackMin(1), 100.0);
    QCOMPARE(strip.data().points(0).back(), QPointF(9, 9));
    QCOMPARE(strip.data().pointCount(2), 0);
    QCOMPARE(strip.data().pointCount(3), 0);

    // StripResetTrack empties only the named track, and StripClearAll empties the rest.
    strip.StripResetTrack(0);
    QCOMPARE(strip.data().pointCount(0), 0);
    QCOMPARE(strip.data().pointCount(1), 10);
    strip.StripClearAll();
    QCOMPARE(strip.data().pointCount(1), 0);
}

void TestInstruments::stripExtremes()
{
    Strip strip;
    // With a single point, that point's y is both the maximum and the minimum.
    strip.StripAddPoint(0, 0, -3.25);
    QCOMPARE(strip.StripTrackMax(0), -3.25);
    QCOMPARE(strip.StripTrackMin(0), -3.25);

    // Empty or unknown tracks read 0; points without a finite y count for no extreme.
    QCOMPARE(strip.StripTrackMax(1), 0.0);
    QCOMPARE(strip.StripTrackMin(1), 0.0);
    QCOMPARE(strip.StripTrackMax(7), 0.0);
    QCOMPARE(strip.StripTrackMin(-1), 0.0);
    strip.StripAddPoint(9, 0, 1); // dropped, no crash
    strip.StripAddPoint(2, 0, Nan);
    QCOMPARE(strip.StripTrackMax(2), 0.0);
    // The NaN at x = 1 is skipped, so the later 8.5 becomes the maximum and the minimum stays
    // -3.25.
    strip.StripAddPoint(0, 1, Nan);
    strip.StripAddPoint(0, 2, 8.5);
    QCOMPARE(strip.StripTrackMax(0), 8.5);
    QCOMPARE(strip.StripTrackMin(0), -3.25);
}

void TestInstruments::stripMemoryStaysBounded()
{
    StripData data;
    // With a limit of 1000, only the newest points x = 19000..19999 remain. Their y = i % 500
    // covers 0..499, so the 1e6 spike at x = 0 must no longer set trackMax.
    data.setPointLimit(1000);
    data.addPoint(0, 0, 1e6); // an early spike that must age out
    for (int i = 1; i < 20000; ++i)
        data.addPoint(0, i, i % 500);
    QCOMPARE(data.pointCount(0), 1000);
    QCOMPARE(data.points(0).front().x(), 19000.0);
    QCOMPARE(data.trackMax(0), 499.0);
    QCOMPARE(data.trackMin(0), 0.0);

    Strip strip;
    // Adding y = i for three limits' worth of points keeps the newest limit. These start at i =
    // 2*limit, which is therefore the minimum.
    for (int i = 0; i < 3 * StripData::DefaultPointLimit; ++i)
        strip.StripAddPoint(1, i, i);
    QCOMPARE(strip.data().pointCount(1), StripData::DefaultPointLimit);
    QCOMPARE(strip.StripTrackMin(1), double(2 * StripData::DefaultPointLimit));
}

void TestInstruments::stripWindowFollowsNewestPoints()
{
    StripData data;
    // While every x stays within 0..100, the window is 0..120. A point at 300.5 slides the window
    // to end there, starting at 300.5 - 120 = 180.5.
    data.setXRange(120, 0);
    for (int x = 0; x <= 100; ++x)
        data.addPoint(0, x, 1);
    QCOMPARE(data.visibleXRange().low, 0.0);
    QCOMPARE(data.visibleXRange().high, 120.0);
    data.addPoint(0, 300.5, 1);
    QCOMPARE(data.visibleXRange().low, 180.5);
    QCOMPARE(data.visibleXRange().high, 300.5);

    // The log chart's range fits its points exactly and never slides.
    data.clearAll();
    data.setXRange(1194, 0);
    for (int x = 0; x <= 1194; ++x)
        data.addPoint(2, x, x);
    QCOMPARE(data.visibleXRange().low, 0.0);
    QCOMPARE(data.visibleXRange().high, 1194.0);

    // No usable span: the window fits what is held.
    data.setXRange(0, 0);
    QCOMPARE(data.visibleXRange().high, 1194.0);
    // Non-finite arguments must still give a window whose high lies above its low.
    data.setXRange(Nan, Inf);
    QVERIFY(data.visibleXRange().high > data.visibleXRange().low);
}

void TestInstruments::stripDegenerateAxisRanges()
{
    StripData data;
    // Top below bottom: the drawn range comes out ordered (-10.5 up to -9.5), while axisTop still
    // reads back the value as set.
    data.setAxisTop(0, -10.5);
    data.setAxisBottom(0, -9.5);
    QCOMPARE(data.drawnAxisRange(0).low, -10.5);
    QCOMPARE(data.drawnAxisRange(0).high, -9.5);
    QCOMPARE(data.axisTop(0), -10.5); // read back as set

    // Equal top and bottom at 40 must be widened to a range around 40.
    data.setAxisTop(1, 40);
    data.setAxisBottom(1, 40);
    QVERIFY(data.drawnAxisRange(1).low < 40 && data.drawnAxisRange(1).high > 40);

    data.setAxisTop(1, Nan);
    QVERIFY(data.drawnAxisRange(1).high > data.drawnAxisRange(1).low);
    // The width 1e308 - (-1e308) = 2e308 would overflow a double, so the drawn range must have a
    // finite width.
    data.setAxisTop(1, 1e308);
    data.setAxisBottom(1, -1e308);
    QVERIFY(std::isfinite(data.drawnAxisRange(1).high - data.drawnAxisRange(1).low));
}

void TestInstruments::gaugeAndDisplayClicks()
{
    AGauge gauge;
    gauge.resize(180, 180);
    // A left click emits clicked once. A right click at the same spot adds nothing.
    QSignalSpy gaugeClicked(&gauge, &AGauge::clicked);
    QTest::mouseClick(&gauge, Qt::LeftButton, {}, QPoint(90, 90));
    QCOMPARE(gaugeClicked.count(), 1);
    QTest::mouseClick(&gauge, Qt::RightButton, {}, QPoint(90, 90));
    QCOMPARE(gaugeClicked.count(), 1);

    NumLED display;
    display.resize(150, 50);
    display.setValue(345);
    QSignalSpy displayClicked(&display, &NumLED::clicked);
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(75, 25));
    QCOMPARE(displayClicked.count(), 1);
    QCOMPARE(display.Value(), QVariant(345)); // a click changes nothing shown

    // Pressed on the control, let go outside it: no click.
    QTest::mousePress(&display, Qt::LeftButton, {}, QPoint(75, 25));
    QTest::mouseRelease(&display, Qt::LeftButton, {}, QPoint(400, 25));
    QCOMPARE(displayClicked.count(), 1);
}

void TestInstruments::toggleClickFlipsThenNotifies()
{
    // Setting the value from code emits nothing. Each click flips the value, and the switched
    // handler must already see the flipped value: false, then true.
    Toggle toggle;
    toggle.setTexts("Stop Turbine", "Start Turbine");
    toggle.resize(toggle.sizeHint());
    toggle.setValue(true);
    QList<bool> seen;
    connect(&toggle, &Toggle::switched, &toggle, [&] { seen << toggle.Value(); });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggle.Value(), false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggle.Value(), true);
    QCOMPARE(seen, QList<bool>({false, true}));
}

void TestInstruments::selectorClicksTurn()
{
    Selector knob;
    knob.setLabels({"Off", "Run", "AutoOff"});
    knob.resize(knob.sizeHint());
    QList<int> seen;
    // Records the value each turned signal reports. Four clicks yield three entries, because the
    // click at the last stop changes nothing and emits nothing.
    connect(&knob, &Selector::turned, &knob, [&] { seen << knob.Value(); });
    const QPoint centre = knob.knobCentre().toPoint();
    const int r = int(knob.knobRadius());

    QTest::mouseClick(&knob, Qt::LeftButton, {}, centre + QPoint(r / 2, 0)); // right half: one step
    QCOMPARE(knob.Value(), 1);
    // A click on a label's anchor jumps straight to that position, skipping steps in between.
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.labelAnchor(2).toPoint());
    QCOMPARE(knob.Value(), 2);
    QTest::mouseClick(&knob, Qt::LeftButton, {}, centre + QPoint(r / 2, 0)); // already at the stop
    QCOMPARE(knob.Value(), 2);
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.labelAnchor(0).toPoint());
    QCOMPARE(knob.Value(), 0);
    QCOMPARE(seen, QList<int>({1, 2, 0}));
}

void TestInstruments::lgaugeDragMovesPointer()
{
    LGauge stick;
    stick.resize(70, 200);
    // Mouse control 2 lets the pointer follow the mouse. The press at mid-track must give about
    // 50, and each move emits PointerEventA and pointerMoved together.
    stick.setPointerMouseControl(2);
    stick.setPointerValue(20);
    QSignalSpy a(&stick, &LGauge::PointerEventA);
    QSignalSpy b(&stick, &LGauge::PointerEventB);
    QSignalSpy moved(&stick, &LGauge::pointerMoved);
    QList<double> seenAtA;
    connect(&stick, &LGauge::PointerEventA, &stick, [&] { seenAtA << stick.PointerValue(); });

    const QRectF track = stick.scaleRect();
    const int x = int(track.center().x());
    QTest::mousePress(&stick, Qt::LeftButton, {}, QPoint(x, int(track.bottom() - track.height() / 2)));
    QVERIFY(std::fabs(stick.PointerValue() - 50) < 2);
    QTest::mouseMove(&stick, QPoint(x, int(track.top()) + 20));
    // Dragging past the top end holds the value at 100, and the release emits PointerEventB
    // exactly once.
    QTest::mouseMove(&stick, QPoint(x, 0)); // beyond the end: held at 100
    QTest::mouseRelease(&stick, Qt::LeftButton, {}, QPoint(x, 0));
    QCOMPARE(stick.PointerValue(), 100.0);
    QVERIFY(a.count() >= 2);
    QCOMPARE(moved.count(), a.count());
    QCOMPARE(b.count(), 1);
    QVERIFY(std::fabs(seenAtA.first() - 50) < 2); // value set before the notification
    QCOMPARE(seenAtA.last(), 100.0);

    LGauge lying;
    lying.setOrientation(Qt::Horizontal);
    lying.resize(220, 56);
    lying.setPointerMouseControl(2);
    // On the horizontal gauge, a click at the far left gives 0 and one at the far right gives 100.
    QTest::mouseClick(&lying, Qt::LeftButton, {}, QPoint(1, 20));
    QCOMPARE(lying.PointerValue(), 0.0);
    QTest::mouseClick(&lying, Qt::LeftButton, {}, QPoint(219, 20));
    QCOMPARE(lying.PointerValue(), 100.0);
}

void TestInstruments::lockedControlsIgnoreTheMouse()
{
    LGauge stick;
    stick.resize(70, 200);
    // Without setPointerMouseControl, a press and release near the top leave 30 and emit no
    // PointerEventA.
    stick.setPointerValue(30);
    QSignalSpy a(&stick, &LGauge::PointerEventA);
    QTest::mousePress(&stick, Qt::LeftButton, {}, QPoint(35, 10));
    QTest::mouseRelease(&stick, Qt::LeftButton, {}, QPoint(35, 10));
    QCOMPARE(stick.PointerValue(), 30.0);
    QCOMPARE(a.count(), 0);

    Selector knob;
    knob.resize(knob.sizeHint());
    // MouseControl 0: a click on label 2 neither turns the knob nor emits turned.
    knob.setMouseControl(0);
    QSignalSpy turned(&knob, &Selector::turned);
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.labelAnchor(2).toPoint());
    QCOMPARE(knob.Value(), 0);
    QCOMPARE(turned.count(), 0);
}

void TestInstruments::degenerateInputPaints()
{
    const QSize size(160, 120);
    // Zero, negative, NaN, infinite, overflowing and denormal-sized values. Each control must
    // paint them without crashing or hanging; no pixel is checked.
    const double awkward[] = {0.0, -5.0, Nan, Inf, -Inf, 1e308, -1e308, 1e-300};

    for (double v : awkward) {
        AGauge gauge;
        gauge.setAGaugeScaleMax(v);
        gauge.setNeedleValue(v);
        gauge.setAGaugeNeedleSelect(1);
        gauge.setNeedleValue(-v);
        gauge.setAGaugeBandStart(v);
        gauge.setAGaugeBandEnd(Nan);
        gauge.setAGaugeBandSelect(1);
        gauge.setAGaugeBandStart(-1e308);
        gauge.setAGaugeBandEnd(v);
        shot(gauge, size);
        gauge.setAGaugeScaleMin(-1e308);
        gauge.setAGaugeScaleMax(1e308); // span overflows to infinity
        shot(gauge, size);

        LGauge stick;
        stick.setPointerValue(v);
        shot(stick, QSize(20, 10));

        NumLED display;
        display.setValue(v);
        shot(display, size);
        // 500 eights with stray separators and an exponent, squeezed into an 8x8 widget.
        display.setValue(QString(500, QLatin1Char('8')) + ".,.-E");
        shot(display, QSize(8, 8));

        GSlider tank;
        tank.setGSliderMax(v);
        tank.setValue(Inf);
        shot(tank, size);

        Strip strip;
        // A zero-width or non-finite x range, an axis with top equal to bottom, and points with
        // extreme or non-finite coordinates on several tracks.
        strip.StripSetXRange(v, v);
        strip.setStripAxisTop(v);
        strip.setStripAxisBottom(v);
        strip.StripAddPoint(0, 0, v);
        strip.StripAddPoint(0, 1, 1e308);
        strip.StripAddPoint(0, Nan, 5);
        strip.StripAddPoint(0, 3, -1e308);
        strip.StripAddPoint(1, v, v);
        strip.StripAddPoint(2, 1e300, Inf);
        shot(strip, size);
        shot(strip, QSize(3, 3));
    }

    // Tiny widgets and controls with nothing set.
    for (const char *kind : {"AGauge", "LGauge", "NumLED", "Toggle", "Selector", "LED", "Strip", "GSlider"}) {
        auto control = makeControl(kind);
        shot(*control, QSize(1, 1));
        shot(*control, control->sizeHint());
        QVERIFY(control->sizeHint().width() >= control->minimumSizeHint().width());
    }
}

void TestInstruments::agaugeNeedlesPointWhereTheyShould()
{
    AGauge gauge;
    // Scale 0..100 drawn over 270 degrees, from 225 (lower left) to 225 - 270 = -45 (lower right).
    // A value at fraction f points at 225 - 270f. Samples at 0.42 of the radius lie on the needle
    // and clear of the ticks.
    gauge.setAGaugeScaleMax(100);
    gauge.setVisibleNeedles(1);
    const QSize size(200, 200);
    gauge.resize(size);
    const QPointF c = gauge.dialCentre();
    const double r = gauge.dialRadius();
    const QColor needle = gauge.needleColour(0);
    // Along the needle, away from ticks and numbers: lower left is the scale's start, lower right its end.
    const QPointF atZero = polar(c, 0.42 * r, 225);
    const QPointF atFull = polar(c, 0.42 * r, -45);

    gauge.setNeedleValue(0);
    QImage image = shot(gauge, size);
    // Under 60 means the needle colour. Over 200 means the needle is clearly elsewhere.
    QVERIFY(distance(pixel(image, atZero), needle) < 60);
    QVERIFY(distance(pixel(image, atFull), needle) > 200);

    gauge.setNeedleValue(100);
    image = shot(gauge, size);
    QVERIFY(distance(pixel(image, atFull), needle) < 60);
    QVERIFY(distance(pixel(image, atZero), needle) > 200);

    // Half scale points straight up; the set needle moves without touching needle 0.
    gauge.setVisibleNeedles(2);
    gauge.setNeedleValue(50);
    gauge.setAGaugeNeedleSelect(1);
    gauge.setNeedleValue(100);
    image = shot(gauge, size);
    // 50 gives 225 - 135 = 90 degrees, straight up, for needle 0, while needle 1 at 100 points at
    // -45.
    QVERIFY(distance(pixel(image, polar(c, 0.42 * r, 90)), needle) < 60);
    QVERIFY(distance(pixel(image, polar(c, 0.42 * r, -45)), gauge.needleColour(1)) < 60);

    // A band colours the rim between its limits only.
    gauge.setAGaugeBandSelect(2);
    gauge.setAGaugeBandStart(75);
    gauge.setAGaugeBandEnd(100);
    image = shot(gauge, size);
    // The band covers 75..100. Fraction 0.9 gives 225 - 243 = -18 degrees, inside the band, and
    // 0.6 gives 63 degrees, outside it. Both are sampled on the rim at 0.80 of the radius.
    QVERIFY(distance(pixel(image, polar(c, 0.80 * r, 225 - 270 * 0.9)), gauge.bandColour(2)) < 60);
    QVERIFY(distance(pixel(image, polar(c, 0.80 * r, 225 - 270 * 0.6)), gauge.bandColour(2)) > 150);
}

void TestInstruments::lgaugePointerAtEnds()
{
    LGauge stick;
    const QSize size(70, 200);
    stick.resize(size);
    const QRectF track = stick.scaleRect();
    // Samples taken 10% in from each end of the scale track.
    const QPointF nearTop(track.center().x(), track.top() + 0.1 * track.height());
    const QPointF nearBottom(track.center().x(), track.bottom() - 0.1 * track.height());

    stick.setPointerValue(100);
    QImage image = shot(stick, size);
    // Full shows the bar near the top, empty shows it at neither sample, and 250 is drawn as full.
    QVERIFY(distance(pixel(image, nearTop), stick.barColour()) < 120);
    stick.setPointerValue(0);
    image = shot(stick, size);
    QVERIFY(distance(pixel(image, nearTop), stick.barColour()) > 150);
    QVERIFY(distance(pixel(image, nearBottom), stick.barColour()) > 150);
    stick.setPointerValue(250); // above the scale: shown full, read back as set
    image = shot(stick, size);
    QVERIFY(distance(pixel(image, nearTop), stick.barColour()) < 120);
}

void TestInstruments::ledLitAndDark()
{
    LED lamp;
    const QSize size(24, 24);
    lamp.resize(size);
    // Sampled 2 px right of and below the lamp centre. Lit must be at least 60 lightness brighter
    // than dark, and mostly green.
    const QPointF c = lamp.lampCentre() + QPointF(2, 2);
    lamp.setValue(true);
    const QColor lit = pixel(shot(lamp, size), c);
    lamp.setValue(false);
    const QColor dark = pixel(shot(lamp, size), c);
    QVERIFY(lit.lightness() > dark.lightness() + 60);
    QVERIFY(lit.green() > lit.red() && lit.green() > lit.blue());
}

void TestInstruments::numLedSegments()
{
    NumLED display;
    display.setDigitCount(1);
    const QSize size(60, 90);
    display.resize(size);
    // Cell of the only digit. gTop..gBottom is a short vertical path across the middle bar, and
    // fLeft..fRight crosses the upper left bar.
    const QRectF cell = display.cellRect(0, 1);
    const QColor green = QColor(0, 255, 0);
    const double midX = cell.left() + 0.43 * cell.width();
    // g: the middle bar; f: the upper left bar.
    const QPointF gTop(midX, cell.center().y() - 0.04 * cell.height());
    const QPointF gBottom(midX, cell.center().y() + 0.04 * cell.height());
    const QPointF fLeft(cell.left(), cell.top() + 0.25 * cell.height());
    const QPointF fRight(cell.left() + 0.3 * cell.width(), cell.top() + 0.25 * cell.height());

    // '8' lights both bars, 0 lights f but not g, and '1' leaves f dark.
    display.setValue(QStringLiteral("8"));
    QImage image = shot(display, size);
    QVERIFY(anyNear(image, gTop, gBottom, green));
    QVERIFY(anyNear(image, fLeft, fRight, green));

    display.setValue(0);
    image = shot(display, size);
    QVERIFY(!anyNear(image, gTop, gBottom, green));
    QVERIFY(anyNear(image, fLeft, fRight, green));

    display.setValue(QStringLiteral("1"));
    image = shot(display, size);
    QVERIFY(!anyNear(image, fLeft, fRight, green));

    // 0x00BBGGRR: 255 is red.
    display.setValue(8);
    // After the colour change, the middle bar must be red and no longer green.
    display.setNumLEDDigitColour(255);
    image = shot(display, size);
    QVERIFY(anyNear(image, gTop, gBottom, QColor(255, 0, 0)));
    QVERIFY(!anyNear(image, gTop, gBottom, green));

    // numberText gives a minus sign for negatives and dashes for NaN.
    QCOMPARE(NumLED::numberText(12.3), QStringLiteral("12.3"));
    QCOMPARE(NumLED::numberText(-0.5), QStringLiteral("-0.5"));
    QCOMPARE(NumLED::numberText(Nan), QStringLiteral("----"));
}

void TestInstruments::toggleLeverPosition()
{
    Toggle toggle;
    const QSize size(150, 70);
    toggle.resize(size);
    const QRectF plate = toggle.plateRect();
    // On the lever's shaft, between the pivot nut and the knob.
    const QPointF upper = plate.center() - QPointF(0, 0.19 * plate.height());
    const QPointF lower = plate.center() + QPointF(0, 0.19 * plate.height());

    toggle.setValue(true);
    QImage image = shot(toggle, size);
    QVERIFY(pixel(image, upper).lightness() < 90);
    QVERIFY(pixel(image, lower).lightness() > 130);
    toggle.setValue(false);
    image = shot(toggle, size);
    QVERIFY(pixel(image, lower).lightness() < 90);
    QVERIFY(pixel(image, upper).lightness() > 130);
}

void TestInstruments::selectorPointer()
{
    Selector knob;
    const QSize size = knob.sizeHint();
    knob.resize(size);
    const QPointF c = knob.knobCentre();
    const double r = knob.knobRadius();
    // Samples at 0.6 of the radius toward 150 degrees (upper left) and 30 degrees (upper right).
    // Position 0 lights the left one and position 2 the right one.
    const QPointF left = polar(c, 0.6 * r, 150);
    const QPointF right = polar(c, 0.6 * r, 30);

    knob.setValue(0);
    QImage image = shot(knob, size);
    QVERIFY(pixel(image, left).lightness() > 180);
    QVERIFY(pixel(image, right).lightness() < 120);
    knob.setValue(2);
    image = shot(knob, size);
    QVERIFY(pixel(image, right).lightness() > 180);
    QVERIFY(pixel(image, left).lightness() < 120);
}

void TestInstruments::gsliderFillLevel()
{
    GSlider tank;
    const QSize size(220, 200);
    tank.resize(size);
    const QRectF inside = tank.tankRect();
    const QPointF quarterUp(inside.center().x(), inside.bottom() - 0.25 * inside.height());
    const QPointF nearTop(inside.center().x(), inside.top() + 0.1 * inside.height());

    // 1500 of 2000 is 75% full, so a point a quarter up shows the fill colour and a point 10%
    // below the top does not.
    tank.setGSliderMax(2000);
    tank.setValue(1500);
    QImage image = shot(tank, size);
    QVERIFY(distance(pixel(image, quarterUp), tank.fillColour()) < 120);
    QVERIFY(distance(pixel(image, nearTop), tank.fillColour()) > 200);

    // A maximum of 0 must show the tank empty.
    tank.setGSliderMax(0); // no tank size known: empty, no division
    image = shot(tank, size);
    QVERIFY(distance(pixel(image, quarterUp), tank.fillColour()) > 200);
}

void TestInstruments::stripPointAtAxisTopDrawsNearTop()
{
    Strip strip;
    const QSize size(320, 200);
    strip.resize(size);
    // The axis runs 0..100 and every point has y = 100, so the line must sit within 3 rows of the
    // plot's top.
    strip.setStripAxisTop(100);
    strip.setStripAxisBottom(0);
    strip.StripSetXRange(120, 0);
    for (int x = 0; x <= 60; ++x)
        strip.StripAddPoint(0, x, 100);

    // The row of the first track pixel found going down the column at x = 30.
    auto trackRow = [&](const QImage &image, double x) {
        const QRectF plot = strip.plotRect();
        // pointFor gives the pixel column for x on track 0. The scan runs 2 rows above the plot to
        // 2 below and returns the first row in the track colour, or -1.
        const int column = int(strip.pointFor(0, x, 0).x());
        for (int y = int(plot.top()) - 2; y <= int(plot.bottom()) + 2; ++y) {
            if (distance(image.pixelColor(column, y), strip.trackColour(0)) < 90)
                return y;
        }
        return -1;
    };
    QImage image = shot(strip, size);
    int row = trackRow(image, 30);
    QVERIFY(row >= 0);
    QVERIFY2(std::abs(row - strip.plotRect().top()) <= 3, qPrintable(QString::number(row)));

    // Past the span the window slides: only the newest points (y = 90) are in view.
    strip.StripClearAll();
    // With a span of 120 and x up to 300, the window is 180..300, where all y are 90. The line
    // then belongs at the bottom minus 0.9 of the plot height.
    for (int x = 0; x <= 300; ++x)
        strip.StripAddPoint(0, x, x <= 150 ? 10 : 90);
    image = shot(strip, size);
    row = trackRow(image, 240);
    const double expected = strip.plotRect().bottom() - 0.9 * strip.plotRect().height();
    QVERIFY2(row >= 0 && std::abs(row - expected) <= 3, qPrintable(QString::number(row)));
}

QTEST_MAIN(TestInstruments)
#include "tst_instruments.moc"
