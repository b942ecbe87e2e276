#pragma once
// The test protocol on paper: the protocol page on the system printer and
// the label on the label printer. Both are made from a snapshot of the test
// stand taken when the button is pressed, so lines logged while the closing
// message is up never reach the paper already printed.

#include "teststand/ProtocolFormat.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <array>

#include <QCoro/QCoroTask>

class ReportCanvas;
class StandMessages;

// The column boxes, in column order; the set-point column is always printed.
using ProtocolColumns = ProtocolFormat::ColumnSelection;

// What the page and the label read, as the test stand holds it.
struct ProtocolPrintInput
{
    QDateTime now;
    QString engineType;
    QStringList lines;         // the held protocol lines, oldest first
    ProtocolColumns columns{}; // the column boxes
    QString serialNumber;
    QString ambientTemp;       // typed by the user
    QString ambientPressure;   // typed by the user
    QString ambientHumidity;
    QString testStandFactor;   // typed by the user, in the user's locale
    QString totalFactor;       // written by the program with "."
    QString ratedThrust;
    QString ratedThrustIsa;    // written by the program with "."
    QString ratedThrustCor;    // written by the program with "."
    QString ecuInfo;
    double isaFactor = 0;
    double ecuMaxRpm = 0;
    double ecuMaxTemp = 0;
    double ecuMaxPump = 0;
};

// The column heads above the lines: each selected column's head and a TAB.
// The page and the label trim some heads differently from the protocol text.
enum class HeadStyle { Page, Label };
QString ProtocolHeadLine(const ProtocolColumns &columns, HeadStyle style);

// A number the user typed in the user's locale, by pattern. A text that is
// no number is kept as it stands and a warning for the user is added.
QString TypedNumberText(const QString &text, const QString &pattern, const QString &what,
                        QStringList &warnings);

// The test-stand factor on the page, by "#0.0000": read with "." or ","
// as the decimal point, as the corrections read it. A text that is no
// number stands as typed, with a warning.
QString TestStandFactorText(const QString &text, QStringList &warnings);

namespace ProtocolPage {

constexpr double DataX = 20;
// Where the lines go on on further pages, below the repeated head line.
constexpr double ContinuationTop = 15;

// The engine-model rows whose pictures the page shows for this engine type,
// in drawing order (usually none or one).
QList<int> PhotoRows(const QString &engineType);

// The whole document on the canvas (without ending it). Returns the
// warnings for the user (texts that should have been numbers).
QStringList Draw(ReportCanvas &canvas, const ProtocolPrintInput &in);

} // namespace ProtocolPage

// The page on the system printer without a printer choice (where there is
// none, into a new PDF file that the message names), then the closing
// message. Everything up to the sending of the page happens before
// the first wait, so a caller between two steps of its loop can drop the
// task and go on: only the messages are awaited.
QCoro::Task<> PrintProtocolPage(QPointer<QWidget> parent, ProtocolPrintInput in,
                                QPointer<StandMessages> queue = {});

// Messages of the page print.
namespace ProtocolPrintText {
inline QString PagePrinted() { return QStringLiteral("Logdata printed (system printer)!"); }
inline QString PagePrintedToFile(const QString &file)
{
    return QStringLiteral("Logdata printed into the file \"%1\" (no system printer)!")
        .arg(QDir::toNativeSeparators(file));
}
// The stem of the new file's name where there is no printer.
inline QString PageFileStem() { return QStringLiteral("Testprotocol"); }
inline QString PageFailed()
{
    return QStringLiteral("The test protocol was not printed: the printer could not be started "
                          "or the output was not written.");
}
} // namespace ProtocolPrintText
