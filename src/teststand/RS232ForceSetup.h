#pragma once
// The force meter's port dialog "Force meter Communication settings": shows
// which of COM1 to COM10 can be opened (the ECU's port never counts) and
// keeps the user's choice. The test-stand loop runs on while it is open.

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class TestRun;

class RS232ForceSetup : public QWidget
{
    Q_OBJECT
public:
    RS232ForceSetup(TestRun &owner, QWidget *parent);

    // Checks the stored port's option, tries every port and disables the
    // options that cannot be opened, then reopens the force meter's port.
    void probe();

    std::array<QRadioButton *, 10> ComPort{};
    QLabel *Status = nullptr;
    QPushButton *Command1 = nullptr; // "Close"

    void RS232ForceSetup_Command1_Click();

private:
    TestRun &owner_;
};
