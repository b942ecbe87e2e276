// The Qt label printer: where it prints (settings), a label-sized PDF with
// both fields on it, and every call that cannot work saying so instead of
// pretending a label came out.

#include "platform/LabelPrinter.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Exercises QtLabelPrinter through its add-in and label objects. The checks cover which target it
// resolves from settings or from a supplied LabelTarget function, what a printed protocol label
// looks like in the resulting PDF, and which call in the Open, SetField, StartPrintJob, Print,
// EndPrintJob sequence reports each failure. The PDF checks run the command-line tools pdfinfo and
// pdftotext, each bounded at ten seconds, and match their text output. A missing or failing tool
// gives empty output, so the check fails and prints that text.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages and the first page's size in points.
QString pdfInfo(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstLabelPrinter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void targetFromSettings();
    void labelIntoPdf();
    void failingCalls_data();
    void failingCalls();

private:
    // Recreated by init() before every test function and data row. Replacing the pointer destroys
    // the previous QTemporaryDir, which by default deletes its folder, so no PDF from one row
    // survives into the next.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TstLabelPrinter::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TstLabelPrinter::targetFromSettings()
{
    TestSettings settings;
    QtLabelPrinter printer; // reads the settings for every new label
    QCOMPARE(printer.CreateAddIn()->GetPrinters(), QString()); // none configured
    settings.store().SaveSetting("LabelPrinter", "Printer", "Office label printer");
    QCOMPARE(printer.CreateAddIn()->GetPrinters(), QStringLiteral("Office label printer"));
    const QString file = dir_->filePath("labels.pdf");
    settings.store().SaveSetting("LabelPrinter", "PdfFile", file);
    // With both keys stored, the PDF file wins: GetPrinters reports the file path, not the printer
    // name.
    QCOMPARE(printer.CreateAddIn()->GetPrinters(), file);
}

void TstLabelPrinter::labelIntoPdf()
{
    const QString file = dir_->filePath("label.pdf");
    // An empty printer name together with a file path sends output to a PDF. The function stands
    // in for the settings lookup.
    QtLabelPrinter printer([file] { return LabelTarget{QString(), file}; });
    auto addIn = printer.CreateAddIn();
    auto label = printer.CreateLabelObject();
    QVERIFY(addIn && label);
    QVERIFY(!addIn->GetPrinters().isEmpty());
    const bool opened = addIn->Open(LabelLayout::ProtocolLayout());
    QVERIFY(opened);
    // The label only accepts fields after it is told the layout opened. Passing Open's result
    // keeps the two objects in step.
    label->UseLayout(opened);
    // TESTDATA is a tab-separated table with CRLF row ends: a header row, then 30 rows running
    // from 40000 to 40029. A label that drops or cuts rows misses at least one of the numbers
    // checked below.
    QString data = QStringLiteral("S_Rpm1\tR_Rpm1\t\r\n");
    for (int i = 0; i < 30; ++i)
        data += QStringLiteral(" 45000\t%1 \t\r\n").arg(40000 + i);
    QVERIFY(label->SetField("HEADER", "Date:today\r\nType: KS15\r\nAir Temperature: 15 °C"));
    QVERIFY(label->SetField("TESTDATA", data));
    QVERIFY(addIn->StartPrintJob());
    QVERIFY(addIn->Print(1, false));
    QVERIFY(addIn->EndPrintJob());

    // The page-size check below rests on 72 points per inch: 101 / 25.4 * 72 = 286.3 and 54 / 25.4
    // * 72 = 153.1, so the regex accepts any decimals after the whole points.
    const QString info = pdfInfo(file);
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\b")), qPrintable(info));
    // 101 x 54 mm in points.
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+286(\\.\\d+)? x 153(\\.\\d+)? pts")), qPrintable(info));
    const QString text = pdfText(file);
    QVERIFY2(text.contains("Date:today") && text.contains("Type: KS15")
                 && text.contains("Air Temperature: 15 °C"),
             qPrintable(text));
    // Every line on the label, TABs opened into gaps.
    QVERIFY2(text.contains(QRegularExpression("S_Rpm1 +R_Rpm1")), qPrintable(text));
    // pdftotext -layout keeps columns apart with blanks, so each row must appear as 45000, one or
    // more blanks, then its own number. The word boundaries stop one number matching inside a
    // longer one.
    for (int i = 0; i < 30; ++i)
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b45000 +%1\\b").arg(40000 + i))),
                 qPrintable(text));
}

