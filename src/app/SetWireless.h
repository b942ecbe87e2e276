#pragma once
// Reads and sets the two addresses of the radio data-link modem that may sit
// on the ECU's line, with the modem's "+++" escape and AT commands on the
// ECU port itself.

#include "window/LinkDialog.h"

#include <QElapsedTimer>

class QLabel;
class QLineEdit;
class QPushButton;

class SetWireless : public LinkDialog
{
    Q_OBJECT
public:
    SetWireless(MainModule &m, DialogHost &host);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *WirelessAdrText = nullptr;
    QLineEdit *ModuleAdressText = nullptr;
    QLabel *WaitText = nullptr;
    QPushButton *Command2 = nullptr; // "Set Adress"
    QPushButton *Command1 = nullptr; // "Exit"

    void SetWireless_Form_Load() {}
    // Every activation reads the addresses again; one that arrives while an
    // exchange runs is ignored.
    void SetWireless_Form_Activate();
    // The read sequence; refused (false) while an exchange runs.
    bool GetWirelessAdr();
    void SetWireless_Command2_Click();
    void SetWireless_Command1_Click();

    // The checks of the two fields before anything is sent.
    static bool NetworkAdressValid(const QString &text);
    static bool ModuleAdressValid(const QString &text);

signals:
    void waitTextChanged(const QString &text);

protected:
    bool event(QEvent *event) override;
    void setExchangeRunning(bool running) override;

private:
    void setWaitText(const QString &text);
    QCoro::Task<> readAddresses();
    QCoro::Task<> setAddresses();
    // One step of a sequence: send, wait, read one line.
    QCoro::Task<QString> step(QString text, bool lineEnd, int waitMs);
    QCoro::Task<> message(QString text, QString title);
    QCoro::Task<> finish();

    QElapsedTimer sinceMessage_;
};

void OpenSetWireless(MainModule &m, DialogHost &host);
