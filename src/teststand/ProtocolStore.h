#pragma once
// The test protocol the test stand holds for its printout and label: the
// held data lines and the ambient and correction texts their headings read.
// The protocol window's text is the other copy of the protocol; this table
// keeps the lines exactly as they were written, whatever the user does to
// that text.

#include <QString>
#include <QStringList>

// The ambient conditions and corrections as the test-stand window shows them
// (texts as shown, the ISA factor as computed). The window keeps this record
// current whenever one of them changes, so the printout and the label need no
// access to its controls.
struct AmbientRecord
{
    QString AmbientTempText = QStringLiteral("21");
    QString AmbientPressureText = QStringLiteral("997");
    QString AmbientHumidityText = QStringLiteral("40");
    QString TestStand_CorrFakt_Text = QStringLiteral("1,072");
    QString TotalFaktor_Text = QStringLiteral("1,072");
    QString RatedThrust_Text = QStringLiteral("1,0");
    QString RatedThrustISA_Text = QStringLiteral("1,0");
    QString RatedThrustCor_Text = QStringLiteral("1,0");
    float IsaFactor = 1;
    // False until a first valid weather reading gave the ISA factor; the
    // factor is 1 until then.
    bool HasWeatherData = false;
};

class ProtocolStore
{
public:
    // Entries 0 to 1000.
    static constexpr int Capacity = 1001;

    ProtocolStore() { lines_.reserve(Capacity); }

    // The held lines; only the first ProtocolLineCount() are ever read.
    const QStringList &ProtocolLines() const { return lines_; }
    int ProtocolLineCount() const { return int(lines_.size()); }
    QString ProtocolLine(int i) const { return lines_.value(i); }

    // Holds one more data line. False when the table is full: the line is
    // not held and nothing held is overwritten.
    bool Hold(const QString &line)
    {
        if (lines_.size() >= Capacity)
            return false;
        lines_.append(line);
        return true;
    }
    bool IsFull() const { return lines_.size() >= Capacity; }

    // The window opens, or "Clear".
    void Clear()
    {
        lines_.clear();
        fullWarned_ = false;
    }

    // The user is told once per protocol that the table is full; true the
    // first time it is asked after the table filled up.
    bool TakeFullWarning()
    {
        if (!IsFull() || fullWarned_)
            return false;
        fullWarned_ = true;
        return true;
    }

    AmbientRecord Ambient;

private:
    QStringList lines_;
    bool fullWarned_ = false;
};
