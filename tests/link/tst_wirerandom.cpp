// Seeded random scenarios at the link: the simulated ECU answers each line
// by a rule drawn for it (in time, late echo, late answer, echo only, a
// foreign tag, a refusal, CR LF, lost), falls silent for spells or vanishes
// from its port, while a holder polls and checks the link as a window does
// and the user's requests arrive at random moments. After each run the ECU's
// wire log is held against the rules of engine commands.
//
//   WIRERANDOM_SEED=n    runs that one seed and prints its scenario
//   WIRERANDOM_SEEDS=n   how many seeds (from 1)
//   WIRERANDOM_PROCESSES=n over how many processes the seeds are spread
//   WIRERANDOM_SHOW_ALL  prints every scenario with a breach, not the first few

#include "LinkFixture.h"
#include "link/EcuLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QEventLoop>
#include <QTextStream>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <time.h>

namespace {

// ---------------------------------------------------------------- rules kept

// The invariants of the link's keeper of starts and on lines: a start or an
// output's on line that goes at once or never, an answer that confirms only
// its own line, owed lines paced through link checks, the user's order.
// false: their breaches are only counted and reported.
constexpr bool kFreshKeeper = true;

enum Invariant {
    FreshInTime,       // a fresh line on the wire within 2.5 s of its click, or never
    FreshNotReplaced,  // never after a later request replaced it
    FreshTries,        // never more copies than a transaction's tries
    FreshResend,       // sent again only once its echo or answer failed to come in time
    OwedFirstInTime,   // an owed line on the wire within 2.5 s of its click
    LetGoAtOnce,       // the same for a let-go whose press has not gone yet
    OwedPaced,         // again every 0.7 to 1.5 s until its answer
    OwedPacedAtCheck,  // the same across a link check
    OwedKept,          // never given up while owed: no gap of two paces
    OwedNotFlooded,    // never again sooner than 0.7 s
    OwedNotAfter,      // never after its answer, its replacement or the holder's end
    OwnAnswer,         // confirmed only by its own line's answer
    NoStrayLine,       // no engine line nobody asked for
    UserOrder,         // engine lines reach the ECU in the order of the clicks
    ProbeFindsLiveEcu, // a link check finds an ECU that answered its probe in time
    ExitInTime,        // EXIT gives the link back within 3 s
    CloseInTime,       // a close gives it back once the closing lines had their wait
    KeepsAnswering,    // the main loop is never late by more than 0.5 s
    InvariantCount
};

struct InvariantRow
{
    const char *name;
    bool enforced; // false: fails on today's link; counted, reported, not failed
};

const InvariantRow kInvariants[InvariantCount] = {
    {"fresh line within 2.5 s of its click", true},
    {"fresh line never after a request that replaced it", true},
    {"fresh line within its tries", true},
    {"fresh line sent again only once its echo or answer is overdue", kFreshKeeper},
    {"owed line first within 2.5 s of its click", true},
    {"off line first within 2.5 s of a let-go whose on line waited", kFreshKeeper},
    {"owed line again every 0.7 to 1.5 s until its answer", true},
    {"owed line again every 0.7 to 1.5 s across a link check", false},
    {"owed line never left unsent for two paces while owed", true},
    {"owed line never again sooner than 0.7 s", true},
    // This model ends an output's off line at the press; the keeper keeps
    // it until the press's on line is on the wire.
    {"owed line never after its answer or its end", false},
    {"confirmed only by its own answer", false},
    {"no engine line nobody asked for", true},
    {"the user's order kept on the wire", false},
    {"a link check finds an ECU that answered its probe", kFreshKeeper},
    {"EXIT gives the link back within 3 s", true},
    {"a close gives the link back within 4.5 s", true},
    {"the main loop keeps answering", true},
};

// A bound in seconds holds on two busy cores with this much added; under
// the address sanitizer everything runs two to three times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kBusyMarginMs = 750;
#else
constexpr qint64 kBusyMarginMs = 250;
#endif
constexpr qint64 kFreshMs = 2500;
constexpr qint64 kOwedGapMinMs = 700;
constexpr qint64 kOwedGapMaxMs = 1500;
constexpr int kTries = 3;
// A line written just before a click reaches the ECU a little after it.
constexpr qint64 kInFlightMs = 60;
constexpr int kExitBudgetMs = 3000;
// A close: the answer of the exchange under way (1 s), the closing lines'
// wait for their answers (3 s), and half a second to spare.
constexpr qint64 kCloseMs = 4500;
// The main thread's share of one core while lines are owed and nothing
// answers them: 2 %, and as much again for a busy machine.
constexpr double kCpuShareMax = 0.04;
// How long a transaction waits for the echo, and then for the answer.
constexpr qint64 kEchoWaitMs = 2000;
constexpr qint64 kAnswerWaitMs = 1000;
// A timer may fire a little early by the ECU's clock.
constexpr qint64 kEarlyMs = 100;

const char *const kStopName = "Stop Engine";
const char *const kStopLine = "1,TCO,0";
const char *const kStartLine = "1,TCO,1";
const char *const kPollLine = "1,RAC,1";
const char *const kGuard = "2853"; // the simulated ECU's service guard

struct Output
{
    const char *name;
    int service;
};
const Output kOutputs[] = {{"Pump", 12}, {"GlowPlug", 5}, {"Starter", 11}};
constexpr int kOutputCount = 3;

QString onLine(int o)
{
    return QStringLiteral("1,SER,%1,1,%2").arg(kOutputs[o].service).arg(QLatin1String(kGuard));
}
QString offLine(int o)
{
    return QStringLiteral("1,SER,%1,0,%2").arg(kOutputs[o].service).arg(QLatin1String(kGuard));
}
QString setPointLine(int rpm)
{
    return QStringLiteral("1,WRP,%1").arg(rpm, 6, 10, QLatin1Char('0'));
}

// How long this thread has waited for a processor, ready to run (0 where
// the kernel does not tell): on a busy machine a timer comes late by that
// much without any fault of the program's.
double threadRunQueueMs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toDouble() / 1e6 : 0;
}

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// ---------------------------------------------------------------- the holder

// What the holder knows of the user.
struct HolderState
{
    bool closeAsked = false;
};

// Every user request goes through here, as the windows use the link: a stop
// and an off line are owed to the link's keeper, a start, an on line and a
// set point are fresh requests to it (at once or never). A set point lies
// under the engine, as the test stand's "Set Rpm": a stop drops it while it
// waits, a start does not.
struct Requests
{
    EcuLink &link;
    HolderState &h;

