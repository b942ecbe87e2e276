#pragma once
// A simulated engine control unit on a pseudo-terminal. The program opens the
// pty's slave side through the same serial-port code as a real COM port; the
// simulator runs on its own thread on the master side, echoes every line,
// replies as the ECU does and injects the faults the link must survive.
//
// Thread safety: every public member may be called from the test's thread
// while the simulator thread runs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sim {

struct SimParam
{
    QString name;
    QString value;          // as the ECU spells it in RPL/RPA replies
    double min = 0;
    double max = 0;
    bool changeable = true;
    bool isList = false;
    QStringList items;      // list parameters: item texts 0..max
};

struct SimMenu
{
    QList<SimParam> params;
    int privilegedCount = -1; // RMI field 5; -1: same as params.size()
};

struct SimIdentity
{
    QString typeText = QStringLiteral("KVT-ECU IV-r");
    QString version = QStringLiteral("8.2");
    QString lastRunTime = QStringLiteral("125");
    QString totalOpTime = QStringLiteral("5321");
    QString serNo = QStringLiteral("4711");
    QString engineType = QStringLiteral("KJ80");
    QString pilotName = QStringLiteral("Pilot");
};

// A reply the simulator sends: status text and data fields (after address,
// tag and status).
struct SimReply
{
    QString status = QStringLiteral("OK");
    QStringList fields;
    bool silent = false; // echo, but no reply line at all
    int delayMs = -1;    // waits this long after the echo before the reply (-1: as set for all)
    QString tag = {};    // the reply's tag (empty: the command's own mnemonic)

    static SimReply ok(const QStringList &fields = {})
    {
        SimReply r;
        r.fields = fields;
        return r;
    }
    // A reply with another status ("PA", "PR", "NA", ...) and no data.
    static SimReply refused(const char *code)
    {
        SimReply r;
        r.status = QString::fromLatin1(code);
        return r;
    }
};

// How the ECU answers one line it has received (SimEcu::setLineRule). The
// defaults answer as the ECU's other settings say.
struct SimLineRule
{
    bool lost = false;     // lost on the wire: neither echo nor reply
    bool echo = true;      // false: no echo
    int echoDelayMs = -1;  // silence before the echo (-1: as set for all)
    bool reply = true;     // false: no reply line
    int replyDelayMs = -1; // silence after the echo before the reply (-1: as set for all)
    QString status = {};   // the reply's status instead of its own ("PR": a refusal)
    QString tag = {};      // the reply's tag instead of the line's own
    bool crlf = false;     // echo and reply end with CR LF
};

// Engine states the simulated ECU reports in "RAC" field 6, numbered as the
// program's state table names them ("Ignite...", "acceler.", "RUN...").
namespace EngineState {
enum : int { Off = 0, Ignition = 2, Accelerate = 3, Running = 7, SlowDown = 8 };
}

// What the ECU reports in its live-data replies. The engine model rewrites
// these after every "RAC"; setLiveValues() forces them.
struct SimLive
{
    double rpm = 0;             // RAC 3; RS1 4
    double egt = 20;            // RAC 4
    double pumpVoltage = 0;     // RAC 5
    int state = EngineState::Off; // RAC 6
    double throttlePercent = 0; // RAC 7 (below 0: trim range)
    double setRpm = 0;          // RFI 5; RS1 3
    double shaftRpm = 0;        // RS1 5
    double airSpeed = 0;        // RAI 3; RSS 5
    double setAirSpeed = 0;     // RAI 4
    double distance = 0;        // RAI 5
    double maxSpeed = 0;        // RAI 6
    double avgSpeed = 0;        // RAI 7
    double fuelFlow = 0;        // RFI 3 (ml/min)
    double restFuel = 2500;     // RFI 4 (ml)
    double batteryVoltage = 12.6; // RFI 6
    double runTime = 0;         // RFI 7 (s)
    int batteryRaw = 900;       // RSY 5 (A/D count)
};

