// The user's persisted choices: see settings.h.
#include "shell/settings.h"

HINI hini = nullptr;
const char* const PROFILE_APP = "KAVIRO";
int fColor = 1;