    void stop()
    {
        link.OweEngineLines(QLatin1String(kStopName), {QLatin1String(kStopLine)}, QStringLiteral("engine"));
    }
    void start()
    {
        link.RequestEngineLines(QStringLiteral("Start Engine"), {QLatin1String(kStartLine)},
                                QStringLiteral("engine"));
    }
    void setPoint(int rpm)
    {
        link.RequestEngineLines(QStringLiteral("Set Rpm"), {setPointLine(rpm)}, QStringLiteral("engine/rpm"));
    }
    void on(int o) { link.RequestEngineLines(QLatin1String(kOutputs[o].name), {onLine(o)}); }
    void off(int o) { link.OweEngineLines(QLatin1String(kOutputs[o].name), {offLine(o)}); }
    void close()
    {
        h.closeAsked = true;
        link.StopExchanges();
    }
    void exit()
    {
        link.BeginProgramEnd(kExitBudgetMs);
        close();
    }
};

// ---------------------------------------------------------------- a scenario

enum class Kind { Stop, Start, SetPoint, On, Off, Close, Exit, Silence, Speak, Unplug, PlugIn };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Stop: return "stop";
    case Kind::Start: return "start";
    case Kind::SetPoint: return "setPoint";
    case Kind::On: return "on";
    case Kind::Off: return "off";
    case Kind::Close: return "close";
    case Kind::Exit: return "exit";
    case Kind::Silence: return "ECU silent";
    case Kind::Speak: return "ECU speaks";
    case Kind::Unplug: return "port vanishes";
    case Kind::PlugIn: return "port back";
    }
    return "?";
}

struct Event
{
    qint64 ms = 0; // planned: after the scenario's start; happened: on the ECU's clock
    Kind kind = Kind::Stop;
    int arg = 0;
    QString text() const
    {
        QString s = QStringLiteral("%1 ms %2").arg(ms, 6).arg(QLatin1String(kindName(kind)));
        if (kind == Kind::SetPoint)
            s += QStringLiteral("(%1)").arg(arg);
        if (kind == Kind::On || kind == Kind::Off)
            s += QStringLiteral("(%1)").arg(QLatin1String(kOutputs[arg].name));
        return s;
    }
};

enum class RuleKind { InTime, EchoLate, AnswerLate, EchoOnly, ForeignTag, Refusal, CrLf, Lost };

struct DrawnRule
{
    RuleKind kind = RuleKind::InTime;
    int delayMs = 0;
    QString tag;
    sim::SimLineRule sim() const
    {
        sim::SimLineRule r;
        switch (kind) {
        case RuleKind::InTime: break;
        case RuleKind::EchoLate: r.echoDelayMs = delayMs; break;
        case RuleKind::AnswerLate: r.replyDelayMs = delayMs; break;
        case RuleKind::EchoOnly: r.reply = false; break;
        case RuleKind::ForeignTag: r.tag = tag; break;
        case RuleKind::Refusal: r.status = QStringLiteral("PR"); break;
        case RuleKind::CrLf: r.crlf = true; break;
        case RuleKind::Lost: r.lost = true; break;
        }
        return r;
    }
    // The ECU answers this copy with its own "OK".
    bool ownOk() const
    {
        return kind == RuleKind::InTime || kind == RuleKind::EchoLate
            || kind == RuleKind::AnswerLate || kind == RuleKind::CrLf;
    }
    QString text() const
    {
        switch (kind) {
        case RuleKind::InTime: return QStringLiteral("in time");
        case RuleKind::EchoLate: return QStringLiteral("echo %1 ms late").arg(delayMs);
        case RuleKind::AnswerLate: return QStringLiteral("answer %1 ms late").arg(delayMs);
        case RuleKind::EchoOnly: return QStringLiteral("echo only");
        case RuleKind::ForeignTag: return QStringLiteral("answer under %1").arg(tag);
        case RuleKind::Refusal: return QStringLiteral("refused PR");
        case RuleKind::CrLf: return QStringLiteral("CR LF");
        case RuleKind::Lost: return QStringLiteral("lost");
        }
        return QString();
    }
};

struct Plan
{
    quint32 seed = 0;
    int harshPercent = 0; // share of lines answered other than in time
    std::optional<RuleKind> everyLine; // set: every line is answered so
    int slowEchoMs = 0; // a slow ECU: lines otherwise in time are echoed this late
    QList<Event> events;
};

// The same seed draws the same scenario, and the same rule for the n-th copy
// of a line text, however the program's timing falls.
Plan drawPlan(quint32 seed)
{
    QRandomGenerator rng(seed);
    Plan p;
    p.seed = seed;
    static const int harsh[] = {10, 35, 70};
    p.harshPercent = harsh[rng.bounded(3)];
    const int spanMs = 6000;
    const int requests = 3 + rng.bounded(8);
    // A button is let go before it is pressed again.
    qint64 freeFrom[kOutputCount] = {};
    for (int i = 0; i < requests; ++i) {
        qint64 at = rng.bounded(spanMs);
        const int pick = rng.bounded(100);
        Event e{at, Kind::Stop, 0};
        if (pick < 25) {
            e.kind = Kind::Stop;
            // Start clicked while the stop's answer is on its way.
            if (rng.bounded(100) < 30)
                p.events << Event{at + 100 + rng.bounded(600), Kind::Start, 0};
        } else if (pick < 45) {
            e.kind = Kind::Start;
        } else if (pick < 55) {
            e.kind = Kind::SetPoint;
            e.arg = 10000 * (1 + rng.bounded(12));
        } else {
            // A press and its let-go.
            e.kind = Kind::On;
            e.arg = rng.bounded(kOutputCount);
            e.ms = at = std::max(at, freeFrom[e.arg]);
            p.events << e;
            e.kind = Kind::Off;
            e.ms = at + 50 + rng.bounded(1500);
            freeFrom[e.arg] = e.ms + 20;
        }
        p.events << e;
        // A double click.
        if (rng.bounded(100) < 20) {
            Event again = e;
            again.ms += 40 + rng.bounded(300);
            if (e.kind == Kind::Off) {
                p.events << Event{again.ms - 20, Kind::On, e.arg};
                freeFrom[e.arg] = again.ms + 20;
            }
            p.events << again;
        }
    }
    // The ECU's moods.
    if (rng.bounded(100) < 20)
        p.slowEchoMs = 300 + rng.bounded(600);
    if (rng.bounded(100) < 35) {
        const qint64 at = rng.bounded(spanMs);
        p.events << Event{at, Kind::Silence, 0} << Event{at + 800 + rng.bounded(3500), Kind::Speak, 0};
    }
    if (rng.bounded(100) < 15) {
        const qint64 at = rng.bounded(spanMs);
        p.events << Event{at, Kind::Unplug, 0} << Event{at + 500 + rng.bounded(2500), Kind::PlugIn, 0};
    }
    p.events << Event{spanMs + rng.bounded(1500), rng.bounded(100) < 30 ? Kind::Exit : Kind::Close, 0};
    std::stable_sort(p.events.begin(), p.events.end(),
                     [](const Event &a, const Event &b) { return a.ms < b.ms; });
    return p;
}

