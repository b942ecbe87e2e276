#include "QuietPlatform.h"

#include <QString>
#include <QTest>
#include <QtGlobal>

namespace {

QtMessageHandler passOn = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (passOn)
        passOn(type, context, message);
}

} // namespace

void QuietPlatformWarnings()
{
    // Before the test library logs, its own handler would replace this one.
    static bool installed = false;
    if (installed || !QTest::currentTestFunction())
        return;
    installed = true;
    passOn = qInstallMessageHandler(filter);
}