void TstLabelPrinter::failingCalls_data()
{
    // Each row gives the printer name and PDF file the target returns, the layout to open, the
    // field to fill, the call expected to fail first, and a fragment of its ErrorString.
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<QString>("pdfFile");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("failingCall");
    QTest::addColumn<QString>("error");

    const QString layout = LabelLayout::ProtocolLayout();
    // An empty pdfFile targets only the printer; a non-empty one is joined to the temp dir in
    // failingCalls.
    QTest::newRow("unknown layout") << "" << "label.pdf" << "C:/labels/other" << "HEADER" << "Open"
                                    << "There is no label layout \"C:/labels/other\".";
    QTest::newRow("unknown field") << "" << "label.pdf" << layout << "FOOTER" << "SetField"
                                   << "The label has no field \"FOOTER\".";
    QTest::newRow("printer not installed")
        << "No such label printer" << "" << layout << "HEADER" << "StartPrintJob"
        << "The label printer \"No such label printer\" is not installed.";
    // These subfolders do not exist in the fresh temp dir, so the PDF cannot be created. Only this
    // fragment has to appear, because the error is matched with contains.
    QTest::newRow("file cannot be written") << "" << "missing/folder/label.pdf" << layout << "HEADER"
                                            << "StartPrintJob" << "cannot be written";
}

void TstLabelPrinter::failingCalls()
{
    QFETCH(QString, printerName);
    QFETCH(QString, pdfFile);
    QFETCH(QString, layout);
    QFETCH(QString, field);
    QFETCH(QString, failingCall);
    QFETCH(QString, error);

    // An empty name stays empty rather than becoming a path in the temp dir, so the printer-only
    // row has no PDF target.
    const QString file = pdfFile.isEmpty() ? QString() : dir_->filePath(pdfFile);
    QtLabelPrinter printer([=] { return LabelTarget{printerName, file}; });
    auto addIn = printer.CreateAddIn();
    auto label = printer.CreateLabelObject();
    // Every row resolves a target, so the failures below come from the calls themselves and not
    // from a missing one.
    QVERIFY(!addIn->GetPrinters().isEmpty());
    // Nothing can be filled or printed before the layout is open and the job started.
    QVERIFY(!label->SetField("HEADER", "x"));
    QVERIFY(!addIn->Print(1, false));
    QVERIFY(!addIn->EndPrintJob());

    // The first failing call of the sequence, and why.
    QString failed;
    QString why;
    // Records only the first failure and the add-in's ErrorString at that moment. Later failures,
    // such as SetField after a failed Open, cannot overwrite why.
    auto note = [&](bool ok, const char *call) {
        if (!ok && failed.isEmpty()) {
            failed = QLatin1String(call);
            why = addIn->ErrorString();
        }
    };
    const bool opened = addIn->Open(layout);
    note(opened, "Open");
    // Passing on a failed Open makes SetField fail too, which note then ignores.
    label->UseLayout(opened);
    note(label->SetField(field, "text"), "SetField");
    // StartPrintJob is tried only when Open and SetField both succeeded. Print and EndPrintJob
    // must then succeed exactly when the job started.
    if (failed.isEmpty()) {
        const bool started = addIn->StartPrintJob();
        note(started, "StartPrintJob");
        QCOMPARE(addIn->Print(1, false), started);
        QCOMPARE(addIn->EndPrintJob(), started);
    }
    QCOMPARE(failed, failingCall);
    QVERIFY2(why.contains(error), qPrintable(why));
    // A failed sequence must leave no partial PDF behind.
    if (!file.isEmpty())
        QVERIFY(!QFile::exists(file));
}

QTEST_MAIN(TstLabelPrinter)
#include "tst_labelprinter.moc"
