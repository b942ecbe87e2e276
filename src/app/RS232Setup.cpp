#include "RS232Setup.h"

#include "window/DialogHost.h"
#include "app/StartupSettings.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString trying(int port, qint32 rate)
{
    return QStringLiteral("Trying Com") + NumText(port) + QStringLiteral(", at ") + NumText(rate)
        + QStringLiteral(" Baud");
}

QString foundAt(int port, qint32 rate)
{
    return QStringLiteral("Success !: Korvanta ECU found on COM") + NumText(port)
        + QStringLiteral(", Baudrate= ") + NumText(rate);
}

QString notFoundAt(int port, qint32 rate)
{
    return QStringLiteral("Error: Korvanta ECU not found on COM") + NumText(port)
        + QStringLiteral(", at ") + NumText(rate) + QStringLiteral(" Baud");
}

QString detectedAt(int port, qint32 rate)
{
    return QStringLiteral("Success !: Korvanta found on COM") + NumText(port)
        + QStringLiteral(", Baudrate= ") + NumText(rate);
}

QString passedOver(int port, qint32 rate)
{
    return QStringLiteral("Com") + NumText(port) + QStringLiteral(", Baudrate >< ") + NumText(rate);
}

QString noEcu()
{
    return QStringLiteral("Korvanta ECU not found !");
}

} // namespace

QStringList RS232Setup::StatusTexts()
{
    QStringList texts{QStringLiteral("Status"), noEcu()};
    for (int port = 1; port <= PortCount; ++port)
        for (const qint32 rate : Rates)
            texts << trying(port, rate) << foundAt(port, rate) << notFoundAt(port, rate)
                  << detectedAt(port, rate) << passedOver(port, rate);
    return texts;
}

RS232Setup::RS232Setup(MainModule &m, DialogHost &host) : LinkDialog(m, host)
{
    portUsable_.fill(true);
    buildUi();
}

void RS232Setup::buildUi()
{
    setWindowTitle(QStringLiteral("Communication settings"));
    auto *layout = new QVBoxLayout(this);
    auto *frames = new QHBoxLayout;

    Frame1 = new QGroupBox(QStringLiteral("Com-Port"), this);
    auto *ports = new QGridLayout(Frame1);
    for (int i = 0; i < PortCount; ++i) {
        comPorts_[i] = new QRadioButton(QStringLiteral("COM%1").arg(i + 1), Frame1);
        ports->addWidget(comPorts_[i], i % 5, i / 5);
        connect(comPorts_[i], &QRadioButton::clicked, this,
                [this, i] { RS232Setup_ComPort_Click(i + 1); });
    }
    Frame2 = new QGroupBox(QStringLiteral("Baudrate"), this);
    auto *rates = new QVBoxLayout(Frame2);
    for (int i = 0; i < int(Rates.size()); ++i) {
        bauds_[i] = new QRadioButton(QString::number(Rates[i]), Frame2);
        rates->addWidget(bauds_[i]);
        connect(bauds_[i], &QRadioButton::clicked, this, [this, i] { RS232Setup_Baud_Click(i + 1); });
    }
    frames->addWidget(Frame1);
    frames->addWidget(Frame2);
    layout->addLayout(frames);

    Status = new QLabel(QStringLiteral("Status"), this);
    Status->setTextFormat(Qt::PlainText);
    // As wide as its longest text at the font in use: fonts differ between
    // desktops, and a cut rate reads as another rate ("3840").
    int widest = 360;
    for (const QString &text : StatusTexts())
        widest = std::max(widest, Status->fontMetrics().horizontalAdvance(text) + 2);
    Status->setMinimumWidth(widest);
    layout->addWidget(Status);

    auto *buttons = new QHBoxLayout;
    AutoDetect = new QPushButton(QStringLiteral("AutoDetect"), this);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(AutoDetect);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    layout->addLayout(buttons);
    connect(AutoDetect, &QPushButton::clicked, this, &RS232Setup::RS232Setup_AutoDetect_Click);
    connect(Command1, &QPushButton::clicked, this, &RS232Setup::RS232Setup_Command1_Click);
}

void RS232Setup::setExchangeRunning(bool running)
{
    for (int i = 0; i < PortCount; ++i)
        comPorts_[i]->setEnabled(!running && portUsable_[i]);
    for (QRadioButton *b : bauds_)
        b->setEnabled(!running);
    AutoDetect->setEnabled(!running);
    // "Close" ends a test or a search as the window frame does, and its
    // check follows once that has ended.
}

void RS232Setup::setStatus(const QString &text)
{
    Status->setText(text);
    emit statusChanged(text);
}

int RS232Setup::selectedPort() const
{
    for (int i = 0; i < PortCount; ++i) {
        if (comPorts_[i]->isChecked())
            return i + 1;
    }
    return 0;
}

qint32 RS232Setup::selectedRate() const
{
    for (int i = 0; i < int(Rates.size()); ++i) {
        if (bauds_[i]->isChecked())
            return Rates[i];
    }
    return 0;
}

// ---------------------------------------------------------------- opening

