#pragma once

// The platform of the system the program is built for; the build links the
// matching platform target.
#ifdef _WIN32
#include "platform/windows_platform.h"
using NativePlatform = WindowsPlatform;
#else
#include "platform/posix_platform.h"
using NativePlatform = PosixPlatform;
#endif
