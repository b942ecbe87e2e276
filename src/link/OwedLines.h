#pragma once
// The one keeper of engine lines the program owes the ECU: a stop, or the
// off line of an output the user let go. A line written is not a line
// delivered; it is owed from the user's click until the ECU answers it with
// its own "OK", whenever that answer comes. Each request has the name the
// user knows it by (the button: "Stop Engine", "Pump"), and the newest
// request of a name replaces what that name owed. This class holds the
// rules and no port: the link writes what is due and hands it every line it
// reads.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class OwedLines
{
public:
    enum class State {
        Waiting, // not on the wire yet
        Sent,    // written; neither its echo nor its answer has come since
        Echoed,  // the ECU echoed it; its answer has not come
    };
    struct Line
    {
        QString name;   // the request it belongs to
        QString line;   // as the window gave it
        QString wire;   // as it went out last (with the Multiadress address)
        State state = State::Waiting;
        qint64 dueMs = 0;       // when it goes (again)
        int sends = 0;          // writes that reached the port
        bool writeFailed = false; // the last try found no port
        bool refused = false;   // the ECU answered it with another status
        bool closingSent = false; // sent with the holder's closing lines
        quint64 order = 0;        // when it was asked for, among all owed lines
    };
    // A line the ECU did not confirm goes again after this long.
    static constexpr qint64 AgainMs = 1000;

    // Owes these lines under this name. A line already owed under it keeps
    // its state and time (a double click moves nothing); lines of the name no
    // longer asked for go. True when anything changed.
    bool owe(const QString &name, const QStringList &lines, qint64 nowMs);
    // A newer request replaces the name's lines (empty: every name's).
    bool drop(const QString &name = QString());

    bool empty() const { return lines_.isEmpty(); }
    bool owes(const QString &name = QString()) const;
    // At least one line of the name (of any, for an empty name) was written.
    bool sent(const QString &name = QString()) const;
    // The name's last write found no port (nothing of it on the wire since).
    bool writeFailed(const QString &name = QString()) const;
    QStringList names() const;
    QStringList lines(const QString &name = QString()) const;
    // The lines as written that still wait for their answer.
    QStringList awaitingAnswer() const;

    // The index of the next line to write at nowMs, or -1. With closing, each
    // line goes once more, and never again after. Only
    // lines asked for up to the order `before` (see lastOrder) count.
    int due(qint64 nowMs, bool closing, quint64 before = ~quint64(0)) const;
    // The order of the line asked for last.
    quint64 lastOrder() const { return order_; }
    // The holder is going: a line written from now on counts as its closing
    // send (the closing lines do not send it again, they wait for its answer).
    void holderGoing(bool going) { going_ = going; }
    // When the next line falls due (-1: nothing is owed).
    qint64 nextDueMs() const;
    // The line at index was written as wire (or its write failed); it is due
    // again after againMs.
    void written(int index, const QString &wire, bool ok, qint64 nowMs, bool closing,
                 qint64 againMs = AgainMs);
    const Line &at(int index) const { return lines_.at(index); }
    int size() const { return int(lines_.size()); }

    // A line read that the link found to be an owed line's echo, its "OK"
    // or its refusal. answered returns the name whose request is now
    // confirmed in full (empty: none).
    void echoed(const QString &wire);
    QString answered(const QString &wire, bool ok);

private:
    int indexOfWire(const QString &wire) const;
    QList<Line> lines_;
    quint64 order_ = 0;
    bool going_ = false;
};
