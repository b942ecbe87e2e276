#pragma once
// The test protocol in its two forms, written together: the protocol window's
// text (heading and data lines) and the held lines of the printout. Lives as
// long as the program; the window is made, hidden, at the first write.

#include "teststand/ProtocolFormat.h"
#include "teststand/ProtocolStore.h"

#include <QObject>
#include <QPointer>

class Protocoll;

class ProtocolBook : public QObject
{
    Q_OBJECT
public:
    explicit ProtocolBook(QObject *parent = nullptr);
    ~ProtocolBook() override;

    ProtocolStore store;

    // The protocol window, made hidden at the top-left corner if need be.
    Protocoll &Window();
    bool HasWindow() const { return !window_.isNull(); }

    // The test stand opens: an empty text, no held lines.
    void Start();

    // One protocol entry: the heading first when the window's text is
    // exactly empty, then the data line. The line reaches the text even when
    // the held table is full; then false is returned once per protocol, for
    // the caller to say so.
    bool WriteData2Protocol(const ProtocolFormat::HeadingInfo &heading,
                            const ProtocolFormat::ColumnSelection &selected,
                            const ProtocolFormat::LineValues &values, const QTime &now);

    static QString FullText();

private:
    QPointer<Protocoll> window_;
};
