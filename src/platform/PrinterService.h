#pragma once
// The system printer as the report, chart and protocol prints use it:
// positions in millimetres from the top-left corner of the printable area,
// a current position that text and lines move, one document at a time.
//
// Every drawing operation is only recorded; PrinterEndDocument replays the
// recorded pages onto the QPrinter. So a print that a caller abandons after
// an error (Abandon(), or the service going away) never reaches the printer.

#include "UiServices.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPrinter>
#include <QSizeF>
#include <QString>
#include <QVector>

class QPainter;
class QPixmap;

class PrinterService
{
public:
    // On a machine without any printer the output is a PDF file that
    // PrinterEndDocument asks for.
    PrinterService();
    ~PrinterService();
    PrinterService(const PrinterService &) = delete;
    PrinterService &operator=(const PrinterService &) = delete;

    // For the printer choice and setup dialogs, and for tests that print
    // into a file of their own.
    QPrinter &printer() { return printer_; }

    // Positions are always millimetres; kept so that callers read as the
    // page they build.
    void PrinterUseMillimetres() {}
    void PrinterSetFontName(const QString &face);
    void PrinterSetFontSize(double points);
    void PrinterSetX(double mm) { pos_.setX(mm); }
    void PrinterSetY(double mm) { pos_.setY(mm); }
    double PrinterGetX() const { return pos_.x(); }
    // Below the last printed line, since printing a line moves down by its height.
    double PrinterGetY() const { return pos_.y(); }
    // Prints at the current position, then goes to the left edge one line
    // lower; without a text it only moves down.
    void PrinterPrintLine(const QString &text = QString());
    // How wide `text` prints in the current font, in millimetres.
    double PrinterTextWidth(const QString &text) const;
    // A thin line; the current position ends at (x2, y2).
    void PrinterDrawLine(double x1, double y1, double x2, double y2);
    // At its own size; the current position stays.
    void PrinterDrawPicture(const QImage &picture, double x, double y);
    void PrinterDrawPicture(const QPixmap &picture, double x, double y);
    // Sends the recorded pages; the next operation starts a new document.
    // False when nothing could be sent (PDF file dialog cancelled, printer
    // failed); the document is dropped either way. A document without any
    // drawing sends nothing and counts as done.
    // The name says what kind of print it is ("Log_Chart"): the printer's
    // job name, and the PDF file dialog proposes "<name>.pdf" with it, so
    // that one kind of print never proposes the file of another.
    QCoro::Task<bool> PrinterEndDocument(QWidget *parent = nullptr,
                                         QString documentName = QString());

    // What a print without a printer choice reached.
    struct Sent
    {
        bool ok = false;
        QString file; // the new PDF file it went into; empty for a printer
    };
    // Ends a document that no printer choice preceded (the test protocol
    // page): it goes to the system printer, or, where there is none, into a
    // new PDF file in the PDF folder named "<fileStem>_<date and time>.pdf"
    // (the folder is made when missing; where it cannot be, the file goes
    // into the home folder, or else the temporary folder).
    // Never into a file chosen for another print, never over an existing
    // file. The document is dropped either way; an empty one sends nothing.
    Sent PrinterEndDocumentUnchosen(const QString &fileStem);
    // The whole window, fitted to a page of its own.
    void PrintWindowImage(QWidget *window);
    // What follows goes on a new page, from its top-left corner.
    void PrinterNewPage()
    {
        drawingPage();
        pageClosed_ = true;
        pos_ = QPointF();
    }

    // Drops the unfinished document.
    void Abandon();
    bool HasDocument() const { return !pages_.isEmpty(); }
    // As on a machine without a printer: prints to a PDF file asked for at
    // the end of each document, and a print without a printer choice into a
    // new file.
    void PrintToPdfFile();
    // Where PDF files go: the folder the PDF file dialog starts in (until
    // the user picks another) and the one that takes the new files of
    // prints without a printer choice. The user's documents folder unless
    // set; made when a file goes into it or the dialog opens on it.
    void SetPdfFolder(const QString &folder) { pdfDialog_.initDir = folder; }
    QString PdfFolder() const { return pdfDialog_.initDir; }

private:
    struct Item
    {
        enum class Kind { Text, Line, Picture, WholePage };
        Kind kind;
        QPointF from; // mm
        QPointF to;   // mm: the line's end
        QSizeF size;  // mm: the picture's size
        QString text;
        QFont font;
        QImage image;
    };
    using Page = QVector<Item>;

    Page &drawingPage();
    double lineHeight() const;
    QCoro::Task<bool> askForPdfFile(QWidget *parent, QString documentName);
    QStringList pdfFolders() const;
    QString pdfDialogFolder() const;
    static void paintPage(QPainter &painter, const Page &page);
    void askNextPdf();
    static bool paintPages(QPrinter &target, const QVector<Page> &pages);
    QString reserveNewPdf(const QString &fileStem) const;
    static QString reserveNewPdfIn(const QString &folder, const QString &fileStem);

    QPrinter printer_;
    QFont font_;
    QPointF pos_;
    QVector<Page> pages_;
    bool pageClosed_ = false;    // after a window image: next drawing on a new page
    FileDialogState pdfDialog_;  // keeps the last PDF file chosen between prints
    bool systemPrinter_ = true;  // the machine has a printer
};

// The one printer of the program; tests may set their own.
PrinterService &AppPrinter();
void SetAppPrinter(PrinterService *printer);
