// The simulated ECU checked from the slave side of its pty, with plain
// descriptors: what every other test trusts it to do on the wire.

#include "DeviceLink.h"
#include "simecu/SimCommandLine.h"
#include "simecu/SimEcu.h"
#include "simecu/SimState.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using sim::SimEcu;

namespace {

// A link of the test's own to the simulator's pty, so that every device
// name a test opens is this program's alone.
SimEcu::Options ownLink(SimEcu::Options options = {})
{
    // Only the link path is replaced; every other option the caller set, such as baud or wireTime,
    // passes through to the simulator unchanged.
    options.linkPath = DeviceLink("ecu");
    return options;
}

// The program's end of the line.
class Slave
{
public:
    explicit Slave(const QString &path, speed_t speed = B9600)
    {
        // O_NOCTTY keeps the pty from becoming this process's controlling terminal, and O_NONBLOCK
        // lets waitAndRead drain whatever poll reports without ever blocking in read.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Speed is set only on a descriptor that opened; otherwise why_ keeps the path and the
        // errno text, which the tests print through QVERIFY2.
        if (fd_ >= 0)
            setSpeed(speed);
        else
            why_ = path.toUtf8() + ": " + std::strerror(errno);
    }
    ~Slave()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // Why the open failed, for the test's message.
    const char *why() const { return why_.constData(); }
    int fd() const { return fd_; }

