/*
 * Prints protocol labels with Qt, to an installed printer or into a PDF file, behind the add-in
 * and label-object interfaces. QtLabelPrinter makes one shared Job per label, and the add-in and
 * the label object made after it hold that same Job. So the layout the add-in opens, the fields
 * the label object sets, and the printer and painter the add-in starts all meet there. Open must
 * come before UseLayout and StartPrintJob before Print; each refused step records its reason for
 * ErrorString. Every copy is one page of the label size, with text shrunk until header and data
 * fit.
 */
#include "LabelPrinter.h"

#include "SettingsStore.h"

#include <QFontMetricsF>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

constexpr double MarginMm = 2;
constexpr double GapMm = 1;
constexpr double LargestPoints = 7;
constexpr double SmallestPoints = 3;
constexpr double PointStep = 0.25;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop;
constexpr int TabColumns = 8;

LabelPrinter *g_labelPrinter = nullptr;

QFont labelFont(const QString &face, double points)
{
    QFont font(face);
    font.setPointSizeF(points);
    // The test data's columns need a fixed pitch even where the face is missing.
    font.setStyleHint(face.startsWith(QLatin1String("Courier")) ? QFont::TypeWriter
                                                                 : QFont::SansSerif);
    return font;
}

// The fields are written with CR LF; the painter breaks lines at LF only.
// TABs go to the next of every eighth character, as in a text window, so
// the fixed-pitch columns of the test data line up under their heads.
QString paintable(const QString &text)
{
    QString out;
    int column = 0;
    // Example: "a\tb" puts "a" at column 0, and the tab then adds 8 - 1 = 7 blanks, so "b" lands
    // at column 8. CR LF and a lone CR both become one LF and reset the column.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
            column = 0;
        } else if (c == QLatin1Char('\t')) {
            const int blanks = TabColumns - column % TabColumns;
            out += QString(blanks, QLatin1Char(' '));
            column += blanks;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

QSizeF textSize(const QString &text, const QFont &font, QPaintDevice *device)
{
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(font, device);
    // The 1e7 box is wide enough that no wrapping or cutting happens, so the size is the text's
    // own extent. Empty text gives 0 x 0, which lets paintLabel drop the gap under an empty
    // header.
    return metrics.boundingRect(QRectF(0, 0, 1e7, 1e7), TextFlags, text).size();
}

// The header on top, the test data below, both in the largest size with
// which the two fit the label; at the smallest size what does not fit is cut.
void paintLabel(QPainter &painter, const QString &header, const QString &data)
{
    QPaintDevice *device = painter.device();
    // At 300 dpi this is about 11.8 px per mm, so the 1 mm gap is about 12 px.
    const double pxPerMm = device->logicalDpiY() / 25.4;
    const QRectF area(0, 0, device->width(), device->height());
    const double gap = GapMm * pxPerMm;
    const QString head = paintable(header);
    const QString body = paintable(data);

    double points = LargestPoints;
    QFont headFont;
    QFont bodyFont;
    QSizeF headSize;
    QSizeF bodySize;
    // Tries 7, 6.75, … pt with the same size for both fonts. At 3 pt the next step (2.75) is below
    // the smallest, so the loop stops there and paints even if the text does not fit, and the clip
    // cuts the rest.
    for (;; points -= PointStep) {
        headFont = labelFont(QStringLiteral("Arial"), points);
        bodyFont = labelFont(QStringLiteral("Courier New"), points);
        headSize = textSize(head, headFont, device);
        bodySize = textSize(body, bodyFont, device);
        const bool fits = headSize.height() + gap + bodySize.height() <= area.height()
            && std::max(headSize.width(), bodySize.width()) <= area.width();
        if (fits || points - PointStep < SmallestPoints)
            break;
    }
    painter.save();
    painter.setClipRect(area);
    painter.setPen(Qt::black);
    painter.setFont(headFont);
    painter.drawText(area, TextFlags, head);
    painter.setFont(bodyFont);
    const double top = headSize.height() > 0 ? headSize.height() + gap : 0;
    painter.drawText(area.adjusted(0, top, 0, 0), TextFlags, body);
    painter.restore();
}

} // namespace

struct QtLabelPrinter::Job
{
    LabelTarget target;
    bool layoutOpen = false;  // the add-in opened our layout
    bool labelReady = false;  // the label object took it
    QMap<QString, QString> fields;
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    // Pages painted in this job. The first copy goes onto the page begin() opened, and each
    // further copy needs newPage.
    int labels = 0;
    QString error;

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }
};

namespace {

class QtAddIn : public LabelAddIn
{
public:
    explicit QtAddIn(std::shared_ptr<QtLabelPrinter::Job> job) : job_(std::move(job)) {}
    // The painter is ended before the printer goes, since it must not outlive its device.
    ~QtAddIn() override
    {
        // Released in the middle of a job: the job ends with what it has.
        if (job_->painter.isActive())
            job_->painter.end();
        job_->printer.reset();
    }

    QString GetPrinters() override
    {
        // A set PDF file takes precedence over the printer name, here as in StartPrintJob.
        return job_->target.pdfFile.isEmpty() ? job_->target.printerName : job_->target.pdfFile;
    }

    bool Open(const QString &layout) override
    {
        // Only the protocol layout is known. Any other name clears layoutOpen, so a label object
        // that then uses the layout stays not ready.
        job_->layoutOpen = layout == LabelLayout::ProtocolLayout();
        if (!job_->layoutOpen)
            return job_->fail(QStringLiteral("There is no label layout \"%1\".").arg(layout));
        return true;
    }

