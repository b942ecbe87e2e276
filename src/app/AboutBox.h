#pragma once
// The About box: title, version and the ECU's serial number, the two code
// boxes that switch the operating modes (see ModeCodes), the firmware
// loader, the system information program and the serial-traffic switch.

#include "window/LinkDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmAbout : public LinkDialog
{
    Q_OBJECT
public:
    frmAbout(MainModule &m, DialogHost &host);

    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *Label1 = nullptr; // "SN:" and the serial number
    QLabel *lblDisclaimer = nullptr;
    QLabel *picIcon = nullptr;
    QLabel *Image1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
    QPushButton *Command1 = nullptr; // the firmware loader
    QCheckBox *ShowCom = nullptr;

    void frmAbout_Form_Load();
    void frmAbout_cmdOK_Click();
    void frmAbout_Command1_Click();
    void frmAbout_cmdSysInfo_Click();
    // Runs when the box closes, by OK or by its window frame.
    void frmAbout_Form_Unload();
    void StartSysInfo();
    // keyVal keeps its text when the value has a type other than text or
    // 32-bit number; it is emptied when the value cannot be read.
    static bool GetKeyValue(quint32 keyRoot, const QString &keyName, const QString &subKeyRef,
                            QString &keyVal);

    // The firmware loader's path: the program's own folder.
    static QString FirmwareLoaderPath();

protected:
    void onUnload() override { frmAbout_Form_Unload(); }
    void setExchangeRunning(bool running) override;

private:
    void buildUi();
};

// The main window's "About" menu and its logo open the box (or bring the
// open one to the front).
void OpenAboutBox(MainModule &m, DialogHost &host);
