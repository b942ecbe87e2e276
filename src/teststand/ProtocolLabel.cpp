/*
 * Builds and prints the protocol label through the label printer's add-in and label objects.
 * HeaderText and TestDataText make the texts of the two label fields, and LabelLines cuts the held
 * lines into chunks of LinesPerLabel. Run fills the header and test-data fields once per chunk
 * inside one print job, and gathers HeaderText's warnings and one closing message into an Outcome.
 * PrintProtocolLabel calls Run synchronously and only then awaits the messages, warnings first.
 */
#include "ProtocolLabel.h"

#include "platform/LabelPrinter.h"
#include "platform/NumberText.h"
#include "platform/TextLines.h"
#include "teststand/StandMessages.h"

#include <QLocale>

namespace ProtocolLabel {

QString HeaderText(const ProtocolPrintInput &in, QStringList &warnings)
{
    // The date comes in the default locale's long format, and the time always as 24-hour hh:mm:ss.
    const QString date = QStringLiteral("Date:") + QLocale().toString(in.now.date(), QLocale::LongFormat)
        + QStringLiteral(" , ") + in.now.time().toString(QStringLiteral("hh:mm:ss"));
    const QString type = QStringLiteral("Type: ") + in.engineType + QStringLiteral(" , ")
        + QStringLiteral("Serial No: ") + in.serialNumber + QStringLiteral(" , rated thrust:")
        + in.ratedThrust + QStringLiteral(" , ISA:")
        + PatternText(LeadValue(in.ratedThrustIsa), QStringLiteral("#0.0")) + QStringLiteral(" COR:")
        + PatternText(LeadValue(in.ratedThrustCor), QStringLiteral("#0.0"));
    // Temperature is converted before pressure, so a warning about a bad temperature comes first
    // in the list.
    const QString temp = TypedNumberText(in.ambientTemp, QStringLiteral("##0"),
                                         QStringLiteral("air temperature"), warnings);
    const QString pressure = TypedNumberText(in.ambientPressure, QStringLiteral("##0"),
                                             QStringLiteral("air pressure"), warnings);
    const QString air = QStringLiteral("Air Temperature: ") + temp + QStringLiteral(" °C, ") + pressure
        + QStringLiteral(" mbar, ") + QStringLiteral("ISA Cor: ")
        + PatternText(in.isaFactor, QStringLiteral("#0.000")) + QStringLiteral(" ,TotalCor: ")
        + PatternText(LeadValue(in.totalFactor), QStringLiteral("#0.000"));
    return date + CrLf + type + CrLf + air;
}

QString TestDataText(const ProtocolPrintInput &in)
{
    return TestDataText(in, in.lines);
}

QString TestDataText(const ProtocolPrintInput &in, const QStringList &lines)
{
    // The head line uses the label style of column heads, and the lines follow exactly as passed
    // in.
    QString text = ProtocolHeadLine(in.columns, HeadStyle::Label) + CrLf;
    for (const QString &line : lines)
        text += line + CrLf;
    return text;
}

QList<QStringList> LabelLines(const QStringList &lines)
{
    QList<QStringList> labels;
    // The chunks keep their order: 31 lines give labels of 15, 15 and 1 lines, because mid returns
    // only what remains past the end.
    for (qsizetype i = 0; i < lines.size(); i += LinesPerLabel)
        labels.append(lines.mid(i, LinesPerLabel));
    // An empty protocol still gives one label: the head line alone.
    if (labels.isEmpty())
        labels.append(QStringList());
    return labels;
}

Outcome Run(LabelPrinter &printer, const ProtocolPrintInput &in)
{
    Outcome out;
    const std::unique_ptr<LabelAddIn> addIn = printer.CreateAddIn();
    // The label object is created only once the add-in exists.
    const std::unique_ptr<LabelObject> label = addIn ? printer.CreateLabelObject() : nullptr;
    if (!addIn || !label) {
        out.message = NoLabelSoftware();
        return out;
    }
    // With no printers the Outcome has an empty message, so the caller shows nothing at all.
    if (addIn->GetPrinters().isEmpty())
        return out;

    // A failing step ends the label there, so no half-filled label comes
    // out, and the message says which step it was.
    auto failed = [&](const QString &step) {
        // The failing step comes first, then the add-in's own error text on a new line when it has
        // one. The returned copy keeps the warnings gathered so far.
        out.message = QStringLiteral("The label was not printed: %1.").arg(step);
        const QString why = addIn->ErrorString();
        if (!why.isEmpty())
            out.message += QLatin1Char('\n') + why;
        return out;
    };
    const bool opened = addIn->Open(LabelLayout::ProtocolLayout());
    label->UseLayout(opened);
    if (!opened)
        return failed(QStringLiteral("the label layout could not be opened"));
    // The header is built once and reused on every label, so its warnings are gathered only once.
    const QString header = HeaderText(in, out.warnings);
    // Returns the text of the first field that failed, or an empty text when both fields were
    // filled.
    auto fill = [&](const QStringList &lines) {
        if (!label->SetField(LabelLayout::HeaderField(), header))
            return QStringLiteral("the field HEADER could not be filled");
        if (!label->SetField(LabelLayout::TestDataField(), TestDataText(in, lines)))
            return QStringLiteral("the field TESTDATA could not be filled");
        return QString();
    };
    // Every held line reaches paper: as many labels as the lines need, each
    // with the header and the head line, in one print job.
    const QList<QStringList> labels = LabelLines(in.lines);
    // The first label is filled before the job starts, so a field failure here ends the run with
    // no job opened.
    const QString notFilled = fill(labels.constFirst());
    if (!notFilled.isEmpty())
        return failed(notFilled);
    if (!addIn->StartPrintJob())
        return failed(QStringLiteral("the label printer could not start the print job"));
    QString failure;
    // Later labels are refilled at the start of their turn, and the loop stops at the first
    // failure. For example, with three labels a failed print of the second reports "label 2 of 3",
    // and the third is never filled.
    for (qsizetype i = 0; i < labels.size() && failure.isEmpty(); ++i) {
        if (i > 0)
            failure = fill(labels.at(i));
        if (failure.isEmpty() && !addIn->Print(1, false))
            failure = labels.size() > 1
                ? QStringLiteral("label %1 of %2 could not be printed").arg(i + 1).arg(labels.size())
                : QStringLiteral("the label could not be printed");
    }
    // A started job is always ended, also after a failed print.
    const bool ended = addIn->EndPrintJob();
    // A failed fill or print is reported ahead of a failed end of the job.
    if (!failure.isEmpty())
        return failed(failure);
    if (!ended)
        return failed(QStringLiteral("the label printer did not finish the print job"));
    out.message = Printed();
    return out;
}

} // namespace ProtocolLabel

QCoro::Task<> PrintProtocolLabel(QPointer<QWidget> parent, ProtocolPrintInput in,
                                 LabelPrinter &printer, QPointer<StandMessages> queue)
{
    // Run does all the printing before the first co_await.
    const ProtocolLabel::Outcome out = ProtocolLabel::Run(printer, in);
    for (const QString &warning : out.warnings)
        co_await ShowMessage(queue, parent, warning);
    // An empty message, as when there are no printers, shows no box.
    if (!out.message.isEmpty())
        co_await ShowMessage(queue, parent, out.message);
}