DrawnRule drawRule(const Plan &p, const QByteArray &line, int copy)
{
    QRandomGenerator rng(p.seed * 2654435761u ^ qHash(line) ^ (quint32(copy) * 40503u));
    DrawnRule r;
    if (p.everyLine) {
        r.kind = *p.everyLine;
        return r;
    }
    if (int(rng.bounded(100)) >= p.harshPercent) {
        if (p.slowEchoMs > 0) {
            r.kind = RuleKind::EchoLate;
            r.delayMs = p.slowEchoMs;
        } else if (rng.bounded(100) < 15) {
            r.kind = RuleKind::CrLf;
        }
        return r;
    }
    static const RuleKind harsh[] = {RuleKind::EchoLate, RuleKind::AnswerLate, RuleKind::EchoOnly,
                                     RuleKind::ForeignTag, RuleKind::Refusal, RuleKind::Lost};
    r.kind = harsh[rng.bounded(6)];
    r.delayMs = 100 + rng.bounded(1900);
    static const char *const tags[] = {"SER", "TCO", "RAC", "WRP"};
    const QByteArray own = line.split(',').value(1);
    do
        r.tag = QLatin1String(tags[rng.bounded(4)]);
    while (r.tag.toLatin1() == own);
    return r;
}

struct RuleLog
{
    qint64 ms;
    QByteArray line;
    DrawnRule rule;
};

struct Scenario
{
    explicit Scenario(const Plan &plan, int com, TestSettings &settings)
        : plan(plan), com(com)
    {
        sim::SimEcu::Options o;
        o.linkPath = DeviceLink("ecu");
        ecu = std::make_unique<sim::SimEcu>(o);
        settings.mapCom(com, ecu->devicePath());
        ecu->setLineRule([this](const QByteArray &line) {
            std::lock_guard<std::mutex> lock(logMutex);
            const int copy = copies[line]++;
            const DrawnRule r = drawRule(this->plan, line, copy);
            rules.append(RuleLog{ecu->elapsedMs(), line, r});
            return r.sim();
        });
        link = std::make_unique<EcuLink>();
        link->ComPort = com;
        link->Baudrate = 9600;
        QObject::connect(link.get(), &EcuLink::owedLinesConfirmed, link.get(), [this](const QString &name) {
            confirmed << std::pair<qint64, QString>(ecu->elapsedMs(), name);
            confirmedSeq << ++seq;
        });
    }
    ~Scenario()
    {
        // The rule reads this object: none may run while it goes.
        if (ecu)
            ecu->setLineRule({});
        link.reset();
        ecu.reset();
    }

    void startRun()
    {
        auto l = link->tryLease();
        if (!l)
            qFatal("the scenario's link is held already");
        task = holder(std::move(*l));
    }

    QCoro::Task<> holder(LinkLease lease)
    {
        co_await link->OpenEcuPort(com, 9600);
        startMs = ecu->elapsedMs();
        for (const Event &e : std::as_const(plan.events))
            QTimer::singleShot(int(e.ms), link.get(), [this, e] { happen(e); });
        QElapsedTimer sinceCheck;
        sinceCheck.start();
        while (!state.closeAsked) {
            if (link->EngineLinesOwed())
                co_await link->SendOwedLines();
            if (state.closeAsked)
                break;
            link->NextIsPoll();
            const QString poll = QLatin1String(kPollLine);
            co_await link->Query(poll, 3);
            if (sinceCheck.elapsed() >= checkEveryMs && !state.closeAsked) {
                // The link check: a probe, then the quick identity reads.
                sinceCheck.restart();
                const bool owed = link->EngineLinesOwed();
                const qint64 probeStartMs = ecu->elapsedMs();
                const double cpu0 = threadCpuMs();
                QElapsedTimer probeWall;
                probeWall.start();
                const bool found = co_await link->ProbeEcuAtPort(com, 9600);
                if (owed) {
                    probeCpuMs += threadCpuMs() - cpu0;
                    probeWallMs += probeWall.elapsed();
                }
                probes << Probe{probeStartMs, ecu->elapsedMs(), found};
                if (found) {
                    const QString type = QStringLiteral("1,RTY,1");
                    const QString serial = QStringLiteral("1,RSN,1");
                    link->NextIsPoll();
                    co_await link->Query(type, 9);
                    link->NextIsPoll();
                    co_await link->Query(serial, 4);
                }
            }
            co_await link->WaitMs(250);
        }
        link->BeginClosingLines();
        co_await link->SendOwedLines();
        link->EndClosingLines();
        lease.release();
        releasedMs = ecu->elapsedMs();
    }

    void happen(Event e)
    {
        Requests ask{*link, state};
        const bool going = state.closeAsked;
        e.ms = ecu->elapsedMs();
        switch (e.kind) {
        case Kind::Silence: ecu->setSilent(true); break;
        case Kind::Speak: ecu->setSilent(false); break;
        case Kind::Unplug: ecu->unplug(); break;
        case Kind::PlugIn: ecu->plugIn(); break;
        default:
            // The window has gone: nobody is left to click.
            if (going)
                return;
            break;
        }
        switch (e.kind) {
        case Kind::Stop: ask.stop(); break;
        case Kind::Start: ask.start(); break;
        case Kind::SetPoint: ask.setPoint(e.arg); break;
        case Kind::On: ask.on(e.arg); break;
        case Kind::Off: ask.off(e.arg); break;
        case Kind::Close: ask.close(); break;
        case Kind::Exit: ask.exit(); break;
        default: break;
        }
        happened << e;
        happenedSeq << ++seq;
    }

    bool done() const { return releasedMs >= 0; }

    Plan plan;
    int com;
    std::unique_ptr<sim::SimEcu> ecu;
    std::unique_ptr<EcuLink> link;
    HolderState state;
    QCoro::Task<> task;
    qint64 startMs = -1;
    qint64 releasedMs = -1;
    int checkEveryMs = 3600; // the window's link check
    struct Probe
    {
        qint64 fromMs;
        qint64 toMs;
        bool found;
    };
    QList<Probe> probes;
    // The main thread's CPU in the link checks' probes while lines were owed.
    double probeCpuMs = 0;
    qint64 probeWallMs = 0;
    QList<Event> happened;
    QList<std::pair<qint64, QString>> confirmed;
    // The order of clicks and confirmations within one millisecond.
    quint64 seq = 0;
    QList<quint64> happenedSeq;
    QList<quint64> confirmedSeq;
    std::mutex logMutex;
    QHash<QByteArray, int> copies;
    QList<RuleLog> rules;
    QList<sim::SimEcu::Line> wire;   // taken at the end
    QList<sim::SimEcu::Line> output; // what the ECU sent, taken at the end
};

// ---------------------------------------------------------------- invariants

struct Breach
{
    Invariant invariant;
    QString what;
};

// One user request of an engine line and the copies of it on the wire.
struct Ask
{
    qint64 clickMs;
    QString line;
    QString name; // owed: the keeper's name; fresh: empty
    bool owed;
    qint64 endMs;        // when it stopped being wanted (-1: never)
    QString endWhy;
    QList<qint64> copies;
};