    // Raw mode turns off the line discipline's own echo and CR/LF translation, so the bytes
    // compared are exactly the simulator's; the speed set here is what baudFilter reads back as
    // programBaud.
    void setSpeed(speed_t speed)
    {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    // QVERIFY2 and QCOMPARE return from send itself, not from the calling test, so a failure is
    // recorded and the test carries on to its next check.
    void send(const QByteArray &bytes)
    {
        QVERIFY2(fd_ >= 0, why());
        // One write must take the whole line; a short write fails the comparison.
        QCOMPARE(::write(fd_, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }

    // Reads until want bytes have come or the time is up, then a little
    // longer, so that bytes beyond what was expected show too.
    QByteArray read(int want, int timeoutMs = 5000)
    {
        // Example: read(8) returns as soon as 8 bytes have come, or after 5 s, and then listens
        // 100 ms more, so an extra byte after the expected ones makes an exact comparison fail.
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Each wait gets only the time left, so the first phase never runs much past timeoutMs.
        while (got.size() < want && t.elapsed() < timeoutMs)
            waitAndRead(got, int(timeoutMs - t.elapsed()));
        QElapsedTimer extra;
        extra.start();
        // The extra phase always runs its full 100 ms, even when nothing more comes.
        while (extra.elapsed() < 100)
            waitAndRead(got, int(100 - extra.elapsed()));
        return got;
    }

    // An empty expectation means silence is wanted: talk then waits 500 ms for a single byte, so
    // any reply at all still shows in the result.
    QByteArray talk(const QByteArray &line, const QByteArray &expected)
    {
        send(line);
        return read(expected.isEmpty() ? 1 : int(expected.size()), expected.isEmpty() ? 500 : 5000);
    }

private:
    void waitAndRead(QByteArray &got, int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        // std::max guards against a negative timeout when the elapsed time has just passed the
        // limit; a timeout, a poll error or events without POLLIN all return without reading.
        if (::poll(&p, 1, std::max(ms, 0)) <= 0 || !(p.revents & POLLIN))
            return;
        char buf[512];
        // At most 512 bytes per call; a result of 0 or -1 (nothing there on the non-blocking
        // descriptor) appends nothing, and the caller's loop tries again.
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
    }

    int fd_ = -1;
    QByteArray why_;
};

// Default identity of the simulator; the expected replies below are built from its fields, so they
// follow whatever defaults SimIdentity holds.
const sim::SimIdentity kId;
// The RSN reply: status OK, then serial number and pilot name, ended by a carriage return.
const QByteArray kRsnReply = "1,RSN,OK," + kId.serNo.toLatin1() + ',' + kId.pilotName.toLatin1() + '\r';
// The RTY reply: status OK and seven identity fields joined by commas in this order, ended by a
// carriage return.
const QByteArray kRtyReply = QStringList{QStringLiteral("1,RTY,OK"), kId.typeText, kId.version, kId.lastRunTime,
                                         kId.totalOpTime, kId.serNo, kId.engineType}
                                 .join(QLatin1Char(','))
                                 .toLatin1()
    + '\r';

// Tags for faults_data's int column; faults() maps each one to the simulator setter that produces
// it.
enum Fault { None, NoEcho, CorruptEcho, EchoOnly, CutReply, StatusAll, CrLf, Silent, FixedReply, SilentReply };

} // namespace

class TestSimEcu : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each slot with a _data partner once per row that partner adds.
    void transaction_data();
    void transaction();
    void multiAddress();
    void writesChangeTheEcu();
    void faults_data();
    void faults();
    void replyDelay();
    void logDump();
    void handlerMayCallBack();
    void receivedLog();
    void hangUpUnplugPlugIn();
    void baudFilter();
    void wireTime();
    void modemDialog();
    void modemFaults();
    void liveReplies();
    void engineFollowsRemoteControl();
    void engineRunsOnlyWhenTold_data();
    void engineRunsOnlyWhenTold();
    void stateSurvivesARestart();
};

void TestSimEcu::transaction_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");
    // Each row pairs the bytes sent with everything expected back: the echo of the line as the
    // simulator took it, then its reply.
    QTest::newRow("identity") << QByteArray("1,RTY,1\r")
                              << QByteArray("1,RTY,1\r" + kRtyReply);
    // A lone carriage return is the probe: no echo, only the HS status line.
    QTest::newRow("probe: no echo") << QByteArray("\r") << QByteArray("1,HS,DF\r");
    // The echo ends at the carriage return; the line feed after it is neither echoed nor answered
    // as a line of its own.
    QTest::newRow("line feed is no terminator") << QByteArray("1,RSN,1\r\n") << QByteArray("1,RSN,1\r" + kRsnReply);
    QTest::newRow("menu info") << QByteArray("1,RMI, 0\r") << QByteArray("1,RMI, 0\r1,RMI,OK,4,0,4\r");
    QTest::newRow("menu out of range") << QByteArray("1,RMI, 9\r") << QByteArray("1,RMI, 9\r1,RMI,NA\r");
    QTest::newRow("parameter") << QByteArray("1,RPL, 0, 1\r")
                               << QByteArray("1,RPL, 0, 1\r1,RPL,OK,120000,80000,160000,RPM Maximum,1,0\r");
    QTest::newRow("fraction, not changeable") << QByteArray("1,RPL, 1, 2\r")
                                              << QByteArray("1,RPL, 1, 2\r1,RPL,OK,0,0,2000,FuelFlow ml/min,0,0\r");
    QTest::newRow("list item") << QByteArray("1,RPS, 0, 3, 2\r") << QByteArray("1,RPS, 0, 3, 2\r1,RPS,OK,Kero\r");
    QTest::newRow("unknown parameter") << QByteArray("1,RPA, 0, 40\r") << QByteArray("1,RPA, 0, 40\r1,RPA,NA\r");
    QTest::newRow("write out of range") << QByteArray("1,WPA, 0, 0,10\r") << QByteArray("1,WPA, 0, 0,10\r1,WPA,PR\r");
    QTest::newRow("write locked") << QByteArray("1,WPA, 1, 2,5\r") << QByteArray("1,WPA, 1, 2,5\r1,WPA,PA\r");
    QTest::newRow("unknown command") << QByteArray("1,XYZ,1\r") << QByteArray("1,XYZ,1\r1,XYZ,NA\r");
    // A line to address 0 is echoed and answered with the simulator's own address 1 in the reply.
    QTest::newRow("broadcast") << QByteArray("0,TCO,2\r") << QByteArray("0,TCO,2\r1,TCO,OK\r");
    // A line for another address gets neither echo nor reply, so talk waits 500 ms and expects
    // nothing.
    QTest::newRow("other address") << QByteArray("2,RTY,1\r") << QByteArray();
    QTest::newRow("calibration") << QByteArray("1,RSP,0\r")
                                 << QByteArray("1,RSP,0\r1,RSP,OK,2000,3000,4000,2000,3000,4000\r");
}

void TestSimEcu::transaction()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    // A fresh simulator per row, so a write in one row cannot change what another reads.
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    QVERIFY2(slave.isOpen(), slave.why());
    QCOMPARE(slave.talk(sent, expected), expected);
}

