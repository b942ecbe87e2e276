#pragma once
// What the hardware test believes of the ECU's outputs it can switch on
// (pump, glow plug, starter) and of the simulation mode: an output counts as
// on from the moment an on line went out, whatever the answer, and as off
// only once the ECU has answered an off line with status 0. What counts as
// on is the window's business until then: an output the user has let go
// gets its off line again, about once a second, and closing the window sends
// the off line of every output still on.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

class HardwareTestOutputs
{
public:
    enum Output { Simulation, Pump, GlowPlug, Starter };
    static constexpr int Count = 4;

    // The service number of its "1,SER," lines.
    static int ServiceNumber(Output output);
    // As the user knows it ("pump", "glow plug", ...).
    static QString Name(Output output);

    // An on line went out.
    void switchedOn(Output output);
    // The user wants it off; its off line is about to go out.
    void letGo(Output output);
    // An off line went out at nowMs (a steady clock's milliseconds).
    void offSent(Output output, qint64 nowMs);
    // An off line's outcome: true when the ECU answered it with status 0.
    void offAnswered(Output output, bool confirmed);

    bool on(Output output) const { return state_[output].on; }
    // Let go but not confirmed off: its off line goes out again.
    bool offOwed(Output output) const { return state_[output].on && state_[output].letGo; }
    // Owed, and its last off line is OffResendMs old: an ECU that refuses
    // the line at once would otherwise get it on every tick.
    bool offDue(Output output, qint64 nowMs) const;
    static constexpr qint64 OffResendMs = 1000;
    // The names of the outputs whose off line is owed, or of every output
    // still on.
    QStringList owedNames() const;
    QStringList onNames() const;

    // What a hand-typed command line does to one of these: the output and
    // whether it switches it on. Nothing for any other line. A value that
    // is no number counts as on: better an off line too many at the close
    // than an output left running.
    struct Switch
    {
        Output output;
        bool on;
    };
    static std::optional<Switch> FromCommandLine(const QString &line);

private:
    struct State
    {
        bool on = false;
        bool letGo = false;
        std::optional<qint64> offSentMs;
    };
    std::array<State, Count> state_{};
};
