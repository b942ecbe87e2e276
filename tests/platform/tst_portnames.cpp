// Which device a COM number opens, on Windows and elsewhere: the settings'
// "[Ports]" mapping, found and read without regard to case, else the
// system's own name; and which device names a port may be opened with.

#include "TestSettings.h"
#include "platform/SerialPort.h"

#include <QtTest>

using Layer = SerialPort::Layer;
// Checks how SerialPort maps a COM number to a device name and which names it accepts for opening.
// Every case passes an explicit Layer, so the Windows and the Unix rules both run on any host.
// DeviceForCom looks up the number in the settings' "[Ports]" section, matching the key in any
// case. With no entry it builds COMn on Windows or /dev/ttyS(n-1) elsewhere. UsableDeviceName then
// judges a name for the given layer, and this declaration lets Layer sit in a data column.
Q_DECLARE_METATYPE(SerialPort::Layer)

class TstPortNames : public QObject
{
    Q_OBJECT

private slots:
    void deviceForCom_data()
    {
        QTest::addColumn<Layer>("layer");
        QTest::addColumn<QByteArray>("ports"); // the "[Ports]" section's lines
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("device");
        const Layer win = Layer::Windows;
        const Layer elsewhere = Layer::Unix;
        QTest::newRow("Windows COM1") << win << QByteArray() << 1 << "COM1";
        QTest::newRow("Windows COM10") << win << QByteArray() << 10 << "COM10";
        QTest::newRow("Windows COM3 mapped to COM14") << win << QByteArray("COM3=COM14\n") << 3 << "COM14";
        // Only an upper-case "COM" gets the device prefix that COM10 on needs.
        QTest::newRow("Windows lower-case com12") << win << QByteArray("COM3=com12\n") << 3 << "COM12";
        // On Windows the prefix in any case becomes upper-case "COM", so "Com2" yields "COM2".
        QTest::newRow("Windows mixed-case Com2") << win << QByteArray("COM3=Com2\n") << 3 << "COM2";
        QTest::newRow("Windows lower-case key") << win << QByteArray("com4=COM14\n") << 4 << "COM14";
        // The raw settings text doubles each backslash, which reading undoes. The expected device
        // is the single-backslash path, kept without upper-casing.
        QTest::newRow("Windows device path as it is")
            << win << QByteArray("COM3=\\\\\\\\.\\\\com15\n") << 3 << "\\\\.\\com15";
        QTest::newRow("Windows other port unmapped") << win << QByteArray("COM3=COM14\n") << 4 << "COM4";
        // Elsewhere COM n maps to /dev/ttyS(n-1), so COM1 is ttyS0 and COM10 is ttyS9.
        QTest::newRow("Linux COM1") << elsewhere << QByteArray() << 1 << "/dev/ttyS0";
        QTest::newRow("Linux COM10") << elsewhere << QByteArray() << 10 << "/dev/ttyS9";
        QTest::newRow("Linux mapped") << elsewhere << QByteArray("COM3=/dev/ttyUSB0\n") << 3 << "/dev/ttyUSB0";
        QTest::newRow("Linux lower-case key") << elsewhere << QByteArray("com3=/dev/ttyUSB1\n") << 3 << "/dev/ttyUSB1";
        // The quotes are removed on reading and the blanks inside them trimmed, leaving the bare
        // path.
        QTest::newRow("Linux blanks around") << elsewhere << QByteArray("COM2=\" /dev/ttyACM0 \"\n") << 2 << "/dev/ttyACM0";
        // A Windows name means nothing here: left as it is, and refused below.
        QTest::newRow("Linux com12 as it is") << elsewhere << QByteArray("COM3=com12\n") << 3 << "com12";
    }
    void deviceForCom()
    {
        QFETCH(Layer, layer);
        QFETCH(QByteArray, ports);
        QFETCH(int, number);
        QFETCH(QString, device);
        TestSettings settings;
        // The row's bytes follow a "[Ports]" header, so an empty row leaves the section empty and
        // the default names apply. Reopening makes the lookup read the newly written text.
        settings.writeRaw("[Ports]\n" + ports);
        settings.reopen();
        QCOMPARE(SerialPort::DeviceForCom(number, layer), device);
    }

    void usableDeviceNames_data()
    {
        QTest::addColumn<Layer>("layer");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("usable");
        const Layer win = Layer::Windows;
        const Layer elsewhere = Layer::Unix;
        QTest::newRow("Windows COM1") << win << "COM1" << true;
        QTest::newRow("Windows COM14") << win << "COM14" << true;
        QTest::newRow("Windows device path") << win << "\\\\.\\COM15" << true;
        // fromLatin1 with an explicit length of 6 keeps the embedded NUL and the "x" after it,
        // which a plain literal would cut off.
        QTest::newRow("Windows NUL") << win << QString::fromLatin1("COM1\0x", 6) << false;
        // The literal is split so that "1" is not taken as another hex digit of the \x01 escape.
        QTest::newRow("Windows control character") << win << "COM\x01" "1" << false;
        QTest::newRow("Windows empty") << win << "" << false;
        QTest::newRow("Linux absolute") << elsewhere << "/dev/ttyUSB0" << true;
        // A Windows-style COM14 is refused on Unix, which is the refusal the com12 mapping above
        // relies on.
        QTest::newRow("Linux COM14") << elsewhere << "COM14" << false;
        // The ESC control character in the name makes it unusable.
        QTest::newRow("Linux escape") << elsewhere << "/dev/\x1b[2J" << false;
        // A 256-character name is refused on length alone, since each of its characters is an
        // ordinary letter.
        QTest::newRow("too long") << win << QString(256, QLatin1Char('C')) << false;
    }
    void usableDeviceNames()
    {
        QFETCH(Layer, layer);
        QFETCH(QString, device);
        QFETCH(bool, usable);
        QCOMPARE(SerialPort::UsableDeviceName(device, layer), usable);
    }
};

QTEST_MAIN(TstPortNames)
#include "tst_portnames.moc"
