#pragma once
// The test stand's message boxes, one at a time. Its loop goes on while a
// box is up, and its buttons may have something to say meanwhile: a second
// box waits until the first has been answered, instead of both standing on
// top of each other. A window that is closing shows nothing more.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class PatternWindow;
class QWidget;

class StandMessages : public QObject
{
    Q_OBJECT
public:
    explicit StandMessages(PatternWindow &window);

    // A message with an OK button, after the boxes before it.
    QCoro::Task<> Show(QString text);
    // For a handler that goes on at once: the box follows in its turn.
    void Post(const QString &text);
    // A Retry/Cancel question in its turn; Cancel when the window closes
    // before its turn comes.
    QCoro::Task<bool> AskRetryCancel(QString text);

    bool BoxUp() const { return up_; }

signals:
    void boxClosed();

private:
    // True when the box may go up now; false when the window is closing
    // (or gone: then nothing of this object may be touched).
    QCoro::Task<bool> waitTurn();
    void closed();

    PatternWindow &w_;
    bool up_ = false;
    QStringList waiting_;
};

// A message of a step that also runs without the test stand's queue (a
// print from the protocol window): in the queue's turn where there is one,
// else on its own over parent.
QCoro::Task<> ShowMessage(QPointer<StandMessages> queue, QPointer<QWidget> parent, QString text);
