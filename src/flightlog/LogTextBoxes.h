#pragma once
// The log window's two text boxes. The header line and the data lines share
// one font, one tab width and one left edge, and the header scrolls with the
// data, so each column's name stands over its values. Both hand their text
// back as typed: no-break spaces and the code page's control characters
// stay what they are.

#include <QPlainTextEdit>

namespace LogTextBoxes {
// The tab width of both boxes: a column of up to eight digits.
qreal TabWidth(const QFontMetricsF &metrics);
// A box's whole text with its lines ended by LF.
QString RawText(const QPlainTextEdit &box);
}

// One line, shown from its start.
class LogHeaderBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogHeaderBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Typed into since the program last set it.
    bool isModified() const;

    // Follows the data box's sideways scrolling.
    void followScrolling(QPlainTextEdit *data);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};

// Sets the tab width and no wrapping of the data box.
void SetUpLogDataBox(QPlainTextEdit *box);