void RS232Setup::RunOpeningSteps()
{
    runExchange([this]() -> QCoro::Task<> {
        EcuLink &link = m_.link;
        if (isClosing())
            co_return;
        if (link.ComPort >= 1 && link.ComPort <= PortCount)
            co_await selectPort(link.ComPort);
        const auto rate = std::find(Rates.begin(), Rates.end(), link.Baudrate);
        if (rate != Rates.end() && !isClosing())
            co_await selectRate(int(rate - Rates.begin()) + 1);
        // Only the first four ports are looked at, as on the PCs this dialog
        // was made for; an option disabled here stays so for the window's
        // life.
        for (int p = 1; p <= 4 && !isClosing(); ++p) {
            link.CloseEcuPort();
            const bool opened = co_await link.OpenEcuPort(p, 9600);
            if (!opened)
                portUsable_[p - 1] = false;
        }
        // The next exchange opens the port again at ComPort and Baudrate.
        link.CloseEcuPort();
    });
}

// ---------------------------------------------------------------- tests

QCoro::Task<> RS232Setup::TestComAtSettings()
{
    const int port = selectedPort();
    const qint32 rate = selectedRate();
    setStatus(trying(port, rate));
    // The probe opens the port only when it is closed: closing first makes
    // it run at exactly this port and rate.
    m_.link.CloseEcuPort();
    const bool found = co_await m_.link.ProbeEcuAtPort(port, rate);
    if (found) {
        setStatus(foundAt(port, rate));
        Ui().Beep();
    } else {
        setStatus(notFoundAt(port, rate));
    }
}

void RS232Setup::optionClicked()
{
    runExchange([this]() -> QCoro::Task<> {
        if (!isClosing())
            co_await TestComAtSettings();
    });
}

void RS232Setup::RS232Setup_ComPort_Click(int number)
{
    Q_UNUSED(number);
    optionClicked();
}

void RS232Setup::RS232Setup_Baud_Click(int number)
{
    Q_UNUSED(number);
    optionClicked();
}

QCoro::Task<> RS232Setup::selectPort(int number)
{
    ComPort(number)->setChecked(true);
    co_await TestComAtSettings();
}

QCoro::Task<> RS232Setup::selectRate(int number)
{
    Baud(number)->setChecked(true);
    co_await TestComAtSettings();
}

// ---------------------------------------------------------------- search

void RS232Setup::RS232Setup_AutoDetect_Click()
{
    runExchange([this]() -> QCoro::Task<> { co_await autoDetect(); });
}

QCoro::Task<> RS232Setup::autoDetect()
{
    EcuLink &link = m_.link;
    for (int port = 1; port <= PortCount; ++port) {
        for (int i = 0; i < int(Rates.size()); ++i) {
            // Closing the window ends the search.
            if (isClosing())
                co_return;
            const qint32 rate = Rates[i];
            setStatus(trying(port, rate));
            link.CloseEcuPort();
            const bool found = co_await link.ProbeEcuAtPort(port, rate);
            if (found) {
                setStatus(detectedAt(port, rate));
                if (isClosing())
                    co_return;
                co_await selectPort(port);
                if (isClosing())
                    co_return;
                co_await selectRate(i + 1);
                Ui().Beep();
                co_return;
            }
            setStatus(passedOver(port, rate));
            co_await link.WaitMs(150);
        }
    }
    setStatus(noEcu());
}

// ---------------------------------------------------------------- closing

void RS232Setup::RS232Setup_Command1_Click()
{
    if (isClosing())
        return;
    EcuLink &link = m_.link;
    if (const int port = selectedPort())
        link.ComPort = port;
    if (const qint32 rate = selectedRate())
        link.Baudrate = rate;
    SaveEcuPort(m_);
    closedByButton_ = true;
    if (exchangeRunning()) {
        // A test or a search under way ends at its next step once the
        // dialog is closing; the check waits for the link until then.
        checkAfterClose();
        close();
        return;
    }
    // The dialog stays alive, hidden, until this check is over.
    runExchange([this]() -> QCoro::Task<> {
        // The check opens the port at the chosen port and rate.
        m_.link.CloseEcuPort();
        co_await m_.ConnectionCheck();
        host_.SetIdleCheck(true);
    });
    close();
}

QCoro::Task<> RS232Setup::checkAfterClose()
{
    // Not the dialog's own exchange (it is closing): the module outlives it.
    MainModule &m = m_;
    DialogHost &host = host_;
    LinkLease lease = co_await m.link.lease();
    m.link.CloseEcuPort();
    co_await m.ConnectionCheck();
    host.SetIdleCheck(true);
}

void RS232Setup::onUnload()
{
    if (closedByButton_)
        return;
    // Closed by the window frame: nothing is taken over, but a test or a
    // search may have left the port open at another port or rate. Closing
    // it makes the next exchange open it at the settings again, and the
    // idle check resumes.
    closeAfterFrame();
}

QCoro::Task<> RS232Setup::closeAfterFrame()
{
    // Not the dialog's own exchange (it is closing): the module outlives it.
    MainModule &m = m_;
    DialogHost &host = host_;
    LinkLease lease = co_await m.link.lease();
    m.link.CloseEcuPort();
    host.SetIdleCheck(true);
}

// ---------------------------------------------------------------- opening

void OpenComSettings(MainModule &m, DialogHost &host)
{
    host.SetIdleCheck(false);
    if (RaiseOpenDialog<RS232Setup>(*host.hostWindow()))
        return;
    auto *dialog = new RS232Setup(m, host);
    dialog->show();
    dialog->RunOpeningSteps();
}
