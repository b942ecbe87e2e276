#pragma once
// The test protocol on labels: a header of three lines and the test data
// (the label's head line and the held lines), printed through the label
// printer's objects in their fixed order; a protocol longer than one label
// goes on on further labels of the same job, each with the header again.

#include "ProtocolPrintout.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

class LabelPrinter;

namespace ProtocolLabel {

// Three lines, the first two ended by CR LF. Ambient texts that are no
// numbers stand as typed, with a warning.
QString HeaderText(const ProtocolPrintInput &in, QStringList &warnings);
// The label's head line and every held line, each ended by CR LF.
QString TestDataText(const ProtocolPrintInput &in);
// The same with the given lines.
QString TestDataText(const ProtocolPrintInput &in, const QStringList &lines);

// Held lines on one label: with the header and the head line they stay
// readable on the label instead of shrinking below a readable size.
constexpr qsizetype LinesPerLabel = 15;
// The held lines label by label, in order; one label for no lines.
QList<QStringList> LabelLines(const QStringList &lines);

struct Outcome
{
    QStringList warnings;
    // The closing message; empty when there is no label printer (then
    // nothing is said and nothing printed).
    QString message;
};

// Runs the label software's calls; never waits.
Outcome Run(LabelPrinter &printer, const ProtocolPrintInput &in);

inline QString Printed() { return QStringLiteral("Logdata printed!"); }
inline QString NoLabelSoftware() { return QStringLiteral("Unable to create OLE objects"); }

} // namespace ProtocolLabel

// The label, then its messages. The printing happens before the first wait,
// so a caller between two steps of its loop can drop the task and go on.
QCoro::Task<> PrintProtocolLabel(QPointer<QWidget> parent, ProtocolPrintInput in,
                                 LabelPrinter &printer, QPointer<StandMessages> queue = {});
