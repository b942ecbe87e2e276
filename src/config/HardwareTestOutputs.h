#pragma once
// What the hardware test believes of the ECU's outputs it can switch on
// (pump, glow plug, starter) and of the simulation mode: an output counts as
// on from the moment an on line went out, whatever the answer, and as off
// only once the ECU has answered an off line with status 0. What counts as
// on is the window's business until then: the off line of an output the
// user has let go is owed to the ECU through the link until the ECU
// confirms it, and closing the window sends the off line of every output
// still on.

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
    // Its button's caption: the name its off line is owed under.
    static QString ButtonName(Output output);

    // An on line went out.
    void switchedOn(Output output);
    // The user wants it off; its off line is about to go out.
    void letGo(Output output);
    // An off line's outcome: true when the ECU answered it with status 0.
    void offAnswered(Output output, bool confirmed);

    bool on(Output output) const { return state_[output].on; }
    // Let go but not confirmed off: its off line goes out again.
    bool offOwed(Output output) const { return state_[output].on && state_[output].letGo; }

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
    };
    std::array<State, Count> state_{};
};
