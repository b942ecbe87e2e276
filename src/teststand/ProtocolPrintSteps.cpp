/*
 * Wires the test-stand window's print and label steps so that each waits until the window's loop
 * is between ticks, then takes a snapshot of the window and prints. A TickWatch child, created
 * once per window and found again by its object name, tracks tickStarted and tickFinished in its
 * running flag. BetweenTicks reads that flag and, while a tick runs, waits for tickFinished.
 * printBetweenTicks joins the wait, the snapshot and the page or label printer, and passes on the
 * window's message queue.
 */
#include "ProtocolPrintSteps.h"

#include "link/MainModule.h"
#include "platform/AwaitSignal.h"
#include "platform/LabelPrinter.h"
#include "teststand/ProtocolLabel.h"
#include "teststand/StandMessages.h"
#include "teststand/TestRun.h"
#include "teststand/TestStandFeatures.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Follows the window's tick, so a print knows whether one is running.
class TickWatch : public QObject
{
public:
    // Parented to the window, so it is deleted together with it.
    explicit TickWatch(TestRun &window) : QObject(&window)
    {
        setObjectName(QStringLiteral("TickWatch"));
        connect(&window, &TestRun::tickStarted, this, [this] { running = true; });
        connect(&window, &TestRun::tickFinished, this, [this] { running = false; });
    }
    bool running = false;
};

TickWatch *watchOf(TestRun &window)
{
    // Only a direct child with this name counts, which matches the one InstallProtocolPrints
    // creates.
    return window.findChild<TickWatch *>(QStringLiteral("TickWatch"), Qt::FindDirectChildrenOnly);
}

using Printing = QCoro::Task<> (*)(QPointer<QWidget>, ProtocolPrintInput, QPointer<StandMessages>);

QCoro::Task<> printPage(QPointer<QWidget> parent, ProtocolPrintInput in, QPointer<StandMessages> queue)
{
    co_await PrintProtocolPage(parent, std::move(in), queue);
}

QCoro::Task<> printLabel(QPointer<QWidget> parent, ProtocolPrintInput in, QPointer<StandMessages> queue)
{
    // Binds the program's label printer, so both printers fit the Printing signature.
    co_await PrintProtocolLabel(parent, std::move(in), AppLabelPrinter(), queue);
}

QCoro::Task<> printBetweenTicks(QPointer<TestRun> window, PrintSnapshot snapshot, Printing printing)
{
    // The window may be gone after the wait, and then nothing prints.
    const bool between = co_await BetweenTicks(window);
    if (!between)
        co_return;
    // The snapshot is taken after the wait, so it holds the state at the end of the running tick,
    // not at the moment of the press.
    ProtocolPrintInput in = snapshot(*window);
    // Everything up to the paper runs now, before the next step; only the
    // messages are awaited, beside the loop, in their turn with the
    // window's other boxes.
    co_await printing(QPointer<QWidget>(window.data()), std::move(in), &window->messages());
}

} // namespace

QCoro::Task<bool> BetweenTicks(QPointer<TestRun> window)
{
    // A window that is already gone gives false.
    if (!window)
        co_return false;
    TickWatch *watch = watchOf(*window);
    // No watch installed, or no tick running, means the loop is between ticks at once.
    if (!watch || !watch->running)
        co_return true;
    // Resumed inside the signal: a tick already due starts right after it,
    // so a trip through the main loop could land inside that tick.
    AwaitSignal ended(window.data(), &TestRun::tickFinished);
    ended.resumeInSignal();
    const bool fired = co_await ended;
    // True only when the signal came and the window still exists.
    co_return fired && !window.isNull();
}

ProtocolPrintInput PrintInputOf(TestRun &window)
{
    const TestRunState &st = window.state();
    TestStandFeatureState &fs = TestStandFeaturesOf(window.module());
    const ProtocolStore &store = fs.book.store;
    ProtocolPrintInput in;
    in.now = QDateTime::currentDateTime();
    in.engineType = window.module().identity.EngineType;
    // mid(0, count) takes every held line, since the count is the size of the list.
    in.lines = store.ProtocolLines().mid(0, store.ProtocolLineCount());
    in.serialNumber = window.SerialNumberText->text();
    in.ratedThrust = window.RatedThrust_Text->text();
    in.ecuInfo = window.ECUInfo->text();
    // The ISA factor comes from the measurement state, not from the ambient record.
    in.isaFactor = fs.measure.IsaFactor;
    in.ecuMaxRpm = st.EcuMaxRpm;
    in.ecuMaxTemp = st.EcuMaxTemp;
    in.ecuMaxPump = st.EcuMaxPump;
    // The text boxes as they read now, not as last recalculated.
    if (auto *panel = window.findChild<TestStandPanel *>()) {
        in.columns = panel->SelectedColumns();
        in.ambientTemp = panel->AmbientTempText->text();
        in.ambientPressure = panel->AmbientPressureText->text();
        in.ambientHumidity = panel->AmbientHumidityText->text();
        in.testStandFactor = panel->TestStand_CorrFakt_Text->text();
        in.totalFactor = panel->TotalFaktor_Text->text();
        in.ratedThrustIsa = panel->RatedThrustISA_Text->text();
        in.ratedThrustCor = panel->RatedThrustCor_Text->text();
    } else {
        const AmbientRecord &a = store.Ambient;
        in.ambientTemp = a.AmbientTempText;
        in.ambientPressure = a.AmbientPressureText;
        in.ambientHumidity = a.AmbientHumidityText;
        in.testStandFactor = a.TestStand_CorrFakt_Text;
        in.totalFactor = a.TotalFaktor_Text;
        in.ratedThrustIsa = a.RatedThrustISA_Text;
        in.ratedThrustCor = a.RatedThrustCor_Text;
    }
    return in;
}

void InstallProtocolPrints(TestRun &window, PrintSnapshot snapshot)
{
    // A second install keeps the existing watch, so the signals are never connected twice.
    if (!watchOf(window))
        new TickWatch(window);
    // The snapshot is copied into each step, and every press starts a new task.
    window.steps.print = [snapshot](TestRun &w) {
        return printBetweenTicks(QPointer<TestRun>(&w), snapshot, &printPage);
    };
    window.steps.dymoPrint = [snapshot](TestRun &w) {
        return printBetweenTicks(QPointer<TestRun>(&w), snapshot, &printLabel);
    };
}
