#pragma once
// The test protocol's text: its heading, its column heads and its fixed-width
// data lines, as the protocol window shows them and the protocol file holds
// them (lines end with CR LF; each head and field is followed by one TAB).

#include <QDateTime>
#include <QString>
#include <array>

namespace ProtocolFormat {

enum Column {
    TimeStamp, SeqNo, S_Rpm1, R_Rpm1, Egt, Pump, Force, ForceCor,
    Torque, Rpm2, TP2, FP2, Flow, Pressure, ColumnCount
};

// Which columns the window's check boxes select; S_Rpm1 is always written.
using ColumnSelection = std::array<bool, ColumnCount>;
ColumnSelection DefaultSelection();

// The protocol's head of a column ("F(N)  ").
QString Head(int column);
// The check box caption that selects it ("F").
QString Caption(int column);
// The column heads line without its CR LF: every selected head and a TAB.
QString HeadLine(const ColumnSelection &selected);

// The value by the pattern (the locale's decimal separator), cut or filled
// with blanks on the right to the width. Only decimals are ever cut: a number
// whose whole part is wider than the field keeps all its digits.
QString Format_mz(float value, const QString &pattern, int width);

// What a failed or unused instrument's field holds, filled to the width.
QString MissingField(int width);

// The values a data line reads.
struct LineValues
{
    qint16 LogSeqNo = 1;
    float EcuSetRpm = 0;
    float ActualRpm = 0;
    float ActualEgt = 0;
    float ActualPump = 0;
    float ActualForce = 0;
    // The factor of the corrected force: the one the force display used.
    float ForceFactor = 1;
    float ActualTorque = 0;
    float ActualRpm2 = 0;
    double TorquePower = 0;
    double ForcePower = 0;
    float ActualFlow = 0;
    float ActualPressure = 0;
    bool ForceRead = true;
    bool ForcePowerValid = true;
    bool TorqueRead = true;
    bool TorquePowerValid = true;
    bool PressureRead = true;
};

// One data line without its CR LF.
QString DataLine(const LineValues &v, const ColumnSelection &selected, const QTime &now);

struct HeadingInfo
{
    QDateTime now;
    QString EngineType;
    QString SerialNumberText;
    QString AmbientTempText;
    QString AmbientPressureText;
    float IsaFactor = 1;
    QString TestStand_CorrFakt_Text;
    QString TotalFaktor_Text;
};

// The ten heading lines, each ended by CR LF.
QString Heading(const HeadingInfo &info, const ColumnSelection &selected);

} // namespace ProtocolFormat
