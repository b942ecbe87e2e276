/*
 * Records each modal call in public fields and answers it from scripted fields. The constructor
 * installs this object as the UI services and the destructor puts the previous ones back. While
 * holdBoxes is set, MsgBox and AskRetryCancel wait in hold until answerBox or the destructor
 * destroys that box's token.
 */
#include "ScriptedUi.h"
#include "QuietPlatform.h"

#include "platform/AwaitSignal.h"

#include <QPrinter>
#include <algorithm>

// A box held up: its token goes when the test answers it, and the box's
// caller wakes on that.
struct ScriptedUi::HeldBox
{
    QString text;
    std::unique_ptr<QObject> token = std::make_unique<QObject>();
    bool retry = false;
};

ScriptedUi::ScriptedUi() : previous_(&Ui())
{
    QuietPlatformWarnings();
    SetUi(this);
}

ScriptedUi::~ScriptedUi()
{
    // A box still up is answered, so that its caller is not left waiting.
    for (const auto &box : held_)
        box->token.reset();
    SetUi(previous_);
}

QCoro::Task<bool> ScriptedUi::hold(QString text)
{
    // Shared ownership keeps the box alive in the waiting coroutine after answerBox has taken it
    // off held_, so retry can still be read.
    auto box = std::make_shared<HeldBox>();
    box->text = text;
    held_.append(box);
    mostBoxesUp = std::max(mostBoxesUp, int(held_.size()));
    // Waits for the token's destroyed signal, which the token's reset in answerBox or the
    // destructor raises.
    AwaitSignal answered(box->token.get(), &QObject::destroyed);
    co_await answered;
    // Only the box is touched here: the services may have gone meanwhile.
    co_return box->retry;
}

QStringList ScriptedUi::boxesUp() const
{
    QStringList texts;
    for (const auto &box : held_)
        texts << box->text;
    return texts;
}

bool ScriptedUi::answerBox(bool retry)
{
    if (held_.isEmpty())
        return false;
    const std::shared_ptr<HeldBox> box = held_.takeFirst();
    // Set before the reset, because the reset wakes the caller and that caller reads retry.
    box->retry = retry;
    box->token.reset();
    return true;
}

QCoro::Task<> ScriptedUi::MsgBox(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    if (onMessage)
        onMessage(messages.last());
    if (holdBoxes)
        co_await hold(text);
}

QCoro::Task<bool> ScriptedUi::AskRetryCancel(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    if (holdBoxes) {
        const bool retry = co_await hold(text);
        co_return retry;
    }
    // Scripted answers are used up in order; once none are left the answer is false, as for
    // Cancel.
    co_return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
}

void ScriptedUi::Beep()
{
    ++beeps;
}

bool ScriptedUi::nextFile(FileDialogState &state)
{
    // Recorded before the answer is looked up, so a cancelled dialog's proposal is kept as well.
    fileDialogProposals.append(state.fileName);
    if (fileAnswers.isEmpty())
        return false;
    const QString answer = fileAnswers.takeFirst();
    // An empty entry cancels and leaves state.fileName as it was.
    if (answer.isEmpty())
        return false;
    state.fileName = answer;
    return true;
}

QCoro::Task<bool> ScriptedUi::ShowOpen(QWidget *, FileDialogState &state)
{
    co_return nextFile(state);
}

QCoro::Task<bool> ScriptedUi::ShowSave(QWidget *, FileDialogState &state)
{
    co_return nextFile(state);
}

QCoro::Task<bool> ScriptedUi::ShowPrinter(QWidget *, QPrinter &printer)
{
    // A file answer wins over printerAnswer and always answers OK.
    if (!printerFileAnswer.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printerFileAnswer);
        co_return true;
    }
    co_return printerAnswer;
}

QCoro::Task<> ScriptedUi::ShowPrinterSetup(QWidget *, QPrinter &)
{
    ++printerSetups;
    co_return;
}

bool ScriptedUi::StartProgram(const QString &path, const QStringList &)
{
    startedPrograms.append(path);
    return startProgramAnswer;
}

QStringList ScriptedUi::messageTexts() const
{
    QStringList out;
    for (const auto &m : messages)
        out.append(m.text);
    return out;
}

QString ScriptedUi::lastMessage() const
{
    return messages.isEmpty() ? QString() : messages.constLast().text;
}
