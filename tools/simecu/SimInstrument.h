#pragma once
// A simulated bench instrument on a pseudo-terminal of its own: the old force
// meter and the pressure meter stream STX frames, the new force meter streams
// signed lines, the torque sensor answers each "2" with a four-byte float.
// The program opens the pty's slave side as a COM port. Thread-safe knobs.

#include <QByteArray>
#include <QString>
#include <memory>

namespace sim {

class SimInstrument
{
public:
    enum class Kind { OldForce, NewForce, Pressure, Torque };

    explicit SimInstrument(Kind kind, const QString &linkPath = QString());
    ~SimInstrument();
    SimInstrument(const SimInstrument &) = delete;
    SimInstrument &operator=(const SimInstrument &) = delete;

    Kind kind() const;
    QString devicePath() const;

    // ---- what the instrument measures and how it says it ----
    // The reading: force meters and pressure meter put it into their lines
    // (the old force meter as digits with its decimals digit applied), the
    // torque sensor answers it as a float.
    void setValue(double value);
    void setUnitDigit(char digit);     // old force meter, position 5 ('5' kg, '6' lb)
    void setDecimals(int decimals);    // old force meter, position 7
    void setPolarityDigit(char digit); // position 6 ('1' negative: pressure meter)
    // Line end: CR LF (the new force meter's) or CR alone (the default of
    // the framed meters).
    void setCrLf(bool on);
    // A line sent as it is instead of the generated one ("" clears it).
    void setLine(const QByteArray &line);
    // Torque sensor: these bytes instead of the value's four.
    void setTorqueAnswer(const QByteArray &bytes);
    // Time between two lines of a streaming meter.
    void setPeriodMs(int ms);
    // Sends nothing at all (the torque sensor ignores its requests).
    void setSilent(bool silent);
    // The next line goes out cut: only its second half, then the stream
    // goes on with whole lines.
    void startMidFrame();
    // The new force meter sends its LF this long after its CR (0: at once).
    void setLfDelayMs(int ms);

    // The line the meter sends now, terminator included.
    QByteArray currentLine() const;

    // ---- what it received ----
    int requests() const; // torque requests ("2") answered or ignored
    QByteArray received() const;

    void sendRaw(const QByteArray &bytes);
    // Closes the master: the program's port fails.
    void hangUp();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
