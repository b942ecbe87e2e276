#include "EcuIdentity.h"

#include "link/EcuLink.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"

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

bool EcuIdentity::CheckEcuConnection()
{
    const bool found = link_.ProbeEcuAtPort(link_.ComPort, link_.Baudrate);
    if (!found) {
        if (ECU_Found.startsWith(QLatin1String("ECU con")))
            Ui().Beep();
        ECU_Found = QLatin1String("ECU not found on COM") + NumText(link_.ComPort) + QLatin1String(" !");
        PilotName.clear();
        ECUInfo.clear();
        EngineType.clear();
    } else {
        if (ECU_Found.startsWith(QLatin1String("ECU not")))
            Ui().Beep();
        ECU_Found = QLatin1String("ECU connected on COM") + NumText(link_.ComPort)
            + QLatin1String(" --> OK");
        PilotName.clear();
        ECUInfo = InfoLine();
    }
    const EngineMatch match = MatchEngineModel(EngineType);
    EngineClass = match.engineClass;
    EngineModelPictures = match.pictureVisible;
    emit displayChanged();
    return found;
}

bool EcuIdentity::ReadEcuIdentity()
{
    if (link_.Query(QStringLiteral("1,RTY,1")) && !link_.Reply.ReplyFields[0].isEmpty()) {
        const auto &r = link_.Reply;
        EcuTypeText = r.ReplyFields[3];
        EcuVersion = LeadValue(r.ReplyFields[4]);
        EcuLastRunTime = LeadValue(r.ReplyFields[5]);
        TotalOpTime = LeadValue(r.ReplyFields[6]);
        SerNo = r.ReplyFields[7];
        EngineType = r.ReplyFields[8];
    }
    OvxSupported = true;
    GpsSupported = true;
    HardwareTestSupported = true;
    if (!link_.Query(QStringLiteral("1,RSN,1")))
        return false;
    SerNo = link_.Reply.ReplyFields[3];
    return true;
}

EcuIdentity::PilotMark EcuIdentity::PilotNameMark(const QString &typeText)
{
    QString mark;
    QString least;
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

bool EcuIdentity::ReadSerialAndPilot()
{
    if (!link_.Query(QStringLiteral("1,RTY,1")))
        return false;
    EcuTypeText = link_.Reply.ReplyFields[3];
    switch (PilotNameMark(EcuTypeText)) {
    case PilotMark::None:
        return true;
    case PilotMark::Failed:
        EcuPilotName.clear();
        return true;
    case PilotMark::Passed:
        break;
    }
    if (!link_.Query(QStringLiteral("1,RSN,1")))
        return false;
    SerNo = link_.Reply.ReplyFields[3];
    EcuPilotName = link_.Reply.ReplyFields[4];
    return true;
}

bool EcuIdentity::WriteEcuSerial(QString serial)
{
    const bool known = ReadSerialAndPilot();
    SerNo = serial;
    if (!known)
        return false;
    link_.SendEcuCommandCopy(QLatin1String("1,WSN,") + serial + QLatin1Char(',') + EcuPilotName);
    link_.SendEcuCommandCopy(QStringLiteral("1,WEE,2"));
    return true;
}

void EcuIdentity::WritePilotName(QString serial)
{
    link_.SendEcuCommandCopy(QLatin1String("1,WSN,") + serial + QLatin1Char(',') + EcuPilotName);
    link_.SendEcuCommandCopy(QStringLiteral("1,WEE,2"));
}
