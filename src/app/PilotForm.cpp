/*
 * Dialog for the pilot name stored in the ECU. On load it reads the serial number and the pilot
 * name in one exchange and shows the name. OK checks that the name can travel as a single field of
 * Latin-1 text of at most 16 characters, then writes it and closes the dialog. While an exchange
 * is running, OK is disabled and its handler returns at once.
 */
#include "PilotForm.h"

#include "window/DialogHost.h"
#include "link/MainModule.h"
#include "platform/AppTitle.h"
#include "platform/UiServices.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PilotForm::PilotForm(MainModule &m, DialogHost &host) : LinkDialog(m, host)
{
    setWindowTitle(QStringLiteral("Pilot Name"));
    auto *layout = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Pilot Name (appearing in LCD of HTW at power up)"), this);
    Label2 = new QLabel(QStringLiteral("(max. 16 Characters allowed)"), this);
    Text1 = new QLineEdit(QStringLiteral("Name"), this);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(Text1, 1, 0, 1, 2);
    layout->addWidget(Label2, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons, 3, 0, 1, 2);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &PilotForm::PilotForm_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &PilotForm::PilotForm_Command2_Click);
}

void PilotForm::setExchangeRunning(bool running)
{
    Command1->setEnabled(!running);
}

void PilotForm::PilotForm_Form_Load()
{
    runExchange([this]() -> QCoro::Task<> {
        co_await m_.identity.ReadSerialAndPilot();
        Text1->setText(m_.identity.EcuPilotName);
    });
}

bool PilotForm::NameFitsLine(const QString &name)
{
    for (const QChar c : name) {
        // Control characters include CR and LF, so this check also rejects a line break.
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control)
            return false;
    }
    return UnsendableCharacter(name).isEmpty();
}

QString PilotForm::UnsendableCharacter(const QString &name)
{
    // The line travels as Latin-1: anything beyond would arrive as "?".
    for (const char32_t c : name.toUcs4()) {
        // For example, "é" (0xE9) passes, but "€" (U+20AC) is returned as the character that
        // cannot be sent.
        if (c > 0xFF)
            return QString::fromUcs4(&c, 1);
    }
    return QString();
}

void PilotForm::PilotForm_Command1_Click()
{
    // Stops a second write from starting while one is running or while the dialog is closing.
    if (exchangeRunning() || isClosing())
        return;
    const QString name = Text1->text();
    if (!NameFitsLine(name)) {
        const QString unsendable = UnsendableCharacter(name);
        // Every rejected name resets the box and beeps. Only a character outside Latin-1 also gets
        // a message; a comma or control character gets just the beep.
        Text1->setText(QStringLiteral("Name"));
        Ui().Beep();
        if (!unsendable.isEmpty())
            Ui().MsgBox(this,
                        QStringLiteral("The character \"%1\" cannot be sent to the ECU.")
                            .arg(unsendable),
                        AppTitle());
        return;
    }
    // Once the name has passed the Latin-1 check, each character is one UTF-16 unit, so size()
    // counts characters. A 20-character name is cut to its first 16 and must be confirmed with OK
    // again.
    if (name.size() > MaxNameLength) {
        Ui().Beep();
        Text1->setText(name.left(MaxNameLength));
        return;
    }
    // The checked name is captured by value, so later edits in the box do not change what is
    // written.
    runExchange([this, name]() -> QCoro::Task<> {
        m_.identity.EcuPilotName = name;
        co_await m_.identity.WritePilotName(m_.identity.SerNo);
        // The dialog closes only after the write has finished.
        close();
    });
}

void PilotForm::PilotForm_Command2_Click()
{
    close();
}

void OpenPilotForm(MainModule &m, DialogHost &host)
{
    // If a pilot dialog is already open, no second one is made.
    if (RaiseOpenDialog<PilotForm>(*host.hostWindow()))
        return;
    auto *form = new PilotForm(m, host);
    form->show();
    // Called after show(), so the dialog is on screen while the read runs.
    form->PilotForm_Form_Load();
}
