#pragma once
// Is an ECU there, and which one is it: the connection check with its labels
// and engine pictures, and the identity reads and writes.

#include "link/EngineModelTable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class EcuLink;

class EcuIdentity : public QObject
{
    Q_OBJECT
public:
    explicit EcuIdentity(EcuLink &link, QObject *parent = nullptr);

    // ---- identity ----
    QString EcuTypeText;
    double EcuVersion = 0;
    double EcuLastRunTime = 0;
    double TotalOpTime = 0;
    QString SerNo;
    QString EngineType;
    QString EcuPilotName;
    bool OvxSupported = false;
    bool GpsSupported = false;
    bool HardwareTestSupported = false;
    int EngineClass = 0;

    // ---- the main window's connection labels and pictures ----
    QString ECU_Found = QStringLiteral("ECU_FOUND");
    QString ECUInfo = QStringLiteral("Info:");
    QString PilotName = QStringLiteral("----");
    std::array<bool, EngineModelCount> EngineModelPictures{};

    // Probes the ECU port, writes the labels, beeps when the state flipped.
    QCoro::Task<bool> CheckEcuConnection();
    // "1,RTY,1" and "1,RSN,1". True when the serial number was answered: an
    // unanswered read leaves the identity as it was.
    // quick: a line that gets nothing at all is not sent again, and the
    // serial number is not asked of an ECU that said nothing to the type.
    QCoro::Task<bool> ReadEcuIdentity(bool quick = false);
    // "1,RTY,1", then "1,RSN,1" when the version mark allows a pilot name.
    // True when everything it asked for was answered.
    QCoro::Task<bool> ReadSerialAndPilot();
    // True when the ECU took the serial number and stored it ("OK" to both
    // lines). False, and nothing written, when the ECU's current pilot name
    // could not be read: writing then would erase it.
    QCoro::Task<bool> WriteEcuSerial(QString serial); // by value: callers pass SerNo itself
    // True when the ECU answered both lines with "OK".
    QCoro::Task<bool> WritePilotName(QString serial);

    QString InfoLine() const;
    // The version-mark rule: whether an ECU with this type text keeps a
    // pilot name; empty when the text carries no mark at all.
    enum class PilotMark { None, Passed, Failed };
    static PilotMark PilotNameMark(const QString &typeText);

signals:
    void displayChanged();

private:
    // The identity above is this ECU's: read since the ECU was last found.
    bool identityRead_ = false;

private:
    EcuLink &link_;
};
