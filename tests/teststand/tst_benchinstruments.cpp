// The bench instruments: their frames turned into readings, and the line
// reader and torque exchange on real pseudo-terminals against the simulated
// meters (a reader started mid-frame, CR or CR LF, a late LF, silence, a
// vanished port, answers that are no number).

#include "LinkFixture.h"
#include "simecu/SimInstrument.h"
#include "teststand/BenchFormats.h"
#include "teststand/MeterPort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QLocale>
#include <QtTest>
#include <cmath>

using sim::SimInstrument;

namespace {

const QByteArray Stx("\x02");

// A meter on COM2, the port opened as the test stand opens it.
struct MeterFx
{
    explicit MeterFx(SimInstrument::Kind kind) : meter(kind, DeviceLink("meter"))
    {
        settings.mapCom(2, meter.devicePath());
        opened = port.OpenPort(2, 9600);
        if (!opened)
            why = "the meter's port did not open: " + port.port().errorString().toUtf8()
                + LockHolder(meter.devicePath());
    }
    TestSettings settings;
    ScriptedUi ui;
    SimInstrument meter;
    MeterPort port;
    bool opened = false;
    QByteArray why;

    std::optional<QString> readLine(bool skipLf)
    {
        return run(port.ReadLine(skipLf));
    }
};

} // namespace

class TestBenchInstruments : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void framesUnderDecimalComma();
    void torqueBytes();

    void readerDropsTheLineInProgress();
    void lineEnds();
    void newMeterLfLate();
    void silentMeterTimesOut();
    void streamWithoutLineEndTimesOut();
    void cancelEndsAWaitAtOnce();
    void clearingNeverLosesThePort_data();
    void clearingNeverLosesThePort();
    void vanishedPortComesBack();
    void torqueExchange();
    void missingPortBeepsOnce();
};

void TestBenchInstruments::frames_data()
{
    QTest::addColumn<int>("kind"); // 0 old force, 1 new force, 2 pressure
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<float>("value");
    // Old force meter: unit digit at 5, decimals at 7, reading in the last 8.
    QTest::newRow("kg, 2 decimals") << 0 << Stx + "4A05025" + "00045678" << true << 4481.0f;
    QTest::newRow("lb, 0 decimals") << 0 << Stx + "4A0600" + "0" + "00000100" << true << 444.6f;
    QTest::newRow("unit 4 as read") << 0 << Stx + "4A04012" + "00012345" << true << 1234.5f;
    QTest::newRow("unit no digit") << 0 << Stx + "4A0x012" + "00012345" << true << 1234.5f;
    QTest::newRow("polarity ignored") << 0 << Stx + "4A0511" + "00000010" << true << 9.8f;
    QTest::newRow("no STX") << 0 << QByteArray("4A05025000456") << false << 0.0f;
    QTest::newRow("old empty") << 0 << QByteArray() << false << 0.0f;
    // Lines that are no whole frame are no reading, never a measured 0.
    QTest::newRow("lone STX") << 0 << Stx << false << 0.0f;
    QTest::newRow("frame cut short") << 0 << Stx + "4A0502" + "0004" << false << 0.0f;
    QTest::newRow("reading no digits") << 0 << Stx + "4A05020" + "0004x678" << false << 0.0f;
    QTest::newRow("decimals no digit") << 0 << Stx + "4A050x0" + "00045678" << false << 0.0f;
    // New force meter: sign, one character, reading at 3..10.
    QTest::newRow("new minus") << 1 << QByteArray("- 0012.50") << true << -12.5f;
    QTest::newRow("new plus") << 1 << QByteArray("+ 0012.50") << true << 12.5f;
    QTest::newRow("new rounded") << 1 << QByteArray("  1211.0445") << true << 1211.0f;
    QTest::newRow("new empty") << 1 << QByteArray() << false << 0.0f;
    // The reading is characters 3 to 10: a long one shows a reader that
    // starts a character early or late.
    QTest::newRow("new long reading") << 1 << QByteArray("+ 12345.67") << true << 12345.7f;
    QTest::newRow("new short reading") << 1 << QByteArray("+ 5") << true << 5.0f;
    QTest::newRow("new garbage") << 1 << QByteArray("garbage") << false << 0.0f;
    QTest::newRow("new sign alone") << 1 << QByteArray("-") << false << 0.0f;
    QTest::newRow("new no number") << 1 << QByteArray("+ abc.de") << false << 0.0f;
    // Pressure meter: polarity at 6; unit and decimals not read.
    QTest::newRow("pressure negative") << 2 << Stx + "4A0512" + "00000997" << true << -997.0f;
    QTest::newRow("pressure positive") << 2 << Stx + "4A0502" + "00000997" << true << 997.0f;
    QTest::newRow("pressure no STX") << 2 << QByteArray("x4A050200000997") << false << 0.0f;
    QTest::newRow("pressure lone STX") << 2 << Stx << false << 0.0f;
    QTest::newRow("pressure cut short") << 2 << Stx + "4A05" + "997" << false << 0.0f;
}

