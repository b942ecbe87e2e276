#include "EcuLink.h"

#include "link/Secrets.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"
#include "platform/AppTitle.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

namespace {
const QChar CR(13);
const QChar LF(10);

// Marks the link as waiting for the length of one local event loop.
struct WaitScope
{
    explicit WaitScope(int &counter) : counter_(counter) { ++counter_; }
    ~WaitScope() { --counter_; }
    int &counter_;
};
} // namespace

EcuLink::EcuLink(QObject *parent) : QObject(parent)
{
    connect(&port_, &SerialPort::portLost, this, &EcuLink::portLost);
}

EcuLink::~EcuLink() = default;

int EcuLink::scaled(int ms) const
{
    return std::max(1, int(ms * timeScale_ + 0.5));
}

bool EcuLink::refuseIfBusy(const char *what)
{
    if (!Busy())
        return false;
    ++refused_;
    qWarning("ECU link: %s refused while another exchange waits", what);
    return true;
}

void EcuLink::RunWhenIdle(std::function<void()> action)
{
    if (!Busy()) {
        action();
        return;
    }
    idleActions_.append(std::move(action));
    if (!idleTimer_) {
        // Polled, not signalled: the running exchange sits further down the
        // call stack, so the actions can only run once control has returned
        // past it.
        idleTimer_ = new QTimer(this);
        idleTimer_->setInterval(20);
        connect(idleTimer_, &QTimer::timeout, this, [this] {
            if (Busy())
                return;
            idleTimer_->stop();
            const auto actions = std::exchange(idleActions_, {});
            for (const auto &a : actions)
                a();
        });
    }
    idleTimer_->start();
}

// ---------------------------------------------------------------- displays

void EcuLink::clearTrafficLabels()
{
    sTxt_.clear();
    rTxt_.clear();
    emit displaysChanged();
}

void EcuLink::setInfoL(const QString &text)
{
    infoL_ = text;
    emit displaysChanged();
}

void EcuLink::setSTxt(const QString &text)
{
    sTxt_ = text;
    emit displaysChanged();
}

void EcuLink::setRTxt(const QString &text)
{
    rTxt_ = text;
    emit displaysChanged();
}

QString EcuLink::trafficText(const QString &prefix, const QString &line) const
{
    return ShowSerialTraffic ? prefix + MaskSecrets(line) : QString();
}

void EcuLink::ensureTrafficInfo()
{
    if (!info_.loaded) {
        info_ = TrafficInfo();
        info_.loaded = true;
    }
}

void EcuLink::UnloadRS232Info()
{
    info_ = TrafficInfo();
    emit trafficInfoUnloaded();
}

// ---------------------------------------------------------------- port

bool EcuLink::OpenEcuPort(int port, qint32 rate)
{
    if (port_.PortOpen())
        return true;
    if (refuseIfBusy("opening the port"))
        return false;
    return openPort(port, rate);
}

bool EcuLink::openPort(int port, qint32 rate)
{
    if (port_.PortOpen())
        return true;
    port_.setCommPort(port);
    port_.setSettings(QString::number(rate) + QLatin1String(",N,8,1"));
    port_.setInputLen(1);
    if (!port_.Open())
        return false;
    flushInput();
    return true;
}

void EcuLink::CloseEcuPort()
{
    if (refuseIfBusy("closing the port"))
        return;
    port_.Close();
}

// ---------------------------------------------------------------- waits and reads

void EcuLink::WaitMs(int ms)
{
    waitMs(ms);
}

void EcuLink::waitMs(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(scaled(ms));
    WaitScope scope(waiting_);
    loop.exec();
}

void EcuLink::FlushEcuInput()
{
    if (refuseIfBusy("flushing the input"))
        return;
    flushInput();
}

void EcuLink::flushInput()
{
    waitMs(80);
    port_.ClearInput();
}

QString EcuLink::ReadEcuLine(int timeoutMs)
{
    if (refuseIfBusy("reading a line")) {
        RS232TimeoutFlag = 1;
        return QString();
    }
    return readLine(timeoutMs);
}

