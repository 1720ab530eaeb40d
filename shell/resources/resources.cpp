// Registration of the program's resources: see resources.h.
#include "shell/resources/resources.h"

#include "display/dive_binding.h"
#include "shell/help.h"

// The frame's menu and icon are registered under ID_FRAME_RESOURCES, the id given to
// WinCreateStdWindow with FCF_MENU and FCF_ICON, so this must run before the frame is created.
void RegisterProgramResources() {
    RegisterMenuResource(ID_FRAME_RESOURCES, &menuBarMain);
    RegisterMenuResource(ID_POPUP_MENU, &menuPopup);
    RegisterPictureResources();
    RegisterDialogResource(IDD_DIVECAPS, &dlgDiveCaps);
    RegisterDialogResource(IDD_PRODUCTINFO, &dlgProductInfo);
    RegisterHelpTableResource(ID_HELP_TABLE, &helpTableMain);
    RegisterHelpSubtableResource(ID_HELP_SUBTABLE, &helpSubtableMain);
}
