#include "app/Program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvanta"));
    QApplication::setOrganizationName(QStringLiteral("Korvanta"));
    QApplication::setApplicationVersion(QStringLiteral(DELMORA_VERSION));
    // The program ends through EXIT and the main window's close box only.
    QApplication::setQuitOnLastWindowClosed(false);

    Program program;
    program.start();
    return program.exec();
}
