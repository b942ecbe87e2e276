#include "RS232ForceSetup.h"

#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "teststand/TestRun.h"
#include "window/PatternWindow.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

RS232ForceSetup::RS232ForceSetup(TestRun &owner, QWidget *parent)
    : QWidget(parent, Qt::Window), owner_(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Force meter Communication settings"));
    auto *root = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Com-Port"), this);
    auto *grid = new QGridLayout(frame);
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 10; ++i) {
        ComPort[size_t(i)] = new QRadioButton(QStringLiteral("COM%1").arg(i + 1), frame);
        group->addButton(ComPort[size_t(i)], i + 1);
        grid->addWidget(ComPort[size_t(i)], i % 5, i / 5);
    }
    // The buttons keep their own width in a window widened for its title:
    // a click on a stretched button beside its text selects nothing.
    grid->setColumnStretch(2, 1);
    root->addWidget(frame);
    Status = new QLabel(QStringLiteral("Status"), this);
    root->addWidget(Status);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    root->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, &RS232ForceSetup::RS232ForceSetup_Command1_Click);
    // As wide as its title bar needs for the whole title: the radio buttons
    // alone make a window that shows "Force…ings".
    setMinimumWidth(TitleBarWidth(this));
}

void RS232ForceSetup::probe()
{
    MainModule &m = owner_.module();
    const int stored = m.ForceComPortNo;
    if (stored >= 1 && stored <= 10)
        ComPort[size_t(stored - 1)]->setChecked(true);
    for (int i = 1; i <= 10; ++i) {
        bool usable = false;
        if (i != m.link.ComPort) {
            owner_.ForceCOM.Close();
            usable = owner_.OpenForceComPort(i, 9600);
        }
        if (!usable)
            ComPort[size_t(i - 1)]->setEnabled(false);
    }
    owner_.ForceCOM.Close();
    owner_.OpenForceComPort(m.ForceComPortNo, 9600);
    owner_.ClearBufferForceCOM();
}

void RS232ForceSetup::RS232ForceSetup_Command1_Click()
{
    MainModule &m = owner_.module();
    int chosen = 0;
    for (int i = 1; i <= 10; ++i)
        if (ComPort[size_t(i - 1)]->isChecked())
            chosen = i;
    if (chosen)
        m.ForceComPortNo = chosen;
    AppSettings().SaveSetting(QStringLiteral("RS232"), QStringLiteral("ForceComPort"),
                              NumText(m.ForceComPortNo));
    // The window shows the choice and its meter moves to it, so that the
    // window's own unload stores the choice and not the older number.
    if (chosen)
        owner_.ApplyForcePortChoice(chosen);
    close();
}
