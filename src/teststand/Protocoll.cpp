/*
 * A protocol window built around a plain-text editor, with Print, Clear, Save and Close buttons.
 * SetText and AppendText put text into the editor with CR LF turned into LF. Clear empties both
 * the editor and the shared ProtocolStore, so the two copies of the protocol start over together.
 * The save handler is a coroutine: it asks for a file name until an acceptable one is chosen or
 * the dialog is cancelled, writes the editor's text, and reports the result through saveFinished.
 */
#include "Protocoll.h"

#include "platform/AppTitle.h"
#include "platform/FileDialogLogic.h"
#include "platform/NumberText.h"
#include "teststand/ProtocolFile.h"
#include "teststand/ProtocolStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

Protocoll::Protocoll(ProtocolStore &store, QWidget *parent)
    : QWidget(parent, Qt::Window), store_(store)
{
    setObjectName(QStringLiteral("Protocoll"));
    setWindowTitle(QStringLiteral("Test Protocoll "));
    ProtocollText = new QPlainTextEdit(this);
    ProtocollText->setObjectName(QStringLiteral("ProtocollText"));
    ProtocollText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ProtocollText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProtocollText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier"), 12);
    font.setStyleHint(QFont::Monospace);
    ProtocollText->setFont(font);
    // A tab stop is eight space widths in this monospace font, so TAB-separated columns line up.
    ProtocollText->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));

    Command2 = new QPushButton(QStringLiteral("Print"), this);
    Command3 = new QPushButton(QStringLiteral("Clear"), this);
    Command4 = new QPushButton(QStringLiteral("Save to file"), this);
    Command1 = new QPushButton(QStringLiteral("Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    auto *root = new QVBoxLayout(this);
    root->addWidget(ProtocollText, 1);
    root->addLayout(buttons);
    // 9900 x 8610 twips.
    resize(660, 574);
    move(0, 0);

    connect(Command1, &QPushButton::clicked, this, &Protocoll::Protocoll_Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Protocoll::Protocoll_Command3_Click);
    connect(Command4, &QPushButton::clicked, this, [this] { Protocoll_Command4_Click(); });
}

QString Protocoll::Text() const
{
    return ProtocollText->toPlainText();
}

bool Protocoll::TextIsEmpty() const
{
    return ProtocollText->document()->isEmpty();
}

void Protocoll::SetText(const QString &text)
{
    QString t = text;
    // Each CR LF becomes a single LF before the text reaches the editor.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ProtocollText->setPlainText(t);
}

void Protocoll::AppendText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // At the end of the text, whatever the user has selected, and without
    // moving the user's view.
    QScrollBar *bar = ProtocollText->verticalScrollBar();
    // The view follows the end only when it was already at the bottom; a user who has scrolled up
    // stays where they are.
    const bool atBottom = bar->value() == bar->maximum();
    // A separate cursor on the document, so the user's own cursor and selection stay as they are.
    QTextCursor cursor(ProtocollText->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(t);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void Protocoll::Protocoll_Command1_Click()
{
    hide();
}

void Protocoll::Protocoll_Command3_Click()
{
    ProtocollText->clear();
    // The editor and the store are cleared together, so the next print holds no lines from before.
    store_.Clear();
}

QCoro::Task<> Protocoll::Protocoll_Command4_Click()
{
    // A second click while a save is open does nothing.
    if (saving_)
        co_return;
    saving_ = true;
    // Checked after every await: the window may be gone by then, and in that case none of its
    // members are touched.
    QPointer<Protocoll> self(this);
    CMDialog.filter = QStringLiteral("Log-files|*.log");
    CMDialog.initDir = QCoreApplication::applicationDirPath();
    CMDialog.fileName = DateStampName(QDateTime::currentDateTime());
    bool chosen = false;
    QString path;
    for (;;) {
        const QString folder = FileDialogLogic::StartFolder(CMDialog.initDir);
        // A preset name the system cannot use is cleared before the dialog opens.
        if (!CMDialog.fileName.isEmpty()
            && !FileDialogLogic::IsUsableName(QDir(folder).absoluteFilePath(CMDialog.fileName)))
            CMDialog.fileName.clear();
        chosen = co_await Ui().ShowSave(this, CMDialog);
        if (!self)
            co_return;
        // A cancelled dialog or an empty name counts as no choice.
        if (!chosen || CMDialog.fileName.isEmpty()) {
            chosen = false;
            break;
        }
        // The name is resolved against the start folder taken before the dialog opened.
        path = QDir(folder).absoluteFilePath(CMDialog.fileName);
        if (FileDialogLogic::IsAcceptableChoice(path, FileDialogLogic::Kind::Save))
            break;
        // A name the system cannot take: the dialog again, without a name.
        CMDialog.fileName.clear();
    }
    if (!chosen) {
        saving_ = false;
        emit saveFinished(false);
        co_return;
    }
    // The text as it stands when the dialog closes, lines logged meanwhile
    // included.
    QString error;
    // Save fills error when it fails, and the message box shows that text.
    const bool written = ProtocolFile::Save(path, Text(), &error);
    if (!written) {
        // A protocol that did not reach its file must not look saved.
        co_await Ui().MsgBox(this, QStringLiteral("Protocol not saved: %1").arg(error), AppTitle());
        if (!self)
            co_return;
    }
    // Reset only after any message box has closed, so a new save cannot start while the box is
    // still up.
    saving_ = false;
    emit saveFinished(written);
}
