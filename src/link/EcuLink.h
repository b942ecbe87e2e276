#pragma once
// The only road to the engine control unit: owns the ECU's serial port,
// frames command lines, runs the command transaction (send, echo check,
// reply, retries, time-outs), probes a port for an ECU, carries log dumps and
// keeps the traffic displays.
//
// Everything runs on the interface thread. Every operation that waits is a
// coroutine: it returns to the main loop and resumes when the port, a timer
// or the port's loss wakes it, so every click and tick is served from the
// top-level loop while the ECU answers.
//
// One procedure at a time talks to the ECU: it takes a lease of the link
// (auto lease = co_await link.lease();) and the lease goes back when its
// scope ends. Later comers wait in order; nothing is refused and nothing
// interleaves. The operations below expect their caller to hold the lease.

#include "link/EcuReply.h"
#include "link/LineMeaning.h"
#include "link/OwedLines.h"
#include "platform/SerialPort.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <optional>

class EcuLink;

// The right to talk to the ECU, for as long as this object lives. Move-only.
class LinkLease
{
public:
    LinkLease() = default;
    LinkLease(LinkLease &&other) noexcept;
    LinkLease &operator=(LinkLease &&other) noexcept;
    LinkLease(const LinkLease &) = delete;
    LinkLease &operator=(const LinkLease &) = delete;
    ~LinkLease() { release(); }

