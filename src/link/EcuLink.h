#pragma once
// The only road to the engine control unit: owns the ECU's serial port,
// frames command lines, runs the command transaction (send, echo check,
// reply, retries, time-outs), probes a port for an ECU, carries log dumps and
// keeps the traffic displays.
//
// Everything runs on the interface thread. Every wait runs a local event loop
// woken by the port or a timer, so windows stay alive while the ECU answers.
// Exchanges never nest: an exchange started while another one waits is
// refused (see Busy()).

#include "link/EcuReply.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QTimer>
#include <QString>
#include <array>
#include <functional>

class EcuLink : public QObject
{
    Q_OBJECT
public:
    explicit EcuLink(QObject *parent = nullptr);
    ~EcuLink() override;

    // ---- settings of the ECU port and the addressing mode ----
    int ComPort = 1;
    qint32 Baudrate = 9600;
    int MultiMode = 0;    // 1: every line goes out with MultiModeAdr as its address
    int MultiModeAdr = 1;
    bool ShowSerialTraffic = false;

    // ---- results ----
    EcuReply Reply;              // the last parsed reply
    int TransactionTimedOut = 0; // 1: the last transaction gave up after time-outs
    int RS232TimeoutFlag = 0;    // 1: the last line read timed out

    static constexpr int LogLineCapacity = 1201; // indices 0 to 1200
    std::array<QString, LogLineCapacity> LogLines;

    // True when the last transaction ended with a real reply line. False
    // after a time-out, on a port that cannot be opened or when the exchange
    // was refused: the reply's numbers are then an earlier reply's.
    bool LastAnswered() const { return lastAnswered_; }

    // ---- displays ----
    QString RS232InfoL() const { return infoL_; }   // status text, initially "----"
    QString RS232_S_Txt() const { return sTxt_; }   // last line sent
    QString RS232_R_Txt() const { return rTxt_; }   // last line received
    void clearTrafficLabels();

    // The traffic counter window's content; it comes into being at the first
    // send or read and is discarded by UnloadRS232Info.
    struct TrafficInfo
    {
        bool loaded = false;
        qint64 BytesSent = 0;
        qint64 BytesRec = 0;
        QString Sent;
        QString Received;
    };
    const TrafficInfo &RS232Info() const { return info_; }
    void UnloadRS232Info();

    // ---- operations ----
    QString SendEcuCommand(QString &cmd);
    // A copy of the line goes out; for callers that keep their text.
    QString SendEcuCommandCopy(QString cmd) { return SendEcuCommand(cmd); }
    void ParseEcuReply(QString &s) { ::ParseEcuReply(Reply, s); }
    // Sends cmd, parses the reply and tells whether it is a real answer with
    // status 0; the usual road of a command with an answer.
    bool Query(const QString &cmd);
    // The same, and the status field must read "OK".
    bool QueryOk(const QString &cmd);

    bool OpenEcuPort(int port, qint32 rate);
    void CloseEcuPort();
    bool EcuPortOpen() const { return port_.PortOpen(); }
    QString ReadEcuLine(int timeoutMs);
    void FlushEcuInput();
    void SendEcuLine(const QString &line);
    void SendEcuText(const QString &text);
    void SendEcuChar(const QString &character);
    QString ReadEcuChar();
    void WaitMs(int ms);
    bool ProbeEcuAtPort(int port, qint32 rate);
    int ReadEcuLogLines(const QString &dumpCommand);

    // ---- exchanges never nest ----
    // True while an exchange waits for the ECU (or for a wait of its own);
    // a timer tick or click that arrives then must not start another one.
    bool Busy() const { return waiting_ > 0; }
    // Runs the action now when the link is free, else as soon as the running
    // exchange has ended.
    void RunWhenIdle(std::function<void()> action);
    int RefusedExchanges() const { return refused_; }

    // Scales every wait and time-out (tests run the link faster).
    void SetTimeScale(double scale) { timeScale_ = scale; }
    double TimeScale() const { return timeScale_; }

    SerialPort &port() { return port_; }

signals:
    void displaysChanged();       // RS232InfoL, RS232_S_Txt, RS232_R_Txt
    void trafficInfoChanged();    // counters and texts of RS232Info
    void trafficInfoShowRequested(); // the log dump shows RS232Info
    void trafficInfoUnloaded();
    void portLost(const QString &reason);

private:
    bool refuseIfBusy(const char *what);
    int scaled(int ms) const;
    void ensureTrafficInfo();
    void setInfoL(const QString &text);
    void setSTxt(const QString &text);
    void setRTxt(const QString &text);
    QString trafficText(const QString &prefix, const QString &line) const;
    bool writeLine(const QString &line);
    QString readLine(int timeoutMs);
    void waitMs(int ms);
    void flushInput();
    bool openPort(int port, qint32 rate);
    QString addressed(const QString &cmd) const;

    SerialPort port_;
    QString infoL_ = QStringLiteral("----");
    QString sTxt_ = QStringLiteral("S:");
    QString rTxt_ = QStringLiteral("R:");
    TrafficInfo info_;
    bool lastAnswered_ = false;
    bool lastReadFailed_ = false; // the last line read found the port closed
    int waiting_ = 0;
    int refused_ = 0;
    double timeScale_ = 1.0;
    QTimer *idleTimer_ = nullptr;
    QList<std::function<void()>> idleActions_;
};
