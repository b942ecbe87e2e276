#include "OwedLines.h"

#include <utility>

bool OwedLines::owe(const QString &name, const QStringList &lines, qint64 nowMs)
{
    bool changed = false;
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        if (lines_.at(i).name == name && !lines.contains(lines_.at(i).line)) {
            lines_.removeAt(i);
            changed = true;
        }
    }
    for (const QString &line : lines) {
        bool known = false;
        for (const Line &owed : std::as_const(lines_))
            known = known || (owed.name == name && owed.line == line);
        if (known)
            continue;
        Line owed;
        owed.name = name;
        owed.line = line;
        owed.wire = line;
        owed.dueMs = nowMs;
        owed.order = ++order_;
        lines_.append(owed);
        changed = true;
    }
    return changed;
}

bool OwedLines::drop(const QString &name)
{
    const qsizetype before = lines_.size();
    if (name.isEmpty()) {
        lines_.clear();
        going_ = false;
    }
    else
        lines_.removeIf([&name](const Line &l) { return l.name == name; });
    return lines_.size() != before;
}

bool OwedLines::owes(const QString &name) const
{
    for (const Line &l : lines_) {
        if (name.isEmpty() || l.name == name)
            return true;
    }
    return false;
}

bool OwedLines::sent(const QString &name) const
{
    for (const Line &l : lines_) {
        if ((name.isEmpty() || l.name == name) && l.sends > 0)
            return true;
    }
    return false;
}

bool OwedLines::writeFailed(const QString &name) const
{
    for (const Line &l : lines_) {
        if ((name.isEmpty() || l.name == name) && l.writeFailed)
            return true;
    }
    return false;
}

QStringList OwedLines::names() const
{
    QStringList names;
    for (const Line &l : lines_) {
        if (!names.contains(l.name))
            names.append(l.name);
    }
    return names;
}

QStringList OwedLines::lines(const QString &name) const
{
    QStringList lines;
    for (const Line &l : lines_) {
        if (name.isEmpty() || l.name == name)
            lines.append(l.line);
    }
    return lines;
}

QStringList OwedLines::awaitingAnswer() const
{
    QStringList wires;
    for (const Line &l : lines_) {
        if (l.sends > 0)
            wires.append(l.wire);
    }
    return wires;
}

int OwedLines::due(qint64 nowMs, bool closing, quint64 before) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_.at(i);
        if (l.order > before)
            continue;
        if (closing ? !l.closingSent : l.dueMs <= nowMs)
            return int(i);
    }
    return -1;
}

qint64 OwedLines::nextDueMs() const
{
    qint64 next = -1;
    for (const Line &l : lines_) {
        if (next < 0 || l.dueMs < next)
            next = l.dueMs;
    }
    return next;
}

void OwedLines::written(int index, const QString &wire, bool ok, qint64 nowMs, bool closing,
                        qint64 againMs)
{
    Line &l = lines_[index];
    l.dueMs = nowMs + againMs;
    if (closing || going_)
        l.closingSent = true;
    l.writeFailed = !ok;
    if (!ok)
        return;
    l.wire = wire;
    l.state = State::Sent;
    ++l.sends;
}

int OwedLines::indexOfWire(const QString &wire) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (lines_.at(i).sends > 0 && lines_.at(i).wire == wire)
            return int(i);
    }
    return -1;
}

void OwedLines::echoed(const QString &wire)
{
    const int i = indexOfWire(wire);
    if (i >= 0 && lines_.at(i).state == State::Sent)
        lines_[i].state = State::Echoed;
}

QString OwedLines::answered(const QString &wire, bool ok)
{
    const int i = indexOfWire(wire);
    if (i < 0)
        return QString();
    if (!ok) {
        // Refused: it goes again when due, never at once (an ECU that
        // refuses every line must not get it on every tick).
        lines_[i].refused = true;
        return QString();
    }
    const QString name = lines_.at(i).name;
    lines_.removeAt(i);
    return owes(name) ? QString() : name;
}
