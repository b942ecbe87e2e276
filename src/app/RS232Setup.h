#pragma once
// The COM-port dialog: picks the ECU's port and baud rate, tests the pair at
// once with the ECU probe, searches all 70 pairs by itself, and on Close
// stores the choice and checks the connection again.

#include "window/LinkDialog.h"

#include <QStringList>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class RS232Setup : public LinkDialog
{
    Q_OBJECT
public:
    static constexpr int PortCount = 10;
    static constexpr std::array<qint32, 7> Rates{2400, 4800, 9600, 19200, 38400, 57600, 115200};

    RS232Setup(MainModule &m, DialogHost &host);

    // Every text the status line shows, at every port and rate: the line is
    // made wide enough for the longest.
    static QStringList StatusTexts();

    QGroupBox *Frame1 = nullptr; // "Com-Port"
    QGroupBox *Frame2 = nullptr; // "Baudrate"
    QLabel *Status = nullptr;
    QPushButton *AutoDetect = nullptr;
    QPushButton *Command1 = nullptr; // "Close"
    QRadioButton *ComPort(int number) const { return comPorts_.at(number - 1); } // 1..10
    QRadioButton *Baud(int number) const { return bauds_.at(number - 1); }      // 1..7

    // The port and rate of the selected options, 0 where none is selected.
    int selectedPort() const;
    qint32 selectedRate() const;

    // The steps of the main window's "COM-Settings" after the dialog is
    // shown: select the options of the current settings (each selection
    // tests), then find out which of COM1 to COM4 can be opened.
    void RunOpeningSteps();

    QCoro::Task<> TestComAtSettings();
    // The option handlers (ComPort1..ComPort10, Baud1..Baud7): a user's
    // click tests the selected pair.
    void RS232Setup_ComPort_Click(int number);
    void RS232Setup_Baud_Click(int number);
    void RS232Setup_AutoDetect_Click();
    void RS232Setup_Command1_Click();

signals:
    void statusChanged(const QString &text);

protected:
    void onUnload() override;
    void setExchangeRunning(bool running) override;

private:
    void buildUi();
    void setStatus(const QString &text);
    // An option chosen by the program runs the same test as a click.
    QCoro::Task<> selectPort(int number);
    QCoro::Task<> selectRate(int number);
    void optionClicked();
    QCoro::Task<> autoDetect();
    QCoro::Task<> closeAfterFrame();
    // Close's connection check after the test or search it ended.
    QCoro::Task<> checkAfterClose();

    std::array<QRadioButton *, PortCount> comPorts_{};
    std::array<QRadioButton *, Rates.size()> bauds_{};
    std::array<bool, PortCount> portUsable_{};
    bool closedByButton_ = false;
};

// Startup_COM_Einstellungen_Click: stops the idle check, opens the dialog
// (or brings the open one to the front) and runs its opening steps.
void OpenComSettings(MainModule &m, DialogHost &host);
