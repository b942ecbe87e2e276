/*
 * Builds the chart window around a strip chart, ties its Print and Track menus to plots, and keeps
 * one window per module through a keeper child object. Menu clicks go through request, which
 * appends to a queue. runPlots then works through that queue one plot at a time, handing each to
 * the LogPlotter. The plotter's pauses are served by this window's single-shot timer and its
 * waitElapsed signal. Printing runs as a coroutine of its own, guarded by printing_ so that one
 * print dialog is open at a time, and it signals printDone when it ends.
 */
#include "Graphics.h"

#include "link/MainModule.h"
#include "platform/AwaitSignal.h"
#include "platform/PrinterService.h"
#include "platform/UiServices.h"
#include "platform/instruments/Strip.h"

#include <QMenuBar>
#include <QPointer>

namespace {

// Keeps the chart window for as long as the module lives.
class GraphicsKeeper : public QObject
{
public:
    // Named so that Instance can find it among the module's direct children; as the module's child
    // it is destroyed with the module.
    explicit GraphicsKeeper(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("FlightLogGraphicsKeeper"));
    }
    // The chart window is made without a parent, so this delete is what ends it when the module
    // goes.
    ~GraphicsKeeper() override { delete window; }
    Graphics *window = nullptr;
};

} // namespace

Graphics::Graphics(EcuLink &log, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Graphical Flight Data Diplay"));
    // Tracks 0 and 1 carry Show Graphics' rpm pair and track 2 its EGT; track 3 is only drawn on
    // by a Track 2 pair.
    Strip1 = new Strip(this);
    Strip1->setTrackCaption(0, QStringLiteral("Real RPM"));
    Strip1->setTrackCaption(1, QStringLiteral("Set RPM"));
    Strip1->setTrackCaption(2, QStringLiteral("EGT (°C)"));
    Strip1->setTrackCaption(3, QStringLiteral("---"));
    setCentralWidget(Strip1);
    resize(760, 460);

    QMenu *print = menuBar()->addMenu(QStringLiteral("Print"));
    Print_Graph = print->addAction(QStringLiteral("Print Graphics"));
    connect(Print_Graph, &QAction::triggered, this, &Graphics::Graphics_Print_Graph_Click);

    QMenu *track1 = menuBar()->addMenu(QStringLiteral("Track 1"));
    QMenu *track2 = menuBar()->addMenu(QStringLiteral("Track 2"));
    // Adds a menu entry and ties it to a click handler; each handler passes its plot with sel 0
    // for Track 1 and 1 for Track 2.
    auto add = [](QMenu *menu, const char *caption, Graphics *g, void (Graphics::*handler)()) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, g, handler);
        return action;
    };
    Rpm2Track1 = add(track1, "Set/Real Rpm", this, &Graphics::Graphics_Rpm2Track1_Click);
    AirSpeed2Track1 = add(track1, "Set/Real AirSpeed", this, &Graphics::Graphics_AirSpeed2Track1_Click);
    EGT2Track1 = add(track1, "EGT", this, &Graphics::Graphics_EGT2Track1_Click);
    Pump2Track1 = add(track1, "Pump/Battery Voltage", this, &Graphics::Graphics_Pump2Track1_Click);
    RC2Track1 = add(track1, "RC-Positions", this, &Graphics::Graphics_RC2Track1_Click);
    Rpm2Track2 = add(track2, "Set/Real Rpm", this, &Graphics::Graphics_Rpm2Track2_Click);
    AirSpeed2Track2 = add(track2, "Set/Real AirSpeed", this, &Graphics::Graphics_AirSpeed2Track2_Click);
    EGT2Track2 = add(track2, "EGT", this, &Graphics::Graphics_EGT2Track2_Click);
    Pump2Track2 = add(track2, "Pump/Battery Voltage", this, &Graphics::Graphics_Pump2Track2_Click);
    RC2Track2 = add(track2, "RC-Positions", this, &Graphics::Graphics_RC2Track2_Click);

    // The pauses wait on this window's own timer: if the window goes, a
    // paused plot is never resumed into it.
    pauseTimer_.setSingleShot(true);
    connect(&pauseTimer_, &QTimer::timeout, this, &Graphics::waitElapsed);
    // The plotter draws on Strip1 and reads the held log from the link; each of its waits becomes
    // a pause on this window's timer.
    plotter_ = std::make_unique<LogPlotter>(*Strip1, log, [this](int ms) { return pause(ms); });
}

