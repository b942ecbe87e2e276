/*
 * Builds the protocol text from one column table, where each column has a head, a check box
 * caption, a default selection, a number pattern and a field width. HeadLine and DataLine walk the
 * columns in enum order, skipping unselected ones except S_Rpm1, and end each entry with a TAB.
 * DataLine formats numbers through Format_mz and writes dashes for failed readings. Heading adds
 * the title, date, engine, ambient and factor lines above the head line.
 */
#include "ProtocolFormat.h"

#include "platform/NumberText.h"
#include "platform/TextLines.h"
#include "teststand/Corrections.h"

#include <QLocale>

namespace ProtocolFormat {

namespace {

const QString Tab = QStringLiteral("\t");

struct ColumnDef
{
    const char *head;
    const char *caption;
    bool selectedAtStart;
    const char *pattern;
    int width;
};

// Indexed by the Column enum, so the rows must stay in its order; the time column's empty pattern
// is unused, as its text comes from the clock.
const std::array<ColumnDef, ColumnCount> Columns{{
    {"Time    ", "TimeStamp", false, "", 8},
    {"SeqNo", "SeqNo", false, "####0", 5},
    {"S_Rpm1", "", true, "######0", 6},
    {"R_Rpm1", "Rpm1", true, "######0", 6},
    {"EGT", "EGT", true, "##0", 3},
    {"Pump ", "Pump", true, "#0.00", 5},
    {"F(N)  ", "F", true, "##0.00", 6},
    {"F_COR ", "F_COR", true, "##0.00", 6},
    {"M2(Nm) ", "Torq", false, "##0.0000", 7},
    {"Rpm2 ", "Rpm2", false, "#####0", 5},
    {"TP2(W)", "T-P2(W)", false, "#####0", 6},
    {"FP2(W)", "F-P2(W)", false, "#####0", 6},
    {"Flow  ", "Flow", true, "#0.00", 11},
    {"P(mbar)", "Pressure", false, "####0", 7},
}};

bool isSelected(const ColumnSelection &selected, int column)
{
    return column == S_Rpm1 || selected[size_t(column)];
}

QString field(int column, float value, bool valid = true)
{
    const ColumnDef &c = Columns[size_t(column)];
    // An unread value is not formatted at all, only dashes at the column's width.
    if (!valid)
        return MissingField(c.width);
    return Format_mz(value, QString::fromLatin1(c.pattern), c.width);
}

// An ambient text of the heading: read with "." or "," and written as a
// whole number; a text that is no number is marked, not guessed.
QString ambient(const QString &text)
{
    const auto v = Corrections::ReadDecimal(text);
    if (!v)
        return QStringLiteral("----");
    return PatternText(*v, QStringLiteral("##0"));
}

} // namespace

ColumnSelection DefaultSelection()
{
    ColumnSelection s{};
    for (int i = 0; i < ColumnCount; ++i)
        s[size_t(i)] = Columns[size_t(i)].selectedAtStart;
    return s;
}

QString Head(int column)
{
    return QString::fromLatin1(Columns.at(size_t(column)).head);
}

QString Caption(int column)
{
    return QString::fromLatin1(Columns.at(size_t(column)).caption);
}

QString HeadLine(const ColumnSelection &selected)
{
    QString line;
    for (int i = 0; i < ColumnCount; ++i) {
        if (isSelected(selected, i))
            line += Head(i) + Tab;
    }
    return line;
}

// For F(N), with pattern ##0.00 and width 6: if the pattern gives 1234.50, the whole part of 4
// digits fits the width and the text is cut to 1234.5. A shorter text is filled with blanks to 6.
QString Format_mz(float value, const QString &pattern, int width)
{
    const QString text = PatternText(double(value), pattern);
    // The whole part is never cut: 1234 in a field of 3 stays 1234.
    const qsizetype point = text.indexOf(QLocale().decimalPoint());
    const qsizetype whole = point < 0 ? text.size() : point;
    const qsizetype keep = std::max<qsizetype>(width, whole);
    // The 14 blanks fill any field up to the widest width in the table, 11.
    return (text + QString(14, QLatin1Char(' '))).left(keep);
}

QString MissingField(int width)
{
    // At least four wide so the dashes are never cut: EGT's width 3 gets four dashes, one
    // character more than its width.
    return (QStringLiteral("----") + QString(14, QLatin1Char(' '))).left(std::max(width, 4));
}

QString DataLine(const LineValues &v, const ColumnSelection &selected, const QTime &now)
{
    // Computed once for the line and written only when the force was read.
    const float corrected = v.ForceFactor * v.ActualForce;
    QString line;
    for (int i = 0; i < ColumnCount; ++i) {
        if (!isSelected(selected, i))
            continue;
        switch (i) {
        case TimeStamp: line += now.toString(QStringLiteral("hh:mm:ss")); break;
        // The sequence number goes through the float formatter with pattern ####0.
        case SeqNo: line += field(i, v.LogSeqNo); break;
        case S_Rpm1: line += field(i, v.EcuSetRpm); break;
        case R_Rpm1: line += field(i, v.ActualRpm); break;
        case Egt: line += field(i, v.ActualEgt); break;
        case Pump: line += field(i, v.ActualPump); break;
        case Force: line += field(i, v.ActualForce, v.ForceRead); break;
        case ForceCor: line += field(i, corrected, v.ForceRead); break;
        case Torque: line += field(i, v.ActualTorque, v.TorqueRead); break;
        case Rpm2: line += field(i, v.ActualRpm2); break;
        case TP2: line += field(i, float(v.TorquePower), v.TorquePowerValid); break;
        case FP2: line += field(i, float(v.ForcePower), v.ForcePowerValid); break;
        case Flow: line += field(i, v.ActualFlow); break;
        case Pressure: line += field(i, v.ActualPressure, v.PressureRead); break;
        }
        // The last field is also followed by a TAB.
        line += Tab;
    }
    return line;
}

QString Heading(const HeadingInfo &info, const ColumnSelection &selected)
{
    const QLocale locale;
    QString h;
    h += QStringLiteral("Quellmar Engine Testprotocol") + CrLf;
    h += CrLf;
    // The date is written in the locale's long format, the time always as hh:mm:ss.
    h += QStringLiteral("Date:") + Tab + locale.toString(info.now.date(), QLocale::LongFormat)
        + QStringLiteral(" , ") + info.now.time().toString(QStringLiteral("hh:mm:ss")) + CrLf;
    h += QStringLiteral("Type: ") + Tab + info.EngineType + CrLf;
    h += QStringLiteral("Serial No: ") + Tab + info.SerialNumberText + CrLf;
    h += QStringLiteral("Air Temperature: ") + Tab + ambient(info.AmbientTempText)
        + QStringLiteral(" \u00b0C") + CrLf;
    h += QStringLiteral("Air pressure: ") + Tab + ambient(info.AmbientPressureText)
        + QStringLiteral(" mbar") + CrLf;
    // The ISA factor is formatted to four decimals; the test-stand and total factors are written
    // as the texts given.
    h += QStringLiteral("ISA CorrFact: ") + Tab
        + PatternText(info.IsaFactor, QStringLiteral("#0.0000"))
        + QStringLiteral(" , Teststand Corr:") + info.TestStand_CorrFakt_Text
        + QStringLiteral(" , Total Corr:") + info.TotalFaktor_Text + CrLf;
    h += CrLf;
    // The tenth line: the column heads of the current selection.
    h += HeadLine(selected) + CrLf;
    return h;
}

} // namespace ProtocolFormat
