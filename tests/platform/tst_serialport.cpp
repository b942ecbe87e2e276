// The serial port over a real pseudo-terminal: bytes travel unchanged, an
// open port keeps its settings, and a vanished device closes the port once.

#include "DeviceLink.h"
#include "TestSettings.h"
#include "platform/SerialPort.h"
#include "simecu/SimPty.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

class TstSerialPort : public QObject
{
    Q_OBJECT

    // The pty is reached through a link of this program's own: its number
    // goes to another process once freed, and the serial layer's lock file
    // would be named after the number.
    sim::SimPty pty_;
    QString link_;
    std::unique_ptr<TestSettings> settings_;

    int master() const { return pty_.master(); }

    // Why a port did not open: its own reason and the lock file's holder.
    static QByteArray why(const SerialPort &port, const QString &device)
    {
        return device.toUtf8() + ": " + port.errorString().toUtf8() + LockHolder(device);
    }

    QByteArray readMaster(int expected)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < expected && t.elapsed() < 3000) {
            char buf[512];
            const ssize_t n = ::read(master(), buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
            else
                QTest::qWait(5);
        }
        return got;
    }

private slots:
    void init()
    {
        QString error;
        QVERIFY2(pty_.open(&error), qPrintable(error));
        link_ = DeviceLink("pty");
        QVERIFY2(sim::pointLink(link_, pty_.slavePath()), qPrintable(link_));
        settings_ = std::make_unique<TestSettings>();
        settings_->mapCom(3, link_);
    }
    void cleanup()
    {
        settings_.reset();
        sim::removeLink(link_);
        pty_.close();
    }

    // COM1 to COM10 open on the device mapped to them; a number outside is
    // refused even when the settings map it.
    void portNumbersOneToTen_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("opens");
        QTest::newRow("COM1") << 1 << true;
        QTest::newRow("COM10") << 10 << true;
        QTest::newRow("COM0") << 0 << false;
        QTest::newRow("COM11") << 11 << false;
    }
    void portNumbersOneToTen()
    {
        QFETCH(int, number);
        QFETCH(bool, opens);
        settings_->mapCom(number, link_);
        SerialPort port;
        port.setCommPort(number);
        port.setSettings(QStringLiteral("9600,N,8,1"));
        QVERIFY2(port.Open() == opens, why(port, link_));
        QCOMPARE(port.PortOpen(), opens);
        if (!opens)
            QVERIFY2(port.errorString().contains(QString::number(number)), qPrintable(port.errorString()));
    }

    void everyByteTravelsUnchanged()
    {
        SerialPort port;
        port.setCommPort(3);
        QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
        port.setInputLen(1);
        QVERIFY2(port.Open(), why(port, link_));
        QVERIFY(port.PortOpen());
        QCOMPARE(port.Input(), QString()); // nothing waiting: at once, empty

        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QVERIFY(::write(master(), all.constData(), size_t(all.size())) == all.size());
        QString received;
        QElapsedTimer t;
        t.start();
        while (received.size() < 256 && t.elapsed() < 3000) {
            const QString c = port.Input();
            if (c.isEmpty())
                QTest::qWait(2);
            else
                received += c;
        }
        QCOMPARE(received.size(), 256);
        for (int b = 0; b < 256; ++b)
            QCOMPARE(received.at(b).unicode(), ushort(b));

        const QByteArray out("A\x00\xff\r\x7f" "B", 6);
        QVERIFY(port.Output(out));
        QCOMPARE(readMaster(out.size()), out);
        // A text goes out as Latin-1, one byte per character.
        QVERIFY(port.Output(QString(QChar(0xE9))));
        QCOMPARE(readMaster(1), QByteArray("\xe9"));
    }

    void openPortKeepsItsSettings()
    {
        SerialPort port;
        port.setCommPort(3);
        port.setSettings(QStringLiteral("38400,N,8,1"));
        QVERIFY2(port.Open(), why(port, link_));
        QCOMPARE(pty_.baud(), 38400);
        QVERIFY2(port.Open(), why(port, link_)); // already open: success, unchanged
        QCOMPARE(pty_.baud(), 38400);
    }

    void refusals()
    {
        SerialPort port;
        port.setCommPort(3);
        QVERIFY(!port.setSettings(QStringLiteral("fast")));
        QVERIFY(!port.Open());
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setCommPort(11);
        QVERIFY(!port.Open());
        settings_->mapCom(4, QStringLiteral("/nonexistent/tty"));
        port.setCommPort(4);
        QVERIFY(!port.Open());
        QVERIFY(!port.errorString().isEmpty());
        bool ok = true;
        QCOMPARE(port.Input(&ok), QString());
        QVERIFY(!ok);
        QVERIFY(!port.Output(QByteArray("x")));
    }

    // A device path from a damaged or hand-edited settings file is checked
    // before use: NUL and other control characters, a relative name. The
    // open fails with a reason that names the settings; nothing crashes.
    void badDeviceNamesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("NUL") << QByteArray("/tmp/x\0y", 8);
        QTest::newRow("control character") << QByteArray("/dev/tty\x01S0");
        QTest::newRow("escape") << QByteArray("/dev/\x1b[2J");
        QTest::newRow("relative name") << QByteArray("ttyS0");
    }
    void badDeviceNamesAreRefused()
    {
        QFETCH(QByteArray, value);
        settings_->writeRaw("[Ports]\nCOM3=" + value + "\n");
        settings_->reopen();
        SerialPort port;
        port.setCommPort(3);
        QVERIFY(!port.Open());
        QVERIFY(!port.PortOpen());
        QVERIFY2(port.errorString().contains(QLatin1String("COM3")), qPrintable(port.errorString()));
        QVERIFY(port.errorString().contains(QLatin1String("settings")));
        QVERIFY(!SerialPort::UsableDeviceName(SerialPort::DeviceForCom(3)));
        // A sound name still opens.
        settings_->mapCom(3, link_);
        QVERIFY2(port.Open(), why(port, link_));
    }

    // Windows cannot tell a hung-up line, and it reports a read that its
    // purge aborted as a resource error: a clear must drop what was received
    // and leave the reading on, and the error that follows a clear must not
    // cost the port. A second error with no clear between is the device's.
    void windowsLayerKeepsThePortThroughAClear()
    {
        SerialPort port;
        port.ImitateLayer(SerialPort::Layer::Windows);
        port.setCommPort(3);
        port.setSettings(QStringLiteral("9600,N,8,1"));
        QVERIFY2(port.Open(), why(port, link_));
        QSignalSpy lost(&port, &SerialPort::portLost);
        QVERIFY(::write(master(), "old", 3) == 3);
        QTRY_COMPARE(port.InBufferCount(), 3);
        port.ClearInput();
        QCOMPARE(port.InBufferCount(), 0);

        auto *layer = port.findChild<QSerialPort *>();
        QVERIFY(layer);
        emit layer->errorOccurred(QSerialPort::ResourceError);
        QTest::qWait(50);
        QCOMPARE(lost.count(), 0);
        QVERIFY(port.PortOpen());
        QVERIFY(::write(master(), "new", 3) == 3);
        QString got;
        QTRY_VERIFY((got += port.Input()) == QStringLiteral("new"));

        layer = port.findChild<QSerialPort *>();
        QVERIFY(layer);
        emit layer->errorOccurred(QSerialPort::ResourceError);
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(!port.PortOpen());
    }

    // A device that vanished closes the port once, whether the loop notices
    // its hang-up first or the program clears the input before that (the
    // clear's own failure closes the port; the clear, a read and a write
    // after it fail quietly).
    void vanishedDeviceClosesOnce_data()
    {
        QTest::addColumn<bool>("clearAtOnce");
        QTest::newRow("noticed by the loop") << false;
        QTest::newRow("input cleared before the loop turns") << true;
    }
    void vanishedDeviceClosesOnce()
    {
        QFETCH(bool, clearAtOnce);
        SerialPort port;
        port.setCommPort(3);
        port.setSettings(QStringLiteral("9600,N,8,1"));
        QVERIFY2(port.Open(), why(port, link_));
        QSignalSpy lost(&port, &SerialPort::portLost);
        pty_.close();
        if (clearAtOnce) {
            port.ClearInput();
            bool ok = true;
            QVERIFY(port.Input(&ok).isEmpty());
            QVERIFY(!port.Output(QByteArray("x")));
        }
        QTRY_VERIFY(!port.PortOpen());
        QTest::qWait(200);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!port.Output(QByteArray("x")));
    }
};

QTEST_MAIN(TstSerialPort)
#include "tst_serialport.moc"
