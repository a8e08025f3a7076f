#pragma once

#include "platform/platform.h"

// One whole run on the platform: banner, arguments, configuration, the two
// scans of the inbound directory and a message for every response file.
// Returns the exit code.
int RunVorquelin(Platform& platform);
