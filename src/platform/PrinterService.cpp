#include "PrinterService.h"

#include "FileDialogLogic.h"
#include "NumberText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QWidget>

namespace {
constexpr double MmPerInch = 25.4;
constexpr double LineWidthMm = 0.2;

PrinterService *g_printer = nullptr;

// The printed size of a picture shown on screen: its pixels at the
// resolution the picture carries.
QSizeF ownSizeMm(const QImage &image)
{
    const QSizeF pixels = image.deviceIndependentSize();
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    return QSizeF(pixels.width() * 1000 / dpmX, pixels.height() * 1000 / dpmY);
}

QFont faceFont(const QString &face, double points)
{
    QFont font(face);
    font.setPointSizeF(points);
    // Where the face itself is missing, a Courier stays fixed-pitch, since
    // the protocol's columns rely on it.
    font.setStyleHint(face.contains(QLatin1String("Courier"), Qt::CaseInsensitive)
                          ? QFont::TypeWriter
                          : QFont::SansSerif);
    return font;
}
} // namespace

PrinterService::PrinterService()
    : printer_(QPrinter::HighResolution), font_(faceFont(QStringLiteral("Arial"), 10))
{
    pdfDialog_.filter = QStringLiteral("PDF-files|*.pdf");
    pdfDialog_.initDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QPrinterInfo::availablePrinters().isEmpty())
        PrintToPdfFile();
}

PrinterService::~PrinterService() = default;

void PrinterService::PrinterSetFontName(const QString &face)
{
    font_ = faceFont(face, font_.pointSizeF());
}

void PrinterService::PrinterSetFontSize(double points)
{
    if (points > 0)
        font_.setPointSizeF(points);
}

void PrinterService::PrinterPrintLine(const QString &text)
{
    if (!text.isEmpty()) {
        Item item{Item::Kind::Text, pos_, {}, {}, text, font_, {}};
        drawingPage().append(item);
    }
    pos_ = QPointF(0, pos_.y() + lineHeight());
}

void PrinterService::PrinterDrawLine(double x1, double y1, double x2, double y2)
{
    Item item{Item::Kind::Line, QPointF(x1, y1), QPointF(x2, y2), {}, {}, {}, {}};
    drawingPage().append(item);
    pos_ = QPointF(x2, y2);
}

void PrinterService::PrinterDrawPicture(const QImage &picture, double x, double y)
{
    if (picture.isNull())
        return;
    Item item{Item::Kind::Picture, QPointF(x, y), {}, ownSizeMm(picture), {}, {}, picture};
    drawingPage().append(item);
}

void PrinterService::PrinterDrawPicture(const QPixmap &picture, double x, double y)
{
    PrinterDrawPicture(picture.toImage(), x, y);
}

void PrinterService::PrintWindowImage(QWidget *window)
{
    if (!window)
        return;
    if (!pages_.isEmpty() && !pages_.constLast().isEmpty())
        pageClosed_ = true;
    Item item{Item::Kind::WholePage, {}, {}, {}, {}, {}, window->grab().toImage()};
    drawingPage().append(item);
    pageClosed_ = true;
}

QCoro::Task<bool> PrinterService::PrinterEndDocument(QWidget *parent, QString documentName)
{
    QVector<Page> pages;
    pages.swap(pages_);
    Abandon();
    if (pages.isEmpty())
        co_return true;

    if (documentName.isEmpty())
        documentName = QStringLiteral("Printout");
    printer_.setDocName(documentName);
    const bool askedFile = printer_.outputFormat() == QPrinter::PdfFormat
        && printer_.outputFileName().isEmpty();
    if (askedFile) {
        const bool chosen = co_await askForPdfFile(parent, documentName);
        if (!chosen)
            co_return false;
    }

    const bool ok = paintPages(printer_, pages);
    // The next print asks again instead of overwriting this file.
    if (askedFile)
        askNextPdf();
    co_return ok;
}

PrinterService::Sent PrinterService::PrinterEndDocumentUnchosen(const QString &fileStem)
{
    QVector<Page> pages;
    pages.swap(pages_);
    Abandon();
    Sent sent;
    if (pages.isEmpty()) {
        sent.ok = true;
        return sent;
    }
    // The printer the user chose or set up serves when it is a printer; a
    // file that a dialog chose for another print never does.
    if (printer_.outputFormat() == QPrinter::NativeFormat && printer_.outputFileName().isEmpty()) {
        sent.ok = paintPages(printer_, pages);
        return sent;
    }
    if (systemPrinter_) {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty())
            info = QPrinterInfo::availablePrinters().constFirst();
        if (!info.isNull()) {
            QPrinter system(info, QPrinter::HighResolution);
            // The page was laid out on this one's page.
            system.setPageLayout(printer_.pageLayout());
            sent.ok = paintPages(system, pages);
            return sent;
        }
    }
    const QString file = reserveNewPdf(fileStem);
    if (file.isEmpty())
        return sent;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file);
    pdf.setPageLayout(printer_.pageLayout());
    sent.ok = paintPages(pdf, pages);
    if (sent.ok)
        sent.file = file;
    else
        QFile::remove(file);
    return sent;
}

