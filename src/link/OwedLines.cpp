#include "OwedLines.h"

#include <algorithm>

namespace {
QString subjectOr(const QString &subject, const QString &name)
{
    return subject.isEmpty() ? name : subject;
}

// "engine/rpm" lies under "engine" (and under itself).
bool under(const QString &subject, const QString &whole)
{
    return subject == whole
        || (subject.size() > whole.size() && subject.startsWith(whole) && subject.at(whole.size()) == u'/');
}
} // namespace

void OwedLines::replace(int index, QList<Ended> *ended)
{
    Line &l = lines_[index];
    if (l.sends == 0) {
        if (l.life == Life::Fresh && ended)
            ended->append({l.name, Outcome::Replaced});
        lines_.removeAt(index);
        return;
    }
    // Out on the wire: its echo and answer may still come, and must be
    // known as its own, never as a garbled echo of the next line.
    l.replaced = true;
}

bool OwedLines::owe(const QString &name, const QStringList &lines, qint64 nowMs,
                    const QString &subject)
{
    const QString subj = subjectOr(subject, name);
    bool changed = false;
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line &l = lines_.at(i);
        if (l.replaced)
            continue;
        const bool oldOwed = l.life == Life::Owed && l.name == name && !lines.contains(l.line);
        const bool freshUnsent = l.life == Life::Fresh && under(l.subject, subj) && l.sends == 0;
        if (oldOwed || freshUnsent) {
            replace(int(i), &pendingEnded_);
            changed = true;
        }
    }
    for (const QString &line : lines) {
        bool known = false;
        for (const Line &owed : std::as_const(lines_))
            known = known || (!owed.replaced && owed.life == Life::Owed && owed.name == name
                              && owed.line == line);
        if (known)
            continue;
        Line owed;
        owed.name = name;
        owed.subject = subj;
        owed.line = line;
        owed.wire = line;
        owed.dueMs = nowMs;
        owed.order = ++order_;
        lines_.append(owed);
        changed = true;
    }
    return changed;
}

bool OwedLines::request(const QString &name, const QStringList &lines, qint64 clickMs,
                        const QString &subject)
{
    const QString subj = subjectOr(subject, name);
    // A second click on what still waits moves nothing.
    bool same = !lines.isEmpty();
    for (const QString &line : lines) {
        bool waiting = false;
        for (const Line &l : std::as_const(lines_))
            waiting = waiting || (!l.replaced && l.life == Life::Fresh && l.name == name
                                  && l.line == line && l.sends == 0);
        same = same && waiting;
    }
    if (same)
        return false;
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line &l = lines_.at(i);
        if (l.replaced || l.subject != subj)
            continue;
        // What the subject owes (a stop, the output's off line) gives way
        // only once this request's line is on the wire: a start or a press
        // that never goes leaves the stop or the off line owed.
        if (l.life == Life::Fresh && l.sends == 0)
            replace(int(i), &pendingEnded_);
    }
    for (const QString &line : lines) {
        Line fresh;
        fresh.name = name;
        fresh.subject = subj;
        fresh.line = line;
        fresh.wire = line;
        fresh.life = Life::Fresh;
        fresh.dueMs = clickMs;
        fresh.untilMs = clickMs + FreshMs;
        fresh.order = ++order_;
        lines_.append(fresh);
    }
    return true;
}

bool OwedLines::drop(const QString &name)
{
    const qsizetype before = lines_.size();
    if (name.isEmpty()) {
        lines_.clear();
        going_ = false;
    } else {
        lines_.removeIf([&name](const Line &l) { return l.name == name; });
    }
    return lines_.size() != before;
}

bool OwedLines::owes(const QString &name) const
{
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && (name.isEmpty() || l.name == name))
            return true;
    }
    return false;
}

bool OwedLines::freshWaiting(const QString &name, quint64 before) const
{
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Fresh && l.sends == 0 && l.order <= before
            && (name.isEmpty() || l.name == name))
            return true;
    }
    return false;
}

bool OwedLines::freshOpen(const QString &name) const
{
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Fresh && l.name == name)
            return true;
    }
    return false;
}

bool OwedLines::sent(const QString &name) const
{
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && (name.isEmpty() || l.name == name) && l.sends > 0)
            return true;
    }
    return false;
}

