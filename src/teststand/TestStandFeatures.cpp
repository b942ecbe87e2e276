/*
 * Adds the test-stand panel to the test-run window: ambient and correction inputs, measurement
 * settings, protocol column choices, and the steps the window's tick calls.
 * InstallTestStandFeatures builds a TestStandPanel as a child of the window and fills the window's
 * TestStandSteps with lambdas that call it. The feature state (weather, measurement, protocol
 * book, test-run cycle and data collection) lives in a TestStandFeatureState held under the
 * MainModule, so it outlives each opening of the window. The panel reads engine values and
 * readings from the window's TestRunState and writes peaks, the sequence number and averaged
 * values back there. Set points leave through the window's RequestSetRpm, RequestSetPercent and
 * OweRpm.
 */
#include "TestStandFeatures.h"

#include "link/MainModule.h"
#include "platform/AppTitle.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "teststand/Protocoll.h"
#include "teststand/TestRun.h"
#include "teststand/TestRunLogic.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

using namespace ProtocolFormat;

namespace {

// Holds the feature state under the module, found again by its name.
class FeatureStateHolder : public QObject
{
public:
    explicit FeatureStateHolder(QObject *parent) : QObject(parent), state(this)
    {
        // TestStandFeaturesOf finds the holder by this name, so the two names must stay the same.
        setObjectName(QStringLiteral("TestStandFeatures"));
    }
    TestStandFeatureState state;
};

// Clamps to 0..32767 so the window's int counter never wraps in the protocol's 16-bit field: 40000
// becomes 32767, and -5 becomes 0.
qint16 toSeq(int value)
{
    return qint16(std::clamp(value, 0, int(std::numeric_limits<qint16>::max())));
}

Reading readingOf(const BenchReading &r)
{
    // An invalid reading becomes an empty Reading, so the measurement sees no value rather than
    // the meter's last number.
    return r.valid ? Reading(r.value) : std::nullopt;
}

// The engine values of the window's last refresh.
EngineValues engineValuesOf(const TestRunState &st)
{
    EngineValues e;
    e.EcuSetRpm = st.EcuSetRpm;
    e.ActualRpm = st.ActualRpm;
    e.ActualEgt = st.ActualEgt;
    e.ActualPump = st.ActualPump;
    e.ActualFlow = st.ActualFlow;
    e.ActualRpm2 = st.ActualRpm2;
    // Rpm2Fresh is true only when the last refresh got real answers for all engine replies.
    e.Rpm2Fresh = st.EngineValuesCurrent;
    return e;
}

} // namespace

TestStandFeatureState::TestStandFeatureState(QObject *parent) : QObject(parent), book(this) {}