// The last remote-control commands the ECU received (-1: none yet).
struct SimControl
{
    int throttlePulse = -1;  // WTH
    int auxPulse = -1;       // WAU
    int rpmSetpoint = -1;    // WRP
    bool remote = false;     // WSM (1: the PC steers)
    int tco = -1;            // TCO
    QStringList service;     // SER arguments: service, value, guard
};

struct SimHardware; // SimHardware.h

class SimEcu
{
public:
    struct Options
    {
        // When set, the simulator makes this path a symbolic link to its pty
        // slave; unplug() removes it and plugIn() points it at a new pty.
        QString linkPath;
        int address = 1;   // answers lines addressed to this number or 0
        qint32 baud = 0;   // listens only at this rate (0: any rate)
        bool wireTime = false; // paces its input and output at the program's rate
        // The guards this ECU demands as the last field of "SER" and "WDF"
        // lines; a wrong or missing guard is refused with "PA".
        QString serviceGuard = QStringLiteral("2853");
        QString resetGuard = QStringLiteral("6170");
        // The ECU's menus from its first answer on (empty: the default nine);
        // an ECU with twelve menus is read in full only by a program whose
        // menu count says so.
        QList<SimMenu> menus;
    };

    SimEcu();
    explicit SimEcu(const Options &options);
    ~SimEcu();
    SimEcu(const SimEcu &) = delete;
    SimEcu &operator=(const SimEcu &) = delete;

    // The path to map a COM number to: the link path if set, else /dev/pts/N.
    QString devicePath() const;
    QString slavePath() const;

    // ---- what went over the wire ----
    struct Line
    {
        qint64 ms;        // milliseconds since the simulator started
        QByteArray bytes; // the line as received, without its terminator
        QString text() const { return QString::fromLatin1(bytes); }
    };
    QList<Line> received() const;     // every line, the empty probe line too
    // Every line the ECU has sent, when its last byte went (terminators
    // dropped: a CR LF line is one line).
    QList<Line> sent() const;
    // Now, on the clock of the record's times.
    qint64 elapsedMs() const;
    QStringList lines() const;        // the same as texts
    QStringList commandLines() const; // without the empty probe lines
    void clearReceived();
    // The baud rate the program has set on the port (read from the pty).
    qint32 programBaud() const;

    // ---- ECU state ----
    void setIdentity(const SimIdentity &identity);
    SimIdentity identity() const; // WSN changes serial number and pilot name
    void setMenus(const QList<SimMenu> &menus);
    QList<SimMenu> menus() const; // WPA changes values
    void setAddress(int address);
    // A fixed reply for a command line, matched exactly first ("1,RAC,1"),
    // then by mnemonic ("RAC"). Overrides the built-in handling.
    void setReply(const QString &lineOrMnemonic, const SimReply &reply);
    void clearReply(const QString &lineOrMnemonic);
    // Lines of a log dump sent after the echo of the given command line; the
    // simulator appends "1,HS,OK" unless dumpWithoutEnd is set.
    void setLogDump(const QString &commandLine, const QStringList &lines);
    // Without a dump set for it, "1,XLO,1" (run log) and "1,SLO,1" (shut-down
    // record) are answered with LogDumpLines of this many data lines (3 at
    // first); the two differ in their first lines and header.
    void setLogDumpDataLines(int dataLines);
    // A dump as the ECU sends it before its end line: two lines, the header,
    // then the data lines, columns separated by one TAB (0: a whole number,
    // 1 rpm, 2 set rpm, 3 EGT, 4 pump voltage, 5 unused, 6 throttle, 7 aux,
    // 8 battery voltage, 9 true air speed, 10 set air speed).
    static QStringList LogDumpLines(int dataLines, bool shutDown = false);
    // Line index of that dump (0 and 1 the lines before the header).
    static QString LogDumpLine(int index, int dataLines, bool shutDown = false);
    // A handler computes replies for a mnemonic (args are the fields after
    // the mnemonic); later features extend the simulator this way.
    using Handler = std::function<SimReply(const QStringList &args)>;
    void setHandler(const QString &mnemonic, Handler handler);

