#pragma once
// The text boxes that show what the ECU reported: a fixed-pitch face, so the
// columns the ECU and the program line up with blanks stay in line, and no
// wrapping, so a long line stays one line.

#include <QFont>
#include <QPlainTextEdit>

inline void SetUpReportBox(QPlainTextEdit *box)
{
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    box->setFont(courier);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
}
