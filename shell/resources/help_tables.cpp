// Help tables: the main frame (id 10) uses subtable 2500 and the
// extended-help panel 40000; the subtable gives each menu item its panel.
// The toolbar buttons (150 to 158) have none.
#include "shell/resources/resources.h"

namespace {

const HelpTableEntry aHelpTable[] = {
    {10, 2500, 40000},
};

const HelpSubtableEntry aHelpSubtable[] = {
    {100, 40020},  // File
    {101, 40021},  // Open
    {102, 30002},  // Save
    {120, 30046},  // playing a movie (no menu item of its own)
    {122, 30004},  // Half size
    {123, 30005},  // Normal size
    {124, 30006},  // Double size
    {129, 30012},  // Movie's own rate
    {125, 30007},  // Unlimited
    {126, 30008},  // Fast
    {127, 30009},  // Medium
    {128, 30010},  // Slow
    {110, 40030},  // Movie, Options
    {116, 30011},  // Menu/toolbar
    {111, 40031},  // Status bar
    {112, 40032},  // Note decoding errors
    {115, 30013},  // Aspect ratio
    {113, 30014},  // Use DIVE
    {114, 30015},  // DIVE details
    {200, 40040},  // Help
    {203, 40041},  // Help index
    {202, 40042},  // General help
    {201, 40043},  // Using help
    {204, 40044},  // Product information
};

}  // namespace

const HelpTable helpTableMain = {aHelpTable, ULONG(sizeof aHelpTable / sizeof aHelpTable[0])};
const HelpSubtable helpSubtableMain = {aHelpSubtable, ULONG(sizeof aHelpSubtable / sizeof aHelpSubtable[0])};