    // ---- faults ----
    // Decides for each command line received (the probe's empty line
    // excepted) how it is answered; called on the simulator's thread, in
    // the order the lines arrive, after the address check. Empty: off.
    using LineRule = std::function<SimLineRule(const QByteArray &line)>;
    void setLineRule(LineRule rule);
    void setSilent(bool silent);            // reads and discards everything
    void setNoEcho(bool on);                // replies without echo
    void corruptEchoes(int count);          // the next count echoes are garbled
    void dropLines(int count);              // the next count lines are lost on the wire: no echo, no reply
    // Falls silent (as setSilent) at the first line of this mnemonic, before
    // its echo: the ECU goes at that very line.
    void silenceFrom(const QString &mnemonic);
    void setEchoWithoutReply(bool on);      // echoes, never replies
    void setReplyDelayMs(int ms);           // waits before each reply line
    void setEchoDelayMs(int ms);            // waits before each echo
    void setProbeAnswerDelayMs(int ms);     // waits before each answer to an empty line
    // Sends this line (and the terminator) after each echo, before the
    // reply: an answer that belongs to another exchange (empty: off).
    void setForeignBeforeReply(const QByteArray &line);
    void cutNextReply(int chars);           // sends only the first chars of the next reply, no terminator
    void setStatusForAll(const QString &status); // every reply carries this status ("" = normal)
    void setCrLf(bool on);                  // terminates echo and reply with CR LF
    void setDumpWithoutEnd(bool on);        // log dumps stop without "1,HS,OK"
    void setDumpLineGapMs(int ms);          // silence before each line of a log dump
    // Log dumps stop in the middle of one more data line: its first chars
    // characters go out, no terminator, no end line (-1: off).
    void setDumpStopMidLine(int chars);
    void setDumpNoEcho(bool on);            // dump commands get neither echo nor dump
    void hangUp();                          // closes the master: the port fails
    void unplug();                          // hangs up and removes the link path
    void plugIn();                          // a new pty behind the link path
    // The simulator also writes raw bytes when a test needs them.
    void sendRaw(const QByteArray &bytes);

    // ---- live data and the engine model ----
    // The engine model advances one step (a quarter second of engine time)
    // after every "RAC" reply; "RAC" reports the values before the step.
    SimLive liveValues() const;
    void setLiveValues(const SimLive &live);
    void setEngineFrozen(bool frozen);      // the model stops; values stay as set
    void stepEngine(int steps = 1);         // advances the model without a poll
    // Without remote control the engine runs its own start, throttle and
    // stop cycle (off unless asked for: "simecu --cycle").
    void setDemoCycle(bool on);
    QList<int> rcCalibration() const;       // "RSP" fields 3..8
    void setRcCalibration(const QList<int> &pulses); // six pulses
    SimControl control() const;
    int lastThrottlePulse() const { return control().throttlePulse; }
    int lastAuxPulse() const { return control().auxPulse; }
    int lastRpmSetpoint() const { return control().rpmSetpoint; }
    bool remoteControlOn() const { return control().remote; }
    int lastTco() const { return control().tco; }

    // ---- the radio modem in front of the ECU ----
    // Attached by default: "+++" followed by a pause switches it to its
    // command mode; "ATCN" switches back.
    void setModemAttached(bool attached);
    void setModemNetworkAddress(const QString &address); // "ATHP"
    void setModemModuleAddress(const QString &address);  // "ATDT"
    QString modemNetworkAddress() const;
    QString modemModuleAddress() const;
    // The addresses as of the last "ATWR" (as set before any "ATWR").
    QString committedModemNetworkAddress() const;
    QString committedModemModuleAddress() const;
    bool modemInCommandMode() const;
    // The modem does not answer this command ("ATCN"; "ATHP" also silences
    // "ATHP 3"); an empty text clears the list.
    void silenceModemCommand(const QString &command);
    // Command mode ends by itself after this long without input (0: never).
    void setModemCommandTimeoutMs(int ms);

    // ---- the hardware test (SimHardware.h) ----
    SimHardware hardware() const;
    void setHardware(const SimHardware &hardware);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
