#pragma once
// A working window opened by one of the main window's six buttons. While it
// is open it is the only user of the ECU link: the main window's idle check
// is stopped and its buttons are disabled; closing the window gives both
// back.

#include <QWidget>

class PatternWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PatternWindow(QWidget *parent = nullptr);

signals:
    // After the window's own unload steps; the main window restores itself.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The window's own steps when it closes; returning false keeps it open.
    virtual bool Form_Unload() { return true; }

private:
    bool unloadedOnce_ = false;
};

// Stands for a working window that this version does not have yet.
class PlaceholderWindow : public PatternWindow
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(const QString &caption, QWidget *parent = nullptr);
};