Graphics::~Graphics() = default;

Graphics *Graphics::Instance(MainModule &m, bool create)
{
    // Only a keeper carries this name among the module's children.
    auto *keeper = static_cast<GraphicsKeeper *>(m.findChild<QObject *>(
        QStringLiteral("FlightLogGraphicsKeeper"), Qt::FindDirectChildrenOnly));
    // Without create no keeper is made, so a query with create false leaves the module untouched.
    if (!keeper) {
        if (!create)
            return nullptr;
        keeper = new GraphicsKeeper(&m);
    }
    // A keeper made in this call gets its window at once; create false never makes one.
    if (!keeper->window && create)
        keeper->window = new Graphics(m.link);
    return keeper->window;
}

// Serves the plotter's waits: the single-shot timer emits waitElapsed after ms milliseconds, and
// the coroutine resumes on that signal.
QCoro::Task<> Graphics::pause(int ms)
{
    pauseTimer_.start(ms);
    AwaitSignal elapsed(this, &Graphics::waitElapsed);
    co_await elapsed;
}

// Each click appends its plot and sel, so the same plot asked for twice is drawn twice.
void Graphics::request(Plot plot, int sel)
{
    queue_.emplace_back(plot, sel);
    // While a plot is paused running_ stays true, so a new request only joins the queue and the
    // loop in runPlots reaches it.
    if (!running_)
        runPlots();
}

QCoro::Task<> Graphics::runPlots()
{
    running_ = true;
    // The queue is checked again after each plot, so requests made during its pauses run in order
    // of arrival.
    while (!queue_.empty()) {
        const Plot plot = queue_.front().first;
        const int sel = queue_.front().second;
        queue_.pop_front();
        co_await runPlot(plot, sel);
    }
    // plotsDone comes once the queue is empty, not after every plot.
    running_ = false;
    emit plotsDone();
}

// sel is passed to the Track plots only; ShowGraphics lays out both axes itself.
QCoro::Task<> Graphics::runPlot(Plot plot, int sel)
{
    switch (plot) {
    case Plot::ShowGraphics:
        co_await plotter_->ShowGraphics();
        break;
    case Plot::Rpms:
        co_await plotter_->GraphShowRpms(sel);
        break;
    case Plot::AirSpeed:
        co_await plotter_->GraphShowAirSpeed(sel);
        break;
    case Plot::EGT:
        co_await plotter_->GraphShowEGT(sel);
        break;
    case Plot::Voltage:
        co_await plotter_->GraphShowVoltage(sel);
        break;
    case Plot::RC:
        co_await plotter_->GraphShowRC(sel);
        break;
    }
}

void Graphics::Graphics_Print_Graph_Click()
{
    // A second click while the dialog or the print is still pending does nothing.
    if (printing_)
        return;
    printGraph();
}

QCoro::Task<> Graphics::printGraph()
{
    printing_ = true;
    // The window may be deleted while the dialog or the end of the print is awaited. self then
    // turns null and the coroutine stops without touching any member.
    QPointer<Graphics> self(this);
    PrinterService &printer = AppPrinter();
    const bool chosen = co_await Ui().ShowPrinter(this, printer.printer());
    if (!self)
        co_return;
    if (chosen) {
        printer.PrintWindowImage(this);
        const bool sent = co_await printer.PrinterEndDocument(this, QStringLiteral("Log_Chart"));
        Q_UNUSED(sent); // a failed print ends without a message
        if (!self)
            co_return;
    }
    // Also reached after a cancelled printer choice, so printDone follows every attempt whose
    // window still exists.
    printing_ = false;
    emit printDone();
}
