#pragma once
// The protocol window "Test Protocoll ": the protocol's text, which the user
// may edit, with "Clear", "Save to file" and "Close". Closing it, by its
// button or its frame, only hides it: its text is the only copy of the
// protocol's heading and must not be lost by a click on the frame.

#include "platform/UiServices.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class ProtocolStore;
class QPlainTextEdit;
class QPushButton;

class Protocoll : public QWidget
{
    Q_OBJECT
public:
    explicit Protocoll(ProtocolStore &store, QWidget *parent = nullptr);

    // The text as the file receives it, lines ended by LF.
    QString Text() const;
    bool TextIsEmpty() const;
    void SetText(const QString &text);
    // Appends a text whose lines end with CR LF.
    void AppendText(const QString &text);

    void Protocoll_Command1_Click(); // "Close"
    void Protocoll_Command3_Click(); // "Clear"
    QCoro::Task<> Protocoll_Command4_Click(); // "Save to file"

    QPlainTextEdit *ProtocollText = nullptr;
    QPushButton *Command1 = nullptr; // "Close"
    QPushButton *Command2 = nullptr; // "Print"
    QPushButton *Command3 = nullptr; // "Clear"
    QPushButton *Command4 = nullptr; // "Save to file"
    FileDialogState CMDialog;

signals:
    // A save has ended (written, cancelled or failed).
    void saveFinished(bool written);

private:
    ProtocolStore &store_;
    bool saving_ = false;
};
