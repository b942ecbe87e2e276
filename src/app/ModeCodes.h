#pragma once
// What the About box's two code boxes do: the code numbers, the menu reload
// they may ask for, and the switches of the Multiadress, master and test
// modes. No window here: the About box shows the messages and the main
// window's buttons that the steps name.

#include <QList>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class MainModule;

struct ModeStep
{
    enum class Kind { MultiOn, StandardOn, MasterOn, MasterOff, TestOn, TestOff };
    Kind kind;
    QString message;
};

struct ModeCodeOutcome
{
    bool menusReloaded = false;
    QList<ModeStep> steps; // in the order their messages are shown
    QStringList messages() const;
};

// A typed code number. Text that is no number gives 0, and so does a number
// that does not fit the 16-bit code variables: a typo must not end the
// program, and 0 unlocks nothing.
int CodeNumber(const QString &text);

// Sets ServiceCode and PrivilegeCode, re-reads the menus from the ECU for
// the two reload codes (before anything else happens) and switches the modes
// in the module. Every comparison is exact and case-sensitive.
QCoro::Task<ModeCodeOutcome> ApplyModeCodes(QString text1, QString text2, MainModule &m);