void TestSimEcu::multiAddress()
{
    SimEcu ecu(ownLink());
    ecu.setAddress(3);
    Slave slave(ecu.devicePath());
    // The echo keeps the leading space as sent; mid(1) drops the "1" that starts kRsnReply, so the
    // reply carries address 3.
    const QByteArray expected = " 3,RSN,1\r3" + kRsnReply.mid(1);
    QCOMPARE(slave.talk(" 3,RSN,1\r", expected), expected);
    // Address 1 is no longer this simulator's, so it stays silent.
    QCOMPARE(slave.talk("1,RSN,1\r", QByteArray()), QByteArray());
    QCOMPARE(slave.talk("\r", "3,HS,DF\r"), QByteArray("3,HS,DF\r"));
}

void TestSimEcu::writesChangeTheEcu()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    // The result is not compared here; the next checks look at the simulator's state directly.
    slave.talk("1,WPA, 2, 1,0.50\r", "1,WPA, 2, 1,0.50\r1,WPA,OK\r");
    // Written as "0.50", the value is stored and read back as "0.5".
    QCOMPARE(ecu.menus()[2].params[1].value, QStringLiteral("0.5"));
    QCOMPARE(slave.talk("1,RPA, 2, 1\r", "1,RPA, 2, 1\r1,RPA,OK,0.5\r"),
             QByteArray("1,RPA, 2, 1\r1,RPA,OK,0.5\r"));
    // The empty field after the serial number clears the pilot name.
    slave.talk("1,WSN,815,\r", "1,WSN,815,\r1,WSN,OK\r");
    QCOMPARE(ecu.identity().serNo, QStringLiteral("815"));
    QCOMPARE(ecu.identity().pilotName, QString());
}

void TestSimEcu::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("expected");
    // Each row names one setting and the bytes that the line "1,RSN,1" then gets.
    QTest::newRow("no echo") << int(NoEcho) << kRsnReply;
    QTest::newRow("corrupt echo") << int(CorruptEcho) << QByteArray("1,R#N,1\r" + kRsnReply);
    QTest::newRow("echo only") << int(EchoOnly) << QByteArray("1,RSN,1\r");
    // cutNextReply(11) sends only the first 11 bytes of the reply after the full echo, with no
    // carriage return.
    QTest::newRow("cut reply") << int(CutReply) << QByteArray("1,RSN,1\r1,RSN,OK,47");
    QTest::newRow("status for all") << int(StatusAll) << QByteArray("1,RSN,1\r1,RSN,UC\r");
    // Every line, the echo too, ends in CR LF instead of a lone CR.
    QTest::newRow("CR LF") << int(CrLf) << QByteArray("1,RSN,1\r\n" + kRsnReply.chopped(1) + "\r\n");
    QTest::newRow("silent") << int(Silent) << QByteArray();
    // The empty last field of the fixed reply leaves a trailing comma.
    QTest::newRow("fixed reply") << int(FixedReply) << QByteArray("1,RSN,1\r1,RSN,DF,a,\r");
    QTest::newRow("silent reply") << int(SilentReply) << QByteArray("1,RSN,1\r");
}