    void release();
    bool held() const { return !link_.isNull(); }

private:
    friend class EcuLink;
    explicit LinkLease(EcuLink *link) : link_(link) {}
    QPointer<EcuLink> link_;
};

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
    // While set, a "PR" reply shows no message box: the caller reports
    // range refusals itself, all in one place (the status text still says
    // it).
    bool RangeBoxSuppressed = false;

    // ---- results ----
    EcuReply Reply;              // the last parsed reply
    int TransactionTimedOut = 0; // 1: the last transaction gave up after time-outs
    int RS232TimeoutFlag = 0;    // 1: the last line read timed out

    static constexpr int LogLineCapacity = 1201; // indices 0 to 1200
    std::array<QString, LogLineCapacity> LogLines;
    // The held flight log is LogLines with this count; the flight-log window
    // keeps both (a dump fills LogLines, its caller sets the count).
    int LogLineCount = 0;
    // How the last log dump went.
    struct LogDumpResult
    {
        bool echoMissing = false; // no echo came (or the port failed): LogLines untouched
        bool ended = false;       // the end line "1,HS,OK" came
        bool timedOut = false;    // the lines stopped (time-out or port failure) before it
        bool cut = false;         // more lines came than LogLines holds; the rest were dropped
        bool cancelled = false;   // CancelLogDump stopped it: LogLines untouched, rest unread
        bool bounded = false;     // it went on longer than any real dump and was cut off
        int lines = 0;            // complete lines before the end line, dropped ones included
    };
    LogDumpResult LastLogDump;

    // True when the last transaction ended with a real reply line that
    // answers the command sent. False after a time-out, on a port that
    // cannot be opened or after a reply that belongs to another exchange
    // (see ReplyAnswers): the reply's numbers are then an earlier reply's.
    bool LastAnswered() const { return lastAnswered_; }
    // True when the last transaction's line went out on the wire at least
    // once (false: cut short before its send, or the port was not there).
    bool LastSent() const { return lastSent_; }
    // Replies refused as not answering the command sent, or too short for
    // what the caller reads.
    int BadReplies() const { return badReplies_; }

    // The status text of a transaction on a port that failed: "RS232 Error:
    // port lost" after a loss, else the port's own error.
    QString PortFailureText() const;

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

    // ---- the lease ----
    // Waits until every earlier comer has given the link back.
    QCoro::Task<LinkLease> lease();
    // The lease at once when nobody holds it or waits for it (the idle
    // check skips a tick rather than queue behind a window).
    std::optional<LinkLease> tryLease();
    bool Leased() const { return held_; }
    // Operations started without a lease; always 0 in a sound program.
    int UnleasedOperations() const { return unleased_; }

    // ---- operations ----
    // The line as it went out last (with the Multiadress address in place).
    QString LastCommand() const { return lastCommand_; }
    QCoro::Task<QString> SendEcuCommand(QString cmd);
    // The next transaction is a poll that is asked again soon anyway: when
    // the ECU says nothing at all to it, it is not sent a second time, and
    // the caller's link check tells in one echo time whether the ECU is gone.
    void NextIsPoll() { pollNext_ = true; }
    void ParseEcuReply(QString &s) { ::ParseEcuReply(Reply, s); }
    // Sends cmd, parses the reply and tells whether it is a real answer with
    // status 0; the usual road of a command with an answer. fields: how many
    // fields (address, tag and status included) the caller reads; a shorter
    // reply is refused and leaves Reply as it was.
    QCoro::Task<bool> Query(QString cmd, int fields = 3);
    // The same, and the status field must read "OK".
    QCoro::Task<bool> QueryOk(QString cmd, int fields = 3);

    // ---- engine and output commands ----
    // Every command the user clicks for the engine or an output goes
    // through the link's keeper under the name of its button, with its life
    // span, whatever the holder is doing (a box may be open, a step may
    // wait): the link writes it whenever the port is free, before any line
    // of the holder's asked for later.
    // - Owed (a stop, an off line): not delivered when written, only when
    //   the ECU answers it with its own "OK"; it goes again about once a
    //   second until then. Asking again for what is owed moves nothing.
    // - Fresh (a start, an on line): on the wire within 2.5 s of the click
    //   or never; engineRequestEnded tells how it ended.
    // Requests on one subject (the engine, an output; the name when empty)
    // replace each other: an owed request replaces a fresh one not written
    // yet, a fresh one replaces what the subject owed once it is written.
    // An owed request also replaces the fresh ones not written yet under
    // its subject ("engine/rpm" under "engine"): a stop drops a set point.
    // The holder's closing lines send each owed line once more; what is
    // still owed when the lease goes back (or when a window working under
    // its owner's lease has ended) is given up with owedLinesUnconfirmed.
    using RequestOutcome = OwedLines::Outcome;
    void OweEngineLines(const QString &name, const QStringList &lines,
                        const QString &subject = QString());
    void RequestEngineLines(const QString &name, const QStringList &lines,
                            const QString &subject = QString());
    // A fresh request, and its end awaited.
    QCoro::Task<RequestOutcome> SendEngineLine(QString name, QString line, QString subject = QString());
    // How the name's last fresh request ended, once it has (NotSent when the
    // holder goes meanwhile).
    QCoro::Task<RequestOutcome> EngineRequestEnd(QString name);
    // Gives up what the holder owes (empty: everything), without a word.
    void DropOwedLines(const QString &name = QString());
    // Gives up everything still owed and says so with owedLinesUnconfirmed:
    // at the lease's return, and when a window that works under its owner's
    // lease has sent its closing lines (its owner goes on, the window's
    // lines end with it).
    void GiveUpOwedLines();
    bool EngineLinesOwed(const QString &name = QString()) const { return keeper_.owes(name); }
    QStringList OwedEngineLines(const QString &name = QString()) const { return keeper_.lines(name); }
    QStringList OwedNames() const { return keeper_.names(); }
    // At least one of the name's owed lines went out on the wire.
    bool OwedLinesSent(const QString &name = QString()) const { return keeper_.sent(name); }
    // The name's last write found no port.
    bool OwedLinesNotWritten(const QString &name = QString()) const { return keeper_.writeFailed(name); }
    // A fresh request of the name waits to go.
    bool EngineRequestWaiting(const QString &name = QString()) const { return keeper_.freshWaiting(name); }
    // A fresh request of the name has not ended yet (it waits, or its
    // answer is still to come).
    bool EngineRequestOpen(const QString &name) const { return keeper_.freshOpen(name); }
    // What a window says of a fresh request that ended otherwise than
    // confirmed, by its button's name (empty for a confirmed one).
    QString RequestEndText(const QString &name, RequestOutcome outcome) const;
    // The closing lines: each owed line goes once more and its answer is
    // awaited briefly.
    QCoro::Task<> SendOwedLines();

    QCoro::Task<bool> OpenEcuPort(int port, qint32 rate);
    void CloseEcuPort();
    bool EcuPortOpen() const { return port_.PortOpen(); }
    QCoro::Task<QString> ReadEcuLine(int timeoutMs);
    QCoro::Task<> FlushEcuInput();
    void SendEcuLine(const QString &line);
    void SendEcuText(const QString &text);
    void SendEcuChar(const QString &character);
    QString ReadEcuChar();
    QCoro::Task<> WaitMs(int ms);
    QCoro::Task<bool> ProbeEcuAtPort(int port, qint32 rate);
    // Sends a dump command and keeps the complete lines that follow in
    // LogLines from index 0 (later indices emptied). Returns the index after
    // the last complete line plus one: k + 1 when "1,HS,OK" came at index k,
    // and the same when the lines stopped after k complete ones (LogLines(k)
    // is then empty: a partial line is dropped). -1 without an echo, and then
    // LogLines is left as it was. LastLogDump tells what happened.
    QCoro::Task<int> ReadEcuLogLines(QString dumpCommand);

    // Asks a running log dump to stop: the read in progress ends at once,
    // ReadEcuLogLines returns -1 with LastLogDump.cancelled and LogLines as
    // they were. The ECU cannot be told to stop, so the rest of its dump is
    // read and discarded before the next exchange (FinishLogTransfer).
    // Nothing happens while no dump runs.
    void CancelLogDump();
    // A cancelled dump whose rest has not been read yet.
    bool LogTransferUnfinished() const { return drainPending_; }
    // Reads and discards the rest of a cancelled dump, until its end line,
    // 5 s without a line or the longest real dump's time; RS232InfoL says
    // "finishing the log transfer" meanwhile. Every exchange does this first
    // by itself; the main window calls it so its controls come back only
    // once the line is clean. The caller holds the lease.
    QCoro::Task<> FinishLogTransfer();
    // Ends a FinishLogTransfer at once (the program is ending).
    void StopFinishing();
    // How long a dump may run at all: 1201 lines of the longest kind on the
    // wire at the port's rate, plus the 5 s line time-out (time-scaled).
    int LogDumpBoundMs() const;

    // ---- a holder that is going ----
    // The holder's window was closed, or the program ends. The exchange in
    // progress ends at once unless its echo has come (its reply is still
    // read, so what the ECU did with the line is known), a log dump stops as
    // by CancelLogDump, waits end, and every later exchange of the holder
    // ends at once, unsent and unanswered (LastCancelled), until its closing
    // lines begin. Nothing of this outlives the lease.
    void StopExchanges();
    bool ExchangesStopped() const { return stopping_; }
    // The holder goes on after all (its close was refused).
    void ResumeExchanges()
    {
        stopping_ = ending_;
        keeper_.holderGoing(stopping_);
    }
    // The holder's closing lines: each goes out once, never a second time.
    // An ECU that has missed its answers gets a short wait for each echo;
    // once the program's end is due a line goes out and nobody waits.
    void BeginClosingLines();
    void EndClosingLines();
    bool InClosingLines() const { return closing_; }
    // The program ends: the holder and every later one are stopped, and
    // closing lines get budgetMs (time-scaled) from now, in all.
    void BeginProgramEnd(int budgetMs);
    bool ProgramEnding() const { return ending_; }
    // The last transaction was ended by StopExchanges: nothing came of it.
    bool LastCancelled() const { return lastCancelled_; }
    // Nothing at all came for the last echo the link waited for out: the
    // ECU is not there (any byte from it clears this).
    bool EcuSilent() const { return ecuSilent_; }
    // How long a closing line waits for its echo from an ECU that is silent.
    static constexpr int SilentEchoMs = 250;

    // Scales every wait and time-out (tests run the link faster).
    void SetTimeScale(double scale) { timeScale_ = scale; }
    double TimeScale() const { return timeScale_; }

    SerialPort &port() { return port_; }