TestStandFeatureState &TestStandFeaturesOf(MainModule &m)
{
    // Looks only among the module's direct children. The dynamic_cast gives null for any other
    // object that happens to carry this name.
    auto *holder = dynamic_cast<FeatureStateHolder *>(m.findChild<QObject *>(
        QStringLiteral("TestStandFeatures"), Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new FeatureStateHolder(&m);
    return holder->state;
}

// ---------------------------------------------------------------- the panel

TestStandPanel::TestStandPanel(TestRun &window, TestStandFeatureState &state)
    : QWidget(&window), w_(window), fs_(state)
{
    setObjectName(QStringLiteral("TestStandPanel"));
    buildUi();
}

void TestStandPanel::buildUi()
{
    auto text = [this](const char *name, const char *value, int width = 70) {
        auto *e = new QLineEdit(QString::fromLatin1(value), this);
        e->setObjectName(QString::fromLatin1(name));
        // Squeezed by the panel's grid, the boxes showed only the last digits
        // of their values: each keeps room for its longest value.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0.000000")) + 10);
        // The requested width caps the box only when it is wider than that minimum: a width of 50
        // still gives the minimum.
        e->setMaximumWidth(std::max(width, e->minimumWidth()));
        return e;
    };
    auto check = [this](const char *name, const QString &caption, bool checked) {
        auto *c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(checked);
        return c;
    };
    AmbientPressureText = text("AmbientPressureText", "997");
    AmbientTempText = text("AmbientTempText", "21");
    AmbientHumidityText = text("AmbientHumidityText", "40");
    ISA_CorrFakt_Text = text("ISA_CorrFakt_Text", "1,0", 90);
    IsaStatusLabel = new QLabel(this);
    IsaStatusLabel->setObjectName(QStringLiteral("IsaStatusLabel"));
    TestStand_CorrFakt_Text = text("TestStand_CorrFakt_Text", "1,072", 90);
    TotalFaktor_Text = text("TotalFaktor_Text", "1,072", 90);
    RatedThrustISA_Text = text("RatedThrustISA_Text", "1,0", 90);
    RatedThrustCor_Text = text("RatedThrustCor_Text", "1,0", 90);
    Use_ISA_CorrFakt_Check = check("Use_ISA_CorrFakt_Check", QStringLiteral("Use ISA-CorrFactor"), true);
    Use_TestStand_CorrFakt_Check =
        check("Use_TestStand_CorrFakt_Check", QStringLiteral("Use TestStand-Faktor"), false);
    l_Text = text("l_Text", "0.27");
    i_Text = text("i_Text", "2.99");
    Filter_Text = text("Filter_Text", "0.92");
    Tolerance_Text = text("Tolerance_Text", "3");
    AutoLog_Check = check("AutoLog_Check", QStringLiteral("Auto Log"), false);
    TakeSamples_Check = check("TakeSamples_Check", QStringLiteral("Take Samples"), false);
    NoOfSamples_Text = text("NoOfSamples_Text", "5", 50);
    Samples_Text = text("Samples_Text", "0", 50);
    AveragingCheck = check("AveragingCheck", QStringLiteral("Averaging"), true);
    TPow2NumLED = new NumLED(this);
    TPow2NumLED->setObjectName(QStringLiteral("TPow2NumLED"));
    FPow2NumLED = new NumLED(this);
    FPow2NumLED->setObjectName(QStringLiteral("FPow2NumLED"));
    Stable_LED = new LED(this);
    Stable_LED->setObjectName(QStringLiteral("Stable_LED"));
    Stable_LED->setLegend(QStringLiteral("stable"));

    // Holds one object name per protocol column, indexed by column number.
    static const char *const checkNames[ColumnCount] = {
        "TimeStampCheck", "SeqNoCheck", "", "Rpm1Check", "EgtCheck", "PumpCheck", "ForceCheck",
        "ForceISACheck", "TorqueCheck", "Rpm2Check", "TP2Check", "FP2Check", "FlowCheck",
        "PressureCheck"};
    const ColumnSelection start = DefaultSelection();
    for (int i = 0; i < ColumnCount; ++i) {
        // The S_Rpm1 column gets no box. Its ColumnChecks entry stays without a box, and the
        // layout loop and SelectedColumns both skip it.
        if (i == S_Rpm1)
            continue;
        ColumnChecks[size_t(i)] = check(checkNames[i], Caption(i), start[size_t(i)]);
    }

    auto *ambient = new QGroupBox(QStringLiteral("Ambient and corrections"), this);
    auto *ag = new QGridLayout(ambient);
    int row = 0;
    // Row is captured by reference, so each call places its label and widget on the current row.
    // Rows advance only where row is incremented.
    auto pair = [&](QGridLayout *g, const QString &label, QWidget *w, int col) {
        g->addWidget(new QLabel(label, this), row, col);
        g->addWidget(w, row, col + 1);
    };
    pair(ag, QStringLiteral("Pressure (mbar)"), AmbientPressureText, 0);
    pair(ag, QStringLiteral("Temperature (\u00b0C)"), AmbientTempText, 2);
    pair(ag, QStringLiteral("Humidity"), AmbientHumidityText, 4);
    ++row;
    ag->addWidget(Use_ISA_CorrFakt_Check, row, 0);
    ag->addWidget(ISA_CorrFakt_Text, row, 1);
    ag->addWidget(IsaStatusLabel, row, 2, 1, 2);
    ++row;
    ag->addWidget(Use_TestStand_CorrFakt_Check, row, 0);
    ag->addWidget(TestStand_CorrFakt_Text, row, 1);
    pair(ag, QStringLiteral("Total"), TotalFaktor_Text, 2);
    ++row;
    pair(ag, QStringLiteral("Rated thrust ISA"), RatedThrustISA_Text, 0);
    pair(ag, QStringLiteral("COR"), RatedThrustCor_Text, 2);

    auto *meas = new QGroupBox(QStringLiteral("Measurement"), this);
    auto *mg = new QGridLayout(meas);
    row = 0;
    pair(mg, QStringLiteral("l (m)"), l_Text, 0);
    pair(mg, QStringLiteral("i"), i_Text, 2);
    pair(mg, QStringLiteral("Filter"), Filter_Text, 4);
    pair(mg, QStringLiteral("Tolerance (%)"), Tolerance_Text, 6);
    ++row;
    mg->addWidget(AutoLog_Check, row, 0);
    mg->addWidget(TakeSamples_Check, row, 1);
    mg->addWidget(NoOfSamples_Text, row, 2);
    mg->addWidget(Samples_Text, row, 3);
    mg->addWidget(AveragingCheck, row, 4);
    mg->addWidget(Stable_LED, row, 5);
    ++row;
    pair(mg, QStringLiteral("T-P2 (W)"), TPow2NumLED, 0);
    pair(mg, QStringLiteral("F-P2 (W)"), FPow2NumLED, 2);

    auto *cols = new QGroupBox(QStringLiteral("Protocol columns"), this);
    auto *cl = new QHBoxLayout(cols);
    for (QCheckBox *c : ColumnChecks) {
        if (c)
            cl->addWidget(c);
    }
    cl->addStretch(1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(ambient);
    top->addWidget(meas);
    root->addLayout(top);
    root->addWidget(cols);

    // Both correction boxes share one handler, which redraws the digit colours and recomputes the
    // totals.
    connect(Use_ISA_CorrFakt_Check, &QCheckBox::toggled, this,
            &TestStandPanel::TestRun_Use_CorrFakt_Check_Click);
    connect(Use_TestStand_CorrFakt_Check, &QCheckBox::toggled, this,
            &TestStandPanel::TestRun_Use_CorrFakt_Check_Click);
    connect(TakeSamples_Check, &QCheckBox::toggled, this,
            &TestStandPanel::TestRun_TakeSamples_Check_Click);
    // Editing the ISA factor recomputes the totals directly. The test-stand factor first goes
    // through its own check.
    connect(ISA_CorrFakt_Text, &QLineEdit::editingFinished, this,
            &TestStandPanel::CalcCorrectionFactors);
    connect(TestStand_CorrFakt_Text, &QLineEdit::editingFinished, this,
            &TestStandPanel::TestRun_TestStand_CorrFakt_Text_LostFocus);
    // Every change to an ambient box is copied into the protocol's ambient record at once.
    for (QLineEdit *e : {AmbientPressureText, AmbientTempText, AmbientHumidityText})
        connect(e, &QLineEdit::textChanged, this, &TestStandPanel::syncAmbient);
}

void TestStandPanel::tell(const QString &text)
{
    // Not awaited: the tick goes on while the box is up, and the window
    // shows its boxes one at a time.
    w_.Tell(text);
}

// ---------------------------------------------------------------- weather

void TestStandPanel::Get_Weather()
{
    // The fetch runs synchronously inside the tick, and its result carries the texts for all three
    // boxes.
    const WeatherFetch::Result r = fs_.weather.Get_Weather();
    // A failed fetch after the window's first one leaves the ambient values
    // the user typed (or a good fetch left): wiping them would put "0 mbar"
    // into the heading beside a factor made from the values it wiped.
    if (!r.failed || !weatherFetched_) {
        AmbientPressureText->setText(r.AmbientPressureText);
        AmbientTempText->setText(r.AmbientTempText);
        AmbientHumidityText->setText(r.AmbientHumidityText);
    }
    // This is set after the first fetch, failed or not. After that, only a good fetch overwrites
    // the boxes.
    weatherFetched_ = true;
    syncAmbient();
    // The failure box is not awaited, so the tick goes on while it is up.
    if (r.tellUser)
        tell(WeatherFetch::FailureText());
}

// ---------------------------------------------------------------- corrections

void TestStandPanel::TestRun_TestStand_CorrFakt_Text_LostFocus()
{
    const QString typed = TestStand_CorrFakt_Text->text();
    // An accepted text becomes the new factor and the new fallback text. A refused one puts the
    // last accepted text back, and the factor keeps its value.
    if (const auto v = Corrections::ReadTestStandFactor(typed)) {
        testStandFactor_ = *v;
        testStandText_ = typed;
    } else {
        TestStand_CorrFakt_Text->setText(testStandText_);
        Ui().Beep();
        tell(Corrections::TestStandFactorRefusedText(typed));
    }
    // The totals are recomputed either way, so the displays match whichever factor now holds.
    CalcCorrectionFactors();
}

void TestStandPanel::CalcCorrectionFactors()
{
    // The ISA factor is read from its box text, the test-stand factor from the last accepted
    // value, and the rated thrust from the window's box.
    const Corrections::TotalFactors t = Corrections::CalcCorrectionFactors(
        Use_ISA_CorrFakt_Check->isChecked(), ISA_CorrFakt_Text->text(),
        Use_TestStand_CorrFakt_Check->isChecked(), testStandFactor_, w_.RatedThrust_Text->text());
    // The measurement reads the total factor from the feature state, not from the box.
    fs_.TotalFactor = t.TotalFactor;
    TotalFaktor_Text->setText(t.TotalFaktor_Text);
    RatedThrustISA_Text->setText(t.RatedThrustISA_Text);
    RatedThrustCor_Text->setText(t.RatedThrustCor_Text);
    syncAmbient();
}

void TestStandPanel::TestRun_Use_CorrFakt_Check_Click()
{
    // The digit colour shows which corrections are on. It applies to the power, force and torque
    // displays alike.
    const int colour = Corrections::DigitColour(Use_ISA_CorrFakt_Check->isChecked(),
                                                Use_TestStand_CorrFakt_Check->isChecked());
    for (NumLED *n : {FPow2NumLED, w_.TorqueNumLED, TPow2NumLED, w_.ForceNumLED})
        n->setNumLEDDigitColour(colour);
    CalcCorrectionFactors();
}

void TestStandPanel::syncAmbient()
{
    // Copies the current box texts and the measurement's ISA factor into the protocol book's
    // ambient record, so the book's heading matches the panel.
    AmbientRecord &a = fs_.book.store.Ambient;
    a.AmbientTempText = AmbientTempText->text();
    a.AmbientPressureText = AmbientPressureText->text();
    a.AmbientHumidityText = AmbientHumidityText->text();
    a.TestStand_CorrFakt_Text = TestStand_CorrFakt_Text->text();
    a.TotalFaktor_Text = TotalFaktor_Text->text();
    a.RatedThrust_Text = w_.RatedThrust_Text->text();
    a.RatedThrustISA_Text = RatedThrustISA_Text->text();
    a.RatedThrustCor_Text = RatedThrustCor_Text->text();
    a.IsaFactor = fs_.measure.IsaFactor;
    a.HasWeatherData = fs_.measure.Isa.HasValidReading();
}

// ---------------------------------------------------------------- measurement

MeasureSettings TestStandPanel::settings() const
{
    // This is a snapshot of the boxes at the moment of the call; the measurement works on this
    // copy.
    MeasureSettings s;
    s.AmbientPressureText = AmbientPressureText->text();
    s.AmbientTempText = AmbientTempText->text();
    s.UseIsa = Use_ISA_CorrFakt_Check->isChecked();
    s.UseTestStand = Use_TestStand_CorrFakt_Check->isChecked();
    s.TestStandFactor = testStandFactor_;
    s.l_Text = l_Text->text();
    s.i_Text = i_Text->text();
    s.Filter_Text = Filter_Text->text();
    s.Tolerance_Text = Tolerance_Text->text();
    s.AutoLog = AutoLog_Check->isChecked();
    s.Averaging = AveragingCheck->isChecked();
    s.UsePressure = w_.UsePressureMeter_Check->isChecked();
    s.UseForce = w_.UseForceMeter_Check->isChecked();
    s.UseNewForce = w_.UseNewForceMeter_Check->isChecked();
    s.UseTorque = w_.UseTorqueSens_Check->isChecked();
    return s;
}

QCoro::Task<> TestStandPanel::MeasurementCycle()
{
    TestRunState &st = w_.state();
    Measurement &m = fs_.measure;
    m.PeakThrust = st.PeakThrust; // the "Reset" buttons clear it on the window
    MeasureSettings s = settings();
    MeasureDisplay d;
    // BeginCycle must come before the readings. MeasureDisplay d collects every display change of
    // the cycle, and applyDisplay puts them on screen once at the end.
    m.BeginCycle(s, d);
    // The engine values are a copy of the window's state. The measurement may average them, and
    // the averaged copy is written back at the end.
    EngineValues e = engineValuesOf(st);

    if (s.UsePressure) {
        const BenchReading p = co_await w_.GetPressure();
        // The window's own handler first updates the peak pressure and its display, and then the
        // measurement takes the same reading.
        w_.TakePressure(p);
        m.TakePressure(readingOf(p), d);
    }
    if (s.UseForce) {
        BenchReading f;
        if (s.UseNewForce)
            f = co_await w_.GetNewForce();
        else
            f = co_await w_.GetForce();
        // The raw force reading is kept in the window state, where ShowOldReadingsFailed can age
        // it out.
        st.Force = f;
        m.TakeForce(readingOf(f), e, s, d);
    }
    if (s.UseTorque) {
        const BenchReading t = co_await w_.GetTorque();
        st.Torque = t;
        m.TakeTorque(readingOf(t), e, d);
    }
    // The box may have been ticked by the collection while a reader waited.
    s = settings();
    qint16 seq = toSeq(st.LogSeqNo);
    // The lambda captures e and seq by reference, so a line written inside FinishCycle sees the
    // values and number FinishCycle has at that moment. seq is then stored back as the window's
    // LogSeqNo.
    m.FinishCycle(s, e, seq, [this, &e, &seq] { writeLine(e, seq); }, d);
    st.LogSeqNo = seq;
    st.PeakThrust = m.PeakThrust;
    // Averaged values stay until the next refresh, as the line shows them.
    st.ActualRpm = e.ActualRpm;
    st.ActualEgt = e.ActualEgt;
    st.ActualPump = e.ActualPump;
    st.ActualFlow = e.ActualFlow;
    st.ActualRpm2 = e.ActualRpm2;
    // Compared before applyDisplay overwrites the box; afterwards the old text is gone.
    const bool isaChanged = d.ISA_CorrFakt_Text != ISA_CorrFakt_Text->text();
    applyDisplay(d);
    // The total factor follows a new ISA factor at once, so the heading, the
    // rated thrust and the printout use the factor the displays use.
    if (isaChanged)
        CalcCorrectionFactors();
    else
        syncAmbient();
}

void TestStandPanel::applyDisplay(const MeasureDisplay &d)
{
    ISA_CorrFakt_Text->setText(d.ISA_CorrFakt_Text);
    // Values typed after a failed fetch are no weather data either.
    IsaStatusLabel->setText(d.IsaStatusText.isEmpty() && fs_.weather.LastFailed()
                                ? Corrections::NoWeatherDataText()
                                : d.IsaStatusText);
    if (d.PressureNumLED)
        w_.PressureNumLED->setValue(*d.PressureNumLED);
    if (d.ForceNumLED)
        w_.ForceNumLED->setValue(*d.ForceNumLED);
    if (d.MaxThrustNumLED)
        w_.MaxThrustNumLED->setValue(PatternText(*d.MaxThrustNumLED, QStringLiteral("##0.0")));
    if (d.ToggleForceLed)
        w_.ForceLED[0]->setValue(!w_.ForceLED[0]->Value());
    if (d.FPow2NumLED)
        FPow2NumLED->setValue(*d.FPow2NumLED);
    if (d.TorqueNumLED)
        w_.TorqueNumLED->setValue(*d.TorqueNumLED);
    if (d.TPow2NumLED)
        TPow2NumLED->setValue(*d.TPow2NumLED);
    Stable_LED->setValue(d.Stable);
    if (d.Samples_Text)
        Samples_Text->setText(*d.Samples_Text);
    // Unticking the box fires its toggled handler, which ends the series in the measurement as
    // well.
    if (d.SeriesEnded) {
        TakeSamples_Check->setEnabled(true);
        TakeSamples_Check->setChecked(false);
    }
}

void TestStandPanel::TestRun_TakeSamples_Check_Click()
{
    if (TakeSamples_Check->isChecked()) {
        // A running series cannot be stopped by the user.
        TakeSamples_Check->setEnabled(false);
        // The series length is read from its text box when the series starts.
        fs_.measure.StartSeries(NoOfSamples_Text->text());
    } else {
        TakeSamples_Check->setEnabled(true);
        fs_.measure.EndSeries();
    }
}

// ---------------------------------------------------------------- protocol

ColumnSelection TestStandPanel::SelectedColumns() const
{
    // A column with no box, or whose box is unticked, is left out of the line.
    ColumnSelection s{};
    for (int i = 0; i < ColumnCount; ++i)
        s[size_t(i)] = ColumnChecks[size_t(i)] && ColumnChecks[size_t(i)]->isChecked();
    return s;
}

LineValues TestStandPanel::lineValues(const EngineValues &e, qint16 seq) const
{
    const Measurement &m = fs_.measure;
    LineValues v;
    v.LogSeqNo = seq;
    v.EcuSetRpm = e.EcuSetRpm;
    v.ActualRpm = e.ActualRpm;
    v.ActualEgt = e.ActualEgt;
    v.ActualPump = e.ActualPump;
    v.ActualFlow = e.ActualFlow;
    v.ActualRpm2 = e.ActualRpm2;
    v.ActualForce = m.ActualForce;
    // The corrected force of the line is the one the display showed.
    v.ForceFactor = m.WorkFactor;
    v.ActualTorque = m.ActualTorque;
    v.TorquePower = m.TorquePower;
    v.ForcePower = m.ForcePower;
    v.ActualPressure = m.ActualPressure;
    v.ForceRead = m.ForceRead;
    v.ForcePowerValid = m.ForcePowerValid;
    v.TorqueRead = m.TorqueRead;
    v.TorquePowerValid = m.TorquePowerValid;
    v.PressureRead = m.PressureRead;
    return v;
}

void TestStandPanel::writeLine(const EngineValues &e, qint16 seq)
{
    HeadingInfo h;
    // The line's time is taken from the same moment as the heading's time.
    h.now = QDateTime::currentDateTime();
    h.EngineType = w_.module().identity.EngineType;
    h.SerialNumberText = w_.SerialNumberText->text();
    h.AmbientTempText = AmbientTempText->text();
    h.AmbientPressureText = AmbientPressureText->text();
    h.IsaFactor = fs_.measure.IsaFactor;
    h.TestStand_CorrFakt_Text = TestStand_CorrFakt_Text->text();
    h.TotalFaktor_Text = TotalFaktor_Text->text();
    // WriteData2Protocol returns false when the book takes no more lines, and the user is told so.
    if (!fs_.book.WriteData2Protocol(h, SelectedColumns(), lineValues(e, seq), h.now.time()))
        tell(ProtocolBook::FullText());
}

void TestStandPanel::WriteData2Protocol()
{
    const TestRunState &st = w_.state();
    // A manual line uses the current engine values and sequence number without advancing LogSeqNo.
    writeLine(engineValuesOf(st), toSeq(st.LogSeqNo));
}

void TestStandPanel::ShowProtocol()
{
    Protocoll &p = fs_.book.Window();
    p.show();
    p.raise();
}

// ---------------------------------------------------------------- test run

void TestStandPanel::updateSequenceButtons()
{
    const bool collecting = fs_.collect.Active;
    const bool running = fs_.run.Running();
    // A test run and a collection both set the rpm: never both at once.
    w_.Command8->setEnabled(!collecting);
    for (QPushButton *b : {w_.Collect2PointData_Command, w_.CollDataIncr_Command, w_.Sweep_Command})
        b->setEnabled(!collecting && !running);
}

void TestStandPanel::TestRun_Command8_Click()
{
    // While a collection runs, the button does nothing. Starting a run needs an ECU; stopping one
    // does not.
    if (fs_.collect.Active)
        return;
    if (!fs_.run.Running() && !w_.module().EcuFound) {
        Ui().Beep();
        tell(QStringLiteral("No ECU: the test run cannot start."));
        return;
    }
    QString cyclesLeft;
    // Command8_Click returns the button's new caption. It fills cyclesLeft only when there is a
    // count to show.
    w_.Command8->setText(fs_.run.Command8_Click(w_.CyclesText->text(), &cyclesLeft));
    if (!cyclesLeft.isEmpty())
        w_.TestCyclesText->setText(cyclesLeft);
    updateSequenceButtons();
}

QCoro::Task<> TestStandPanel::TestRunStep()
{
    const TestRunState &st = w_.state();
    // A lost ECU ends any running sequence with a status line, and nothing else happens in this
    // tick.
    if (!w_.module().EcuFound) {
        if (fs_.run.Running() || fs_.collect.Active)
            endSequences(QStringLiteral("ECU link lost: the automatic run has ended."));
        co_return;
    }
    // On exit, the sequence ends with an owed idle rpm instead of another step.
    if (st.ExitRequested) {
        FinishForClose();
        co_return;
    }
    // The cycle gets the current box texts on every tick, so edits made during a run take effect.
    const TestRunCycle::Step s = fs_.run.Tick(w_.IdleRpmText->text(), w_.MaxRpmText->text(),
                                              w_.IdleTimeText->text(), w_.MaxRpmTimeText->text(),
                                              w_.CyclesText->text());
    if (s.writeLine)
        WriteData2Protocol();
    if (!s.testCyclesText.isEmpty())
        w_.TestCyclesText->setText(s.testCyclesText);
    if (!s.caption.isEmpty())
        w_.Command8->setText(s.caption);
    if (s.finished)
        updateSequenceButtons();
    if (s.sendRpm) {
        // The boxes can be edited while the run goes: each set point is
        // checked as "Set Rpm" checks a typed one, and a wrong one ends the
        // run rather than reach the engine.
        const std::optional<double> rpm = checkedRpm(s.rpmText);
        if (!rpm) {
            endSequences(badRpmText(s.rpmText, QStringLiteral("The test run")));
            co_return;
        }
        // The run's name tags the request, so the window can report how that set point ended.
        w_.RequestSetRpm(*rpm, runName());
    }
}

void TestStandPanel::SecondTick()
{
    fs_.run.SecondTick();
}

void TestStandPanel::endSequences(const QString &why)
{
    // Ends both kinds of sequence and stops the collection timer. An empty reason leaves the
    // status line as it is.
    fs_.run.Drop();
    fs_.collect.Stop();
    w_.DataCollectionTimer.stop();
    w_.Command8->setText(TestRunCycle::StartCaption());
    updateSequenceButtons();
    if (!why.isEmpty())
        w_.StatusLabel->setText(why);
}

QString TestStandPanel::runName()
{
    return QStringLiteral("Test-Run");
}

QString TestStandPanel::collectionName() const
{
    switch (fs_.collect.CollectMode) {
    case DataCollection::IdleMax: return QStringLiteral("Collect Idle/Max Data");
    case DataCollection::CollectIncr: return QStringLiteral("Collect data and Incr");
    case DataCollection::Sweep: return QStringLiteral("Sweep");
    default: return QStringLiteral("Data collection");
    }
}

void TestStandPanel::FinishForClose()
{
    // With nothing running, nothing is owed and nothing is sent.
    if (!fs_.run.Running() && !fs_.collect.Active)
        return;
    // The name is taken before endSequences clears the running flags.
    const QString name = fs_.run.Running() ? runName() : collectionName();
    endSequences(QString());
    if (!w_.module().EcuFound)
        return; // nothing can be sent
    TestRunState &st = w_.state();
    // Without the ECU's minimum rpm there is no idle value to send.
    if (!st.EcuRpmRangeKnown) {
        w_.StatusLabel->setText(
            QStringLiteral("The ECU's idle rpm is not known: no set point was sent."));
        return;
    }
    // Owed as a stop is: it goes at once and once more with the closing
    // lines (a fresh set point would never go now), and it replaces an rpm
    // the sequence asked for that is not on the wire yet. A percentage not
    // on the wire yet never goes either.
    w_.RpmSetText->setText(NumText(st.EcuRpmMinimum));
    w_.OweRpm(st.EcuRpmMinimum, name);
}

// ---------------------------------------------------------------- collection

void TestStandPanel::StartCollection(qint16 mode)
{
    // A test run and a collection are never started together.
    if (fs_.collect.Active || fs_.run.Running())
        return;
    if (!w_.module().EcuFound) {
        Ui().Beep();
        tell(QStringLiteral("No ECU: the data collection cannot start."));
        return;
    }
    // Collections other than IdleMax drive the percentage, so its text is checked before the
    // start.
    if (mode != DataCollection::IdleMax && !checkedPercent()) {
        Ui().Beep();
        tell(percentRefusedText());
        return;
    }
    fs_.collect.Start(mode);
    if (mode == DataCollection::IdleMax) {
        // The IdleMax collection needs the rated thrust and the rpm range, which the tick reads on
        // these flags.
        w_.state().RatedThrustRequest = true;
        w_.state().RpmRangeRequest = true;
    }
    updateSequenceButtons();
    w_.DataCollectionTimer.start();
}

void TestStandPanel::PercentButton()
{
    // "0%" and "100%" stop a collection.
    fs_.collect.Stop();
    updateSequenceButtons();
}

void TestStandPanel::TestRun_DataCollectionTimer_Timer()
{
    // A collection that ended elsewhere stops its timer on the next timer tick.
    if (!fs_.collect.Active) {
        w_.DataCollectionTimer.stop();
        return;
    }
    if (!w_.module().EcuFound) {
        endSequences(QStringLiteral("ECU link lost: the automatic run has ended."));
        return;
    }
    // The collection drives the window through the panel's forwarders below.
    fs_.collect.Tick(*this);
}

// These forwarders are what DataCollection::Tick uses to read the window and ask for set points.
float TestStandPanel::EcuSetRpm() const { return w_.state().EcuSetRpm; }
void TestStandPanel::ClearEcuSetRpm() { w_.state().EcuSetRpm = 0; }
float TestStandPanel::ActualRpm() const { return w_.state().ActualRpm; }
QString TestStandPanel::IdleRpmText() const { return w_.IdleRpmText->text(); }
QString TestStandPanel::MaxRpmText() const { return w_.MaxRpmText->text(); }
QString TestStandPanel::RpmPercText() const { return w_.RpmPercText->text(); }

void TestStandPanel::RequestSetRpm(const QString &text)
{
    const std::optional<double> rpm = checkedRpm(text);
    if (!rpm) {
        endSequences(badRpmText(text, QStringLiteral("The data collection")));
        // A rejected rpm ends the collection, so the engine never gets it.
        return;
    }
    w_.RpmSetText->setText(text);
    w_.RequestSetRpm(*rpm, collectionName());
}

std::optional<double> TestStandPanel::checkedRpm(const QString &text) const
{
    const double max = w_.RpmSetPointMaximum();
    // An unknown maximum (zero or below) refuses every rpm, and badRpmText reports this same case.
    if (max <= 0)
        return std::nullopt;
    return TypedSetPoint(text, max, QStringLiteral("######"));
}

QString TestStandPanel::badRpmText(const QString &text, const QString &what) const
{
    const double max = w_.RpmSetPointMaximum();
    if (max <= 0)
        return what + QStringLiteral(" has ended: the ECU's maximum rpm is not known, so no rpm was sent.");
    return what + QStringLiteral(" has ended: \"%1\" is no rpm from 0 to%2, so it was not sent.")
                      .arg(text.trimmed(), NumText(max));
}

bool TestStandPanel::SetRpmPending() const { return w_.SetPointOpen(collectionName()); }
void TestStandPanel::RequestSetPercent()
{
    // The percentage as it reads now, checked as "Set %" checks it: a text
    // changed into no percentage while the collection runs ends it.
    const std::optional<double> p = checkedPercent();
    if (!p) {
        // The collection ends first, and the user is then told why.
        endSequences(percentRefusedText());
        tell(percentRefusedText());
        return;
    }
    w_.RequestSetPercent(*p, collectionName());
}

std::optional<double> TestStandPanel::checkedPercent() const
{
    // A percentage is checked the same way as a typed one: at most 100, read through the "###0"
    // pattern.
    return TypedSetPoint(w_.RpmPercText->text(), 100, QStringLiteral("###0"));
}

QString TestStandPanel::percentRefusedText()
{
    return QStringLiteral("Enter a percentage from 0 to 100: the data collection did not set it.");
}

bool TestStandPanel::SetPercentPending() const { return w_.SetPointOpen(collectionName()); }
void TestStandPanel::PercentUp() { w_.TestRun_Command10_Click(); }
void TestStandPanel::PercentZero() { w_.TestRun_Command16_Click(); }
void TestStandPanel::RequestEcuLimits() { w_.state().EcuLimitsRequest = true; }
void TestStandPanel::StartSeries() { TakeSamples_Check->setChecked(true); }
bool TestStandPanel::SeriesRunning() const { return TakeSamples_Check->isChecked(); }
void TestStandPanel::SetInterval(int ms) { w_.DataCollectionTimer.setInterval(ms); }

void TestStandPanel::StopCollection(int)
{
    // Only the timer and the buttons change here; the collection's own state is left as it is.
    w_.DataCollectionTimer.stop();
    updateSequenceButtons();
}

// ---------------------------------------------------------------- load

void TestStandPanel::AfterLoad()
{
    // A run or a collection of an earlier opening never goes on by itself.
    fs_.run.Drop();
    fs_.collect.Stop();
    w_.DataCollectionTimer.stop();
    // A series left over from an earlier opening is ended as well, because its box in the new
    // panel starts unticked.
    fs_.measure.EndSeries();
    updateSequenceButtons();
    // Reapplies the digit colours and the totals for the new panel's boxes.
    TestRun_Use_CorrFakt_Check_Click();
}

namespace {

QCoro::Task<> weatherStep(TestStandPanel *panel)
{
    // Wraps the synchronous fetch in a task, so the tick can await it like its other steps.
    panel->Get_Weather();
    co_return;
}

} // namespace

void InstallTestStandFeatures(TestRun &window)
{
    // The state is shared across openings, while the panel is new each time and is parented to the
    // window.
    TestStandFeatureState &fs = TestStandFeaturesOf(window.module());
    auto *panel = new TestStandPanel(window, fs);
    window.FeatureArea->addWidget(panel);
    TestStandSteps &s = window.steps;
    // Each lambda captures the panel pointer. The panel is a child widget of the window whose
    // steps hold these lambdas.
    s.getWeather = [panel](TestRun &) { return weatherStep(panel); };
    s.measure = [panel](TestRun &) { return panel->MeasurementCycle(); };
    s.calcCorrectionFactors = [panel](TestRun &) { panel->CalcCorrectionFactors(); };
    s.testRunStep = [panel](TestRun &) { return panel->TestRunStep(); };
    // This step captures the feature state, which lives under the module, not the panel.
    s.clearProtocol = [&fs](TestRun &) { fs.book.Start(); };
    s.afterLoad = [panel](TestRun &) { panel->AfterLoad(); };
    s.secondTick = [panel](TestRun &) { panel->SecondTick(); };
    s.writeData2Protocol = [panel](TestRun &) { panel->WriteData2Protocol(); };
    s.showProtocol = [panel](TestRun &) { panel->ShowProtocol(); };
    s.startTestRun = [panel](TestRun &) { panel->TestRun_Command8_Click(); };
    s.collect2PointData = [panel](TestRun &) { panel->StartCollection(DataCollection::IdleMax); };
    s.collectDataIncr = [panel](TestRun &) { panel->StartCollection(DataCollection::CollectIncr); };
    s.sweep = [panel](TestRun &) { panel->StartCollection(DataCollection::Sweep); };
    s.percentButton = [panel](TestRun &) { panel->PercentButton(); };
    s.dataCollectionTick = [panel](TestRun &) { panel->TestRun_DataCollectionTimer_Timer(); };
    // A close request ends any running sequence and owes an idle rpm, which the closing lines then
    // send again.
    QObject::connect(&window, &PatternWindow::closeAsked, panel, &TestStandPanel::FinishForClose);
}
