#pragma once
// The label printer, reached the way the label software is driven: an add-in
// object that knows the label printers and runs print jobs, and a label
// object whose named text fields are filled. A label is printed by the calls
// in this order: GetPrinters, Open (its answer goes to the label's
// UseLayout), SetField per field, StartPrintJob, Print, EndPrintJob.
//
// Every call answers whether it worked, so the caller can tell the user which
// step failed instead of claiming a label that never came out.

#include <QString>
#include <functional>
#include <memory>

class LabelAddIn
{
public:
    virtual ~LabelAddIn() = default;
    // The label printers; "" when there is none.
    virtual QString GetPrinters() = 0;
    // Opens a label layout by name; false when there is no such layout.
    virtual bool Open(const QString &layout) = 0;
    virtual bool StartPrintJob() = 0;
    // copies labels of the label object's current fields; showDialog asks
    // the user first (the program never does).
    virtual bool Print(int copies, bool showDialog) = 0;
    virtual bool EndPrintJob() = 0;
    // Why the last failing call failed, for the user; may be empty.
    virtual QString ErrorString() const = 0;
};

class LabelObject
{
public:
    virtual ~LabelObject() = default;
    // Takes what the add-in's Open answered.
    virtual void UseLayout(bool opened) = 0;
    // False when the open layout has no field of that name.
    virtual bool SetField(const QString &name, const QString &text) = 0;
};

// Creates the two objects anew for every label; nullptr when they cannot be
// created (no label software).
class LabelPrinter
{
public:
    virtual ~LabelPrinter() = default;
    virtual std::unique_ptr<LabelAddIn> CreateAddIn() = 0;
    virtual std::unique_ptr<LabelObject> CreateLabelObject() = 0;
};

// The one layout the program prints: a two-field label.
namespace LabelLayout {
inline QString ProtocolLayout() { return QStringLiteral("TestProtocol"); }
inline QString HeaderField() { return QStringLiteral("HEADER"); }
inline QString TestDataField() { return QStringLiteral("TESTDATA"); }
} // namespace LabelLayout

// Where the Qt label printer prints: a printer of the system by name, or a
// PDF file. With neither set there is no label printer.
struct LabelTarget
{
    QString printerName;
    QString pdfFile;
};

// Settings "LabelPrinter"/"Printer" and "LabelPrinter"/"PdfFile" of the
// program's settings store; the PDF file wins when both are set.
LabelTarget LabelTargetFromSettings();

// Prints our own layout of the two fields on a label-sized page: the header
// on top, the test data below it in a fixed-pitch font, both shrunk until
// they fit the label. The target is read each time the add-in is created,
// so a changed setting applies to the next label.
class QtLabelPrinter : public LabelPrinter
{
public:
    using TargetSource = std::function<LabelTarget()>;
    explicit QtLabelPrinter(TargetSource target = &LabelTargetFromSettings);
    std::unique_ptr<LabelAddIn> CreateAddIn() override;
    std::unique_ptr<LabelObject> CreateLabelObject() override;

    // The label's size in millimetres (a 101 x 54 mm shipping label).
    static constexpr double WidthMm = 101;
    static constexpr double HeightMm = 54;

    struct Job; // shared by the two objects of one label

private:
    TargetSource target_;
    std::shared_ptr<Job> job_;
};

// The label printer of the program; tests may set their own.
LabelPrinter &AppLabelPrinter();
void SetAppLabelPrinter(LabelPrinter *printer);
