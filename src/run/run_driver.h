#pragma once

#include "platform/platform.h"

// One whole run on the platform: banner, arguments, configuration, one
// listing of the inbound directory and a message for every response file
// in it, in two passes (the *.RS? files, then the BADREQ.TX? ones).
// Returns the exit code.
int RunVorquelin(Platform& platform);
