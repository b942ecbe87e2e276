/*
 * Reads and writes the two addresses of the radio modem on the ECU port. It puts the modem into
 * command mode with "+++" and then sends AT commands, each through step(), which sends, waits and
 * reads one reply line. A read starts on each activation of the window, except one within a second
 * after a message of this dialog closed. A write starts from the Set button once both fields pass
 * their checks. Both sequences run through runExchange, stop the host's idle check first and end
 * in finish(), which gives that check back.
 */
#include "SetWireless.h"

#include "window/DialogHost.h"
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
// Every reply is compared with this exact text, so any other line counts as a failure.
const QString kOk = QStringLiteral("OK");
// Limit for reading each step's one reply line, counted after the step's own wait.
constexpr int kReadTimeoutMs = 100;
// Closing one of the dialog's own messages gives the window back its focus;
// that is no new activation by the user.
constexpr int kMessageEchoMs = 1000;
} // namespace

SetWireless::SetWireless(MainModule &m, DialogHost &host) : LinkDialog(m, host)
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

// Called by LinkDialog. While running is true, neither Set nor Exit can be pressed while the
// sequence holds the port.
void SetWireless::setExchangeRunning(bool running)
{
    Command1->setEnabled(!running);
    Command2->setEnabled(!running);
}

// Listeners of waitTextChanged see the same progress text as the label.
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
    // sinceMessage_ is not valid until the first message, so the first activation always reads.
    // Example: a message closed at t skips an activation at t+300 ms; one at t+1200 ms reads.
    if (sinceMessage_.isValid() && sinceMessage_.elapsed() < kMessageEchoMs)
        return;
    GetWirelessAdr();
}

QCoro::Task<> SetWireless::message(QString text, QString title)
{
    co_await Ui().MsgBox(this, text, title);
    // The timer starts after the box has closed, so the 1000 ms count from when focus returns.
    sinceMessage_.start();
}

QCoro::Task<QString> SetWireless::step(QString text, bool lineEnd, int waitMs)
{
    EcuLink &link = m_.link;
    if (lineEnd)
        link.SendEcuLine(text);
    else
        link.SendEcuText(text);
    co_await link.WaitMs(waitMs);
    QString answer = co_await link.ReadEcuLine(kReadTimeoutMs);
    co_return answer;
}

QCoro::Task<> SetWireless::finish()
{
    // Drops leftover modem bytes so the next user of the port does not read them. The idle check
    // resumes only after that.
    co_await m_.link.FlushEcuInput();
    setWaitText(QString());
    host_.SetIdleCheck(true);
}

// ---------------------------------------------------------------- reading

bool SetWireless::GetWirelessAdr()
{
    // Reports whether runExchange took the sequence.
    return runExchange([this]() -> QCoro::Task<> { co_await readAddresses(); });
}

QCoro::Task<> SetWireless::readAddresses()
{
    EcuLink &link = m_.link;
    // The idle check is off before the port opens, so the host's timer does not probe the line
    // mid-sequence.
    host_.SetIdleCheck(false);
    setWaitText(QStringLiteral("Reading adress..."));
    co_await link.OpenEcuPort(link.ComPort, link.Baudrate);
    co_await link.FlushEcuInput();
    co_await link.WaitMs(1000);

    setWaitText(QStringLiteral("Reading adress 1/4"));
    // The reply to "+++" is read and then dropped.
    co_await step(QStringLiteral("+++"), false, 1000);
    setWaitText(QStringLiteral("Setting adress 2/4"));
    const QString network = co_await step(QStringLiteral("ATHP"), true, 100);
    // The field takes the raw reply line, whatever the modem answered.
    WirelessAdrText->setText(network);
    setWaitText(QStringLiteral("Setting adress 3/4"));
    const QString module = co_await step(QStringLiteral("ATDT"), true, 100);
    ModuleAdressText->setText(module);
    setWaitText(QStringLiteral("Setting adress 4/4"));
    const QString back = co_await step(QStringLiteral("ATCN"), true, 100);
    // Only the ATCN reply decides whether the error message appears.
    if (back != kOk)
        co_await message(QStringLiteral("Wavlon not found !"), QStringLiteral("Error !"));
    co_await finish();
}

// ---------------------------------------------------------------- setting

bool SetWireless::NetworkAdressValid(const QString &text)
{
    const double v = LeadValue(text);
    // The length check alone rejects any two-character entry such as "10", whatever LeadValue
    // returns.
    return text.size() == 1 && v >= 0 && v <= 6;
}

bool SetWireless::ModuleAdressValid(const QString &text)
{
    const double v = LeadValue(text);
    // No length limit here: any non-empty text whose value lies in 0..65535 passes.
    return !text.isEmpty() && v >= 0 && v <= 65535;
}

void SetWireless::SetWireless_Command2_Click()
{
    runExchange([this]() -> QCoro::Task<> { co_await setAddresses(); });
}

QCoro::Task<> SetWireless::setAddresses()
{
    EcuLink &link = m_.link;
    host_.SetIdleCheck(false);
    setWaitText(QStringLiteral("Setting adress..."));

    if (!NetworkAdressValid(WirelessAdrText->text())) {
        Ui().Beep();
        co_await message(QStringLiteral("Value for network adress not valid !"),
                         QStringLiteral("Error"));
        // This return comes before OpenEcuPort, so finish() is not needed. The field is reset and
        // the idle check restored by hand.
        WirelessAdrText->setText(QStringLiteral("0"));
        setWaitText(QString());
        host_.SetIdleCheck(true);
        co_return;
    }
    if (!ModuleAdressValid(ModuleAdressText->text())) {
        Ui().Beep();
        co_await message(QStringLiteral("Value for module-adress not valid !"),
                         QStringLiteral("Error"));
        ModuleAdressText->setText(QStringLiteral("0"));
        setWaitText(QString());
        host_.SetIdleCheck(true);
        co_return;
    }

    co_await link.OpenEcuPort(link.ComPort, link.Baudrate);
    co_await link.WaitMs(100);
    co_await link.FlushEcuInput();
    co_await link.WaitMs(1000);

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
    // Index 4 is the ATWR entry of steps[].
    const int writeStep = 4;
    bool allOk = true;
    // The count matches the six entries of steps[].
    for (int i = 0; i < 6; ++i) {
        setWaitText(QStringLiteral("Setting adress %1/6").arg(i + 1));
        // Storing after a failed step would keep a half-changed radio setup
        // for good; leaving command mode must happen anyway.
        if (i == writeStep && !allOk)
            continue;
        const QString answer = co_await step(steps[i].text, steps[i].lineEnd, steps[i].waitMs);
        // Once false, allOk stays false. Example: if ATHP fails, ATDT and ATSY are still sent,
        // ATWR is skipped, ATCN is sent, and the result is the error message.
        if (answer != kOk)
            allOk = false;
    }
    // A failed ATCN alone also gives the error message, even though ATWR was sent.
    if (allOk)
        co_await message(QStringLiteral("Adress is set !"), QStringLiteral("Success !"));
    else
        co_await message(QStringLiteral("Adress could not be set !"), QStringLiteral("Error !"));
    co_await finish();
}

void SetWireless::SetWireless_Command1_Click()
{
    close();
}

void OpenSetWireless(MainModule &m, DialogHost &host)
{
    // A dialog already open is raised instead of a second one being created.
    if (RaiseOpenDialog<SetWireless>(*host.hostWindow()))
        return;
    auto *dialog = new SetWireless(m, host);
    // Form_Load is empty. The first read comes from the activation that activateWindow triggers.
    dialog->SetWireless_Form_Load();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
