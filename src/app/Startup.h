#pragma once
// The main window and the program's start: reads the modes and ports, builds
// the menu store, finds and identifies the ECU, re-checks the connection
// every two seconds while idle, and opens the working windows one at a time.
//
// It never waits itself: the start-up check, the idle check and EXIT are
// coroutines that take the link's lease like every other user of the ECU.

#include "window/DialogHost.h"
#include "window/PatternWindow.h"
#include "link/EcuLink.h"
#include "link/EngineModelTable.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <utility>

class MainModule;
class AdressSelector;
class PatternWindow;
class ReadEnvironment;
class RS232InfoWindow;
class QLabel;
class QPushButton;
class QAction;

class Startup : public QMainWindow, public DialogHost
{
    Q_OBJECT
public:
    explicit Startup(MainModule &m, QWidget *parent = nullptr);
    ~Startup() override;

    MainModule &module() { return m_; }

    // ---- controls ----
    QPushButton *Command1 = nullptr; // "Log Data Screen"
    QPushButton *Command2 = nullptr; // "ECU Parameter Edit"
    QPushButton *Command3 = nullptr; // "Show ECU Settings"
    QPushButton *Command4 = nullptr; // "ECU System Control"
    QPushButton *Command5 = nullptr; // "TestRun"
    QPushButton *Test = nullptr;     // "Show Real Values"
    QLabel *Image1 = nullptr;
    QLabel *ECU_Found = nullptr;
    QLabel *ECUInfo = nullptr;
    QLabel *PilotName = nullptr;
    QLabel *RS232InfoL = nullptr;
    QLabel *RS232_S_Txt = nullptr;
    QLabel *RS232_R_Txt = nullptr;
    std::array<QLabel *, EngineModelCount> EngineModelPictures{};
    QTimer Timer1;
    QAction *Drucken = nullptr;
    QAction *EXIT = nullptr;
    QAction *COM_Einstellungen = nullptr;
    QAction *Pilot_Name = nullptr;
    QAction *SetWirelessAdress = nullptr;
    QAction *About = nullptr;

    QList<QPushButton *> sixButtons() const;

    // ---- handlers ----
    // The settings and the store at once, then the first connection check
    // under the link's lease; the window is already on screen.
    QCoro::Task<> Startup_Form_Load();
    void Startup_Timer1_Timer();
    void Startup_Command1_Click();
    void Startup_Command2_Click();
    void Startup_Command3_Click();
    void Startup_Command4_Click();
    void Startup_Command5_Click();
    void Startup_Test_Click();
    void Startup_Drucken_Click();
    void Startup_EXIT_Click();
    void Startup_About_Click();
    void Startup_Pilot_Name_Click();
    void Startup_SetWirelessAdress_Click();
    void Startup_COM_Einstellungen_Click();

    // ---- the window pattern ----
    // Stops the idle check, disables the six buttons and shows the window;
    // its unload gives both back. loadFirst: the window is shown before the
    // buttons are disabled.
    void OpenPatternWindow(PatternWindow *window, bool loadFirst);
    // What a working window does when it unloads.
    void RestoreAfterChild();
    PatternWindow *openChild() const { return child_; }
    void SetButtonsEnabled(bool enabled);
    // The menu entries that reach the ECU (COM settings, pilot name, radio
    // modem, the About box with its codes).
    QList<QAction *> ecuMenuEntries() const;
    void DockSelectorBesideMain();
    // True while a connection check (start-up or idle) runs.
    bool checking() const { return checking_; }
    // Shown in the status line while a closed window sends its closing lines.
    static constexpr const char *ClosingText = "closing \u2026";
    // How long EXIT gives a window's closing lines, in all.
    static constexpr int ExitBudgetMs = 1500;
    // When the program ends after EXIT even if the link was not given back
    // (a procedure stuck where nothing should stick).
    static constexpr int ExitLimitMs = 2700;
    // EXIT had to end the program without the link given back.
    bool exitForced() const { return exitForced_; }

    // The live window comes from its own part of the program.
    using WindowFactory = std::function<PatternWindow *()>;
    void SetLiveWindowFactory(WindowFactory factory) { liveFactory_ = std::move(factory); }

    // ---- DialogHost ----
    QWidget *hostWindow() override { return this; }
    void SetIdleCheck(bool on) override;
    void ShowMasterButton(bool visible) override;
    void ShowTestRunButton(bool visible) override;
    AdressSelector *adressSelector() override { return selector_; }
    QPixmap logoPixmap() const override;

signals:
    // The start-up sequence has ended.
    void formLoaded();
    // An idle check has ended.
    void checkFinished();
    // EXIT has done its work: the program may end now.
    void exitReady();

public:

    void refreshLinkLabels();
    void refreshConnection();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void openByButton(int button, bool loadFirst);
    QCoro::Task<> idleCheck(LinkLease lease);
    // The connection check, watching whether the address in use answered.
    QCoro::Task<> checkConnection();
    // The port and the ECU address the identity reads go to.
    std::pair<int, int> addressInUse() const;
    QCoro::Task<> exitProgram();
    QCoro::Task<> finishLogTransfer();

    MainModule &m_;
    AdressSelector *selector_ = nullptr;
    QPointer<PatternWindow> child_;
    QPointer<ReadEnvironment> readEnvironment_;
    QPointer<RS232InfoWindow> rs232Info_;
    bool checking_ = false;
    bool exitRequested_ = false;
    bool finishing_ = false; // the rest of a cancelled log dump is being read
    bool childClosing_ = false; // the open window has gone and sends its closing lines
    bool exitEmitted_ = false;
    bool exitForced_ = false;
    // Warnings left by windows that went during EXIT, and whether they are
    // being shown (the program then waits for the user, not for its limit).
    QStringList exitWarnings_;
    bool exitWarningUp_ = false;
    WindowFactory liveFactory_;
    // The port and address whose last check found an ECU on the line but
    // got nothing at all back from that address.
    std::optional<std::pair<int, int>> silentAddress_;
};
