#pragma once
// Steps the turbine address used in Multiadress mode, between 1 and the
// highest address the modes allow. Nothing is saved here.

#include <QWidget>

class QLabel;
class QPushButton;
class MainModule;

class AdressSelector : public QWidget
{
    Q_OBJECT
public:
    AdressSelector(MainModule &m, QWidget *parent = nullptr);

    // Beside the window that has the link: its left plus its width plus ten
    // twips, at its top.
    void DockBeside(const QWidget *window);

    QLabel *Adress = nullptr;
    QPushButton *Left_Command = nullptr;
    QPushButton *Right_Command = nullptr;

    void AdressSelector_Left_Command_Click();
    void AdressSelector_Right_Command_Click();

private:
    MainModule &m_;
};