void TestBenchInstruments::frames()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(float, value);
    const QString s = QString::fromLatin1(line);
    const BenchReading r = kind == 0 ? ParseOldForceLine(s)
        : kind == 1                  ? ParseNewForceLine(s)
                                     : ParsePressureLine(s);
    QCOMPARE(r.valid, valid);
    // Exact: QCOMPARE takes floats as equal to five digits, and 12345.6 for
    // 12345.7 is the fault of a reading taken a character early.
    QVERIFY2(r.value == value, qPrintable(QString::number(double(r.value), 'f', 2)));
}

// The rounding goes through the locale's pattern text; the reading must not
// change with the decimal separator.
void TestBenchInstruments::framesUnderDecimalComma()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const BenchReading f = ParseOldForceLine(QString::fromLatin1(Stx + "4A05025" + "00045678"));
    const BenchReading n = ParseNewForceLine(QStringLiteral("- 0012.50"));
    QLocale::setDefault(before);
    QCOMPARE(f.value, 4481.0f);
    QCOMPARE(n.value, -12.5f);
}

void TestBenchInstruments::torqueBytes()
{
    QCOMPARE(TorqueFromBytes(QByteArray::fromHex("0000803f")), std::optional<float>(1.0f));
    QCOMPARE(TorqueFromBytes(QByteArray::fromHex("0000c8c2")), std::optional<float>(-100.0f));
    QVERIFY(!TorqueFromBytes(QByteArray::fromHex("0000c07f"))); // NaN
    QVERIFY(!TorqueFromBytes(QByteArray::fromHex("0000807f"))); // infinity
    QVERIFY(!TorqueFromBytes(QByteArray::fromHex("00803f")));   // short
}

// The meter is silent while the reader clears its input; then its stream
// starts in the middle of a frame. That cut frame has no STX: a reader that
// took it would read 0.
void TestBenchInstruments::readerDropsTheLineInProgress()
{
    MeterFx fx(SimInstrument::Kind::OldForce);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setValue(1234.5);
    fx.meter.setUnitDigit('4');
    fx.meter.setDecimals(1);
    fx.meter.setSilent(true);
    QTest::qWait(150);
    auto task = fx.port.ReadLine(false);
    QTest::qWait(100);
    fx.meter.startMidFrame();
    fx.meter.setSilent(false);
    const std::optional<QString> line = QCoro::waitFor(std::move(task));
    QVERIFY(line);
    QVERIFY2(line->startsWith(QChar(2)), qPrintable(*line));
    QCOMPARE(ParseOldForceLine(*line).value, 1234.5f);
}

// CR alone or CR LF after a frame: every read gives the whole frame; the
// new meter's LF is dropped, never taken as an empty line.
void TestBenchInstruments::lineEnds()
{
    for (const bool crLf : {false, true}) {
        MeterFx fx(SimInstrument::Kind::Pressure);
        QVERIFY2(fx.opened, fx.why.constData());
        fx.meter.setCrLf(crLf);
        fx.meter.setValue(997);
        for (int i = 0; i < 4; ++i) {
            const std::optional<QString> line = fx.readLine(false);
            QVERIFY(line);
            // A CR LF meter read without skipping: the LF ends an empty line
            // at once, and that is no reading.
            if (crLf && line->isEmpty())
                continue;
            QCOMPARE(ParsePressureLine(*line).value, 997.0f);
        }
    }
    MeterFx fx(SimInstrument::Kind::NewForce);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setValue(-12.5);
    for (int i = 0; i < 5; ++i) {
        const std::optional<QString> line = fx.readLine(true);
        QVERIFY(line);
        QCOMPARE(*line, QStringLiteral("- 0012.50"));
    }
}

