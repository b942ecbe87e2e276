#pragma once
// The one keeper of every engine and output command the program sends on
// the user's click: a stop, an output's off line, a start, an output's on
// line. Each request has the name of its button and its life span:
// - owed (a stop, an off line): welcome however late, so it goes again
//   about once a second from the click until the ECU answers it with its
//   own "OK";
// - fresh (a start, an on line): welcome only while the click is fresh, so
//   it goes once within FreshMs of the click or never.
// Requests on the same subject (the engine, one output) replace each other:
// a stop or let-go replaces a fresh line not written yet (never written
// then), a fresh line replaces what the subject owed once it is written.
// A subject may lie under another ("engine/rpm" under "engine"): an owed
// request replaces the fresh lines not written yet under its subject too (a
// stop a set point), a fresh request only its own subject's (a start keeps
// a set point clicked before it, and both go in the order of the clicks).
// A line replaced after it went out is kept until its answer could have
// come, so its echo and answer are still known as its own.
// This class holds the rules and no port: the link writes what is due and
// hands it every line that the reading found to be one of these.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>

class OwedLines
{
public:
    // The subject of a start and a stop: what may still run when the ECU
    // did not confirm a stop.
    static constexpr const char *EngineSubject = "engine";

    enum class Life { Owed, Fresh };
    enum class State {
        Waiting, // not on the wire yet
        Sent,    // written; neither its echo nor its answer has come since
        Echoed,  // the ECU echoed it; its answer has not come
    };
    // How a request ended.
    enum class Outcome {
        Confirmed,  // the ECU answered every line with "OK"
        Refused,    // a fresh line's own answer had another status
        Unanswered, // a fresh line went out, its answer never came
        NotSent,    // a fresh line could not go while the click was fresh
        Replaced,   // a fresh line not written yet gave way to a later request
    };
    struct Ended
    {
        QString name;
        Outcome outcome;
        Life life = Life::Fresh;
    };
    struct Line
    {
        QString name;    // the request's button
        QString subject; // what it acts on
        QString line;    // as the window gave it
        QString wire;    // as it went out last (with the Multiadress address)
        Life life = Life::Owed;
        State state = State::Waiting;
        qint64 dueMs = 0;         // when it goes (again)
        qint64 writtenMs = -1;    // its last write
        qint64 untilMs = 0;       // fresh: last moment to go; once written: its answer's time
        int sends = 0;            // writes that reached the port
        int unanswered = 0;       // of those, writes whose answer has not come
        bool writeFailed = false; // the last try found no port
        bool closingSent = false; // sent with the holder's closing lines
        bool replaced = false;    // never written again; kept for its echo and answer
        quint64 order = 0;        // when it was asked for, among all lines
    };
    // A line the ECU did not confirm goes again after this long.
    static constexpr qint64 AgainMs = 1000;
    // A fresh line goes within this long of its click, or never.
    static constexpr qint64 FreshMs = 2500;
    // An owed line goes again no sooner than this after its last write.
    static constexpr qint64 MinAgainMs = 750;
    // How long after its last write a line's echo and answer may still come.
    static constexpr qint64 AnswerMs = 3000;

    // Owes these lines under this name (subject: what they act on, the name
    // when empty). A line already owed under the name keeps its state and
    // time (a double click moves nothing); lines of the name no longer asked
    // for are replaced. A fresh line of the subject, or of a subject under
    // it, not written yet is replaced. True when anything changed.
    bool owe(const QString &name, const QStringList &lines, qint64 nowMs,
             const QString &subject = QString());
    // A fresh request: each line goes once, by clickMs + FreshMs or never.
    // It replaces the subject's fresh lines not written yet, and what the
    // subject owed (a start the stop, a press its output's off line) once
    // one of its lines is written.
    bool request(const QString &name, const QStringList &lines, qint64 clickMs,
                 const QString &subject = QString());
    // Gives up a name's lines (empty: every name's), as at the holder's end.
    bool drop(const QString &name = QString());

