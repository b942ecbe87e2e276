/*
 * Writes every protocol entry to two places, the Protocoll window made over store at first use and
 * store's held lines, and owns that window until destruction.
 */
#include "ProtocolBook.h"

#include "teststand/Protocoll.h"

ProtocolBook::ProtocolBook(QObject *parent) : QObject(parent) {}

ProtocolBook::~ProtocolBook()
{
    // Deleting the target is a no-op when the window was never made or is already gone.
    delete window_.data();
}

Protocoll &ProtocolBook::Window()
{
    if (!window_)
        window_ = new Protocoll(store);
    return *window_;
}

void ProtocolBook::Start()
{
    Window().SetText(QString());
    store.Clear();
}

bool ProtocolBook::WriteData2Protocol(const ProtocolFormat::HeadingInfo &heading,
                                      const ProtocolFormat::ColumnSelection &selected,
                                      const ProtocolFormat::LineValues &values, const QTime &now)
{
    Protocoll &w = Window();
    if (w.TextIsEmpty())
        w.AppendText(ProtocolFormat::Heading(heading, selected));
    const QString line = ProtocolFormat::DataLine(values, selected, now);
    // The store is offered the line first; the window gets it either way.
    const bool held = store.Hold(line);
    w.AppendText(line + QStringLiteral("\r\n"));
    if (!held && store.TakeFullWarning())
        return false;
    return true;
}

QString ProtocolBook::FullText()
{
    return QStringLiteral("The protocol holds %1 lines for printing; further lines are "
                          "kept in the protocol window and its file only.")
        .arg(ProtocolStore::Capacity);
}
