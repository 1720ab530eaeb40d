// Dialog templates, in dialog units (2 pels each way), lower-left corners.
#include "shell/resources/resources.h"

namespace {

// 400: "Query Screen Capabilities". Ten labels down the left, each with its
// read-only field to the right, 2 units above the label's baseline.
constexpr ULONG LABEL = SS_TEXT | DT_LEFT | DT_TOP;
// Read-only fields: the user cannot edit the values shown, and ES_MARGIN gives each field its
// border.
constexpr ULONG FIELD = ES_LEFT | ES_MARGIN | ES_READONLY;

// Rows are 12 units apart, from y 132 down to 24. Fields 401 to 410 pair with the labels in the
// same order, so 401 shows direct screen access and 410 the number of output formats. Every label
// shares id 0xFFFF, so only the fields and the OK button (23) can be told apart by id.
const DialogItemTemplate aDiveCapsItems[] = {
    {WC_STATIC, 0xFFFF, "Direct screen access", LABEL, 11, 132, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Screen access requires bank switch. ", LABEL, 11, 120, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Screen color depth ", LABEL, 11, 108, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Horizontal resolution", LABEL, 11, 96, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Vertical resolution", LABEL, 11, 84, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Screen scan line length in bytes", LABEL, 11, 72, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Screen color encoding", LABEL, 11, 60, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Screen aperture size", LABEL, 11, 48, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Number of input formats", LABEL, 11, 36, 146, 10, nullptr},
    {WC_STATIC, 0xFFFF, "Number of output formats", LABEL, 11, 24, 146, 10, nullptr},
    {WC_ENTRYFIELD, 401, "", FIELD, 174, 134, 50, 8, nullptr},
    {WC_ENTRYFIELD, 402, "", FIELD, 174, 122, 50, 8, nullptr},
    {WC_ENTRYFIELD, 403, "", FIELD, 174, 110, 50, 8, nullptr},
    {WC_ENTRYFIELD, 404, "", FIELD, 174, 98, 50, 8, nullptr},
    {WC_ENTRYFIELD, 405, "", FIELD, 174, 86, 50, 8, nullptr},
    {WC_ENTRYFIELD, 406, "", FIELD, 174, 74, 50, 8, nullptr},
    {WC_ENTRYFIELD, 407, "", FIELD, 174, 62, 50, 8, nullptr},
    {WC_ENTRYFIELD, 408, "", FIELD, 174, 50, 50, 8, nullptr},
    {WC_ENTRYFIELD, 409, "", FIELD, 174, 38, 50, 8, nullptr},
    {WC_ENTRYFIELD, 410, "", FIELD, 174, 26, 50, 8, nullptr},
    {WC_BUTTON, 23, "OK", BS_PUSHBUTTON | BS_DEFAULT, 95, 6, 40, 14, nullptr},
};

// 3000: product information, centred on the screen by its dialog procedure.
const DialogItemTemplate aProductInfoItems[] = {
    {WC_STATIC, 0xFFFF, "#10", SS_ICON, 15, 110, 16, 16, nullptr},
    {WC_STATIC, 0xFFFF, "KAVIRO Release 3.0", SS_TEXT | DT_CENTER | DT_TOP, 0, 135, 210, 8,
     "16.Times New Roman.Bold"},
    {WC_STATIC, 0xFFFF, "An OS/2 Presentation Manager MPEG Movie Player", SS_TEXT | DT_CENTER | DT_WORDBREAK, 45,
     115, 150, 15, nullptr},
    {WC_BUTTON, DID_OK, "~OK", BS_PUSHBUTTON | BS_DEFAULT, 70, 5, 70, 15, nullptr},
};

}  // namespace

// The window is 244 by 150 units. That is enough for the top label, which ends at 132 + 10 = 142,
// and for the fields, which end at 174 + 50 = 224. The item count comes from the array, so adding
// an item needs no other change.
const DialogTemplate dlgDiveCaps = {
    "Query Screen Capabilities", 54, -11, 244, 150, FCF_DLGBORDER, nullptr, aDiveCapsItems,
    ULONG(sizeof aDiveCapsItems / sizeof aDiveCapsItems[0]),
};

// The title text is as wide as the dialog (210) and centred, and the OK button runs from 70 to
// 140, centred on 105.
const DialogTemplate dlgProductInfo = {
    "Welcome to KAVIRO Version 3.0", 100, 100, 210, 150, FCF_TITLEBAR | FCF_SYSMENU, nullptr, aProductInfoItems,
    ULONG(sizeof aProductInfoItems / sizeof aProductInfoItems[0]),
};