    bool empty() const { return lines_.isEmpty(); }
    // Owed lines of the name (replaced ones and fresh requests aside).
    bool owes(const QString &name = QString()) const;
    // A fresh request of the name (asked for up to the order `before`) has
    // not gone yet.
    bool freshWaiting(const QString &name = QString(), quint64 before = ~quint64(0)) const;
    // A fresh request of the name has not ended yet: waiting, or on the
    // wire and its answer still to come.
    bool freshOpen(const QString &name) const;
    // At least one owed line of the name (of any, for an empty name) was written.
    bool sent(const QString &name = QString()) const;
    // The last write of the name's owed line found no port.
    bool writeFailed(const QString &name = QString()) const;
    // Names of owed requests (fresh ones aside).
    QStringList names() const;
    // What those requests act on: the subject each was asked for, else its
    // name; each once.
    QStringList subjects() const;
    QStringList lines(const QString &name = QString()) const;
    // The lines as written whose echo or answer may still come: every line
    // written, also one replaced since.
    QStringList awaitingAnswer() const;
    // Of those, the lines whose echo came and whose answer has not.
    QStringList echoedAwaitingAnswer() const;

    // The index of the next line to write at nowMs, or -1. With closing,
    // each owed line goes once more, and never again after; fresh lines do
    // not go then. Only lines asked for up to the order `before` count.
    int due(qint64 nowMs, bool closing, quint64 before = ~quint64(0)) const;
    quint64 lastOrder() const { return order_; }
    // The holder is going: a line written from now on counts as its closing
    // send, and no fresh line goes any more.
    void holderGoing(bool going) { going_ = going; }
    // When the first owed line written lately may go with the closing
    // lines (-1: none waits so).
    qint64 closingDueMs() const;
    // When the keeper has something to do next (-1: nothing).
    qint64 nextDueMs() const;
    // The line at index was written as wire (or its write failed).
    void written(int index, const QString &wire, bool ok, qint64 nowMs, bool closing,
                 qint64 againMs = AgainMs);
    const Line &at(int index) const { return lines_.at(index); }
    int size() const { return int(lines_.size()); }

    // Owed lines falling due before nowMs + windowMs (a probe's time, when
    // nothing may go) whose next write would then come more than maxGapMs
    // after their last: the first moment one of them may go early, minGapMs
    // after its last write (-1: none).
    qint64 earlyFrom(qint64 nowMs, qint64 windowMs, qint64 minGapMs, qint64 maxGapMs) const;
    // Those that may go early by nowMs are due now.
    void bringForward(qint64 nowMs, qint64 windowMs, qint64 minGapMs, qint64 maxGapMs);

    // Lines whose time has passed: fresh lines that could not go, fresh
    // lines whose answer never came, replaced lines no answer can follow.
    QList<Ended> expire(qint64 nowMs);

    // The reading found this line read to be the echo or the answer of the
    // written line `wire`: exactly that line's, never another's of its tag.
    void echoed(const QString &wire);
    // Returns how a request ended by it, if one did.
    QList<Ended> answered(const QString &wire, bool ok);

private:
    int indexOfWire(const QString &wire, bool echoedFirst) const;
    int dueInTurn(qint64 nowMs, bool closing, quint64 before) const;
    // The wires of the lines written (echoedOnly: whose echo came and whose
    // answer has not), each once.
    QStringList writtenWires(bool echoedOnly) const;
    static bool lateAfter(const Line &l, qint64 nowMs, qint64 windowMs, qint64 maxGapMs);
    void replace(int index, QList<Ended> *ended);
    QList<Line> lines_;
    QList<Ended> pendingEnded_;
    quint64 order_ = 0;
    bool going_ = false;

public:
    // What replacing did on owe or request (the caller reports it).
    QList<Ended> takeEnded() { return std::exchange(pendingEnded_, {}); }
};

Q_DECLARE_METATYPE(OwedLines::Outcome)
