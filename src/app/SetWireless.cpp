#include "SetWireless.h"

#include "app/Startup.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kOk = QStringLiteral("OK");
constexpr int kReadTimeoutMs = 100;
// Closing one of the dialog's own messages gives the window back its focus;
// that is no new activation by the user.
constexpr int kMessageEchoMs = 1000;
} // namespace

SetWireless::SetWireless(Startup &main) : LinkDialog(main, &main)
{
    setWindowTitle(QStringLiteral("Set Wireless adress"));
    auto *layout = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Wireless network adress (0..6)"), this);
    WirelessAdrText = new QLineEdit(QStringLiteral("0"), this);
    Label2 = new QLabel(QStringLiteral("module adress in network (0..65535)"), this);
    ModuleAdressText = new QLineEdit(QStringLiteral("65535"), this);
    WaitText = new QLabel(QStringLiteral("---"), this);
    WaitText->setTextFormat(Qt::PlainText);
    Command2 = new QPushButton(QStringLiteral("Set Adress"), this);
    Command1 = new QPushButton(QStringLiteral("Exit"), this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(WirelessAdrText, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(ModuleAdressText, 1, 1);
    layout->addWidget(WaitText, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(Command2, &QPushButton::clicked, this, &SetWireless::SetWireless_Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &SetWireless::SetWireless_Command1_Click);
}

void SetWireless::setExchangeRunning(bool running)
{
    Command1->setEnabled(!running);
    Command2->setEnabled(!running);
}

void SetWireless::setWaitText(const QString &text)
{
    WaitText->setText(text);
    emit waitTextChanged(text);
}

bool SetWireless::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Not inside the event's delivery: the read waits for the modem.
        QTimer::singleShot(0, this, &SetWireless::SetWireless_Form_Activate);
    }
    return LinkDialog::event(event);
}

void SetWireless::SetWireless_Form_Activate()
{
    if (sinceMessage_.isValid() && sinceMessage_.elapsed() < kMessageEchoMs)
        return;
    GetWirelessAdr();
}

void SetWireless::message(const QString &text, const QString &title)
{
    Ui().MsgBox(this, text, title);
    sinceMessage_.start();
}

QString SetWireless::step(const QString &text, bool lineEnd, int waitMs)
{
    EcuLink &link = m_.link;
    if (lineEnd)
        link.SendEcuLine(text);
    else
        link.SendEcuText(text);
    link.WaitMs(waitMs);
    return link.ReadEcuLine(kReadTimeoutMs);
}

void SetWireless::finish()
{
    m_.link.FlushEcuInput();
    setWaitText(QString());
    main_.Timer1.start();
}

// ---------------------------------------------------------------- reading

bool SetWireless::GetWirelessAdr()
{
    return runExchange([this] { readAddresses(); });
}

void SetWireless::readAddresses()
{
    EcuLink &link = m_.link;
    main_.Timer1.stop();
    setWaitText(QStringLiteral("Reading adress..."));
    link.OpenEcuPort(link.ComPort, link.Baudrate);
    link.FlushEcuInput();
    link.WaitMs(1000);

    setWaitText(QStringLiteral("Reading adress 1/4"));
    step(QStringLiteral("+++"), false, 1000);
    setWaitText(QStringLiteral("Setting adress 2/4"));
    WirelessAdrText->setText(step(QStringLiteral("ATHP"), true, 100));
    setWaitText(QStringLiteral("Setting adress 3/4"));
    ModuleAdressText->setText(step(QStringLiteral("ATDT"), true, 100));
    setWaitText(QStringLiteral("Setting adress 4/4"));
    if (step(QStringLiteral("ATCN"), true, 100) != kOk)
        message(QStringLiteral("Wavlon not found !"), QStringLiteral("Error !"));
    finish();
}

// ---------------------------------------------------------------- setting

bool SetWireless::NetworkAdressValid(const QString &text)
{
    const double v = LeadValue(text);
    return text.size() == 1 && v >= 0 && v <= 6;
}

bool SetWireless::ModuleAdressValid(const QString &text)
{
    const double v = LeadValue(text);
    return !text.isEmpty() && v >= 0 && v <= 65535;
}

void SetWireless::SetWireless_Command2_Click()
{
    runExchange([this] { setAddresses(); });
}

void SetWireless::setAddresses()
{
    EcuLink &link = m_.link;
    main_.Timer1.stop();
    setWaitText(QStringLiteral("Setting adress..."));

    if (!NetworkAdressValid(WirelessAdrText->text())) {
        Ui().Beep();
        message(QStringLiteral("Value for network adress not valid !"), QStringLiteral("Error"));
        WirelessAdrText->setText(QStringLiteral("0"));
        setWaitText(QString());
        main_.Timer1.start();
        return;
    }
    if (!ModuleAdressValid(ModuleAdressText->text())) {
        Ui().Beep();
        message(QStringLiteral("Value for module-adress not valid !"), QStringLiteral("Error"));
        ModuleAdressText->setText(QStringLiteral("0"));
        setWaitText(QString());
        main_.Timer1.start();
        return;
    }

    link.OpenEcuPort(link.ComPort, link.Baudrate);
    link.WaitMs(100);
    link.FlushEcuInput();
    link.WaitMs(1000);

    // Sent exactly as typed: "00012" goes out as "00012".
    const QString network = WirelessAdrText->text();
    const QString module = ModuleAdressText->text();
    struct Step
    {
        QString text;
        bool lineEnd;
        int waitMs;
    };
    const Step steps[] = {
        {QStringLiteral("+++"), false, 1000},
        {QStringLiteral("ATHP ") + network, true, 300},
        {QStringLiteral("ATDT ") + module, true, 300},
        {QStringLiteral("ATSY A"), true, 300},
        {QStringLiteral("ATWR"), true, 300},
        {QStringLiteral("ATCN"), true, 300},
    };
    const int writeStep = 4;
    bool allOk = true;
    for (int i = 0; i < 6; ++i) {
        setWaitText(QStringLiteral("Setting adress %1/6").arg(i + 1));
        // Storing after a failed step would keep a half-changed radio setup
        // for good; leaving command mode must happen anyway.
        if (i == writeStep && !allOk)
            continue;
        if (step(steps[i].text, steps[i].lineEnd, steps[i].waitMs) != kOk)
            allOk = false;
    }
    if (allOk)
        message(QStringLiteral("Adress is set !"), QStringLiteral("Success !"));
    else
        message(QStringLiteral("Adress could not be set !"), QStringLiteral("Error !"));
    finish();
}

void SetWireless::SetWireless_Command1_Click()
{
    close();
}

void OpenSetWireless(Startup &main)
{
    if (auto *open = FindOpenDialog<SetWireless>(main)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new SetWireless(main);
    dialog->SetWireless_Form_Load();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