// The new meter's LF comes late: it ends the next collected line at once;
// that read is no reading (not a measured 0). With the LF in time the same
// bytes give the reading.
void TestBenchInstruments::newMeterLfLate()
{
    MeterFx fx(SimInstrument::Kind::NewForce);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setSilent(true);
    QTest::qWait(150);
    auto late = fx.port.ReadLine(true);
    fx.meter.sendRaw("0040.00\r");
    QTest::qWait(80);
    fx.meter.sendRaw("\n+ 0040.00\r\n");
    const std::optional<QString> empty = QCoro::waitFor(std::move(late));
    QVERIFY(empty);
    QCOMPARE(*empty, QString());
    QVERIFY(!ParseNewForceLine(*empty).valid);

    // The drop ends on an LF (the read began between CR and LF): the next
    // character is the next line's sign, not an LF, and stays.
    auto afterLf = fx.port.ReadLine(true);
    fx.meter.sendRaw("\n- 0012.50\r\n");
    const std::optional<QString> signedLine = QCoro::waitFor(std::move(afterLf));
    QVERIFY(signedLine);
    QCOMPARE(ParseNewForceLine(*signedLine).value, -12.5f);

    auto inTime = fx.port.ReadLine(true);
    fx.meter.sendRaw("0040.00\r\n+ 0040.00\r\n");
    const std::optional<QString> line = QCoro::waitFor(std::move(inTime));
    QVERIFY(line);
    QCOMPARE(ParseNewForceLine(*line).value, 40.0f);
}

void TestBenchInstruments::silentMeterTimesOut()
{
    MeterFx fx(SimInstrument::Kind::OldForce);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setSilent(true);
    fx.port.lineTimeoutMs = 300;
    QElapsedTimer t;
    t.start();
    QVERIFY(!fx.readLine(false));
    QVERIFY2(t.elapsed() < 1500, QByteArray::number(t.elapsed()));
    // A meter that sends a part of a line and stops is silent too.
    fx.meter.setSilent(false);
    fx.meter.setLine("\x02" "4A050");
    fx.meter.setPeriodMs(5000);
    QVERIFY(!fx.readLine(false));
}

// A meter on a wrong rate streams bytes that never hold a CR or LF: the
// line's time-out counts from the start of the read, not from the last
// character, so the read still ends.
void TestBenchInstruments::streamWithoutLineEndTimesOut()
{
    MeterFx fx(SimInstrument::Kind::Pressure);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setLine("\x7f\x3e\x1b\x55");
    fx.meter.setPeriodMs(5);
    fx.port.lineTimeoutMs = 300;
    std::optional<std::optional<QString>> result;
    auto reader = [](MeterPort &port, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        const std::optional<QString> line = co_await port.ReadLine(false);
        out = line;
    };
    QElapsedTimer t;
    t.start();
    QCoro::Task<> task = reader(fx.port, result);
    const bool ended = waitUntil([&] { return result.has_value(); }, 10000);
    if (!ended) {
        fx.port.Cancel(); // let the read end before the port goes
        waitUntil([&] { return result.has_value(); }, 10000);
    }
    QVERIFY2(ended, "a read of a stream without line ends never ended");
    QVERIFY(!*result);
    QVERIFY2(t.elapsed() < 3000, QByteArray::number(t.elapsed()));
}

void TestBenchInstruments::cancelEndsAWaitAtOnce()
{
    MeterFx fx(SimInstrument::Kind::Torque);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setSilent(true);
    fx.port.answerTimeoutMs = 10000;
    QElapsedTimer t;
    t.start();
    auto task = fx.port.Exchange("2", 4);
    QTimer::singleShot(50, &fx.port, [&] { fx.port.Cancel(); });
    QVERIFY(!QCoro::waitFor(std::move(task)));
    QVERIFY2(t.elapsed() < 1000, QByteArray::number(t.elapsed()));
    QVERIFY(!run(fx.port.ReadLine(false))); // cancelled until resumed
}

// Every read clears the input first; a clear that falls between the port's
// notice of new bytes and their read must not count as a lost device, on
// either system's serial layer.
void TestBenchInstruments::clearingNeverLosesThePort_data()
{
    QTest::addColumn<bool>("windows");
    QTest::newRow("Unix layer") << false;
    QTest::newRow("Windows layer") << true;
}