QList<Breach> check(Scenario &s, qint64 maxLateMs)
{
    QList<Breach> out;
    auto breach = [&out](Invariant i, const QString &what) { out << Breach{i, what}; };

    // The spans without a port: nothing can reach the ECU then.
    QList<std::pair<qint64, qint64>> noPort;
    for (const Event &e : std::as_const(s.happened)) {
        if (e.kind == Kind::Unplug)
            noPort << std::pair<qint64, qint64>(e.ms, std::numeric_limits<qint64>::max());
        if (e.kind == Kind::PlugIn && !noPort.isEmpty())
            noPort.last().second = e.ms;
    }
    auto portGoneWithin = [&noPort](qint64 a, qint64 b) {
        for (const auto &span : noPort)
            if (span.first < b && span.second > a)
                return true;
        return false;
    };

    // A link check: its probe and the identity reads after it.
    auto checkWithin = [&s](qint64 a, qint64 b) {
        for (const Scenario::Probe &p : std::as_const(s.probes))
            if (p.fromMs < b && p.toMs + kEchoWaitMs + kAnswerWaitMs > a)
                return true;
        return false;
    };

    // The requests, each with the time it stopped being wanted.
    QList<Ask> asks;
    QList<quint64> askSeq;
    qint64 closeMs = -1;
    bool exited = false;
    for (qsizetype h = 0; h < s.happened.size(); ++h) {
        const Event &e = s.happened[h];
        const qsizetype before = asks.size();
        switch (e.kind) {
        case Kind::Stop: asks << Ask{e.ms, QLatin1String(kStopLine), QLatin1String(kStopName), true, -1, {}, {}}; break;
        case Kind::Start: asks << Ask{e.ms, QLatin1String(kStartLine), {}, false, -1, {}, {}}; break;
        case Kind::SetPoint: asks << Ask{e.ms, setPointLine(e.arg), {}, false, -1, {}, {}}; break;
        case Kind::On: asks << Ask{e.ms, onLine(e.arg), {}, false, -1, {}, {}}; break;
        case Kind::Off: asks << Ask{e.ms, offLine(e.arg), QLatin1String(kOutputs[e.arg].name), true, -1, {}, {}}; break;
        case Kind::Close:
        case Kind::Exit:
            closeMs = e.ms;
            exited = e.kind == Kind::Exit;
            break;
        default: break;
        }
        if (asks.size() > before)
            askSeq << s.happenedSeq[h];
    }
    auto confirmedBetween = [&s](const QString &name, quint64 from, quint64 to) {
        for (qsizetype c = 0; c < s.confirmed.size(); ++c)
            if (s.confirmed[c].second == name && s.confirmedSeq[c] > from && s.confirmedSeq[c] < to)
                return true;
        return false;
    };
    // What replaces what: a stop replaces a start and a set point; a start
    // a stop; a set point the one before; a let-go the output's press and a
    // press the output's off line; the close every fresh line.
    auto replaces = [](const Ask &later, const Ask &earlier) {
        const auto isStop = [](const Ask &a) { return a.line == QLatin1String(kStopLine); };
        const auto isStart = [](const Ask &a) { return a.line == QLatin1String(kStartLine); };
        const auto isSet = [](const Ask &a) { return a.line.startsWith(QLatin1String("1,WRP,")); };
        if (isStop(later) && (isStart(earlier) || isSet(earlier)))
            return true;
        if (isStart(later) && isStop(earlier))
            return true;
        if (isSet(later) && isSet(earlier))
            return true;
        return later.line.startsWith(QLatin1String("1,SER,")) && earlier.line.startsWith(QLatin1String("1,SER,"))
            && later.line.section(QLatin1Char(','), 2, 2) == earlier.line.section(QLatin1Char(','), 2, 2)
            && later.line != earlier.line;
    };
    // When a line first reached the ECU between two moments (-1: never).
    auto firstOnWire = [&s](const QString &line, qint64 fromMs, qint64 untilMs) -> qint64 {
        for (const sim::SimEcu::Line &l : std::as_const(s.wire))
            if (l.ms + kInFlightMs >= fromMs && l.ms <= untilMs + kInFlightMs && l.text() == line)
                return l.ms;
        return -1;
    };
    // The click of the next request for the same output or subject.
    auto nextClickOf = [&asks, &replaces](int j) -> qint64 {
        for (int k = j + 1; k < asks.size(); ++k)
            if (replaces(asks[k], asks[j]) || asks[k].line == asks[j].line)
                return asks[k].clickMs;
        return std::numeric_limits<qint64>::max() / 2;
    };
    QList<int> replacedBy(asks.size(), -1);
    for (int i = 0; i < asks.size(); ++i) {
        for (int j = i + 1; j < asks.size(); ++j) {
            if (replaces(asks[j], asks[i]) && asks[i].owed && !asks[j].owed) {
                // A press replaces its output's off line only once its on
                // line is on the wire; one that never went leaves it owed.
                const qint64 onMs = firstOnWire(asks[j].line, asks[j].clickMs, nextClickOf(j));
                if (onMs < 0)
                    continue;
                replacedBy[i] = j;
                asks[i].endMs = onMs;
                asks[i].endWhy = QStringLiteral("replaced by the press's line on the wire at %1 ms").arg(onMs);
                break;
            }
            if (replaces(asks[j], asks[i])) {
                replacedBy[i] = j;
                asks[i].endMs = asks[j].clickMs;
                asks[i].endWhy = QStringLiteral("replaced at %1 ms").arg(asks[j].clickMs);
                break;
            }
            if (asks[j].line == asks[i].line && !asks[i].owed) {
                // A second click of a fresh line asks anew.
                replacedBy[i] = j;
                asks[i].endMs = asks[j].clickMs;
                asks[i].endWhy = QStringLiteral("asked again at %1 ms").arg(asks[j].clickMs);
                break;
            }
        }
        if (asks[i].endMs < 0 && !asks[i].owed && closeMs >= 0) {
            asks[i].endMs = closeMs;
            asks[i].endWhy = QStringLiteral("window closed at %1 ms").arg(closeMs);
        }
    }
    // Asking again for an owed line moves nothing: a second click while the
    // first is still owed belongs to the first. An owed request ends with its
    // name's confirmation or with the link's return.
    QList<int> sameAs(asks.size(), -1);
    for (int i = 0; i < asks.size(); ++i) {
        Ask &a = asks[i];
        if (!a.owed)
            continue;
        for (int k = i - 1; k >= 0 && sameAs[i] < 0; --k) {
            if (sameAs[k] >= 0 || !asks[k].owed || asks[k].line != a.line)
                continue;
            const bool open = (replacedBy[k] < 0 || replacedBy[k] > i)
                && !confirmedBetween(a.name, askSeq[k], askSeq[i]);
            if (open)
                sameAs[i] = k;
            break;
        }
        if (sameAs[i] >= 0)
            continue;
        const quint64 endSeq = replacedBy[i] >= 0 ? askSeq[replacedBy[i]] : ~quint64(0);
        for (qsizetype c = 0; c < s.confirmed.size(); ++c) {
            const auto &[ms, name] = s.confirmed[c];
            if (name == a.name && s.confirmedSeq[c] > askSeq[i] && s.confirmedSeq[c] < endSeq) {
                a.endMs = ms;
                a.endWhy = QStringLiteral("confirmed at %1 ms").arg(ms);
                break;
            }
        }
        if (a.endMs < 0 || a.endMs > s.releasedMs) {
            a.endMs = s.releasedMs;
            a.endWhy = QStringLiteral("link given back at %1 ms").arg(s.releasedMs);
        }
    }
    auto ownerOf = [&asks, &sameAs](const QString &line, qint64 ms) -> int {
        int owner = -1;
        for (int i = 0; i < asks.size(); ++i)
            if (asks[i].line == line && asks[i].clickMs <= ms && sameAs[i] < 0)
                owner = i;
        return owner;
    };

    const QStringList engineHeads{QStringLiteral("1,TCO,"), QStringLiteral("1,SER,"), QStringLiteral("1,WRP,")};
    for (const sim::SimEcu::Line &l : std::as_const(s.wire)) {
        const QString text = l.text();
        if (!std::any_of(engineHeads.begin(), engineHeads.end(), [&text](const QString &h) { return text.startsWith(h); }))
            continue;
        const int owner = ownerOf(text, l.ms);
        if (owner < 0) {
            breach(NoStrayLine, QStringLiteral("%1 at %2 ms: nobody asked for it").arg(text).arg(l.ms));
            continue;
        }
        asks[owner].copies << l.ms;
    }

    for (int i = 0; i < asks.size(); ++i) {
        const Ask &a = asks[i];
        if (sameAs[i] >= 0)
            continue;
        const QString who = QStringLiteral("%1 clicked at %2 ms").arg(a.line).arg(a.clickMs);
        if (!a.owed) {
            for (const qint64 ms : a.copies) {
                if (ms > a.clickMs + kFreshMs + kBusyMarginMs && !portGoneWithin(a.clickMs, ms))
                    breach(FreshInTime, QStringLiteral("%1 went at %2 ms, %3 ms after its click")
                                            .arg(who).arg(ms).arg(ms - a.clickMs));
                if (a.endMs >= 0 && ms > a.endMs + kInFlightMs)
                    breach(FreshNotReplaced, QStringLiteral("%1 went at %2 ms, after it was %3")
                                                 .arg(who).arg(ms).arg(a.endWhy));
            }
            // A second click asks anew; the clock of the clicks and the
            // ECU's differ by a millisecond or so, so a copy received just
            // after this click may still be the earlier click's own line.
            bool clickedBefore = false;
            for (int k = 0; k < i; ++k)
                clickedBefore = clickedBefore || (!asks[k].owed && asks[k].line == a.line);
            for (qsizetype k = 1; k < a.copies.size(); ++k) {
                const qint64 before = a.copies[k - 1];
                const qint64 again = a.copies[k];
                if (clickedBefore && before <= a.clickMs + kInFlightMs)
                    continue;
                const QString head = a.line.section(QLatin1Char(','), 0, 1) + QLatin1Char(',');
                qint64 echoMs = -1;
                qint64 answerMs = -1;
                for (const sim::SimEcu::Line &o : std::as_const(s.output)) {
                    if (o.ms < before)
                        continue;
                    const QString t = o.text();
                    if (echoMs < 0 && t == a.line)
                        echoMs = o.ms;
                    if (answerMs < 0 && echoMs >= 0 && t.startsWith(head) && t != a.line
                        && (t.section(QLatin1Char(','), 2, 2) == QLatin1String("OK")
                            || t.section(QLatin1Char(','), 2, 2) == QLatin1String("PR")))
                        answerMs = o.ms;
                }
                QString why;
                if (answerMs >= 0 && answerMs + kInFlightMs < again)
                    why = QStringLiteral("the ECU had answered the copy before at %1 ms").arg(answerMs);
                else if ((echoMs < 0 || echoMs > again) && again - before < kEchoWaitMs - kEarlyMs)
                    why = QStringLiteral("%1 ms after the copy before, whose echo had not come").arg(again - before);
                else if (echoMs >= 0 && echoMs < again && again - echoMs < kAnswerWaitMs - kEarlyMs)
                    why = QStringLiteral("%1 ms after the echo of the copy before").arg(again - echoMs);
                if (!why.isEmpty())
                    breach(FreshResend, QStringLiteral("%1 went again at %2 ms: %3").arg(who).arg(again).arg(why));
            }
            if (a.copies.size() > kTries)
                breach(FreshTries, QStringLiteral("%1 went %2 times").arg(who).arg(a.copies.size()));
            continue;
        }
        // Owed: first in time, then paced until its end, and never after it.
        const qint64 end = a.endMs;
        QList<qint64> inLife;
        for (const qint64 ms : a.copies) {
            if (ms > end + kInFlightMs)
                breach(OwedNotAfter, QStringLiteral("%1 went at %2 ms, after it was %3").arg(who).arg(ms).arg(a.endWhy));
            else
                inLife << ms;
        }
        // Today a let-go waits for its output's on line still unsent.
        Invariant firstRule = OwedFirstInTime;
        for (int k = 0; k < i; ++k)
            if (replacedBy[k] == i && !asks[k].owed
                && (asks[k].copies.isEmpty() || asks[k].copies.first() > a.clickMs))
                firstRule = LetGoAtOnce;
        qint64 last = a.clickMs;
        bool first = true;
        bool closingSent = false;
        for (const qint64 ms : std::as_const(inLife)) {
            const qint64 gap = ms - last;
            // The holder's closing lines send each owed line once more, at
            // once: that one copy is not the keeper's pace.
            const bool closingSend = closeMs >= 0 && ms >= closeMs && !closingSent;
            closingSent = closingSent || closingSend;
            if (first && gap > kFreshMs + kBusyMarginMs && !portGoneWithin(last, ms))
                breach(firstRule, QStringLiteral("%1 first went at %2 ms").arg(who).arg(ms));
            if (!first && gap > kOwedGapMaxMs + kBusyMarginMs && !portGoneWithin(last, ms))
                breach(gap > 2 * kOwedGapMaxMs + kBusyMarginMs ? OwedKept
                           : checkWithin(last, ms)                  ? OwedPacedAtCheck
                                                                    : OwedPaced,
                       QStringLiteral("%1 went again %2 ms after the copy before (at %3 ms)")
                           .arg(who).arg(gap).arg(ms));
            // On a busy machine the copy before may reach the ECU well after
            // its write, which shortens the gap as the ECU sees it; a flood
            // comes far sooner.
            if (!first && gap + kBusyMarginMs < kOwedGapMinMs && !closingSend)
                breach(OwedNotFlooded, QStringLiteral("%1 went again only %2 ms after the copy before (at %3 ms)")
                                      .arg(who).arg(gap).arg(ms));
            first = false;
            last = ms;
        }
        // Still wanted and not on the wire for too long before its end. A
        // closing send ends the pacing: it goes once more and never again.
        const qint64 allowed = (first ? kFreshMs : kOwedGapMaxMs) + kBusyMarginMs;
        const bool givenUp = !first && end - last > 2 * kOwedGapMaxMs + kBusyMarginMs;
        if (!closingSent && end - last > allowed && !portGoneWithin(last, end))
            breach(first ? firstRule : givenUp ? OwedKept : checkWithin(last, end) ? OwedPacedAtCheck : OwedPaced,
                   QStringLiteral("%1 not on the wire from %2 ms until it was %3")
                       .arg(who).arg(last).arg(a.endWhy));
    }

    // Confirmed only by its own answer: a copy of the name's line received
    // since its click that the ECU answered with its own "OK".
    for (qsizetype c = 0; c < s.confirmed.size(); ++c) {
        const auto &[ms, name] = s.confirmed[c];
        qint64 clickMs = -1;
        QString line;
        for (int i = 0; i < asks.size(); ++i)
            if (asks[i].owed && sameAs[i] < 0 && asks[i].name == name && askSeq[i] < s.confirmedSeq[c]) {
                clickMs = asks[i].clickMs;
                line = asks[i].line;
            }
        // A click that asks again for the line the ECU last received for
        // this output (a press that never went, then its let-go) is answered
        // by that line's "OK" too: only another line of the same output on
        // the wire since makes an earlier answer stale.
        const QString output = line.section(QLatin1Char(','), 0, line.startsWith(QLatin1String("1,SER,")) ? 2 : 1)
            + QLatin1Char(',');
        qint64 since = clickMs - kInFlightMs;
        for (const RuleLog &r : std::as_const(s.rules))
            if (r.ms < clickMs && r.line.startsWith(output.toLatin1()))
                since = r.line == line.toLatin1() ? std::min(since, r.ms) : clickMs - kInFlightMs;
        bool own = false;
        for (const RuleLog &r : std::as_const(s.rules))
            if (r.line == line.toLatin1() && r.ms >= since && r.ms <= ms && r.rule.ownOk())
                own = true;
        if (!own)
            breach(OwnAnswer, QStringLiteral("\"%1\" confirmed at %2 ms, but the ECU never answered %3 "
                                             "with its own OK since the click at %4 ms")
                                  .arg(name).arg(ms).arg(line).arg(clickMs));
    }

    // The user's order: each request's first line on the wire after those
    // of the requests clicked before it.
    qint64 lastFirst = -1;
    QString lastWho;
    for (const Ask &a : std::as_const(asks)) {
        if (a.copies.isEmpty())
            continue;
        const qint64 firstMs = a.copies.first();
        if (firstMs < a.clickMs)
            continue;
        if (firstMs + kInFlightMs < lastFirst)
            breach(UserOrder, QStringLiteral("%1 (clicked at %2 ms) went at %3 ms, before %4")
                                  .arg(a.line).arg(a.clickMs).arg(firstMs).arg(lastWho));
        if (firstMs > lastFirst) {
            lastFirst = firstMs;
            lastWho = QStringLiteral("%1 at %2 ms (clicked earlier)").arg(a.line).arg(firstMs);
        }
    }

    // A probe that failed although the ECU answered each of its empty lines
    // at once: a false "ECU-Disconnected".
    for (const Scenario::Probe &p : std::as_const(s.probes)) {
        // The close ends a probe unfinished; a port that vanished takes
        // with it what the ECU had answered and the program not yet read.
        if (p.found || (closeMs >= 0 && p.toMs >= closeMs) || portGoneWithin(p.fromMs, p.toMs + kBusyMarginMs))
            continue;
        int asked = 0;
        int answered = 0;
        qsizetype from = 0;
        for (const sim::SimEcu::Line &l : std::as_const(s.wire)) {
            if (!l.bytes.isEmpty() || l.ms < p.fromMs || l.ms > p.toMs)
                continue;
            ++asked;
            for (qsizetype k = from; k < s.output.size(); ++k) {
                const sim::SimEcu::Line &o = s.output[k];
                if (o.ms > l.ms + 150)
                    break;
                if (o.ms >= l.ms && o.bytes == "1,HS,DF") {
                    ++answered;
                    from = k + 1;
                    break;
                }
            }
        }
        if (asked >= 3 && answered == asked)
            breach(ProbeFindsLiveEcu, QStringLiteral("the link check from %1 ms to %2 ms did not find the ECU, "
                                                     "which answered each of its %3 empty lines at once")
                                          .arg(p.fromMs).arg(p.toMs).arg(asked));
    }

    if (!exited && closeMs >= 0 && s.releasedMs - closeMs > kCloseMs + kBusyMarginMs)
        breach(CloseInTime, QStringLiteral("closed at %1 ms, the link came back at %2 ms").arg(closeMs).arg(s.releasedMs));
    if (exited && s.releasedMs - closeMs > kExitBudgetMs + kBusyMarginMs)
        breach(ExitInTime, QStringLiteral("EXIT at %1 ms, the link came back at %2 ms").arg(closeMs).arg(s.releasedMs));
    if (maxLateMs > 500 + kBusyMarginMs)
        breach(KeepsAnswering, QStringLiteral("a 100 ms timer on the main loop came %1 ms late").arg(maxLateMs));
    return out;
}