void TestSimEcu::faults()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, expected);
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    switch (fault) {
    case NoEcho: ecu.setNoEcho(true); break;
    case CorruptEcho: ecu.corruptEchoes(1); break;
    case EchoOnly: ecu.setEchoWithoutReply(true); break;
    case CutReply: ecu.cutNextReply(11); break;
    case StatusAll: ecu.setStatusForAll(QStringLiteral("UC")); break;
    case CrLf: ecu.setCrLf(true); break;
    case Silent: ecu.setSilent(true); break;
    case FixedReply: {
        sim::SimReply r;
        r.status = QStringLiteral("DF");
        r.fields = QStringList{QStringLiteral("a"), QString()};
        ecu.setReply(QStringLiteral("1,RSN,1"), r);
        break;
    }
    case SilentReply: {
        sim::SimReply r;
        r.silent = true;
        // Keyed by the command alone rather than the whole line, as FixedReply is; the echo still
        // goes out but the reply does not.
        ecu.setReply(QStringLiteral("RSN"), r);
        break;
    }
    default: break;
    }
    QCOMPARE(slave.talk("1,RSN,1\r", expected), expected);
    // One-shot faults are spent; the probe is answered unless all is silent.
    if (fault == CorruptEcho || fault == CutReply)
        QCOMPARE(slave.talk("1,RSN,1\r", "1,RSN,1\r" + kRsnReply), QByteArray("1,RSN,1\r" + kRsnReply));
    const QByteArray probe = fault == Silent ? QByteArray()
        : fault == CrLf ? QByteArray("1,HS,DF\r\n") : QByteArray("1,HS,DF\r");
    QCOMPARE(slave.talk("\r", probe), probe);
    // The probe is an empty line and is not counted among command lines; the one-shot rows sent
    // their command twice, hence 2.
    QCOMPARE(ecu.commandLines().size(), fault == CorruptEcho || fault == CutReply ? 2 : 1);
}

void TestSimEcu::replyDelay()
{
    SimEcu ecu(ownLink());
    // The delay applies to the reply only, not to the echo.
    ecu.setReplyDelayMs(600);
    Slave slave(ecu.devicePath());
    QElapsedTimer t;
    t.start();
    slave.send("1,RSN,1\r");
    QCOMPARE(slave.read(8), QByteArray("1,RSN,1\r")); // the echo does not wait
    QCOMPARE(slave.read(int(kRsnReply.size())), kRsnReply);
    // 550 rather than 600 leaves room for timer granularity.
    QVERIFY2(t.elapsed() >= 550, qPrintable(QString::number(t.elapsed())));
}

void TestSimEcu::logDump()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    // Maps one command line to its data lines; the dump is the echo, each data line with its own
    // CR, then the HS OK end line.
    ecu.setLogDump(QStringLiteral("1,RLG,1"), {QStringLiteral("12,300"), QStringLiteral("13,310")});
    const QByteArray full = "1,RLG,1\r12,300\r13,310\r1,HS,OK\r";
    QCOMPARE(slave.talk("1,RLG,1\r", full), full);
    // Drops the end line from later dumps.
    ecu.setDumpWithoutEnd(true);
    const QByteArray cut = "1,RLG,1\r12,300\r13,310\r";
    QCOMPARE(slave.talk("1,RLG,1\r", cut), cut);

    // The echo and the first lines of a dump go out before the rest is
    // made: how fast the simulator builds lines never delays an echo (all
    // five million lines would take many seconds to make).
    ecu.setDumpWithoutEnd(false);
    // Five million data lines for XLO, made as they are sent.
    ecu.setLogDumpDataLines(5000000);
    QElapsedTimer t;
    t.start();
    slave.send("1,XLO,1\r");
    const QByteArray start = "1,XLO,1\r" + SimEcu::LogDumpLine(0, 5000000).toLatin1() + '\r';
    // Only the prefix is compared, because more dump lines follow it.
    QCOMPARE(slave.read(int(start.size()), 5000).left(start.size()), start);
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
}

void TestSimEcu::handlerMayCallBack()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    // The handler calls back into the simulator while it is building its reply; args.value(0) is "
    // 7", trimmed to "7", and the status left unset comes out as OK.
    ecu.setHandler(QStringLiteral("RXY"), [&ecu](const QStringList &args) {
        sim::SimReply r;
        r.fields = QStringList{args.value(0).trimmed(), ecu.identity().serNo};
        return r;
    });
    const QByteArray expected = "1,RXY, 7\r1,RXY,OK,7," + kId.serNo.toLatin1() + '\r';
    QCOMPARE(slave.talk("1,RXY, 7\r", expected), expected);
}