QString EcuLink::readLine(int timeoutMs)
{
    ensureTrafficInfo();
    RS232TimeoutFlag = 0;
    lastReadFailed_ = false;

    const int limit = scaled(timeoutMs);
    QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto dataConn = connect(&port_, &SerialPort::dataArrived, &loop, &QEventLoop::quit);
    const auto lostConn = connect(&port_, &SerialPort::portLost, &loop, &QEventLoop::quit);
    timer.start(limit);

    QString buffer;
    bool terminated = false;
    qint64 taken = 0;
    for (;;) {
        bool ok = true;
        const QString c = port_.Input(&ok);
        if (!ok) {
            // A port that is not open fails every read at once.
            lastReadFailed_ = true;
            disconnect(dataConn);
            disconnect(lostConn);
            info_.BytesRec += taken;
            info_.Received = QStringLiteral("0");
            emit trafficInfoChanged();
            return QStringLiteral("0");
        }
        if (!c.isEmpty()) {
            buffer += c;
            ++taken;
            if (c.at(0) == CR || c.at(0) == LF) {
                terminated = true;
                break;
            }
            continue;
        }
        if (deadline.hasExpired()) {
            RS232TimeoutFlag = 1;
            break;
        }
        WaitScope scope(waiting_);
        loop.exec();
    }
    disconnect(dataConn);
    disconnect(lostConn);
    if (terminated)
        buffer.chop(1);
    info_.BytesRec += taken;
    info_.Received = MaskSecrets(buffer);
    emit trafficInfoChanged();
    return buffer;
}

// ---------------------------------------------------------------- writes

bool EcuLink::writeLine(const QString &line)
{
    ensureTrafficInfo();
    info_.BytesSent += line.size() + 1;
    info_.Sent = MaskSecrets(line);
    emit trafficInfoChanged();
    const bool ok = port_.Output(line + CR);
    setSTxt(trafficText(ok ? QStringLiteral("S:") : QStringLiteral("ComPortError:"), line));
    return ok;
}

void EcuLink::SendEcuLine(const QString &line)
{
    if (refuseIfBusy("sending a line"))
        return;
    writeLine(line);
}

void EcuLink::SendEcuText(const QString &text)
{
    if (refuseIfBusy("sending a text"))
        return;
    ensureTrafficInfo();
    info_.BytesSent += text.size();
    info_.Sent = MaskSecrets(text);
    emit trafficInfoChanged();
    port_.Output(text);
}

void EcuLink::SendEcuChar(const QString &character)
{
    if (refuseIfBusy("sending a character"))
        return;
    ensureTrafficInfo();
    info_.BytesSent += 1;
    info_.Sent = character;
    emit trafficInfoChanged();
    port_.Output(character.left(1));
}

QString EcuLink::ReadEcuChar()
{
    if (refuseIfBusy("reading a character"))
        return QString();
    return port_.Input();
}

// ---------------------------------------------------------------- transaction

QString EcuLink::addressed(const QString &cmd) const
{
    const int comma = cmd.indexOf(QLatin1Char(','));
    const QString prefix = NumText(MultiModeAdr);
    return comma < 0 ? prefix + cmd : prefix + cmd.mid(comma);
}

