#include "Statistic.h"

#include "config/EcuReport.h"
#include "config/ReportPrint.h"
#include "link/MainModule.h"
#include "platform/AwaitSignal.h"
#include "platform/TextLines.h"
#include "window/ReportBox.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Statistic::Statistic(MainModule &m, QWidget *parent) : PatternWindow(&m.link, parent), m_(m)
{
    setWindowTitle(QStringLiteral("ECU Data"));
    auto *layout = new QVBoxLayout(this);
    MenuBar = new QMenuBar(this);
    Pr = MenuBar->addMenu(QStringLiteral("Print"));
    Print = Pr->addAction(QStringLiteral("Send to Printer"));
    layout->setMenuBar(MenuBar);

    InfoText = new QPlainTextEdit(QStringLiteral("---"), this);
    SetUpReportBox(InfoText);
    InfoText->setReadOnly(true);
    layout->addWidget(InfoText);

    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Update"), this);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    resize(560, 620);

    connect(Command1, &QPushButton::clicked, this, &Statistic::Statistic_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Statistic::Statistic_Command2_Click);
    connect(Print, &QAction::triggered, this, &Statistic::Statistic_Print_Click);
}

QCoro::Task<> Statistic::LoadSteps()
{
    co_await UpdateInfoBox();
}

void Statistic::append(const QString &piece)
{
    text_ += piece;
    // The box shows the whole text again at every piece, so the report
    // grows before the pilot's eyes while the values come in.
    InfoText->setPlainText(QString(text_).replace(CrLf, QStringLiteral("\n")));
}

QCoro::Task<> Statistic::UpdateInfoBox()
{
    text_.clear();
    for (int s = 0; s < int(EcuReport::Menus.size()); ++s) {
        append(EcuReport::SectionLead(s) + EcuReport::Heading(s) + CrLf);
        const int menu = EcuReport::Menus[s];
        const int count = EcuReport::ParamCount(m_.menus, menu);
        for (int j = 0; j < count; ++j) {
            append(EcuReport::ParamHead(m_.menus.Menus()[menu].ParamName[j]));
            // A failed read leaves the value of the last good one.
            co_await m_.menus.ReadParamValue(menu, j);
            append(EcuReport::ValueText(m_.menus.Menus()[menu], j) + CrLf);
            if (closeRequested())
                co_return;
        }
    }
}

void Statistic::Statistic_Command1_Click()
{
    // One rebuild at a time: a click while one runs or waits adds nothing
    // (the first one runs in the load steps).
    if (!isLoaded() || pendingSteps() > 0)
        return;
    post([this]() { return UpdateInfoBox(); });
}

void Statistic::Statistic_Command2_Click()
{
    close();
}

void Statistic::Statistic_Print_Click()
{
    if (printing_ || closeRequested() || isUnloaded())
        return;
    // What the box holds now, even while a rebuild goes on.
    printReport(text_);
}

QCoro::Task<> Statistic::printReport(QString text)
{
    printing_ = true;
    co_await PrintReportText(this, text, m_.identity.EngineType, QStringLiteral("ECU_Data"));
    printing_ = false;
    emit printFinished();
}

QCoro::Task<bool> Statistic::QueryUnload()
{
    while (printing_) {
        AwaitSignal printed(this, &Statistic::printFinished);
        co_await printed;
    }
    co_return true;
}
