#pragma once
// "Write Data to ECU": the results of a write-back, one line per snapshot
// line, and the error label. Its "Close" stays off while a write-back runs.

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class WriteECUResults : public QWidget
{
    Q_OBJECT
public:
    explicit WriteECUResults(QWidget *parent = nullptr);

    // ---- controls ----
    QPlainTextEdit *InfoText = nullptr;
    QLabel *ErrorLabel = nullptr;
    QLabel *Label1 = nullptr;       // "Results"
    QPushButton *Command1 = nullptr; // "Close"

    // The results text, lines ended by CR LF.
    QString text() const { return text_; }
    void clearText();
    void append(const QString &piece);

    // While a run goes on the window cannot be closed.
    void setRunning(bool running);
    bool running() const { return running_; }

    void WriteECUResults_Command1_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString text_;
    bool running_ = false;
};