QString scenarioText(Scenario &s, const QList<Breach> &breaches)
{
    QString t;
    QTextStream o(&t);
    o << "---- seed " << s.plan.seed << " (WIRERANDOM_SEED=" << s.plan.seed << " replays it), "
      << s.plan.harshPercent << " % of lines answered other than in time"
      << (s.plan.slowEchoMs > 0 ? QStringLiteral(", the rest echoed %1 ms late").arg(s.plan.slowEchoMs) : QString())
      << "; times on the ECU's clock\n";
    for (const Breach &b : breaches)
        o << "  BREACH " << kInvariants[b.invariant].name << ": " << b.what << '\n';
    o << "  requests as they happened:\n";
    for (const Event &e : std::as_const(s.happened))
        o << "    " << e.text() << '\n';
    for (const auto &[ms, name] : std::as_const(s.confirmed))
        o << "    " << qSetFieldWidth(6) << ms << qSetFieldWidth(0) << " ms confirmed: " << name << '\n';
    for (const Scenario::Probe &p : std::as_const(s.probes))
        o << "    " << qSetFieldWidth(6) << p.fromMs << qSetFieldWidth(0) << " ms link check, to " << p.toMs
          << " ms: " << (p.found ? "ECU found" : "ECU not found") << '\n';
    o << "    " << qSetFieldWidth(6) << s.releasedMs << qSetFieldWidth(0) << " ms link given back\n";
    o << "  wire log (\">\" the ECU received, with its rule; \"<\" it sent):\n";
    std::lock_guard<std::mutex> lock(s.logMutex);
    QList<std::pair<qint64, QString>> rows;
    qsizetype r = 0;
    for (const sim::SimEcu::Line &l : std::as_const(s.wire)) {
        QString how = l.bytes.isEmpty() ? QStringLiteral("probe") : QString();
        for (qsizetype k = r; k < s.rules.size() && !l.bytes.isEmpty(); ++k) {
            if (s.rules[k].ms > l.ms + 200)
                break;
            if (s.rules[k].line == l.bytes && s.rules[k].ms >= l.ms - 2) {
                how = s.rules[k].rule.text();
                r = k + 1;
                break;
            }
        }
        if (how.isEmpty())
            how = QStringLiteral("not heard: silent or gone");
        rows << std::pair<qint64, QString>(l.ms, QStringLiteral("> %1  -- %2").arg(l.text(), how));
    }
    for (const sim::SimEcu::Line &l : std::as_const(s.output))
        rows << std::pair<qint64, QString>(l.ms, QStringLiteral("<   %1").arg(l.text()));
    std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &[ms, text] : std::as_const(rows))
        o << "    " << qSetFieldWidth(6) << ms << qSetFieldWidth(0) << " ms " << text << '\n';
    return t;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

} // namespace

