#pragma once
// One serial port with the members the program uses of the classic serial
// control: port number, settings text, input length, open and close, clearing
// the input buffer, output, and one-character polled input. Bytes travel
// unchanged: every byte 0..255 is one character of the same code (Latin-1).
//
// COM numbers map to devices through the settings store: section "Ports",
// keys "COM1".."COM10", value a device path; without a key COMn is
// /dev/ttyS<n-1> on Linux and COMn on Windows.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;

class SerialPort : public QObject
{
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // Configuration; takes effect at the next open.
    void setCommPort(int number);
    int CommPort() const { return commPort_; }
    // "9600,N,8,1": baud rate, parity, data bits, stop bits. Returns false
    // for a text the port cannot take (the port then refuses to open).
    bool setSettings(const QString &settings);
    QString Settings() const { return settings_; }
    void setInputLen(int n) { inputLen_ = n; }

    bool PortOpen() const;
    // False when the device does not exist, is in use or refuses the
    // settings; errorString() tells why.
    bool Open();
    void Close();
    QString errorString() const { return error_; }

    // InBufferCount = 0: discards every received byte not yet read. The
    // read in progress goes on (on Windows it is never aborted).
    void ClearInput();
    int InBufferCount() const;

    // False when the port is not open or the write failed.
    bool Output(const QByteArray &bytes);
    bool Output(const QString &text) { return Output(text.toLatin1()); }
    // The next received character ("" when none is waiting; never waits).
    // ok is false when the port is not open.
    QString Input(bool *ok = nullptr);

    // The serial layer of the system underneath, and what the port does
    // differently for it: Windows cannot tell a hung-up line, and its purge
    // of the input aborts the read in progress.
    enum class Layer { Unix, Windows };
    static Layer NativeLayer();
    // Runs this port as on another system's layer (tests run the Windows
    // paths over a pseudo-terminal).
    void ImitateLayer(Layer layer) { layer_ = layer; }

    // The device of COMn on a system's layer: the settings' mapping (key
    // found without regard to case), else COMn on Windows and
    // /dev/ttyS<n-1> elsewhere. On Windows a mapped "com12" reads "COM12":
    // the serial layer finds ports from COM10 on only by the upper-case name.
    static QString DeviceForCom(int number, Layer layer = NativeLayer());
    // A device name the port may be opened with: no control characters
    // (NUL included) and, outside Windows, an absolute path. Checked at
    // every open; a bad one fails the open with a reason of its own.
    static bool UsableDeviceName(const QString &device, Layer layer = NativeLayer());

signals:
    // Bytes arrived; wakes the link's waits.
    void dataArrived();
    // The device failed (unplugged, hung up) and the port has been closed.
    // Emitted once per loss.
    void portLost(const QString &reason);

private:
    void onError(int error);
    bool hungUp() const;
    void discardReceived();

    QSerialPort *port_ = nullptr;
    int commPort_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    int inputLen_ = 1;
    QString error_;
    Layer layer_ = NativeLayer();
    bool clearedSinceError_ = false; // a clear since the last read error
};
