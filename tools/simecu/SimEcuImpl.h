#pragma once
// The simulator's state and its line thread, shared by the public face
// (SimEcu.cpp) and the thread's loop (SimEcuWire.cpp). Every member is
// guarded by m; the thread drops m only around poll(), pacing sleeps and
// test handlers.

#include "SimEcu.h"
#include "SimEcuModel.h"
#include "SimModem.h"
#include "SimPty.h"

#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sim {

struct SimEcu::Impl
{
    struct Pending
    {
        QByteArray bytes;
        qint64 readyNs = 0; // when its last byte has crossed the wire
    };
    struct Out
    {
        QByteArray bytes;
        qint64 gapNs = 0;   // silence before it, after what went before
        int pos = 0;
        bool started = false;
        qint64 startNs = 0;
    };

    static qint64 nowNs();

    mutable std::mutex m;
    std::condition_variable polled;
    std::thread thread;
    std::thread::id threadId;
    bool stopping = false;
    quint64 polls = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    qint64 startNs = nowNs();

    Options opt;
    SimPty pty;
    int generation = 0; // a new pty, or none: descriptors polled before are stale

    SimEcuModel model;
    SimModem modem;
    QHash<QString, SimReply> replies;
    QHash<QString, QStringList> dumps;
    QHash<QString, Handler> handlers;
    LineRule lineRule;

    bool silent = false;
    bool noEcho = false;
    bool echoWithoutReply = false;
    bool crlf = false;
    bool dumpWithoutEnd = false;
    int dumpLineGapMs = 0;
    int dumpDataLines = 3;
    int dumpStopChars = -1;
    bool dumpNoEcho = false;
    int corruptCount = 0;
    int dropCount = 0;
    QString silenceFrom;
    int replyDelayMs = 0;
    int probeAnswerDelayMs = 0;
    int echoDelayMs = 0;
    QByteArray foreignBeforeReply;
    int cutChars = -1;
    QString statusForAll;

    QByteArray lineBuf;
    qint64 lastByteNs = 0;
    qint64 inWireNs = 0;
    qint64 modemInputNs = 0;
    std::deque<Pending> pending;
    QList<Line> received;
    QList<Line> sentLines;
    QByteArray sentPartial;

    std::deque<Out> out;
    qint64 wireFreeNs = 0;
    bool wantPollOut = false;

    // A log dump goes out line by line after its echo: lines are made only
    // as the wire takes them, so the echo never waits for a long dump.
    struct DumpStream
    {
        bool active = false;
        QStringList fixed;   // a dump set by a test; else the built-in one
        bool builtIn = false;
        int dataLines = 0;
        bool shutDown = false;
        int next = 0;        // the next line to send
        bool withEnd = true;
        int stopChars = -1;  // stop inside one more data line
    };
    DumpStream dump;

    explicit Impl(const Options &o) : opt(o) {}

    void start();
    void stop();
    void wake();
    void wakeAndWait(std::unique_lock<std::mutex> &lock);
    void openPty();
    void closePty();
    void enqueue(const QByteArray &bytes, int gapMs = 0);

private:
    void resetLine();
    qint64 msSinceStart(qint64 ns) const;
    QByteArray terminator() const;
    QByteArray addressText() const;
    void run(std::unique_lock<std::mutex> &lock);
    void readInput(qint64 now);
    void processDue(std::unique_lock<std::mutex> &lock, qint64 now, qint64 *next);
    void processEcuLine(std::unique_lock<std::mutex> &lock, const QByteArray &bytes);
    SimReply replyFor(std::unique_lock<std::mutex> &lock, const QString &text,
                      const QStringList &fields);
    void checkModem(qint64 now, qint64 *next);
    void pumpOutput(qint64 now, qint64 *next);
    // Queues the dump's next lines while the output queue runs short; all
    // of them when drain is set.
    void feedDump(bool drain);
};

} // namespace sim