// The serial layer knows ten COM numbers: so many scenarios run at once in
// one process, and more processes of this test run the rest.
constexpr int kPerProcess = 10;
// Whatever a given-up line still does shows on the wire within this.
constexpr qint64 kTailMs = 1700;

// What the runs found: per invariant the seeds that breached it.
struct Outcome
{
    QList<quint32> seeds[InvariantCount];
    QString failedText; // scenarios that breached an enforced invariant
    QString knownText;  // the first few that breached only rules not kept yet
    int knownShown = 0;
    int runs = 0;

    void add(Scenario &s, const QList<Breach> &breaches, bool printAll)
    {
        ++runs;
        bool enforced = false;
        bool counted[InvariantCount] = {};
        for (const Breach &b : breaches) {
            if (!counted[b.invariant])
                seeds[b.invariant] << s.plan.seed;
            counted[b.invariant] = true;
            enforced = enforced || kInvariants[b.invariant].enforced;
        }
        if (enforced || printAll) {
            failedText += scenarioText(s, breaches);
        } else if (!breaches.isEmpty()
                   && (knownShown < 3 || qEnvironmentVariableIsSet("WIRERANDOM_SHOW_ALL"))) {
            ++knownShown;
            knownText += scenarioText(s, breaches);
        }
    }
    bool failed() const
    {
        for (int i = 0; i < InvariantCount; ++i)
            if (kInvariants[i].enforced && !seeds[i].isEmpty())
                return true;
        return false;
    }
    QString summary(int total) const
    {
        QString text;
        for (int i = 0; i < InvariantCount; ++i) {
            QStringList list;
            for (qsizetype k = 0; k < std::min<qsizetype>(seeds[i].size(), 12); ++k)
                list << QString::number(seeds[i][k]);
            text += QStringLiteral("  %1%2: %3 of %4 seeds%5%6\n")
                        .arg(QLatin1String(kInvariants[i].enforced ? "" : "(not kept yet) "))
                        .arg(QLatin1String(kInvariants[i].name))
                        .arg(seeds[i].size())
                        .arg(total)
                        .arg(seeds[i].isEmpty() ? QString() : QStringLiteral(", e.g. seeds "))
                        .arg(list.join(QLatin1Char(' ')));
        }
        return text;
    }
};

