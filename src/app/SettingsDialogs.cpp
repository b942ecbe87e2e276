/*
 * Ties four string keys to the functions that open the About box, pilot form, radio-modem dialog
 * and COM settings, through the main window's opener table.
 */
#include "SettingsDialogs.h"

#include "app/AboutBox.h"
#include "app/PilotForm.h"
#include "app/RS232Setup.h"
#include "app/SetWireless.h"
#include "app/Startup.h"

void RegisterSettingsDialogs(Startup &main)
{
    main.SetDialogOpener(QStringLiteral("About"), &OpenAboutBox);
    main.SetDialogOpener(QStringLiteral("Pilot_Name"), &OpenPilotForm);
    main.SetDialogOpener(QStringLiteral("SetWirelessAdress"), &OpenSetWireless);
    main.SetDialogOpener(QStringLiteral("COM_Einstellungen"), &OpenComSettings);
}