bool OwedLines::writeFailed(const QString &name) const
{
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && (name.isEmpty() || l.name == name) && l.writeFailed)
            return true;
    }
    return false;
}

QStringList OwedLines::names() const
{
    QStringList names;
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && !names.contains(l.name))
            names.append(l.name);
    }
    return names;
}

QStringList OwedLines::subjects() const
{
    QStringList subjects;
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && !subjects.contains(l.subject))
            subjects.append(l.subject);
    }
    return subjects;
}

QStringList OwedLines::lines(const QString &name) const
{
    QStringList lines;
    for (const Line &l : lines_) {
        if (!l.replaced && l.life == Life::Owed && (name.isEmpty() || l.name == name))
            lines.append(l.line);
    }
    return lines;
}

QStringList OwedLines::awaitingAnswer() const
{
    return writtenWires(false);
}

QStringList OwedLines::echoedAwaitingAnswer() const
{
    return writtenWires(true);
}

QStringList OwedLines::writtenWires(bool echoedOnly) const
{
    QStringList wires;
    for (const Line &l : lines_) {
        if (l.sends > 0 && (!echoedOnly || l.state == State::Echoed) && !wires.contains(l.wire))
            wires.append(l.wire);
    }
    return wires;
}

int OwedLines::due(qint64 nowMs, bool closing, quint64 before) const
{
    const int next = dueInTurn(nowMs, closing, before);
    if (next < 0 || closing)
        return next;
    // The user's order: an owed line asked for before the one due and never
    // on the wire yet (the port was gone when it was due) goes first, not a
    // pace later.
    int first = next;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_.at(i);
        if (!l.replaced && l.life == Life::Owed && l.sends == 0 && l.order < lines_.at(first).order)
            first = int(i);
    }
    return first;
}

int OwedLines::dueInTurn(qint64 nowMs, bool closing, quint64 before) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_.at(i);
        if (l.replaced || l.order > before)
            continue;
        if (l.life == Life::Fresh) {
            if (!closing && !going_ && l.sends == 0 && l.dueMs <= nowMs && nowMs <= l.untilMs)
                return int(i);
            continue;
        }
        // The closing send too keeps the pace: a line written just now has
        // its answer on the way.
        const bool closingDue = !l.closingSent && (l.writtenMs < 0 || nowMs >= l.writtenMs + MinAgainMs);
        if (closing ? closingDue : l.dueMs <= nowMs)
            return int(i);
    }
    return -1;
}

qint64 OwedLines::closingDueMs() const
{
    qint64 next = -1;
    for (const Line &l : lines_) {
        if (l.replaced || l.life != Life::Owed || l.closingSent || l.writtenMs < 0)
            continue;
        const qint64 at = l.writtenMs + MinAgainMs;
        if (next < 0 || at < next)
            next = at;
    }
    return next;
}

qint64 OwedLines::nextDueMs() const
{
    qint64 next = -1;
    const auto take = [&next](qint64 ms) {
        if (next < 0 || ms < next)
            next = ms;
    };
    for (const Line &l : lines_) {
        if (l.replaced || (l.life == Life::Fresh && l.sends > 0)) {
            take(l.untilMs + 1); // when it is forgotten
            continue;
        }
        take(l.dueMs);
        if (l.life == Life::Fresh)
            take(l.untilMs + 1);
    }
    return next;
}

void OwedLines::written(int index, const QString &wire, bool ok, qint64 nowMs, bool closing,
                        qint64 againMs)
{
    Line &l = lines_[index];
    if (closing || going_)
        l.closingSent = true;
    l.writeFailed = !ok;
    if (!ok) {
        // A fresh line tries again while its click is fresh.
        l.dueMs = nowMs + (l.life == Life::Fresh ? 250 : againMs);
        return;
    }
    l.dueMs = nowMs + againMs;
    l.writtenMs = nowMs;
    l.wire = wire;
    l.state = State::Sent;
    ++l.sends;
    ++l.unanswered;
    if (l.life == Life::Owed) {
        l.untilMs = nowMs + AnswerMs;
        return;
    }
    l.untilMs = nowMs + AnswerMs;
    // The newer request is on the wire: what the subject owed before it
    // is no longer owed.
    const QString subject = l.subject;
    const quint64 order = l.order;
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line &o = lines_.at(i);
        if (!o.replaced && o.life == Life::Owed && o.subject == subject && o.order < order)
            replace(int(i), nullptr);
    }
}

