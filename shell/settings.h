// The user's persisted choices and the private profile that keeps them.
#pragma once

#include "platform/profile.h"

// The private profile KAVIRO.INI, opened by start-up for the whole run;
// null until then (writes then fail harmlessly).
extern HINI hini;
// The application name of every key in the profile.
extern const char* const PROFILE_APP;

// 1 colour output, 0 gray output; iOutputMode follows it. Key "ColorFlag".
extern int fColor;
