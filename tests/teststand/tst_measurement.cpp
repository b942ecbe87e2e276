// The test stand's arithmetic against hand-computed figures: the ISA factor,
// the corrected force, the powers, the filters, the stability test and the
// sample series. A wrong constant, a reordered step or a division that lets a
// zero through fails here before any window is involved.

#include "teststand/Corrections.h"
#include "teststand/Measurement.h"

#include <QLocale>
#include <QtTest>
#include <cmath>

using namespace Corrections;

namespace {

struct CycleRig
{
    MeasureSettings s;
    EngineValues e;
    Measurement m;
    qint16 seq = 1;
    QList<QPair<qint16, float>> lines; // sequence number and force of each line
    MeasureDisplay last;

    // One cycle with the given readings (nothing: that instrument failed).
    void cycle(Reading force = 0.0f, Reading torque = 0.0f, Reading pressure = 0.0f)
    {
        MeasureDisplay d;
        m.BeginCycle(s, d);
        if (s.UsePressure)
            m.TakePressure(pressure, d);
        if (s.UseForce)
            m.TakeForce(force, e, s, d);
        if (s.UseTorque)
            m.TakeTorque(torque, e, d);
        m.FinishCycle(s, e, seq, [this] { lines.append({seq, m.ActualForce}); }, d);
        last = d;
    }
};

} // namespace

class TstMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void isaFactor_data()
    {
        QTest::addColumn<QString>("pressure");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("standard atmosphere") << "1013.25" << "15" << " 1" << true;
        QTest::newRow("design values") << "997" << "21" << " 1.037472" << true;
        QTest::newRow("decimal comma") << "1013,25" << "15,0" << " 1" << true;
        QTest::newRow("failed fetch") << "0" << "21" << " 1" << false;
        QTest::newRow("no number") << "abc" << "21" << " 1" << false;
        QTest::newRow("empty temperature") << "997" << "" << " 1" << false;
        QTest::newRow("negative pressure") << "-997" << "21" << " 1" << false;
    }
    void isaFactor()
    {
        QFETCH(QString, pressure);
        QFETCH(QString, temperature);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        Measurement m;
        MeasureSettings s;
        s.AmbientPressureText = pressure;
        s.AmbientTempText = temperature;
        MeasureDisplay d;
        m.BeginCycle(s, d);
        QCOMPARE(d.ISA_CorrFakt_Text, text);
        QCOMPARE(d.IsaStatusText.isEmpty(), valid);
        if (!valid)
            QCOMPARE(d.IsaStatusText, QStringLiteral("no weather data"));
    }

    // After a first good reading a failed one keeps that factor, marked.
    void isaKeepsLastValidFactor()
    {
        Measurement m;
        MeasureSettings s;
        MeasureDisplay d;
        m.BeginCycle(s, d);
        s.AmbientPressureText = QStringLiteral("0");
        m.BeginCycle(s, d);
        QCOMPARE(d.ISA_CorrFakt_Text, QStringLiteral(" 1.037472"));
        QCOMPARE(d.IsaStatusText, QStringLiteral("last valid weather data"));
        QVERIFY(std::isfinite(m.WorkFactor));
    }

    // Torque power with 3.1415 (not a longer pi) and the 1.025 of the
    // torque; shown as whole watts.
    void torquePower_data()
    {
        QTest::addColumn<float>("torque");
        QTest::addColumn<float>("rpm2");
        QTest::addColumn<double>("power");
        QTest::newRow("0.5 Nm at 12000") << 0.5f << 12000.0f << 644.0;
        QTest::newRow("2 Nm at 92000") << 2.0f << 92000.0f << 19749.0; // pi gives 19750
    }
    void torquePower()
    {
        QFETCH(float, torque);
        QFETCH(float, rpm2);
        QFETCH(double, power);
        CycleRig r;
        r.s.UseIsa = false;
        r.s.UseTorque = true;
        r.e.ActualRpm2 = rpm2;
        r.cycle(0.0f, torque);
        QCOMPARE(r.m.TorquePower, power);
        QCOMPARE(*r.last.TPow2NumLED, QString::number(power, 'f', 0));
    }

    // A failed reading shows "----" and so does every value made from it:
    // the power of a failed force or torque is no 0 W.
    void failedReadingsReachNoPower()
    {
        CycleRig r;
        r.s.UseForce = true;
        r.s.UseTorque = true;
        r.e.ActualRpm2 = 12000;
        r.cycle(100.0f, 0.5f);
        QCOMPARE(*r.last.FPow2NumLED, QStringLiteral("11346"));
        r.cycle(std::nullopt, std::nullopt);
        QCOMPARE(*r.last.ForceNumLED, QStringLiteral("----"));
        QCOMPARE(*r.last.FPow2NumLED, QStringLiteral("----"));
        QCOMPARE(*r.last.TorqueNumLED, QStringLiteral("----"));
        QCOMPARE(*r.last.TPow2NumLED, QStringLiteral("----"));
        QVERIFY(!r.m.ForcePowerValid && !r.m.TorquePowerValid);
    }

    void correctedForceAndPowers()
    {
        CycleRig r;
        r.s.UseTestStand = true;
        r.s.UseForce = true;
        r.s.UseTorque = true;
        r.e.ActualRpm2 = 12000;
        r.e.Rpm2Fresh = true;
        r.cycle(100.0f, 0.5f);
        QCOMPARE(QString::number(r.m.WorkFactor, 'f', 6), QStringLiteral("1.112170"));
        QCOMPARE(*r.last.ForceNumLED, QStringLiteral("111.2"));
        QCOMPARE(*r.last.MaxThrustNumLED, 111.2f);
        QCOMPARE(r.m.ForcePower, 11346.0);
        QCOMPARE(r.m.ActualTorque, 0.5125f);
        QCOMPARE(r.m.TorquePower, 644.0);
        QVERIFY(r.last.ToggleForceLed);
        // The peak only rises.
        r.cycle(50.0f, 0.5f);
        QCOMPARE(*r.last.MaxThrustNumLED, 111.2f);
    }

    // A zero gear ratio or a factor of 0 gives no power and no infinite text.
    void zeroDivisorsReachNoDisplay()
    {
        CycleRig r;
        r.s.UseForce = true;
        r.s.i_Text = QStringLiteral("0");
        r.e.ActualRpm2 = 12000;
        r.cycle(100.0f);
        QVERIFY(!r.m.ForcePowerValid);
        QCOMPARE(*r.last.FPow2NumLED, QStringLiteral("----"));

        const TotalFactors t = CalcCorrectionFactors(true, QStringLiteral(" 0"), false, 1.072,
                                                     QStringLiteral(" 200"));
        QCOMPARE(t.RatedThrustISA_Text, QStringLiteral("----"));
        QCOMPARE(t.RatedThrustCor_Text, QStringLiteral("----"));
        QCOMPARE(t.TotalFaktor_Text, QStringLiteral(" 0"));
    }

    void totalFactors()
    {
        const TotalFactors t = CalcCorrectionFactors(true, QStringLiteral(" 1.037472"), true,
                                                     1.072, QStringLiteral(" 200"));
        QCOMPARE(t.TotalFaktor_Text, QStringLiteral(" 1.11217"));
        QCOMPARE(t.RatedThrustISA_Text, QStringLiteral(" 192.7763"));
        QCOMPARE(t.RatedThrustCor_Text, QStringLiteral(" 179.8286"));
        // Without the ISA box the ISA thrust is still divided by it.
        const TotalFactors n = CalcCorrectionFactors(false, QStringLiteral(" 2"), false, 1.072,
                                                     QStringLiteral(" 200"));
        QCOMPARE(n.TotalFaktor_Text, QStringLiteral(" 1"));
        QCOMPARE(n.RatedThrustISA_Text, QStringLiteral(" 100"));
        QCOMPARE(n.RatedThrustCor_Text, QStringLiteral(" 200"));
    }

    void testStandFactorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // 0: refused
        QTest::newRow("comma") << "1,072" << 1.072;
        QTest::newRow("point") << "1.072" << 1.072;
        QTest::newRow("blanks") << " 1,5 " << 1.5;
        QTest::newRow("word") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-1,1" << 0.0;
        QTest::newRow("grouped") << "1.072,5" << 0.0;
    }
    void testStandFactorText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto v = ReadTestStandFactor(text);
        QCOMPARE(v.value_or(0), value);
    }

    void digitColours()
    {
        QCOMPARE(DigitColour(true, false), 65535);
        QCOMPARE(DigitColour(false, true), 16711935);
        QCOMPARE(DigitColour(true, true), 33023);
        QCOMPARE(DigitColour(false, false), 65280);
    }

    void filterFromZero()
    {
        float f = 0;
        const float expected[] = {80.0f, 153.6f, 221.312f};
        for (float e : expected) {
            f = Measurement::Filter(f, 1000, 0.92);
            QCOMPARE(f, e);
        }
    }

    void steadiness_data()
    {
        QTest::addColumn<float>("filtered");
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("steady");
        QTest::newRow("within 3 %") << 980.0f << 1000.0 << 3.0 << true;
        QTest::newRow("just outside") << 970.0f << 1000.0 << 3.0 << false;
        QTest::newRow("all zero") << 0.0f << 0.0 << 3.0 << true;
        QTest::newRow("negative power") << -5.0f << -5.0 << 3.0 << false;
    }
    void steadiness()
    {
        QFETCH(float, filtered);
        QFETCH(double, raw);
        QFETCH(double, tolerance);
        QFETCH(bool, steady);
        QCOMPARE(Measurement::IsSteady(filtered, raw, tolerance), steady);
    }

    // Stable needs readings taken in the cycle: a failed torque read or a
    // shaft rpm that did not come from the ECU is never stable.
    void stableOnlyOnReadings()
    {
        CycleRig r;
        r.s.Filter_Text = QStringLiteral("0");
        r.e.Rpm2Fresh = true;
        r.cycle();
        QVERIFY(r.last.Stable); // no torque sensor, all values 0
        r.s.UseTorque = true;
        r.cycle(0.0f, std::nullopt);
        QVERIFY(!r.last.Stable);
        r.cycle(0.0f, 0.0f);
        QVERIFY(r.last.Stable);
        r.e.Rpm2Fresh = false;
        r.cycle(0.0f, 0.0f);
        QVERIFY(!r.last.Stable);
    }

    void seriesWithAveraging()
    {
        CycleRig r;
        r.s.UseForce = true;
        r.s.Filter_Text = QStringLiteral("0");
        r.e.Rpm2Fresh = true;
        r.m.StartSeries(QStringLiteral("5"));
        const float forces[] = {10, 20, 30, 40, 50};
        for (float f : forces)
            r.cycle(f);
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].first, qint16(1));
        QCOMPARE(r.lines[0].second, 30.0f);
        QCOMPARE(*r.last.Samples_Text, QStringLiteral("5"));
        QVERIFY(r.m.TakeSamples);
        r.cycle(60.0f);
        QVERIFY(r.last.SeriesEnded);
        QVERIFY(!r.m.TakeSamples);
        QCOMPARE(*r.last.Samples_Text, QStringLiteral("0"));
        QCOMPARE(r.seq, qint16(2));
        QCOMPARE(r.lines.size(), 1);
    }

    // Each of the eight averaged values from its own sums: a value swapped
    // with another shows here.
    void averagesEachField()
    {
        CycleRig r;
        r.s.UseForce = true;
        r.s.UseTorque = true;
        r.s.UsePressure = true;
        r.s.Filter_Text = QStringLiteral("0");
        r.s.Tolerance_Text = QStringLiteral("100");
        r.e.Rpm2Fresh = true;
        r.m.StartSeries(QStringLiteral("2"));
        struct Sample { float force, torque, rpm2, egt, rpm, pump, pressure, flow; };
        const Sample samples[] = {{10, 1, 1000, 400, 30000, 1.0f, 990, 100},
                                  {20, 3, 3000, 600, 50000, 2.0f, 1010, 300}};
        for (const Sample &s : samples) {
            r.e.ActualRpm2 = s.rpm2;
            r.e.ActualEgt = s.egt;
            r.e.ActualRpm = s.rpm;
            r.e.ActualPump = s.pump;
            r.e.ActualFlow = s.flow;
            r.cycle(s.force, s.torque, s.pressure);
        }
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.m.ActualForce, 15.0f);
        QCOMPARE(r.m.ActualTorque, 2.05f); // 1.025 x (1 + 3) / 2
        QCOMPARE(r.e.ActualRpm2, 2000.0f);
        QCOMPARE(r.e.ActualEgt, 500.0f);
        QCOMPARE(r.e.ActualRpm, 40000.0f);
        QCOMPARE(r.e.ActualPump, 1.5f);
        QCOMPARE(r.m.ActualPressure, 1000.0f);
        QCOMPARE(r.e.ActualFlow, 200.0f);
    }

    // Both conditions make a stable cycle: a steady power with a shaft rpm
    // that moves is not stable.
    void stableNeedsSteadyShaftRpm()
    {
        CycleRig r;
        r.e.Rpm2Fresh = true;
        r.m.Rpm2Filtered = 10000;
        r.e.ActualRpm2 = 12000; // filtered 10160, 1840 away, 3 % is 304.8
        r.cycle();
        QVERIFY(!r.last.Stable);
        r.m.Rpm2Filtered = 12000;
        r.cycle();
        QVERIFY(r.last.Stable);
    }

    // The sequence number stops at the top of its 16-bit range.
    void sequenceNumberStopsAtTop()
    {
        CycleRig r;
        r.s.AutoLog = true;
        r.e.Rpm2Fresh = true;
        r.seq = 32766;
        r.cycle();
        r.cycle();
        r.cycle();
        QCOMPARE(r.seq, qint16(32767));
        QCOMPARE(r.lines.last().first, qint16(32767));
    }

    void seriesWithoutAveraging()
    {
        CycleRig r;
        r.s.Averaging = false;
        r.e.Rpm2Fresh = true;
        r.s.Filter_Text = QStringLiteral("0");
        r.m.StartSeries(QStringLiteral("5"));
        for (int i = 0; i < 6; ++i)
            r.cycle();
        QCOMPARE(r.lines.size(), 5);
        for (const auto &l : r.lines)
            QCOMPARE(l.first, qint16(1));
        QCOMPARE(r.seq, qint16(2));
    }

    void emptySeriesEndsAtOnce()
    {
        CycleRig r;
        r.e.Rpm2Fresh = true;
        r.m.StartSeries(QStringLiteral("0"));
        r.cycle();
        QVERIFY(r.last.SeriesEnded);
        QVERIFY(r.lines.isEmpty());
    }

    // The Auto Log line comes first and moves the number on before the
    // series writes its line.
    void autoLogBeforeSeries()
    {
        CycleRig r;
        r.s.AutoLog = true;
        r.s.Averaging = false;
        r.e.Rpm2Fresh = true;
        r.m.StartSeries(QStringLiteral("1"));
        r.cycle();
        QCOMPARE(r.lines.size(), 2);
        QCOMPARE(r.lines[0].first, qint16(1));
        QCOMPARE(r.lines[1].first, qint16(2));
    }

    // An average that includes a failed force read is no force reading.
    void averageOverFailedReadIsMarked()
    {
        CycleRig r;
        r.s.UseForce = true;
        r.e.Rpm2Fresh = true;
        r.m.StartSeries(QStringLiteral("2"));
        r.cycle(std::nullopt);
        r.cycle(10.0f);
        QCOMPARE(r.lines.size(), 1);
        QVERIFY(!r.m.ForceRead);
    }
};

QTEST_GUILESS_MAIN(TstMeasurement)
#include "tst_measurement.moc"
