#pragma once
// Edits the pilot name that the ECU keeps and the hand-held terminal shows
// at power-up. The main window's idle check keeps running meanwhile; the
// dialog's exchanges wait for a running check instead of nesting in it.

#include "window/LinkDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PilotForm : public LinkDialog
{
    Q_OBJECT
public:
    static constexpr int MaxNameLength = 16;

    PilotForm(MainModule &m, DialogHost &host);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr; // "OK"
    QPushButton *Command2 = nullptr; // "Cancel"

    void PilotForm_Form_Load();
    void PilotForm_Command1_Click();
    void PilotForm_Command2_Click();

    // The name travels as one comma-separated field of a line: a comma or
    // a line break in it would cut the line.
    static bool NameFitsLine(const QString &name);
    // The first character of the name that the line cannot carry (outside
    // Latin-1), or an empty text.
    static QString UnsendableCharacter(const QString &name);

protected:
    void setExchangeRunning(bool running) override;
};

void OpenPilotForm(MainModule &m, DialogHost &host);
