// "Print" and the label button of the real test-stand window, opened by the
// main window in test mode against the simulated ECU: a print clicked while
// the loop's step runs waits for that step to end, and the loop keeps its
// tick while the closing message is open.

#include "StandFixture.h"
#include "RecordingLabelPrinter.h"
#include "platform/AwaitSignal.h"
#include "platform/PrinterService.h"
#include "teststand/ProtocolLabel.h"
#include "teststand/ProtocolPrintout.h"
#include "teststand/TestRun.h"
#include "teststand/TestStandFeatures.h"
#include "teststand/TestStandWindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Keeps every message box open until the test lets it go, as a user
// reading it does.
class HoldingUi : public ScriptedUi
{
public:
    QCoro::Task<> MsgBox(QWidget *parent, const QString &text, const QString &title) override
    {
        co_await ScriptedUi::MsgBox(parent, text, title);
        if (!holding)
            co_return;
        ++open;
        AwaitSignal released(&gate, &QTimer::timeout);
        co_await released;
        --open;
    }
    HoldingUi() { gate.setSingleShot(true); }
    void release() { gate.start(0); }

    bool holding = false;
    int open = 0;
    QTimer gate;
};

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

struct StandFx : StandRig
{
    ~StandFx() { closeStand(); }

    // Clicks the button at the start of the next tick, inside the loop's
    // step; false when no tick came.
    bool clickInsideTick(QPushButton *button)
    {
        bool clicked = false;
        auto c = QObject::connect(stand, &TestRun::tickStarted, stand, [&] {
            if (!clicked) {
                clicked = true;
                button->click();
                afterClick();
            }
        });
        waitUntil([&] { return clicked || stand.isNull(); }, WaitMs);
        QObject::disconnect(c);
        return clicked || fail("no tick came to click the button in");
    }

    std::function<void()> afterClick = [] {};
};

} // namespace

class TstProtocolPrintWindow : public QObject
{
    Q_OBJECT
private slots:
    void printWaitsForTheStepAndTheLoopGoesOn_data();
    void printWaitsForTheStepAndTheLoopGoesOn();
    void windowClosedWhileAPrintWaits();
};

void TstProtocolPrintWindow::printWaitsForTheStepAndTheLoopGoesOn_data()
{
    QTest::addColumn<bool>("label");
    QTest::newRow("Print") << false;
    QTest::newRow("label") << true;
}