void TestSimEcu::receivedLog()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    slave.talk("\r", "1,HS,DF\r");
    slave.talk("2,RTY,1\r", QByteArray());
    slave.talk("1,RSN,1\r", "1,RSN,1\r" + kRsnReply);
    // lines() keeps every line received, the empty probe and the line for address 2 included.
    QCOMPARE(ecu.lines(), (QStringList{QString(), QStringLiteral("2,RTY,1"), QStringLiteral("1,RSN,1")}));
    // commandLines() leaves out only the empty probe.
    QCOMPARE(ecu.commandLines(), (QStringList{QStringLiteral("2,RTY,1"), QStringLiteral("1,RSN,1")}));
    const auto received = ecu.received();
    // Receive times never go backwards.
    QVERIFY(received[0].ms <= received[1].ms && received[1].ms <= received[2].ms);
    ecu.clearReceived();
    QVERIFY(ecu.lines().isEmpty());
}

void TestSimEcu::hangUpUnplugPlugIn()
{
    QTemporaryDir dir;
    SimEcu::Options options;
    // A link in a temporary directory, so the test can check that the symlink comes and goes.
    options.linkPath = dir.filePath(QStringLiteral("ttyECU"));
    auto ecu = std::make_unique<SimEcu>(options);
    QCOMPARE(ecu->devicePath(), options.linkPath);
    // The device path is the link, pointing at the pty's slave side.
    QCOMPARE(QFileInfo(options.linkPath).symLinkTarget(), ecu->slavePath());
    {
        Slave slave(ecu->devicePath());
        slave.talk("1,WSN,9,Ann\r", "1,WSN,9,Ann\r1,WSN,OK\r");
        ecu->hangUp();
        // A hung-up tty reads as end of file and refuses writes.
        pollfd p{slave.fd(), POLLIN, 0};
        // After hangUp, poll reports the descriptor at once with POLLHUP.
        QCOMPARE(::poll(&p, 1, 1000), 1);
        QVERIFY(p.revents & POLLHUP);
        char c = 0;
        QVERIFY(::read(slave.fd(), &c, 1) <= 0);
        QCOMPARE(::write(slave.fd(), "\r", 1), ssize_t(-1));
        QCOMPARE(errno, EIO);
    }
    // Closing and reopening the program's side is no hang-up.
    ecu->plugIn();
    { Slave first(ecu->devicePath()); }
    Slave slave(ecu->devicePath());
    QCOMPARE(slave.talk("1,RSN,1\r", "1,RSN,1\r1,RSN,OK,9,Ann\r"), QByteArray("1,RSN,1\r1,RSN,OK,9,Ann\r"));

    ecu->unplug();
    // unplug removes the link; plugIn puts it back at the same slave path.
    QVERIFY(!QFileInfo(options.linkPath).isSymLink());
    ecu->plugIn();
    QCOMPARE(QFileInfo(options.linkPath).symLinkTarget(), ecu->slavePath());
    // Destroying the simulator removes the link too.
    ecu.reset();
    QVERIFY(!QFileInfo(options.linkPath).isSymLink());
}

void TestSimEcu::baudFilter()
{
    SimEcu::Options options;
    options.baud = 19200;
    SimEcu ecu(ownLink(options));
    // The program's side runs at 9600 while the simulator listens at 19200.
    Slave slave(ecu.devicePath(), B9600);
    QCOMPARE(ecu.programBaud(), 9600);
    // At a mismatched speed the probe is neither answered nor recorded.
    QCOMPARE(slave.talk("\r", QByteArray()), QByteArray());
    slave.setSpeed(B19200);
    QCOMPARE(ecu.programBaud(), 19200);
    QCOMPARE(slave.talk("\r", "1,HS,DF\r"), QByteArray("1,HS,DF\r"));
    // Only the probe sent at the matching speed was logged.
    QVERIFY(ecu.lines() == QStringList{QString()});
}

