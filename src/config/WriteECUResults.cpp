/*
 * A top-level results window. The write-back run feeds it through append, which keeps a CR LF copy
 * in text_ and shows the same piece at the end of the box. setRunning turns Close off and makes
 * closeEvent refuse every close while a run is marked.
 */
#include "WriteECUResults.h"
#include "window/ReportBox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

WriteECUResults::WriteECUResults(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Write Data to ECU"));
    // An accepted close also deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Results"), this);
    layout->addWidget(Label1);
    InfoText = new QPlainTextEdit(QStringLiteral("---\n"), this);
    SetUpReportBox(InfoText);
    InfoText->setReadOnly(true);
    layout->addWidget(InfoText);
    ErrorLabel = new QLabel(QStringLiteral("---"), this);
    layout->addWidget(ErrorLabel);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    layout->addWidget(Command1);
    resize(640, 480);
    connect(Command1, &QPushButton::clicked, this, &WriteECUResults::WriteECUResults_Command1_Click);
}

void WriteECUResults::clearText()
{
    // Both copies are cleared together so text() matches the box.
    text_.clear();
    InfoText->clear();
}

void WriteECUResults::append(const QString &piece)
{
    text_ += piece;
    // A cursor of its own appends at the end whatever the user's caret or selection.
    QTextCursor end(InfoText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString(piece).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void WriteECUResults::setRunning(bool running)
{
    running_ = running;
    Command1->setEnabled(!running);
}

void WriteECUResults::WriteECUResults_Command1_Click()
{
    close();
}

void WriteECUResults::closeEvent(QCloseEvent *event)
{
    // The run still writes its lines here.
    if (running_)
        event->ignore();
    else
        event->accept();
}