void TstProtocolPrintWindow::printWaitsForTheStepAndTheLoopGoesOn()
{
    QFETCH(bool, label);
    QTemporaryDir dir;
    // No printer: the page goes into a new file in the folder.
    PrinterService printer;
    printer.PrintToPdfFile();
    printer.SetPdfFolder(dir.path());
    SetAppPrinter(&printer);
    auto pdfFile = [&dir] {
        const QStringList made = QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        return made.size() == 1 ? dir.filePath(made.constFirst()) : QString();
    };
    RecordingLabelPrinter labels;
    SetAppLabelPrinter(&labels);
    auto restore = qScopeGuard([] {
        SetAppPrinter(nullptr);
        SetAppLabelPrinter(nullptr);
    });

    StandFx fx;
    HoldingUi ui;
    QVERIFY2(fx.open(), fx.why());
    // Protocol lines as the user logs them, with their sequence numbers.
    auto *panel = fx.stand->findChild<TestStandPanel *>();
    QVERIFY(panel);
    panel->ColumnChecks[ProtocolFormat::SeqNo]->setChecked(true);
    panel->TestStand_CorrFakt_Text->setText(QStringLiteral("1.072"));
    panel->AmbientTempText->setText(QStringLiteral("18"));
    panel->AmbientPressureText->setText(QStringLiteral("1013"));
    fx.stand->SerialNumberText->setText(QStringLiteral("SN-77"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(fx.stand->Command19, Qt::LeftButton);
    const ProtocolStore &store = TestStandFeaturesOf(*fx.module).book.store;
    QCOMPARE(store.ProtocolLineCount(), 3);
    const QStringList lines = store.ProtocolLines().mid(0, 3);
    QVERIFY2(fx.ticks(2), fx.why());

    auto printed = [&] { return label ? !labels.calls.isEmpty() : !pdfFile().isEmpty(); };
    bool printedInStep = true;
    bool clicked = false;
    fx.afterClick = [&] {
        printedInStep = printed();
        clicked = true;
    };
    int printedAtNextStep = -1;
    auto next = QObject::connect(fx.stand, &TestRun::tickStarted, fx.stand, [&] {
        if (clicked && printedAtNextStep < 0)
            printedAtNextStep = printed() ? 1 : 0;
    });
    ui.holding = true;
    const int earlier = int(ui.messages.size());
    QVERIFY2(fx.clickInsideTick(label ? fx.stand->Command21 : fx.stand->Command20), fx.why());
    QVERIFY(!printedInStep);
    QVERIFY2(waitUntil([&] { return printedAtNextStep >= 0; }, StandFx::WaitMs),
             "no step of the loop came after the click");
    QObject::disconnect(next);
    QCOMPARE(printedAtNextStep, 1);

    // The closing message is open: the loop ticks on.
    QVERIFY2(waitUntil([&] { return ui.open == 1; }, StandFx::WaitMs), qPrintable(ui.messageTexts().join(" / ")));
    QCOMPARE(ui.messageTexts().mid(earlier),
             QStringList{label ? "Logdata printed!"
                               : ProtocolPrintText::PagePrintedToFile(QDir::toNativeSeparators(pdfFile()))});
    QVERIFY2(fx.ticks(5), fx.why());
    // The link lost meanwhile: its question waits until the message goes,
    // one box at a time.
    ui.retryAnswers = {true};
    fx.ecu->hangUp();
    QVERIFY2(waitUntil([&] { return !fx.module->EcuFound; }, StandFx::WaitMs),
             "the lost link was not noticed");
    QVERIFY2(!ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")),
             "a second box came up over the print's message");
    ui.release();
    QVERIFY2(waitUntil([&] { return ui.open == 0; }, StandFx::WaitMs),
             "the closing message did not go after its release");
    QVERIFY2(waitUntil([&] { return ui.messageTexts().contains(QStringLiteral("ECU-Disconnected")); },
                       StandFx::WaitMs),
             "the lost link's question did not follow");

    // What was held when the button was pressed, under the head line of
    // the boxes as they are.
    if (label) {
        QCOMPARE(labels.calls.size(), 10);
        QCOMPARE(labels.fieldTexts.value(1),
                 "SeqNo\tS_Rpm1\tR_Rpm1\tEGT\tPump\tF(N)\tF_COR\tFlow\t\r\n" + lines.join("\r\n") + "\r\n");
        QVERIFY(labels.fieldTexts.value(0).contains("Serial No: SN-77"));
    } else {
        const QString text = pdfText(pdfFile());
        QVERIFY2(text.contains("SN#: SN-77"), qPrintable(text));
        QVERIFY2(text.contains("SeqNo S_Rpm1 R_Rpm1 EGT Pump F(N) F_COR Flow"), qPrintable(text));
        for (const QString &line : lines)
            QVERIFY2(text.contains(line.simplified()), qPrintable(line + " in " + text));
        QVERIFY(text.contains("TestStandCF: 1.0720"));
    }
    QVERIFY2(fx.closeStand(), fx.why());
}

void TstProtocolPrintWindow::windowClosedWhileAPrintWaits()
{
    RecordingLabelPrinter labels;
    SetAppLabelPrinter(&labels);
    auto restore = qScopeGuard([] { SetAppLabelPrinter(nullptr); });
    StandFx fx;
    ScriptedUi ui;
    QVERIFY2(fx.open(), fx.why());
    // The close comes right behind the click, inside the same step: the
    // waiting print must neither touch the window after it has gone nor
    // keep it from closing.
    fx.afterClick = [&] { fx.stand->close(); };
    QVERIFY2(fx.clickInsideTick(fx.stand->Command21), fx.why());
    QVERIFY2(fx.closeStand(), fx.why());
    QVERIFY(labels.calls.isEmpty() || labels.calls.size() == 10);
}

QTEST_MAIN(TstProtocolPrintWindow)
#include "tst_protocolprintwindow.moc"
