#include "ScriptedUi.h"

ScriptedUi::ScriptedUi() : previous_(&Ui())
{
    SetUi(this);
}

ScriptedUi::~ScriptedUi()
{
    SetUi(previous_);
}

void ScriptedUi::MsgBox(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    if (onMessage)
        onMessage(messages.last());
}

bool ScriptedUi::AskRetryCancel(QWidget *, const QString &text, const QString &title)
{
    messages.append({text, title});
    return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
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

bool ScriptedUi::ShowOpen(QWidget *, FileDialogState &state)
{
    return nextFile(state);
}

bool ScriptedUi::ShowSave(QWidget *, FileDialogState &state)
{
    return nextFile(state);
}

bool ScriptedUi::ShowPrinter(QWidget *, QPrinter &)
{
    return printerAnswer;
}

void ScriptedUi::ShowPrinterSetup(QWidget *, QPrinter &) {}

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