void TestBenchInstruments::clearingNeverLosesThePort()
{
    QFETCH(bool, windows);
    MeterFx fx(SimInstrument::Kind::Pressure);
    QVERIFY2(fx.opened, fx.why.constData());
    if (windows)
        fx.port.port().ImitateLayer(SerialPort::Layer::Windows);
    fx.meter.setPeriodMs(1);
    fx.meter.setValue(997);
    bool lost = false;
    QObject::connect(&fx.port.port(), &SerialPort::portLost, [&] { lost = true; });
    QElapsedTimer t;
    t.start();
    QObject context;
    while (t.elapsed() < 1500 && !lost) {
        // New bytes wait in the device while a posted call clears the input:
        // both are served in the same pass of the event loop.
        QThread::msleep(3);
        QMetaObject::invokeMethod(&context, [&] { fx.port.ClearBuffer(); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
    QVERIFY(!lost);
    QVERIFY(fx.port.PortOpen());
    QCOMPARE(ParsePressureLine(fx.readLine(false).value_or(QString())).value, 997.0f);
}

// A meter whose device failed: the read under way ends within its time, the
// port closes once; while the device is away every read fails at once; once
// it is back the next read opens it again, quietly, as the ECU's port is
// opened by the next transaction. A port the window closed stays closed.
void TestBenchInstruments::vanishedPortComesBack()
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyPressure"));
    TestSettings settings;
    ScriptedUi ui;
    auto meter = std::make_unique<SimInstrument>(SimInstrument::Kind::Pressure, device);
    meter->setValue(5);
    settings.mapCom(2, device);
    MeterPort port;
    QVERIFY2(port.OpenPort(2, 9600),
             qPrintable(port.port().errorString() + QString::fromUtf8(LockHolder(device))));
    QSignalSpy lost(&port.port(), &SerialPort::portLost);
    QVERIFY(run(port.ReadLine(false)));

    meter->hangUp();
    QElapsedTimer t;
    t.start();
    QVERIFY(!run(port.ReadLine(false)));
    QVERIFY(t.elapsed() < port.lineTimeoutMs + 500);
    QVERIFY(!port.PortOpen());
    QCOMPARE(lost.count(), 1);

    meter.reset(); // unplugged: its device is gone
    t.restart();
    QVERIFY(!run(port.ReadLine(false)));
    QVERIFY(!run(port.Exchange("2", 4)));
    QVERIFY(t.elapsed() < 500);

    meter = std::make_unique<SimInstrument>(SimInstrument::Kind::Pressure, device);
    meter->setValue(997);
    const std::optional<QString> line = run(port.ReadLine(false));
    QVERIFY2(line, "the meter that came back was not read");
    QCOMPARE(ParsePressureLine(*line).value, 997.0f);
    QVERIFY(port.PortOpen());
    QCOMPARE(ui.beeps, 0);

    port.Close();
    QVERIFY(!run(port.ReadLine(false)));
    QVERIFY(!port.PortOpen());
}

// One "2" per reading and four bytes back; a late answer of an earlier,
// timed-out request is not read as the next one's; a silent sensor and a
// NaN answer give nothing.
void TestBenchInstruments::torqueExchange()
{
    MeterFx fx(SimInstrument::Kind::Torque);
    QVERIFY2(fx.opened, fx.why.constData());
    fx.meter.setValue(1.0);
    std::optional<QByteArray> a = run(fx.port.Exchange("2", 4));
    QVERIFY(a);
    QCOMPARE(a->toHex(), QByteArray("0000803f"));
    QCOMPARE(fx.meter.received(), QByteArray("2"));

    fx.port.answerTimeoutMs = 150;
    fx.meter.setSilent(true);
    QVERIFY(!run(fx.port.Exchange("2", 4)));
    fx.meter.sendRaw(QByteArray::fromHex("00002041")); // 10.0, too late
    QTest::qWait(50);
    fx.meter.setSilent(false);
    fx.meter.setValue(2.0);
    a = run(fx.port.Exchange("2", 4));
    QVERIFY(a);
    QCOMPARE(TorqueFromBytes(*a), std::optional<float>(2.0f));

    fx.meter.setTorqueAnswer(QByteArray::fromHex("0000c07f"));
    a = run(fx.port.Exchange("2", 4));
    QVERIFY(a);
    QVERIFY(!TorqueFromBytes(*a));
}

void TestBenchInstruments::missingPortBeepsOnce()
{
    TestSettings settings;
    ScriptedUi ui;
    settings.mapCom(7, QStringLiteral("/nonexistent/delmora-meter"));
    MeterPort port;
    QVERIFY(!port.OpenPort(7, 9600));
    QCOMPARE(ui.beeps, 1);
    QVERIFY(!run(port.ReadLine(false)));
    QVERIFY(!run(port.Exchange("2", 4)));
}

QTEST_MAIN(TestBenchInstruments)
#include "tst_benchinstruments.moc"