QString EcuLink::SendEcuCommand(QString &cmd)
{
    lastAnswered_ = false;
    if (refuseIfBusy("a transaction")) {
        for (int i = 0; i <= 9; ++i)
            Reply.ReplyFields[i].clear();
        return QString();
    }

    for (int i = 0; i <= 9; ++i)
        Reply.ReplyFields[i].clear();
    int errors = 0;
    QString result;
    bool answered = false;

    for (;;) {
        openPort(ComPort, Baudrate);
        if (MultiMode == 1)
            cmd = addressed(cmd);
        writeLine(cmd);

        const QString echo = readLine(2000);
        result = echo;
        if (echo != cmd) {
            openPort(ComPort, Baudrate);
            flushInput();
            ++errors;
            setInfoL(QStringLiteral("RS232 Error: Echo from ECU corrupt"));
            setRTxt(ShowSerialTraffic ? QLatin1String("Err:") + MaskSecrets(echo)
                            + QLatin1String("    CMD:") + MaskSecrets(cmd)
                                      : QString());
            if (errors < 2)
                continue;
        }

        if (RS232TimeoutFlag == 0) {
            QString reply = readLine(1000);
            answered = RS232TimeoutFlag == 0 && !lastReadFailed_;
            setRTxt(trafficText(QStringLiteral("R:"), reply));
            if (cmd.startsWith(QLatin1Char('0'))) {
                // The echo and replies of every ECU on the line; the last,
                // empty line ends them. A closed port never gives one.
                while (!reply.isEmpty() && !lastReadFailed_) {
                    reply = readLine(250);
                    setRTxt(trafficText(QStringLiteral("M:"), reply));
                }
                RS232TimeoutFlag = 0;
            }
            setInfoL(QString());
            result = reply;
        }

        if (RS232TimeoutFlag == 1) {
            flushInput();
            ++errors;
            answered = false;
            if (errors < 3)
                continue;
            setInfoL(QStringLiteral("RS232 Error: Timeout"));
            TransactionTimedOut = 1;
            break;
        }

        if (answered && result.endsWith(QLatin1String("PR"))) {
            // The exchange is not over until the message is closed.
            WaitScope scope(waiting_);
            Ui().MsgBox(nullptr, QStringLiteral("Parameter Range Error"), AppTitle());
            setInfoL(QStringLiteral("RS232 Error: Parameter range"));
        }
        TransactionTimedOut = 0;
        break;
    }
    lastAnswered_ = answered;
    return result;
}

bool EcuLink::Query(const QString &cmd)
{
    QString line = cmd;
    QString reply = SendEcuCommand(line);
    ParseEcuReply(reply);
    return lastAnswered_ && Reply.ReplyStatus == 0;
}

bool EcuLink::QueryOk(const QString &cmd)
{
    return Query(cmd) && Reply.ReplyFields[2] == QLatin1String("OK");
}

// ---------------------------------------------------------------- probe

bool EcuLink::ProbeEcuAtPort(int port, qint32 rate)
{
    if (refuseIfBusy("a probe"))
        return false;
    if (!openPort(port, rate))
        return false;
    waitMs(500);
    flushInput();
    const QString cr(CR);
    SendEcuChar(cr);
    SendEcuChar(cr);
    waitMs(200);
    flushInput();
    SendEcuChar(cr);
    waitMs(200);

    QString answer;
    for (;;) {
        const QString c = port_.Input();
        if (c.isEmpty())
            break;
        answer += c;
    }
    if (answer.size() < 3)
        return false;
    return answer.mid(2, answer.size() - 3) == QLatin1String("HS,DF");
}

// ---------------------------------------------------------------- log dump

int EcuLink::ReadEcuLogLines(const QString &dumpCommand)
{
    if (refuseIfBusy("a log dump"))
        return -1;
    ensureTrafficInfo();
    emit trafficInfoShowRequested();

    for (int attempt = 0; attempt < 2; ++attempt) {
        openPort(ComPort, Baudrate);
        writeLine(dumpCommand);
        const QString echo = readLine(700);
        if (echo == dumpCommand)
            break;
        openPort(ComPort, Baudrate);
        flushInput();
    }

    if (RS232TimeoutFlag == 1)
        return -1;
    int next = 0; // the index the next line goes to
    for (;;) {
        const QString line = readLine(5000);
        if (lastReadFailed_)
            return next; // a closed port would never give the end line
        const bool end = line == QLatin1String("1,HS,OK");
        const bool last = end || RS232TimeoutFlag == 1;
        // Past the store's end only the last line is kept, in the final
        // slot, so the held log keeps its layout.
        const int index = std::min(next, LogLineCapacity - 1);
        if (next < LogLineCapacity - 1 || last)
            LogLines[index] = line;
        if (RS232TimeoutFlag == 1)
            return index;
        if (end)
            return index + 1;
        next = std::min(next + 1, LogLineCapacity - 1);
    }
}
