/*
 * Checks whether an ECU answers on the link's port and reads which one it is, and writes its
 * serial number and pilot name back. CheckEcuConnection sets the connection labels and engine
 * pictures from the probe result. ReadEcuIdentity fills the identity fields from the type and
 * serial replies in link_.Reply. identityRead_ links the two, so the info line shows only an
 * identity read since the ECU was last found. WriteEcuSerial writes nothing unless
 * ReadSerialAndPilot has succeeded first.
 */
#include "EcuIdentity.h"

#include "link/EcuLink.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"

// Holds the link by reference, so the link must outlive this object.
EcuIdentity::EcuIdentity(EcuLink &link, QObject *parent) : QObject(parent), link_(link) {}

QString EcuIdentity::InfoLine() const
{
    QString line = EcuTypeText + QLatin1String(",Version: ") + NumText(EcuVersion)
        + QLatin1String(" , LastRunTime:") + NumText(EcuLastRunTime)
        + QLatin1String(" , Total Op Time: ") + NumText(TotalOpTime) + QLatin1String(", SN: ")
        + SerNo + QLatin1String(", Type: ") + EngineType;
    if (OvxSupported)
        line += QLatin1String(" , OVX");
    return line;
}

QCoro::Task<bool> EcuIdentity::CheckEcuConnection()
{
    const bool found = co_await link_.ProbeEcuAtPort(link_.ComPort, link_.Baudrate);
    if (!found) {
        // Beeps only on a flip: a label that said connected now says not found, and the reverse
        // below; the initial "ECU_FOUND" matches neither, so the first check never beeps.
        if (ECU_Found.startsWith(QLatin1String("ECU con")))
            Ui().Beep();
        ECU_Found = QLatin1String("ECU not found on COM") + NumText(link_.ComPort) + QLatin1String(" !");
        PilotName.clear();
        ECUInfo.clear();
        EngineType.clear();
        identityRead_ = false;
    } else {
        if (ECU_Found.startsWith(QLatin1String("ECU not")))
            Ui().Beep();
        ECU_Found = QLatin1String("ECU connected on COM") + NumText(link_.ComPort)
            + QLatin1String(" --> OK");
        PilotName.clear();
        // Before this ECU's identity is read the line would show zeros and
        // empty fields as if they were its own.
        ECUInfo = identityRead_ ? InfoLine() : QString();
    }
    // Runs in both branches: after a failed probe EngineType has just been cleared, so the class
    // and pictures follow the empty type.
    const EngineMatch match = MatchEngineModel(EngineType);
    EngineClass = match.engineClass;
    EngineModelPictures = match.pictureVisible;
    emit displayChanged();
    co_return found;
}

QCoro::Task<bool> EcuIdentity::ReadEcuIdentity(bool quick)
{
    if (quick)
        link_.NextIsPoll();
    const bool typeRead = co_await link_.Query(QStringLiteral("1,RTY,1"), 9);
    // A quick read stops here when the ECU said nothing at all, sparing a second unanswered line.
    if (quick && !typeRead && link_.EcuSilent())
        co_return false;
    // A reply with an empty first field leaves the earlier identity in place.
    if (typeRead && !link_.Reply.ReplyFields[0].isEmpty()) {
        identityRead_ = true;
        const auto &r = link_.Reply;
        EcuTypeText = r.ReplyFields[3];
        EcuVersion = LeadValue(r.ReplyFields[4]);
        EcuLastRunTime = LeadValue(r.ReplyFields[5]);
        TotalOpTime = LeadValue(r.ReplyFields[6]);
        SerNo = r.ReplyFields[7];
        EngineType = r.ReplyFields[8];
    }
    // Decided before the serial read but used after it, so the info line built below carries the
    // serial number from the RSN reply.
    const bool firstRead = typeRead && identityRead_ && ECUInfo.isEmpty()
        && ECU_Found.startsWith(QLatin1String("ECU con"));
    OvxSupported = true;
    GpsSupported = true;
    HardwareTestSupported = true;
    if (quick)
        link_.NextIsPoll();
    const bool serialRead = co_await link_.Query(QStringLiteral("1,RSN,1"), 4);
    if (serialRead)
        SerNo = link_.Reply.ReplyFields[3];
    if (firstRead) {
        // The line left empty at the connection check shows at once.
        ECUInfo = InfoLine();
        emit displayChanged();
    }
    if (serialRead)
        co_return true;
    // An ECU that refuses the serial read keeps the serial number of its
    // type reply; only no answer at all leaves the identity as it was.
    co_return typeRead && link_.LastAnswered();
}

EcuIdentity::PilotMark EcuIdentity::PilotNameMark(const QString &typeText)
{
    QString mark;
    QString least;
    // Looks for "IV" first because it contains 'V'. The mark is the two characters one past the
    // letters, compared as text: for "XIV-qa", p is 1 and the mark is "qa", not below "p", so
    // Passed; for "V-b1", the mark is "b1" against "a", so Passed. An empty mark gives Failed.
    int p = typeText.indexOf(QLatin1String("IV"));
    if (p >= 0) {
        mark = typeText.mid(p + 3, 2);
        least = QStringLiteral("p");
    } else if ((p = typeText.indexOf(QLatin1Char('V'))) >= 0) {
        mark = typeText.mid(p + 2, 2);
        least = QStringLiteral("a");
    } else {
        return PilotMark::None;
    }
    return !mark.isEmpty() && mark >= least ? PilotMark::Passed : PilotMark::Failed;
}

QCoro::Task<bool> EcuIdentity::ReadSerialAndPilot()
{
    const bool typeRead = co_await link_.Query(QStringLiteral("1,RTY,1"), 4);
    if (!typeRead)
        co_return false;
    EcuTypeText = link_.Reply.ReplyFields[3];
    switch (PilotNameMark(EcuTypeText)) {
    case PilotMark::None:
        co_return true;
    case PilotMark::Failed:
        EcuPilotName.clear();
        co_return true;
    case PilotMark::Passed:
        break;
    }
    const bool serialRead = co_await link_.Query(QStringLiteral("1,RSN,1"), 5);
    if (!serialRead)
        co_return false;
    SerNo = link_.Reply.ReplyFields[3];
    EcuPilotName = link_.Reply.ReplyFields[4];
    co_return true;
}

QCoro::Task<bool> EcuIdentity::WriteEcuSerial(QString serial)
{
    // The read overwrites SerNo, which is then set to the given value; that is why serial is taken
    // by value.
    const bool known = co_await ReadSerialAndPilot();
    SerNo = serial;
    if (!known)
        co_return false;
    const bool accepted = co_await WritePilotName(serial);
    co_return accepted;
}

QCoro::Task<bool> EcuIdentity::WritePilotName(QString serial)
{
    // Both lines are always awaited, so the store command goes out even after a refused write.
    const bool written = co_await link_.QueryOk(QLatin1String("1,WSN,") + serial + QLatin1Char(',')
                                                + EcuPilotName);
    const bool stored = co_await link_.QueryOk(QStringLiteral("1,WEE,2"));
    co_return written && stored;
}
