#pragma once
// What the small dialogs may ask of the window that opened them: its idle
// check, its mode buttons, the address selector and its logo. The dialogs
// get this and the program's shared module, never the main window itself.

class AdressSelector;
class QPixmap;
class QWidget;

class DialogHost
{
public:
    virtual ~DialogHost() = default;

    // The window the dialogs belong to (their parent).
    virtual QWidget *hostWindow() = 0;
    // The two-second connection check on or off.
    virtual void SetIdleCheck(bool on) = 0;
    virtual void ShowMasterButton(bool visible) = 0; // "ECU System Control"
    virtual void ShowTestRunButton(bool visible) = 0; // "TestRun"
    virtual AdressSelector *adressSelector() = 0;
    virtual QPixmap logoPixmap() const = 0;
};