void TestSimEcu::wireTime()
{
    SimEcu::Options options;
    options.wireTime = true;
    SimEcu ecu(ownLink(options));
    Slave slave(ecu.devicePath(), B1200);
    const QByteArray expected = "1,RTY,1\r" + kRtyReply;
    QElapsedTimer t;
    t.start();
    slave.send("1,RTY,1\r");
    QCOMPARE(slave.read(int(expected.size())), expected);
    // 8 bytes in and the rest out, ten bits each; only the lower bound is
    // safe to check on a loaded machine.
    const qint64 wireMs = (8 + expected.size()) * 10 * 1000 / 1200;
    QVERIFY2(t.elapsed() >= wireMs * 9 / 10, qPrintable(QStringLiteral("%1 < %2").arg(t.elapsed()).arg(wireMs)));
}

void TestSimEcu::modemDialog()
{
    SimEcu ecu(ownLink());
    ecu.setModemNetworkAddress(QStringLiteral("3"));
    ecu.setModemModuleAddress(QStringLiteral("4711"));
    Slave slave(ecu.devicePath());
    // "+++" without a carriage return enters command mode and is answered OK.
    QCOMPARE(slave.talk("+++", "OK\r"), QByteArray("OK\r"));
    QVERIFY(ecu.modemInCommandMode());
    // ATHP and ATDT without an argument read the addresses; with one they set them, "00012" stored
    // as "12".
    const QList<QPair<QByteArray, QByteArray>> dialog = {
        {"ATHP\r", "3\r"},     {"ATDT\r", "4711\r"},  {"ATHP 5\r", "OK\r"}, {"ATDT 00012\r", "OK\r"},
        {"ATHP 7\r", "ERROR\r"}, {"ATSY A\r", "OK\r"}, {"ATXX\r", "ERROR\r"},
    };
    for (const auto &step : dialog)
        QCOMPARE(slave.talk(step.first, step.second), step.second);
    QCOMPARE(ecu.modemNetworkAddress(), QStringLiteral("5"));
    QCOMPARE(ecu.modemModuleAddress(), QStringLiteral("12"));
    // Until ATWR the committed addresses keep their earlier values.
    QCOMPARE(ecu.committedModemNetworkAddress(), QStringLiteral("3"));
    QCOMPARE(slave.talk("ATWR\r", "OK\r"), QByteArray("OK\r"));
    QCOMPARE(ecu.committedModemModuleAddress(), QStringLiteral("12"));
    // ATCN leaves command mode; after it ECU lines are echoed and answered again.
    QCOMPARE(slave.talk("ATCN\r", "OK\r"), QByteArray("OK\r"));
    QVERIFY(!ecu.modemInCommandMode());
    QCOMPARE(slave.talk("1,RSN,1\r", "1,RSN,1\r" + kRsnReply), QByteArray("1,RSN,1\r" + kRsnReply));
    QCOMPARE(ecu.lines().first(), QStringLiteral("+++"));
}

void TestSimEcu::modemFaults()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    // The named modem command gets no reply and has no effect; an empty name ends the silencing.
    ecu.silenceModemCommand(QStringLiteral("ATCN"));
    slave.talk("+++", "OK\r");
    QCOMPARE(slave.talk("ATCN\r", QByteArray()), QByteArray());
    QVERIFY(ecu.modemInCommandMode());
    ecu.silenceModemCommand(QString());
    slave.talk("ATCN\r", "OK\r");

    // Without a modem "+++" is just three bytes of a line nobody answers.
    ecu.setModemAttached(false);
    // With no modem, "+++" is not taken as an escape; its bytes join the next line, recorded as
    // "+++ATHP".
    QCOMPARE(slave.talk("+++", QByteArray()), QByteArray());
    // The quiet line after "+++" that a modem takes for its escape: the
    // pause itself is the point here.
    QTest::qWait(300);
    QCOMPARE(slave.talk("ATHP\r", QByteArray()), QByteArray());
    QCOMPARE(ecu.lines().last(), QStringLiteral("+++ATHP"));
}

