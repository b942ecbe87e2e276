#pragma once
// The log chart "Graphical Flight Data Diplay": the strip chart of the held
// flight log, its Track menus and its print. One chart window per program; it
// stays open when the log window closes and plots from the held log as it is
// at that moment.
//
// Plots run one after another: a menu chosen while a plot pauses is drawn
// once that plot is done.

#include "flightlog/LogPlotter.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QTimer>
#include <deque>
#include <memory>

class EcuLink;
class MainModule;
class QAction;
class Strip;

class Graphics : public QMainWindow
{
    Q_OBJECT
public:
    explicit Graphics(EcuLink &log, QWidget *parent = nullptr);
    ~Graphics() override;

    // The chart window of the program, made on first use when create is
    // true; it lives as long as the module.
    static Graphics *Instance(MainModule &m, bool create = true);

    Strip *Strip1 = nullptr;
    QAction *Print_Graph = nullptr;
    QAction *Rpm2Track1 = nullptr, *AirSpeed2Track1 = nullptr, *EGT2Track1 = nullptr,
            *Pump2Track1 = nullptr, *RC2Track1 = nullptr;
    QAction *Rpm2Track2 = nullptr, *AirSpeed2Track2 = nullptr, *EGT2Track2 = nullptr,
            *Pump2Track2 = nullptr, *RC2Track2 = nullptr;

    enum class Plot { ShowGraphics, Rpms, AirSpeed, EGT, Voltage, RC };
    // Queues a plot behind the running one.
    void request(Plot plot, int sel = 0);
    bool plotting() const { return running_; }
    LogPlotter &plotter() { return *plotter_; }

    void Graphics_Rpm2Track1_Click() { request(Plot::Rpms, 0); }
    void Graphics_Rpm2Track2_Click() { request(Plot::Rpms, 1); }
    void Graphics_AirSpeed2Track1_Click() { request(Plot::AirSpeed, 0); }
    void Graphics_AirSpeed2Track2_Click() { request(Plot::AirSpeed, 1); }
    void Graphics_EGT2Track1_Click() { request(Plot::EGT, 0); }
    void Graphics_EGT2Track2_Click() { request(Plot::EGT, 1); }
    void Graphics_Pump2Track1_Click() { request(Plot::Voltage, 0); }
    void Graphics_Pump2Track2_Click() { request(Plot::Voltage, 1); }
    void Graphics_RC2Track1_Click() { request(Plot::RC, 0); }
    void Graphics_RC2Track2_Click() { request(Plot::RC, 1); }
    // The printer choice, then the window's image on a page of its own.
    void Graphics_Print_Graph_Click();
    bool printing() const { return printing_; }

signals:
    void plotsDone();   // the queue has run empty
    void printDone();
    void waitElapsed(); // internal

private:
    QCoro::Task<> runPlots();
    QCoro::Task<> runPlot(Plot plot, int sel);
    QCoro::Task<> printGraph();
    QCoro::Task<> pause(int ms);

    std::unique_ptr<LogPlotter> plotter_;
    QTimer pauseTimer_;
    std::deque<std::pair<Plot, int>> queue_;
    bool running_ = false;
    bool printing_ = false;
};
