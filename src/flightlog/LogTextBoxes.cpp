/*
 * Sets up the log window's header and data boxes so they line up. Both get the same tab width and
 * neither wraps. The header box is kept to one fixed-height line that takes its sideways scroll
 * from the data box. Text is read back from the document's raw text.
 */
#include "LogTextBoxes.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>

namespace LogTextBoxes {

qreal TabWidth(const QFontMetricsF &metrics)
{
    // The width of eight zeros in the box's font.
    return metrics.horizontalAdvance(QStringLiteral("00000000"));
}

QString RawText(const QPlainTextEdit &box)
{
    // toPlainText() turns no-break spaces into spaces; the raw text keeps
    // them and separates blocks with the paragraph separator.
    QString text = box.document()->toRawText();
    // Block and line separators both become LF, so the text comes back as LF-separated lines.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace LogTextBoxes

LogHeaderBox::LogHeaderBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabStopDistance(LogTextBoxes::TabWidth(QFontMetricsF(font())));
    // Tab moves focus instead of typing, so tabs reach the header only by pasting or through
    // setText.
    setTabChangesFocus(true);
    // Exactly one line: the line spacing plus the document margin and frame on each side, plus one
    // pixel.
    const int height = int(QFontMetricsF(font()).lineSpacing() + 2 * document()->documentMargin()
                           + 2 * frameWidth() + 1);
    setFixedHeight(height);
}

QString LogHeaderBox::text() const
{
    QString text = LogTextBoxes::RawText(*this);
    // Several lines come back joined by spaces, since the header is a single line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void LogHeaderBox::setText(const QString &text)
{
    setPlainText(text);
    // Cleared after setPlainText, so only typing marks the box modified.
    document()->setModified(false);
    moveCursor(QTextCursor::Start);
    horizontalScrollBar()->setValue(0);
}

bool LogHeaderBox::isModified() const
{
    return document()->isModified();
}

void LogHeaderBox::followScrolling(QPlainTextEdit *data)
{
    connect(data->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { horizontalScrollBar()->setValue(value); });
}

void LogHeaderBox::keyPressEvent(QKeyEvent *event)
{
    // One line: Return ends nothing here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored event goes on to the parent widget, so Return can still act in the window.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LogHeaderBox::insertFromMimeData(const QMimeData *source)
{
    QString text = source->text();
    // CR LF is replaced first so that it becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    insertPlainText(text);
}

void SetUpLogDataBox(QPlainTextEdit *box)
{
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setTabStopDistance(LogTextBoxes::TabWidth(QFontMetricsF(box->font())));
}