signals:
    void logTransferFinished();   // the rest of a cancelled dump has been read
    void displaysChanged();       // RS232InfoL, RS232_S_Txt, RS232_R_Txt
    void trafficInfoChanged();    // counters and texts of RS232Info
    void trafficInfoShowRequested(); // the log dump shows RS232Info
    void trafficInfoUnloaded();
    void portLost(const QString &reason);
    void leaseChanged(bool held);
    void owedLinesChanged();
    // The ECU confirmed every line of this owed request.
    void owedLinesConfirmed(const QString &name);
    // A fresh request ended (or an owed one was confirmed).
    void engineRequestEnded(const QString &name, OwedLines::Outcome outcome);
    // The holder gave the link back while the ECU had not confirmed these
    // requests (their names); mayRun: what they act on (their subjects).
    void owedLinesUnconfirmed(const QStringList &names, const QStringList &mayRun);
    // Internal: wakes a read that waits for the port.
    void wake();
    // Internal: a lease came back; the next waiter in line takes it.
    void leaseReturned();

private:
    friend class LinkLease;
    void releaseLease();
    void checkLease(const char *what);
    int scaled(int ms) const;
    void ensureTrafficInfo();
    void setInfoL(const QString &text);
    void setSTxt(const QString &text);
    void setRTxt(const QString &text);
    QString trafficText(const QString &prefix, const QString &line) const;
    bool writeLine(const QString &line);
    QCoro::Task<QString> readLine(int timeoutMs);
    // stoppable: StopExchanges ends the read (an echo still awaited).
    // awaiting: what the transaction waits for. Owed lines' echoes and
    // answers are taken by the keeper here and never returned; what the
    // returned line means is in lastMeaning_.
    QCoro::Task<QString> readLineUntil(QDeadlineTimer deadline, bool stoppable,
                                       const LineMeaning::Awaiting *awaiting = nullptr);
    QDeadlineTimer deadlineIn(int ms) const;
    QCoro::Task<> waitMs(int ms);
    QCoro::Task<QString> transact(QString cmd, bool poll);
    QCoro::Task<> freshFirst();
    void serviceOwed();
    void scheduleOwed();
    bool owedWritable() const;
    void takeOwed(LineMeaning::Meaning meaning, const QString &wire);
    void reportEnded(const QList<OwedLines::Ended> &ended);
    void listenIdle();
    void readLinesToKeeper();
    void noteEcho(const QString &line);
    LineMeaning::Meaning classify(const QString &line, bool afterCr,
                                  const LineMeaning::Awaiting *awaiting, QString *owedWire) const;
    void clearInput();
    bool isCutLine(const QString &line) const;
    void cancelled();
    QCoro::Task<> flushInput();
    QCoro::Task<bool> openPort(int port, qint32 rate);
    QString addressed(const QString &cmd) const;
    bool readInterrupted(bool stoppable) const;
    void portFailed();
    QCoro::Task<> finishDump();
    QCoro::Task<int> readDump(QString dumpCommand);
    void postWake();
    QCoro::Task<bool> probe(int port, qint32 rate);
    QCoro::Task<> owedBeforeProbe();
    bool probeAnswerFound(const QString &answer);

    SerialPort port_;
    QString infoL_ = QStringLiteral("----");
    QString sTxt_ = QStringLiteral("S:");
    QString rTxt_ = QStringLiteral("R:");
    TrafficInfo info_;
    bool lastAnswered_ = false;
    bool lastSent_ = false;
    bool lastReadFailed_ = false; // the last line read found the port closed
    bool lastReadInterrupted_ = false; // the last line read was ended by a cancel
    bool portLost_ = false; // the port failed and has not been opened since
    bool dumpRunning_ = false;
    bool dumpCancel_ = false;
    bool drainPending_ = false;
    bool draining_ = false;
    bool drainAbandon_ = false;
    QElapsedTimer dumpClock_; // since the last dump command went out
    int badReplies_ = 0;
    bool stopping_ = false;
    bool closing_ = false;
    bool pollNext_ = false;
    bool ending_ = false;
    QDeadlineTimer endDeadline_;
    bool lastCancelled_ = false;
    bool ecuSilent_ = false;
    // A line whose exchange a close cut short before its echo: what the ECU
    // still sends for it is passed over as it comes.
    QString staleLine_;
    QDeadlineTimer staleUntil_; // when its reply would have timed out
    QString lastCommand_;
    // The last two different lines of the holder's written: a late echo of
    // the one before is no echo of the present one.
    QString lastWritten_;
    QString previousWritten_;
    // Bytes of a line not terminated yet: whoever reads next goes on with it.
    QString partial_;
    bool lastEndedCr_ = false;  // the last line read ended with CR
    QString lastEchoRead_;      // the last echo read (LineMeaning::IsEcho)
    QHash<QString, QString> lastEchoOfTag_; // the same, by the echo's tag
    LineMeaning::Meaning lastMeaning_ = LineMeaning::Meaning::EarlierLine;
    int exchanges_ = 0; // procedures reading the port now
    int rawUse_ = 0;    // a probe reads the port character by character
    OwedLines keeper_;
    QHash<QString, OwedLines::Outcome> requestEnds_; // by name, since its last request
    static constexpr int BlockedRetryMs = 50;
    // A probe's time with nothing written, and the shortest gap between two
    // writes of an owed line.
    static constexpr int ProbeWindowMs = 1200;
    static constexpr int MinAgainMs = int(OwedLines::MinAgainMs);
    static constexpr int MaxAgainMs = 1450;
    QElapsedTimer keeperClock_;
    QTimer keeperTimer_;
    quint64 keeperWrites_ = 0;
        // The closing lines wait for an owed line's answer.
    bool owedListening_ = false;
    // While a transaction's line has not gone out yet, only owed lines asked
    // for before it may go before it: the user's order is kept.
    quint64 owedWriteGate_ = ~quint64(0);
    // The keeper's last line goes before its next one until it was echoed
    // or this time has passed.
    QString keeperLastWire_;
    QDeadlineTimer keeperHold_;
    bool held_ = false;
    quint64 nextTicket_ = 0; // handed to the next comer
    quint64 serving_ = 0;    // the ticket whose turn it is
    int unleased_ = 0;
    double timeScale_ = 1.0;
};
