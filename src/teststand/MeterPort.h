#pragma once
// One bench instrument's serial port (9600,N,8,1, one character per read),
// with the line reader and the request/answer exchange the meters use.
// Every wait has a time-out and can be cut short, so a silent or unplugged
// meter never holds the test-stand window.

#include "platform/SerialPort.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class MeterPort : public QObject
{
    Q_OBJECT
public:
    explicit MeterPort(QObject *parent = nullptr);

    // Opens the port when it is closed (number, "<baud>,N,8,1", input
    // length 1, then the input cleared); an open port is left as it is, on
    // whatever number it was opened. False, with one beep, when the port
    // cannot be opened.
    // A port that was lost (the device failed) is opened again on the same
    // number and settings by the next read, quietly, as the ECU's port is by
    // the next transaction: a meter that comes back is read again without
    // the user ticking it anew.
    bool OpenPort(int number, qint32 baud);
    void Close()
    {
        lost_ = false;
        port_.Close();
    }
    bool PortOpen() const { return port_.PortOpen(); }
    int PortNumber() const { return port_.CommPort(); }
    // Discards every received character not yet read.
    void ClearBuffer();

    // The next complete line, without its terminator: the input is cleared,
    // the line in progress dropped (up to a CR or LF), with skipLf one more
    // character dropped when it is already there (the new force meter's LF),
    // then the next line collected up to a CR or LF. Nothing when the port
    // is closed or fails, the time is up, or Cancel() was called.
    QCoro::Task<std::optional<QString>> ReadLine(bool skipLf);

    // Clears the input, sends request and waits for exactly answerBytes
    // bytes. Nothing on a closed port, a failure, the time-out or Cancel().
    QCoro::Task<std::optional<QByteArray>> Exchange(QByteArray request, int answerBytes);

    // Time limits of one whole ReadLine / Exchange (ms).
    int lineTimeoutMs = 1200;
    int answerTimeoutMs = 500;

    // Ends a running wait now (with nothing) and every later one until
    // Resume(): the window is closing.
    void Cancel();
    void Resume() { cancelled_ = false; }

    SerialPort &port() { return port_; }
    // A read or exchange is waiting for the meter.
    bool Busy() const { return busy_ > 0; }

signals:
    void wake();

private:
    // One character, waiting for it until the deadline. Nothing on a
    // failure, the time-out or a cancel.
    QCoro::Task<std::optional<QChar>> nextChar(qint64 deadlineMs);
    // Open, or opened again after a loss.
    bool ready();

    SerialPort port_;
    bool cancelled_ = false;
    bool lost_ = false; // closed by a failure, not by the window
    int busy_ = 0;
};
