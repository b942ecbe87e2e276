#pragma once
// A label printer that records every call of the label software in order
// and fails the calls a test names, so a test sees what reached the label.

#include "platform/LabelPrinter.h"

#include <QSet>
#include <QStringList>

class RecordingLabelPrinter : public LabelPrinter
{
public:
    // Calls as "Name" or "Name argument"; the field texts go to fieldTexts.
    QStringList calls;
    QStringList fieldTexts;
    // What GetPrinters answers.
    QString printers = QStringLiteral("Label printer on USB");
    // Names of calls that fail: "CreateAddIn", "CreateLabelObject", "Open",
    // "SetField", "StartPrintJob", "Print", "EndPrintJob".
    QSet<QString> failing;

    std::unique_ptr<LabelAddIn> CreateAddIn() override
    {
        calls.append(QStringLiteral("CreateAddIn"));
        if (failing.contains(QStringLiteral("CreateAddIn")))
            return nullptr;
        return std::make_unique<AddIn>(*this);
    }
    std::unique_ptr<LabelObject> CreateLabelObject() override
    {
        calls.append(QStringLiteral("CreateLabelObject"));
        if (failing.contains(QStringLiteral("CreateLabelObject")))
            return nullptr;
        return std::make_unique<Label>(*this);
    }

private:
    bool record(const QString &name, const QString &args = QString())
    {
        calls.append(args.isEmpty() ? name : name + QLatin1Char(' ') + args);
        return !failing.contains(name);
    }

    class AddIn : public LabelAddIn
    {
    public:
        explicit AddIn(RecordingLabelPrinter &r) : r_(r) {}
        QString GetPrinters() override
        {
            r_.record(QStringLiteral("GetPrinters"));
            return r_.printers;
        }
        bool Open(const QString &layout) override { return r_.record(QStringLiteral("Open"), layout); }
        bool StartPrintJob() override { return r_.record(QStringLiteral("StartPrintJob")); }
        bool Print(int copies, bool showDialog) override
        {
            return r_.record(QStringLiteral("Print"),
                             QStringLiteral("%1 %2").arg(copies).arg(showDialog ? "true" : "false"));
        }
        bool EndPrintJob() override { return r_.record(QStringLiteral("EndPrintJob")); }
        QString ErrorString() const override { return QStringLiteral("recorded failure"); }

    private:
        RecordingLabelPrinter &r_;
    };

    class Label : public LabelObject
    {
    public:
        explicit Label(RecordingLabelPrinter &r) : r_(r) {}
        void UseLayout(bool opened) override
        {
            r_.record(QStringLiteral("UseLayout"), opened ? QStringLiteral("true") : QStringLiteral("false"));
        }
        bool SetField(const QString &name, const QString &text) override
        {
            r_.fieldTexts.append(text);
            return r_.record(QStringLiteral("SetField"), name);
        }

    private:
        RecordingLabelPrinter &r_;
    };
};
