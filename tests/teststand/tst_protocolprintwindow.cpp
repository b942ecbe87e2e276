// "Print" and the label button of the real test-stand window, opened by the
// main window in test mode against the simulated ECU: a print clicked while
// the loop's step runs waits for that step to end, and the loop keeps its
// tick while the closing message is open.

#include "AppFixture.h"
#include "RecordingLabelPrinter.h"
#include "platform/AwaitSignal.h"
#include "platform/PrinterService.h"
#include "teststand/ProtocolLabel.h"
#include "teststand/ProtocolPrintSteps.h"
#include "teststand/ProtocolPrintout.h"
#include "teststand/TestRun.h"
#include "teststand/TestStandWindows.h"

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
        ++open;
        AwaitSignal released(&gate, &QTimer::timeout);
        co_await released;
        --open;
    }
    HoldingUi() { gate.setSingleShot(true); }
    void release() { gate.start(0); }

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

struct StandFx : AppFixture
{
    StandFx()
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 2"));
    }
    ~StandFx() { closeStand(); }

    TestRun *open()
    {
        start();
        window->Command5->click();
        stand = qobject_cast<TestRun *>(window->openChild());
        if (!stand || !waitUntil([this] { return stand && stand->loadDone(); }, 20000))
            return nullptr;
        return stand;
    }

    bool ticks(int n, int timeoutMs = 20000)
    {
        int done = 0;
        auto c = QObject::connect(stand, &TestRun::tickFinished, stand, [&done] { ++done; });
        const bool ok = waitUntil([&] { return done >= n || stand.isNull(); }, timeoutMs);
        QObject::disconnect(c);
        return ok && !stand.isNull();
    }

    // Clicks the button at the start of the next tick, inside the loop's step.
    void clickInsideTick(QPushButton *button)
    {
        bool clicked = false;
        auto c = QObject::connect(stand, &TestRun::tickStarted, stand, [&] {
            if (!clicked) {
                clicked = true;
                button->click();
                afterClick();
            }
        });
        waitUntil([&] { return clicked || stand.isNull(); }, 20000);
        QObject::disconnect(c);
    }

    bool closeStand(int timeoutMs = 20000)
    {
        if (stand)
            stand->close();
        return waitUntil([this] { return stand.isNull() && linkFree(); }, timeoutMs);
    }

    QPointer<TestRun> stand;
    std::function<void()> afterClick = [] {};
};

} // namespace

class TstProtocolPrintWindow : public QObject
{
    Q_OBJECT
private slots:
    void printWaitsForTheStepAndTheLoopGoesOn_data();
    void printWaitsForTheStepAndTheLoopGoesOn();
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
    const QString file = dir.filePath("protocol.pdf");
    PrinterService printer;
    printer.printer().setOutputFormat(QPrinter::PdfFormat);
    printer.printer().setOutputFileName(file);
    SetAppPrinter(&printer);
    RecordingLabelPrinter labels;
    SetAppLabelPrinter(&labels);
    auto restore = qScopeGuard([] {
        SetAppPrinter(nullptr);
        SetAppLabelPrinter(nullptr);
    });

    StandFx fx;
    HoldingUi ui;
    QVERIFY(fx.open());
    InstallProtocolPrints(*fx.stand, [](TestRun &w) {
        ProtocolPrintInput in;
        in.now = QDateTime::currentDateTime();
        in.engineType = w.module().identity.EngineType;
        in.lines = QStringList{" 45000\t40001 \t"};
        in.ambientTemp = in.ambientPressure = in.testStandFactor = QStringLiteral("1");
        return in;
    });
    QVERIFY(fx.ticks(2));

    auto printed = [&] { return label ? !labels.calls.isEmpty() : QFile::exists(file); };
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
    fx.clickInsideTick(label ? fx.stand->Command21 : fx.stand->Command20);
    QVERIFY(!printedInStep);
    QVERIFY(waitUntil([&] { return printedAtNextStep >= 0; }, 5000));
    QObject::disconnect(next);
    QCOMPARE(printedAtNextStep, 1);

    // The closing message is open: the loop ticks on.
    QVERIFY(waitUntil([&] { return ui.open == 1; }, 5000));
    QCOMPARE(ui.messageTexts(), QStringList{label ? "Logdata printed!" : "Logdata printed (system printer)!"});
    QVERIFY(fx.ticks(5, 3000));
    ui.release();
    QVERIFY(waitUntil([&] { return ui.open == 0; }, 5000));

    if (label) {
        QCOMPARE(labels.calls.value(3), QStringLiteral("Open TestProtocol"));
    } else {
        const QString text = pdfText(file);
        QVERIFY2(text.contains("Testprotocol Quellmar"), qPrintable(text));
    }
    QVERIFY(fx.closeStand());
}

QTEST_MAIN(TstProtocolPrintWindow)
#include "tst_protocolprintwindow.moc"
