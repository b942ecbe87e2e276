#include "ScriptedUi.h"
#include "QuietPlatform.h"

#include <QPrinter>

ScriptedUi::ScriptedUi() : previous_(&Ui())
{
    QuietPlatformWarnings();
    SetUi(this);
}

ScriptedUi::~ScriptedUi()
{
    SetUi(previous_);
}

QCoro::Task<> ScriptedUi::MsgBox(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    if (onMessage)
        onMessage(messages.last());
    co_return;
}

QCoro::Task<bool> ScriptedUi::AskRetryCancel(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    co_return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
}

void ScriptedUi::Beep()
{
    ++beeps;
}

bool ScriptedUi::nextFile(FileDialogState &state)
{
    fileDialogProposals.append(state.fileName);
    if (fileAnswers.isEmpty())
        return false;
    const QString answer = fileAnswers.takeFirst();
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
