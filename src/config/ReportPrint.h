#pragma once
// The printed page of the ECU data report and of the configuration snapshot:
// a header with date, time, title and rule, the engine photo when the engine
// type has one, and the text in Courier 10 pt from 45 mm down. A text that
// holds the limits heading prints from it on in a second column at x 115 mm
// that starts again at 45 mm. Lines that do not fit go on to further pages,
// each column at the top of its own column there.

#include "platform/PrinterCanvas.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

namespace ReportPage {

constexpr double LeftX = 20;
constexpr double RightX = 115;
constexpr double BlockTop = 45;        // first page, below the header
constexpr double ContinuationTop = 15; // further pages have no header
// The line from which the text goes into the right column.
const QString RightColumnMark = QStringLiteral("-------- LIMITS Menu");

struct PlacedLine
{
    int page = 0;
    double x = 0;
    double y = 0;
    QString text;
};

// The text split at CR LF (what follows the last one is one more line).
QStringList Lines(const QString &text);
// Where each line goes. Every line is placed, however many pages it takes.
QList<PlacedLine> Place(const QStringList &lines, double lineHeight, double pageBottom);

// The row of the engine-model table whose picture the page shows for this
// engine type, or -1.
int PhotoRow(const QString &engineType);

// The whole document on the canvas (without ending it).
void Draw(ReportCanvas &canvas, const QString &text, const QString &engineType,
          const QDateTime &now);

} // namespace ReportPage

// Printer choice, then the page on the program's printer. False when the
// choice was cancelled (nothing printed) or the printer failed. The
// document's name tells the report from the configuration snapshot.
QCoro::Task<bool> PrintReportText(QWidget *parent, QString text, QString engineType,
                                  QString documentName = QStringLiteral("ECU_Data"));