void TestSimEcu::liveReplies()
{
    SimEcu ecu(ownLink());
    // Frozen, stepping the engine leaves the live values as set, so two RAC reads agree.
    ecu.setEngineFrozen(true);
    sim::SimLive live;
    live.rpm = 51234;
    live.egt = 612;
    live.pumpVoltage = 1.25;
    live.state = sim::EngineState::Running;
    live.throttlePercent = -40;
    live.setRpm = 52000;
    live.shaftRpm = 2561;
    live.airSpeed = 120.5;
    live.fuelFlow = 310;
    live.restFuel = 1800;
    live.batteryVoltage = 7.4;
    live.runTime = 95;
    live.batteryRaw = 1023;
    ecu.setLiveValues(live);
    // The six calibration values that RSP returns in this order.
    ecu.setRcCalibration({1800, 3000, 4200, 2000, 3000, 4000});
    Slave slave(ecu.devicePath());
    const QList<QPair<QByteArray, QByteArray>> replies = {
        {"1,RAC,1", "1,RAC,OK,51234,612,1.25,7,-40"}, // 7: "RUN..."
        {"1,RAC,1", "1,RAC,OK,51234,612,1.25,7,-40"}, // frozen: no step
        {"1,RS1,1", "1,RS1,OK,52000,51234,2561"},
        {"1,RSS,0", "1,RSS,OK,0,0,120.5"},
        {"1,RFI,0", "1,RFI,OK,310,1800,52000,7.40,95"},
        {"1,RSY,0", "1,RSY,OK,512,380,1023,0,1500,1100"}, // the converters, battery at 5
        {"1,RSP,0", "1,RSP,OK,1800,3000,4200,2000,3000,4000"},
    };
    for (const auto &r : replies) {
        const QByteArray expected = r.first + '\r' + r.second + '\r';
        QCOMPARE(slave.talk(r.first + '\r', expected), expected);
    }
}

void TestSimEcu::engineFollowsRemoteControl()
{
    SimEcu ecu(ownLink());
    Slave slave(ecu.devicePath());
    // Each command must be echoed and answered OK; mid(2, 3) takes the command name, "WTH" from
    // "1,WTH,2000".
    auto command = [&slave](const QByteArray &line) {
        const QByteArray expected = line + '\r' + "1," + line.mid(2, 3) + ",OK\r";
        QCOMPARE(slave.talk(line + '\r', expected), expected);
    };
    // Pulses without remote control start nothing.
    command("1,WTH,2000");
    command("1,WTH,4000");
    ecu.stepEngine();
    QCOMPARE(ecu.liveValues().state, int(sim::EngineState::Off));

    // The pulse start sequence: low stick, then full throttle.
    command("1,WSM,1");
    command("1,WTH,2000");
    command("1,WAU,3000");
    command("1,WTH,4000");
    QCOMPARE(ecu.liveValues().state, int(sim::EngineState::Ignition));
    command("1,WTH,3000");
    // Sixty steps take the engine to Running, with rpm within 2000 of 35000.
    ecu.stepEngine(60);
    sim::SimLive live = ecu.liveValues();
    QCOMPARE(live.state, int(sim::EngineState::Running));
    QVERIFY(qAbs(live.rpm - 35000) < 2000);
    const double idleEgt = live.egt;

    // The rpm setpoint raises speed past 115000 within 30 steps, and EGT with it.
    command("1,WRP,120000");
    ecu.stepEngine(30);
    live = ecu.liveValues();
    QVERIFY(live.rpm > 115000);
    QVERIFY(live.egt > idleEgt + 100);
    QCOMPARE(ecu.lastRpmSetpoint(), 120000);
    QCOMPARE(ecu.lastAuxPulse(), 3000);
    QVERIFY(ecu.remoteControlOn());

    // TCO 0 goes through SlowDown after one step to Off after 40 more, with rpm exactly zero.
    command("1,TCO,0");
    ecu.stepEngine();
    QCOMPARE(ecu.liveValues().state, int(sim::EngineState::SlowDown));
    ecu.stepEngine(40);
    QCOMPARE(ecu.liveValues().state, int(sim::EngineState::Off));
    QCOMPARE(ecu.liveValues().rpm, 0.0);

    // TCO 1 goes straight to Ignition without a step.
    command("1,TCO,1");
    QCOMPARE(ecu.liveValues().state, int(sim::EngineState::Ignition));
    QCOMPARE(ecu.lastTco(), 1);
    // The service fields are kept as the strings sent.
    command("1,SER,18,0,2853");
    QCOMPARE(ecu.control().service, (QStringList{"18", "0", "2853"}));
    // A wrong guard is refused and changes nothing.
    const QByteArray refused = QByteArray("1,SER,18,1,1234\r1,SER,PA\r");
    // PA refuses the line whose second and third fields differ, and the stored fields stay as they
    // were.
    QCOMPARE(slave.talk("1,SER,18,1,1234\r", refused), refused);
    QCOMPARE(ecu.control().service, (QStringList{"18", "0", "2853"}));
}