bool OwedLines::lateAfter(const Line &l, qint64 nowMs, qint64 windowMs, qint64 maxGapMs)
{
    // Due within the window, and its next write after the window would
    // come more than maxGapMs after its last.
    return !l.replaced && l.life == Life::Owed && l.dueMs < nowMs + windowMs
        && (l.writtenMs < 0 || l.writtenMs < nowMs + windowMs - maxGapMs);
}

qint64 OwedLines::earlyFrom(qint64 nowMs, qint64 windowMs, qint64 minGapMs, qint64 maxGapMs) const
{
    qint64 from = -1;
    for (const Line &l : lines_) {
        if (!lateAfter(l, nowMs, windowMs, maxGapMs))
            continue;
        const qint64 may = l.writtenMs < 0 ? l.dueMs : l.writtenMs + minGapMs;
        const qint64 at = std::max(nowMs, may);
        if (from < 0 || at < from)
            from = at;
    }
    return from;
}

void OwedLines::bringForward(qint64 nowMs, qint64 windowMs, qint64 minGapMs, qint64 maxGapMs)
{
    for (Line &l : lines_) {
        if (!lateAfter(l, nowMs, windowMs, maxGapMs))
            continue;
        if (l.writtenMs < 0 || nowMs >= l.writtenMs + minGapMs)
            l.dueMs = std::min(l.dueMs, nowMs);
    }
}

QList<OwedLines::Ended> OwedLines::expire(qint64 nowMs)
{
    QList<Ended> ended;
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line &l = lines_.at(i);
        const bool done = l.replaced || (l.life == Life::Fresh && l.sends > 0);
        if ((done || l.life == Life::Fresh) && nowMs > l.untilMs) {
            if (!l.replaced)
                ended.prepend({l.name, l.sends > 0 ? Outcome::Unanswered : Outcome::NotSent});
            lines_.removeAt(i);
        }
    }
    return ended;
}

int OwedLines::indexOfWire(const QString &wire, bool echoedFirst) const
{
    // The ECU echoes and answers the lines in the order it got them: where
    // the same line went for several requests (an off line written, the
    // output switched on again, the same off line owed anew), an echo is the
    // oldest copy's still unechoed, and an answer the oldest echoed copy's.
    // So the late "OK" of an off line sent before the press says nothing of
    // the new off line; where the older copy's echo or answer was lost, the
    // newer line goes again rather than count as confirmed.
    int best = -1;
    int bestRank = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_.at(i);
        if (l.sends == 0 || l.wire != wire)
            continue;
        const bool fits = echoedFirst ? l.state == State::Echoed : l.state == State::Sent;
        const int rank = fits ? 1 : 0;
        if (rank > bestRank || (rank == bestRank && l.writtenMs < lines_.at(best).writtenMs)) {
            best = int(i);
            bestRank = rank;
        }
    }
    return best;
}

void OwedLines::echoed(const QString &wire)
{
    const int i = indexOfWire(wire, false);
    if (i >= 0 && lines_.at(i).state == State::Sent)
        lines_[i].state = State::Echoed;
}

QList<OwedLines::Ended> OwedLines::answered(const QString &wire, bool ok)
{
    QList<Ended> ended;
    const int i = indexOfWire(wire, true);
    if (i < 0)
        return ended;
    // One write fewer to hear from; a line written several times has its
    // other writes' echoes and answers still to come.
    Line &line = lines_[i];
    line.unanswered = std::max(line.unanswered - 1, 0);
    line.state = State::Sent;
    const Line l = line;
    if (l.replaced) {
        if (l.unanswered == 0)
            lines_.removeAt(i);
        return ended;
    }
    if (l.life == Life::Fresh) {
        lines_.removeAt(i);
        ended.append({l.name, ok ? Outcome::Confirmed : Outcome::Refused});
        return ended;
    }
    if (!ok) {
        // Refused: it goes again when due, never at once (an ECU that
        // refuses every line must not get it on every tick).
        return ended;
    }
    if (l.unanswered > 0) {
        // An earlier send's answer may still come: known as this line's.
        lines_[i].replaced = true;
        lines_[i].untilMs = l.writtenMs + AnswerMs;
    } else {
        lines_.removeAt(i);
    }
    if (!owes(l.name))
        ended.append({l.name, Outcome::Confirmed, Life::Owed});
    return ended;
}