    bool StartPrintJob() override
    {
        Job &job = *job_;
        if (job.painter.isActive())
            return job.fail(QStringLiteral("A label print job is already running."));
        if (!job.target.pdfFile.isEmpty()) {
            job.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            job.printer->setOutputFormat(QPrinter::PdfFormat);
            job.printer->setOutputFileName(job.target.pdfFile);
        } else {
            const QPrinterInfo info = QPrinterInfo::printerInfo(job.target.printerName);
            if (info.isNull())
                return job.fail(QStringLiteral("The label printer \"%1\" is not installed.")
                                    .arg(job.target.printerName));
            job.printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
        // ExactMatch keeps the custom label size instead of letting it snap to a standard paper
        // size.
        job.printer->setPageSize(QPageSize(QSizeF(QtLabelPrinter::WidthMm, QtLabelPrinter::HeightMm),
                                           QPageSize::Millimeter, QStringLiteral("Label"),
                                           QPageSize::ExactMatch));
        job.printer->setPageOrientation(QPageLayout::Portrait);
        job.printer->setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                    QPageLayout::Millimeter);
        job.labels = 0;
        // On failure the printer is released, so a later StartPrintJob starts from nothing.
        if (!job.painter.begin(job.printer.get())) {
            job.printer.reset();
            return job.fail(job.target.pdfFile.isEmpty()
                                ? QStringLiteral("The label printer \"%1\" did not start.")
                                      .arg(job.target.printerName)
                                : QStringLiteral("The file \"%1\" cannot be written.")
                                      .arg(job.target.pdfFile));
        }
        return true;
    }

    bool Print(int copies, bool /*showDialog: never asked for*/) override
    {
        Job &job = *job_;
        if (!job.painter.isActive())
            return job.fail(QStringLiteral("No label print job is running."));
        if (!job.labelReady)
            return job.fail(QStringLiteral("No label layout is open."));
        for (int i = 0; i < copies; ++i) {
            if (job.labels > 0 && !job.printer->newPage())
                return job.fail(QStringLiteral("The label printer took no further label."));
            // A field never set paints as an empty string.
            paintLabel(job.painter, job.fields.value(LabelLayout::HeaderField()),
                       job.fields.value(LabelLayout::TestDataField()));
            ++job.labels;
        }
        return true;
    }

    bool EndPrintJob() override
    {
        Job &job = *job_;
        if (!job.painter.isActive())
            return job.fail(QStringLiteral("No label print job is running."));
        // end() reports whether the job really finished; the printer is released whatever the
        // result.
        const bool ended = job.painter.end();
        job.printer.reset();
        if (!ended)
            return job.fail(QStringLiteral("The label printer did not finish the job."));
        return true;
    }

    QString ErrorString() const override { return job_->error; }

private:
    using Job = QtLabelPrinter::Job;
    std::shared_ptr<Job> job_;
};

class QtLabelObject : public LabelObject
{
public:
    explicit QtLabelObject(std::shared_ptr<QtLabelPrinter::Job> job) : job_(std::move(job)) {}

    void UseLayout(bool opened) override
    {
        // Ready only when the add-in of the same Job opened the protocol layout. Fields from an
        // earlier layout are dropped.
        job_->labelReady = opened && job_->layoutOpen;
        job_->fields.clear();
    }

    bool SetField(const QString &name, const QString &text) override
    {
        if (!job_->labelReady)
            return job_->fail(QStringLiteral("No label layout is open."));
        // Only the header and test-data fields exist; any other name is refused without storing
        // anything.
        if (name != LabelLayout::HeaderField() && name != LabelLayout::TestDataField())
            return job_->fail(QStringLiteral("The label has no field \"%1\".").arg(name));
        job_->fields.insert(name, text);
        return true;
    }

private:
    std::shared_ptr<QtLabelPrinter::Job> job_;
};

} // namespace

LabelTarget LabelTargetFromSettings()
{
    SettingsStore &settings = AppSettings();
    // Both come from the LabelPrinter section with empty defaults; an empty PdfFile means the
    // printer is used.
    return {settings.GetSetting(QStringLiteral("LabelPrinter"), QStringLiteral("Printer"), QString()),
            settings.GetSetting(QStringLiteral("LabelPrinter"), QStringLiteral("PdfFile"), QString())};
}

QtLabelPrinter::QtLabelPrinter(TargetSource target) : target_(std::move(target)) {}

std::unique_ptr<LabelAddIn> QtLabelPrinter::CreateAddIn()
{
    // A new label: the label object created next belongs to it.
    job_ = std::make_shared<Job>();
    job_->target = target_();
    return std::make_unique<QtAddIn>(job_);
}

std::unique_ptr<LabelObject> QtLabelPrinter::CreateLabelObject()
{
    // A label object made before any add-in gets a Job of its own. There layoutOpen stays false,
    // so UseLayout leaves it not ready.
    if (!job_) {
        job_ = std::make_shared<Job>();
        job_->target = target_();
    }
    return std::make_unique<QtLabelObject>(job_);
}

LabelPrinter &AppLabelPrinter()
{
    // Without a printer set through SetAppLabelPrinter, one function-static QtLabelPrinter is made
    // at first need and used from then on.
    if (!g_labelPrinter) {
        static QtLabelPrinter program;
        g_labelPrinter = &program;
    }
    return *g_labelPrinter;
}

void SetAppLabelPrinter(LabelPrinter *printer)
{
    // The caller keeps ownership. Passing nullptr makes the next AppLabelPrinter fall back to the
    // static QtLabelPrinter.
    g_labelPrinter = printer;
}