class TstWireRandom : public QObject
{
    Q_OBJECT

    TestSettings settings;
    ScriptedUi ui;

    // Runs the seeds, up to kPerProcess at once: a new scenario starts as
    // soon as one has ended and its tail has been watched.
    bool runSeeds(const QList<quint32> &seeds, Outcome &outcome, bool printAll)
    {
        std::vector<std::unique_ptr<Scenario>> slot(kPerProcess);
        std::vector<qint64> lateMs(kPerProcess, 0);
        std::vector<QDeadlineTimer> bound(kPerProcess);
        qsizetype next = 0;
        bool hung = false;

        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = 0;
        double lastQueueMs = threadRunQueueMs();
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&] {
            // The main loop keeps answering: how late this timer came, less
            // the time the machine kept the thread waiting for a processor
            // and this handler's own work the last time.
            const qint64 now = clock.elapsed();
            const double queueMs = threadRunQueueMs();
            const qint64 late = now - lastBeat - 100 - qint64(queueMs - lastQueueMs);
            const auto endBeat = qScopeGuard([&] {
                lastBeat = clock.elapsed();
                lastQueueMs = threadRunQueueMs();
            });
            for (int i = 0; i < kPerProcess; ++i) {
                if (slot[i])
                    lateMs[i] = std::max(lateMs[i], late);
            }
            for (int i = 0; i < kPerProcess; ++i) {
                Scenario *s = slot[i].get();
                if (s && s->done() && s->ecu->elapsedMs() - s->releasedMs >= kTailMs) {
                    s->ecu->setLineRule({});
                    s->wire = s->ecu->received();
                    s->output = s->ecu->sent();
                    outcome.add(*s, check(*s, lateMs[i]), printAll);
                    slot[i].reset();
                } else if (s && bound[i].hasExpired()) {
                    hung = true;
                    outcome.add(*s, {Breach{ExitInTime, QStringLiteral("the holder never gave the link back")}}, true);
                    slot[i].reset();
                }
                if (!slot[i] && next < seeds.size()) {
                    slot[i] = std::make_unique<Scenario>(drawPlan(seeds[next++]), i + 1, settings);
                    lateMs[i] = 0;
                    bound[i] = QDeadlineTimer(40000);
                    slot[i]->startRun();
                }
            }
        });
        beat.start(100);
        const int limitMs = int(30000 * (seeds.size() / kPerProcess + 2));
        const bool ended = waitUntil([&] {
            return next >= seeds.size()
                && std::none_of(slot.begin(), slot.end(), [](const auto &s) { return bool(s); });
        }, limitMs);
        beat.stop();
        return ended && !hung;
    }

    // The seeds split over child processes of this test; each prints its
    // breaches as "@@breach invariant seed" lines and its scenarios.
    bool runChildren(const QList<quint32> &seeds, int processes, Outcome &outcome, QString &texts)
    {
        std::vector<std::unique_ptr<QProcess>> children;
        const qsizetype share = (seeds.size() + processes - 1) / processes;
        for (qsizetype from = 0; from < seeds.size(); from += share) {
            const QList<quint32> mine = seeds.mid(from, share);
            QStringList list;
            for (const quint32 seed : mine)
                list << QString::number(seed);
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("WIRERANDOM_CHILD"), list.join(QLatin1Char(',')));
            child->setProcessEnvironment(env);
            child->setProcessChannelMode(QProcess::MergedChannels);
            child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("randomScenarios")});
            children.push_back(std::move(child));
        }
        bool ok = true;
        for (auto &child : children) {
            // A child bounds its own run; this only catches one that hangs.
            const bool finished = child->waitForFinished(int(60000 * (share / kPerProcess + 2)));
            const QString out = QString::fromLocal8Bit(child->readAll());
            const QStringList lines = out.split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                if (!line.startsWith(QLatin1String("@@breach ")))
                    continue;
                const int invariant = line.section(QLatin1Char(' '), 1, 1).toInt();
                const quint32 seed = line.section(QLatin1Char(' '), 2, 2).toUInt();
                if (invariant >= 0 && invariant < InvariantCount)
                    outcome.seeds[invariant] << seed;
            }
            const bool childOk = finished && child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
            if (!childOk || texts.isEmpty()) {
                QStringList shown;
                for (const QString &line : lines)
                    if (!line.startsWith(QLatin1String("@@")))
                        shown << line;
                texts += shown.join(QLatin1Char('\n'));
            }
            ok = ok && childOk;
            if (!finished)
                child->kill();
        }
        for (auto &list : outcome.seeds)
            std::sort(list.begin(), list.end());
        return ok;
    }

    // Runs the event loop for this long; nothing else wakes it meanwhile.
    static void idle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private slots:
    // While lines are owed on an ECU that never answers them, the main
    // thread sleeps between its writes: also through a link check and in
    // the closing wait.
    void cpuWhileOwed_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent ECU") << true;
        QTest::newRow("ECU that echoes only") << false;
    }
    void cpuWhileOwed()
    {
        QFETCH(bool, silent);
        // A stop and an off line owed from the start, a link check after
        // 3.6 s, the close at 6.1 s.
        Plan plan;
        plan.everyLine = RuleKind::EchoOnly;
        plan.events << Event{0, Kind::Stop, 0} << Event{0, Kind::Off, 0} << Event{6100, Kind::Close, 0};
        if (silent)
            plan.events.prepend(Event{0, Kind::Silence, 0});
        Scenario s(plan, 1, settings);
        s.checkEveryMs = 1000;
        s.startRun();
        QVERIFY2(waitUntil([&s] { return s.startMs >= 0; }), "the port did not open");
        idle(500);
        // The probes are measured on their own.
        const double owedCpu0 = threadCpuMs() - s.probeCpuMs;
        const qint64 probeWall0 = s.probeWallMs;
        QElapsedTimer wall;
        wall.start();
        idle(5500);
        const double owedShare = (threadCpuMs() - s.probeCpuMs - owedCpu0)
            / double(wall.elapsed() - (s.probeWallMs - probeWall0));
        const bool stillOwed = s.link->EngineLinesOwed();
        const bool closeCame = waitUntil([&s] { return s.state.closeAsked; });
        const double closingCpu0 = threadCpuMs();
        wall.restart();
        if (!s.done()) {
            QEventLoop loop;
            connect(s.link.get(), &EcuLink::leaseChanged, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double closingShare = (threadCpuMs() - closingCpu0) / double(std::max<qint64>(1, wall.elapsed()));
        const qint64 closingMs = wall.elapsed();
        // Checked only now: a return while the holder still runs would leave
        // its procedure with a scenario that is gone.
        QVERIFY2(s.done(), "the holder did not give the link back");
        QVERIFY2(closeCame, "the close did not come");
        QVERIFY2(stillOwed, "the lines were answered: nothing was measured");
        const double probeShare = s.probeWallMs > 0 ? s.probeCpuMs / double(s.probeWallMs) : 0.0;
        qInfo("main thread: %.2f %% of one core while owed, %.2f %% in a probe of %lld ms, %.2f %% "
              "in the closing wait of %lld ms",
              100 * owedShare, 100 * probeShare, static_cast<long long>(s.probeWallMs),
              100 * closingShare, static_cast<long long>(closingMs));
        QVERIFY2(owedShare < kCpuShareMax,
                 qPrintable(QStringLiteral("%1 % of one core while lines are owed").arg(100 * owedShare)));
        // On a busy machine the holder's silent polls may push its link
        // check past the close; the link's own tests measure a probe then.
        if (s.probeWallMs > 0) {
            if (!kFreshKeeper)
                QEXPECT_FAIL("", "a probe spins a 0 ms timer while a line is owed", Continue);
            QVERIFY2(probeShare < kCpuShareMax,
                     qPrintable(QStringLiteral("%1 % of one core in a probe while lines are owed").arg(100 * probeShare)));
        } else {
            qWarning("no link check came while the lines were owed: the probe was not measured");
        }
        if (!kFreshKeeper)
            QEXPECT_FAIL("", "the closing wait wakes every millisecond once a line is due", Continue);
        QVERIFY2(closingShare < kCpuShareMax,
                 qPrintable(QStringLiteral("%1 % of one core in the closing wait").arg(100 * closingShare)));
    }

    void randomScenarios()
    {
        const int one = envInt("WIRERANDOM_SEED", -1);
        const QString childSeeds = qEnvironmentVariable("WIRERANDOM_CHILD");
        QList<quint32> seeds;
        if (one >= 0) {
            seeds << quint32(one);
        } else if (!childSeeds.isEmpty()) {
            const QStringList list = childSeeds.split(QLatin1Char(','));
            for (const QString &n : list)
                seeds << n.toUInt();
        } else {
            const int count = envInt("WIRERANDOM_SEEDS", 160);
            for (int i = 1; i <= count; ++i)
                seeds << quint32(i);
        }

        Outcome outcome;
        if (one < 0 && childSeeds.isEmpty() && seeds.size() > kPerProcess) {
            const int processes = std::max(1, envInt("WIRERANDOM_PROCESSES", 4));
            QString texts;
            const bool childrenOk = runChildren(seeds, processes, outcome, texts);
            qInfo().noquote() << "invariants over the seeds:\n" + outcome.summary(int(seeds.size()));
            if (!texts.isEmpty())
                qInfo().noquote() << "what the runs printed (scenarios replay with WIRERANDOM_SEED):\n" + texts;
            QVERIFY2(childrenOk, "a run of scenarios failed: see its scenarios above");
            QVERIFY2(!outcome.failed(), "an enforced invariant failed");
            return;
        }

        const bool ended = runSeeds(seeds, outcome, one >= 0);
        if (!childSeeds.isEmpty()) {
            QString lines;
            for (int i = 0; i < InvariantCount; ++i)
                for (const quint32 seed : std::as_const(outcome.seeds[i]))
                    lines += QStringLiteral("@@breach %1 %2\n").arg(i).arg(seed);
            if (!lines.isEmpty())
                qInfo().noquote() << "\n" + lines;
        } else {
            qInfo().noquote() << "invariants over the seeds:\n" + outcome.summary(int(seeds.size()));
        }
        if (!outcome.knownText.isEmpty() && !outcome.failed())
            qInfo().noquote() << "breaches of rules not kept yet (first scenarios):\n" + outcome.knownText;
        if (!outcome.failedText.isEmpty())
            qInfo().noquote() << outcome.failedText;
        QVERIFY2(ended, "a scenario's holder never gave the link back");
        QVERIFY2(!outcome.failed(), "an enforced invariant failed: the scenarios above replay with WIRERANDOM_SEED");
    }
};

QTEST_GUILESS_MAIN(TstWireRandom)
#include "tst_wirerandom.moc"