// The simulator program's engine stands still until the program starts it
// and stays still once stopped; its own cycle runs only when asked for.
void TestSimEcu::engineRunsOnlyWhenTold_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("cycles");
    QTest::newRow("as the demo starts it")
        << QStringList{"simecu", "--link", "/tmp/x", "--bench", "/tmp"} << false;
    QTest::newRow("--cycle") << QStringList{"simecu", "--cycle"} << true;
}

void TestSimEcu::engineRunsOnlyWhenTold()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, cycles);
    sim::SimProgramOptions options;
    QString error;
    QString help;
    // Parses the arguments into the simulator options; error holds the reason on failure.
    QVERIFY2(sim::ParseSimArguments(arguments, options, error, help), qPrintable(error));
    options.ecu.linkPath = DeviceLink("ecu");
    SimEcu ecu(options.ecu);
    ecu.setDemoCycle(options.demoCycle);
    const int off = sim::EngineState::Off;
    // 40 steps: 10 s of polls, more than the cycle's 3 s standing.
    auto standsStill = [&ecu, off] {
        for (int i = 0; i < 40; ++i) {
            ecu.stepEngine();
            if (ecu.liveValues().state != off || ecu.liveValues().rpm != 0)
                return false;
        }
        return true;
    };
    // With --cycle the engine must move within those 40 steps; nothing more is checked.
    if (cycles) {
        QVERIFY(!standsStill());
        return;
    }
    QVERIFY(standsStill());

    Slave slave(ecu.devicePath());
    // TCO 1 alone, without remote control, starts the engine; it reaches state 7 within 60 steps
    // and holds it for 600 more.
    slave.talk("1,TCO,1\r", "1,TCO,1\r1,TCO,OK\r");
    ecu.stepEngine(60);
    QCOMPARE(ecu.liveValues().state, 7); // "RUN..."
    // Running on, without remote control, as long as nobody stops it.
    ecu.stepEngine(600);
    QCOMPARE(ecu.liveValues().state, 7);
    // TCO 0 brings it to Off within 40 steps, after which it stays still again.
    slave.talk("1,TCO,0\r", "1,TCO,0\r1,TCO,OK\r");
    ecu.stepEngine(40);
    QCOMPARE(ecu.liveValues().state, off);
    QVERIFY(standsStill());
}

void TestSimEcu::stateSurvivesARestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ecu.ini"));
    {
        SimEcu ecu(ownLink());
        // No state file exists yet, so loading fails and the defaults stay.
        QVERIFY(!sim::loadSimState(ecu, path));
        Slave slave(ecu.devicePath());
        slave.talk("1,WSN,1234,Bo\r", "1,WSN,1234,Bo\r1,WSN,OK\r");
        slave.talk("1,WPA, 1, 3,0.8\r", "1,WPA, 1, 3,0.8\r1,WPA,OK\r");
        QVERIFY(sim::saveSimState(ecu, path));
    }
    SimEcu ecu(ownLink());
    QVERIFY(sim::loadSimState(ecu, path));
    QCOMPARE(ecu.identity().serNo, QStringLiteral("1234"));
    QCOMPARE(ecu.identity().pilotName, QStringLiteral("Bo"));
    QCOMPARE(ecu.menus()[1].params[3].value, QStringLiteral("0.8"));
    // An untouched value keeps its default after the round trip.
    QCOMPARE(ecu.menus()[0].params[1].value, QStringLiteral("120000"));
}

// A QCoreApplication main, as the tests need no widgets.
QTEST_GUILESS_MAIN(TestSimEcu)
#include "tst_simecu.moc"
