#pragma once
// A stand-in for every modal interaction: records what the program showed
// and answers from a script, so no test waits on a modal window.

#include "platform/UiServices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ScriptedUi : public UiServices
{
public:
    struct Message
    {
        QString text;
        QString title;
    };

    ScriptedUi();   // installs itself
    ~ScriptedUi() override; // restores the previous services

    QCoro::Task<> MsgBox(QWidget *parent, const QString &text, const QString &title) override;
    QCoro::Task<bool> AskRetryCancel(QWidget *parent, const QString &text,
                                     const QString &title) override;
    void Beep() override;
    QCoro::Task<bool> ShowOpen(QWidget *parent, FileDialogState &state) override;
    QCoro::Task<bool> ShowSave(QWidget *parent, FileDialogState &state) override;
    QCoro::Task<bool> ShowPrinter(QWidget *parent, QPrinter &printer) override;
    QCoro::Task<> ShowPrinterSetup(QWidget *parent, QPrinter &printer) override;
    bool StartProgram(const QString &path, const QStringList &arguments) override;

    // What was shown.
    QList<Message> messages;
    int beeps = 0;
    QStringList startedPrograms;
    QStringList fileDialogProposals; // fileName proposed to each file dialog
    int printerSetups = 0;

    // Answers. File dialogs take the next entry; an empty entry is Cancel;
    // no entry left is Cancel too.
    QStringList fileAnswers;
    QList<bool> retryAnswers;   // default Cancel
    bool printerAnswer = false; // Cancel unless set
    // OK in the printer choice with output into this file, as a print
    // dialog's "print to file" leaves the printer (empty: not used).
    QString printerFileAnswer;
    bool startProgramAnswer = true;
    // Runs inside MsgBox, for tests that act while a message is up.
    std::function<void(const Message &)> onMessage;

    // Boxes the user has not answered yet. While holdBoxes is set, a
    // message or a question stays up until the test answers it, the oldest
    // first, so a test sees what is up at the same time and in which order.
    bool holdBoxes = false;
    QStringList boxesUp() const;
    int mostBoxesUp = 0; // the most boxes that were up at one moment
    // Answers the oldest box up (retry: the question's answer); false when
    // none is up. The box's caller goes on from the main loop.
    bool answerBox(bool retry = false);

    QStringList messageTexts() const;
    // The last message's text, or "" when none came: a test that expected
    // one fails on its check instead of reading past an empty list.
    QString lastMessage() const;

private:
    struct HeldBox;
    QCoro::Task<bool> hold(QString text);
    bool nextFile(FileDialogState &state);
    QList<std::shared_ptr<HeldBox>> held_;
    UiServices *previous_ = nullptr;
};