QStringList PrinterService::pdfFolders() const
{
    // A fresh machine has no documents folder yet (and a desktop that names
    // it otherwise leaves the usual name unmade): it is made here. Where it
    // cannot be made or written in, the page still goes somewhere the user
    // may write.
    QStringList folders;
    if (!pdfDialog_.initDir.isEmpty() && QDir().mkpath(pdfDialog_.initDir))
        folders.append(pdfDialog_.initDir);
    folders.append(QDir::homePath());
    folders.append(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    // An empty name would mean the working folder, which nobody looks in.
    folders.removeAll(QString());
    return folders;
}

QString PrinterService::pdfDialogFolder() const
{
    // Where the user put the last PDF file, while that folder is still there.
    if (!pdfDialog_.fileName.isEmpty()) {
        const QFileInfo last(pdfDialog_.fileName);
        if (last.isAbsolute() && last.absoluteDir().exists())
            return last.absolutePath();
    }
    const QStringList folders = pdfFolders();
    for (const QString &folder : folders)
        if (FileDialogLogic::CanWriteIn(folder))
            return folder;
    return folders.isEmpty() ? QString() : folders.constLast();
}

QString PrinterService::reserveNewPdf(const QString &fileStem) const
{
    // The message names the file with its folder, wherever it went.
    const QStringList folders = pdfFolders();
    for (const QString &folder : folders) {
        const QString file = reserveNewPdfIn(folder, fileStem);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

QString PrinterService::reserveNewPdfIn(const QString &folderPath, const QString &fileStem)
{
    const QDir folder(folderPath);
    const QString base = fileStem + QLatin1Char('_') + DateStampName(QDateTime::currentDateTime());
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char('_') + QString::number(n);
        QFile file(folder.absoluteFilePath(name + QStringLiteral(".pdf")));
        // Created here, so that no file of that name is ever written over.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists())
            return QString(); // the folder cannot take it
    }
    return QString();
}

bool PrinterService::paintPages(QPrinter &target, const QVector<Page> &pages)
{
    QPainter painter;
    bool ok = painter.begin(&target);
    for (int i = 0; ok && i < pages.size(); ++i) {
        if (i > 0)
            ok = target.newPage();
        if (ok)
            paintPage(painter, pages.at(i));
    }
    if (painter.isActive())
        ok = painter.end() && ok;
    return ok;
}

void PrinterService::Abandon()
{
    pages_.clear();
    pageClosed_ = false;
    pos_ = QPointF();
}

void PrinterService::PrintToPdfFile()
{
    systemPrinter_ = false;
    askNextPdf();
}

void PrinterService::askNextPdf()
{
    printer_.setOutputFileName(QString());
    printer_.setOutputFormat(QPrinter::PdfFormat);
}

PrinterService::Page &PrinterService::drawingPage()
{
    if (pages_.isEmpty() || pageClosed_) {
        pages_.append(Page());
        pageClosed_ = false;
    }
    return pages_.last();
}

double PrinterService::PrinterTextWidth(const QString &text) const
{
    const QFontMetricsF metrics(font_, &printer_);
    return metrics.horizontalAdvance(text) * MmPerInch / printer_.logicalDpiX();
}

double PrinterService::lineHeight() const
{
    const QFontMetricsF metrics(font_, &printer_);
    return metrics.height() * MmPerInch / printer_.logicalDpiY();
}

QCoro::Task<bool> PrinterService::askForPdfFile(QWidget *parent, QString documentName)
{
    // The dialog stands in for a printer, so it proposes a file of this
    // print's own kind, never the last print's file: Enter on the proposal
    // must not put a chart over a report. The proposal carries its folder,
    // which exists, so the dialog never opens in whatever the working
    // folder happens to be.
    // The window may go while a dialog is up; the next one then has no owner.
    const QPointer<QWidget> owner(parent);
    FileDialogState ask = pdfDialog_;
    ask.initDir = pdfDialogFolder();
    ask.fileName = QDir(ask.initDir).filePath(documentName + QStringLiteral(".pdf"));
    for (;;) {
        const bool chosen = co_await Ui().ShowSave(owner.data(), ask);
        if (!chosen)
            co_return false;
        if (!QFileInfo::exists(ask.fileName))
            break;
        const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QDir::toNativeSeparators(ask.fileName));
        const bool replace = co_await Ui().AskYesNo(owner.data(), question,
                                                   QStringLiteral("Print to PDF"));
        if (replace)
            break;
    }
    pdfDialog_.fileName = ask.fileName;
    printer_.setOutputFileName(pdfDialog_.fileName);
    // A name without ".pdf" must not turn the printer back to its native format.
    printer_.setOutputFormat(QPrinter::PdfFormat);
    co_return true;
}

void PrinterService::paintPage(QPainter &painter, const Page &page)
{
    const double sx = painter.device()->logicalDpiX() / MmPerInch;
    const double sy = painter.device()->logicalDpiY() / MmPerInch;
    auto at = [&](const QPointF &mm) { return QPointF(mm.x() * sx, mm.y() * sy); };
    for (const Item &item : page) {
        switch (item.kind) {
        case Item::Kind::Text: {
            painter.setFont(item.font);
            const double ascent = QFontMetricsF(item.font, painter.device()).ascent();
            painter.drawText(at(item.from) + QPointF(0, ascent), item.text);
            break;
        }
        case Item::Kind::Line:
            painter.setPen(QPen(Qt::black, LineWidthMm * sx));
            painter.drawLine(at(item.from), at(item.to));
            break;
        case Item::Kind::Picture:
            painter.drawImage(QRectF(at(item.from), QSizeF(item.size.width() * sx,
                                                           item.size.height() * sy)),
                              item.image);
            break;
        case Item::Kind::WholePage: {
            const QSizeF area(painter.device()->width(), painter.device()->height());
            const QSizeF fitted = item.image.deviceIndependentSize().scaled(area, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF(0, 0), fitted), item.image);
            break;
        }
        }
    }
}

PrinterService &AppPrinter()
{
    if (!g_printer) {
        // Never destroyed: a QPrinter must not outlive the application object
        // in static destruction, and the process ends right after.
        static PrinterService *program = new PrinterService;
        g_printer = program;
    }
    return *g_printer;
}

void SetAppPrinter(PrinterService *printer)
{
    g_printer = printer;
}
