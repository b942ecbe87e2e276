#pragma once
// The test stand's measurement, corrections, protocol and automatic
// sequences, fitted into the "Test Run" window: their controls in the
// window's feature area and their steps in the window's tick. What they
// decide lives in Measurement, TestRunCycle, DataCollection and
// ProtocolBook; this part shows and forwards.

#include "teststand/DataCollection.h"
#include "teststand/Measurement.h"
#include "teststand/ProtocolBook.h"
#include "teststand/ProtocolFormat.h"
#include "teststand/TestRunCycle.h"
#include "teststand/WeatherFetch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QWidget>
#include <array>

class LED;
class MainModule;
class NumLED;
class QCheckBox;
class QLabel;
class QLineEdit;
class TestRun;

// The features' values, kept from one opening of the window to the next, as
// the window keeps its own.
class TestStandFeatureState : public QObject
{
    Q_OBJECT
public:
    explicit TestStandFeatureState(QObject *parent = nullptr);

    Measurement measure;
    TestRunCycle run;
    DataCollection collect;
    ProtocolBook book;
    WeatherFetch weather;
    float TotalFactor = 1;
};

// The program's one feature state (a child of the module).
TestStandFeatureState &TestStandFeaturesOf(MainModule &m);

// The controls of the features and their handlers, one per opening.
class TestStandPanel : public QWidget, private CollectionHost
{
    Q_OBJECT
public:
    TestStandPanel(TestRun &window, TestStandFeatureState &state);

    // ---- controls ----
    QLineEdit *AmbientPressureText = nullptr;
    QLineEdit *AmbientTempText = nullptr;
    QLineEdit *AmbientHumidityText = nullptr;
    QLineEdit *ISA_CorrFakt_Text = nullptr;
    QLabel *IsaStatusLabel = nullptr;
    QLineEdit *TestStand_CorrFakt_Text = nullptr;
    QLineEdit *TotalFaktor_Text = nullptr;
    QLineEdit *RatedThrustISA_Text = nullptr;
    QLineEdit *RatedThrustCor_Text = nullptr;
    QCheckBox *Use_ISA_CorrFakt_Check = nullptr;
    QCheckBox *Use_TestStand_CorrFakt_Check = nullptr;
    QLineEdit *l_Text = nullptr;
    QLineEdit *i_Text = nullptr;
    QLineEdit *Filter_Text = nullptr;
    QLineEdit *Tolerance_Text = nullptr;
    QCheckBox *AutoLog_Check = nullptr;
    QCheckBox *TakeSamples_Check = nullptr;
    QLineEdit *NoOfSamples_Text = nullptr;
    QLineEdit *Samples_Text = nullptr;
    QCheckBox *AveragingCheck = nullptr;
    NumLED *TPow2NumLED = nullptr;
    NumLED *FPow2NumLED = nullptr;
    LED *Stable_LED = nullptr;
    // The protocol's column boxes in column order; S_Rpm1 has none.
    std::array<QCheckBox *, ProtocolFormat::ColumnCount> ColumnChecks{};

    // ---- steps of the window ----
    void Get_Weather();
    QCoro::Task<> MeasurementCycle();
    void CalcCorrectionFactors();
    QCoro::Task<> TestRunStep();
    void WriteData2Protocol();
    void ShowProtocol();
    void AfterLoad();
    void SecondTick();

    // ---- handlers ----
    void TestRun_Command8_Click();
    void StartCollection(qint16 mode);
    void PercentButton();
    void TestRun_DataCollectionTimer_Timer();
    void TestRun_TakeSamples_Check_Click();
    void TestRun_Use_CorrFakt_Check_Click();
    void TestRun_TestStand_CorrFakt_Text_LostFocus();

    // A close or "Exit" during a run or a collection: the run's last step,
    // the ECU's idle rpm, is owed under the sequence's name and goes out
    // at once, and once more with the window's closing lines until answered.
    void FinishForClose();

    ProtocolFormat::ColumnSelection SelectedColumns() const;

private:
    // CollectionHost
    float EcuSetRpm() const override;
    void ClearEcuSetRpm() override;
    float ActualRpm() const override;
    QString IdleRpmText() const override;
    QString MaxRpmText() const override;
    QString RpmPercText() const override;
    void RequestSetRpm(const QString &text) override;
    bool SetRpmPending() const override;
    void RequestSetPercent() override;
    bool SetPercentPending() const override;
    void PercentUp() override;
    void PercentZero() override;
    void RequestEcuLimits() override;
    void StartSeries() override;
    bool SeriesRunning() const override;
    void SetInterval(int ms) override;
    void StopCollection(int mode) override;

    void buildUi();
    MeasureSettings settings() const;
    ProtocolFormat::LineValues lineValues(const EngineValues &e, qint16 seq) const;
    void writeLine(const EngineValues &e, qint16 seq);
    void applyDisplay(const MeasureDisplay &d);
    void syncAmbient();
    void endSequences(const QString &why);
    void updateSequenceButtons();
    void tell(const QString &text);
    std::optional<double> checkedPercent() const;
    // An rpm text of the boxes as a set point the ECU takes, or nothing.
    std::optional<double> checkedRpm(const QString &text) const;
    QString badRpmText(const QString &text, const QString &what) const;
    static QString percentRefusedText();
    // The names the sequences' set points go under.
    static QString runName();
    QString collectionName() const;

    TestRun &w_;
    TestStandFeatureState &fs_;
    double testStandFactor_ = 1.072;
    QString testStandText_ = QStringLiteral("1,072");
    // The window's first weather fetch (at load) has run.
    bool weatherFetched_ = false;
};

// Puts the features into a new "Test Run" window: its controls and steps.
void InstallTestStandFeatures(TestRun &window);
