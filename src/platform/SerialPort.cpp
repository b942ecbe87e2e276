#include "SerialPort.h"

#include "SettingsStore.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QStringList>
#ifdef Q_OS_UNIX
#include <poll.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <utility>

namespace {

struct ParsedSettings
{
    qint32 baud = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool ok = false;
};

ParsedSettings parseSettings(const QString &text)
{
    ParsedSettings p;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return p;
    bool ok = false;
    p.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || p.baud <= 0)
        return p;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        p.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        p.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        p.parity = QSerialPort::OddParity;
    else
        return p;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return p;
    p.dataBits = QSerialPort::DataBits(bits);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        p.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("2"))
        p.stopBits = QSerialPort::TwoStop;
    else
        return p;
    p.ok = true;
    return p;
}

} // namespace

SerialPort::SerialPort(QObject *parent) : QObject(parent) {}

SerialPort::Layer SerialPort::NativeLayer()
{
#ifdef Q_OS_WIN
    return Layer::Windows;
#else
    return Layer::Unix;
#endif
}

SerialPort::~SerialPort()
{
    Close();
}

QString SerialPort::DeviceForCom(int number, Layer layer)
{
    const QString key = QStringLiteral("COM%1").arg(number);
    const QString section = QStringLiteral("Ports");
    SettingsStore &settings = AppSettings();
    QString mapped = settings.GetSetting(section, key, QString()).trimmed();
    if (mapped.isEmpty()) {
        // A hand-edited "com3" names the same port.
        const QStringList keys = settings.Keys(section);
        for (const QString &other : keys) {
            if (other.compare(key, Qt::CaseInsensitive) == 0) {
                mapped = settings.GetSetting(section, other, QString()).trimmed();
                break;
            }
        }
    }
    if (layer == Layer::Windows) {
        // Qt puts the device prefix only before a name that starts with
        // "COM", and COM10 on cannot be opened without it.
        static const QRegularExpression comName(QStringLiteral("^com(\\d+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = comName.match(mapped);
        if (m.hasMatch())
            mapped = QStringLiteral("COM") + m.captured(1);
        return mapped.isEmpty() ? key : mapped;
    }
    return mapped.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(number - 1) : mapped;
}

bool SerialPort::UsableDeviceName(const QString &device, Layer layer)
{
    // A settings file cut short by a power failure can hold NUL bytes; a
    // device path with control characters only ever opens the wrong thing
    // (or sends the serial layer's lock file into a loop).
    if (device.isEmpty() || device.size() > 255)
        return false;
    for (const QChar c : device) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return layer == Layer::Windows || device.startsWith(QLatin1Char('/'));
}

void SerialPort::setCommPort(int number)
{
    commPort_ = number;
}

bool SerialPort::setSettings(const QString &settings)
{
    settings_ = settings;
    return parseSettings(settings).ok;
}

bool SerialPort::PortOpen() const
{
    return port_ && port_->isOpen();
}

bool SerialPort::Open()
{
    if (PortOpen())
        return true;
    error_.clear();
    const ParsedSettings s = parseSettings(settings_);
    if (!s.ok) {
        error_ = QStringLiteral("invalid settings \"%1\"").arg(settings_);
        return false;
    }
    if (commPort_ < 1 || commPort_ > 10) {
        error_ = QStringLiteral("invalid port number %1").arg(commPort_);
        return false;
    }
    const QString device = DeviceForCom(commPort_, layer_);
    if (!UsableDeviceName(device, layer_)) {
        error_ = QStringLiteral("COM%1 is set to an unusable device name in the settings "
                                "(section \"Ports\")")
                     .arg(commPort_);
        return false;
    }
    delete port_;
    port_ = new QSerialPort(this);
    port_->setPortName(device);
    if (!port_->open(QIODevice::ReadWrite)) {
        error_ = port_->errorString();
        delete port_;
        port_ = nullptr;
        return false;
    }
    if (!port_->setBaudRate(s.baud) || !port_->setParity(s.parity)
        || !port_->setDataBits(s.dataBits) || !port_->setStopBits(s.stopBits)
        || !port_->setFlowControl(QSerialPort::NoFlowControl)) {
        error_ = port_->errorString();
        port_->close();
        delete port_;
        port_ = nullptr;
        return false;
    }
    clearedSinceError_ = false;
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::dataArrived);
    connect(port_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(int(e)); });
    return true;
}

void SerialPort::Close()
{
    if (!port_)
        return;
    QSerialPort *p = port_;
    port_ = nullptr;
    p->disconnect(this);
    if (p->isOpen())
        p->close();
    p->deleteLater();
}

bool SerialPort::hungUp() const
{
#ifdef Q_OS_UNIX
    if (!port_ || port_->handle() < 0)
        return true;
    pollfd p{int(port_->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL));
#else
    return true;
#endif
}

void SerialPort::onError(int error)
{
    const auto e = QSerialPort::SerialPortError(error);
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
        return;
    if (!port_)
        return;
    // A read that finds no byte is reported as an error, also when the input
    // was only cleared between the notice of new bytes and their read, and
    // Windows reports a read its purge aborted as one. The device is gone
    // only when its line has hung up; Windows cannot tell, so there the
    // first error after a clear counts as the clear's. Reading stops after
    // such an error, so the port is opened again on the same settings; a
    // device that is gone refuses that.
    const bool readFailed = e == QSerialPort::ReadError || e == QSerialPort::ResourceError;
    const bool afterClear = std::exchange(clearedSinceError_, false);
    const bool mayBeTheClears = layer_ == Layer::Windows ? afterClear : !hungUp();
    if (readFailed && mayBeTheClears) {
        Close();
        if (Open())
            return;
    }
    // A device that is gone fails every later read and write: close it on
    // the first error and say so once, instead of an error per read.
    const QString reason = port_ ? port_->errorString() : error_;
    error_ = reason;
    Close();
    emit portLost(reason);
}

void SerialPort::ClearInput()
{
    if (!PortOpen())
        return;
    discardReceived();
    if (PortOpen())
        clearedSinceError_ = true;
}

void SerialPort::discardReceived()
{
    if (layer_ == Layer::Windows) {
        // Qt's clear of the input purges with an abort of the read in
        // progress, after which the port may deliver nothing: only the
        // driver's buffer is purged, the read goes on.
#ifdef Q_OS_WIN
        ::PurgeComm(port_->handle(), PURGE_RXCLEAR);
#endif
    } else {
        // A device gone before its hang-up was noticed fails the clear, and
        // that error closes the port before the clear returns.
        port_->clear(QSerialPort::Input);
        if (!port_)
            return;
    }
    port_->readAll();
}

int SerialPort::InBufferCount() const
{
    return PortOpen() ? int(port_->bytesAvailable()) : 0;
}

bool SerialPort::Output(const QByteArray &bytes)
{
    if (!PortOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (port_->write(bytes) != bytes.size())
        return false;
    // Out at once, as the control's output is: a later wait must not find
    // the line still in our buffer.
    port_->flush();
    return PortOpen();
}

QString SerialPort::Input(bool *ok)
{
    if (!PortOpen()) {
        if (ok)
            *ok = false;
        return QString();
    }
    if (ok)
        *ok = true;
    char c = 0;
    const int n = inputLen_ > 0 ? inputLen_ : 1;
    if (n == 1) {
        if (port_->read(&c, 1) != 1)
            return QString();
        return QString(QChar(uchar(c)));
    }
    return QString::fromLatin1(port_->read(n));
}
