#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// The name rules both platforms share, whatever their file systems allow.

// Whether a directory entry can stand for an MS-DOS file: an 8.3 name
// without any character an MS-DOS name cannot hold.
bool IsDosFileName(std::string_view name);

// Whether a name is one MS-DOS and Windows take for a device, whatever its
// extension and letter case: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// and Windows' console buffers CONIN$ and CONOUT$ (spaces before the dot
// count for nothing). Opening one opens the device.
bool IsDeviceName(std::string_view name);

// Whether two names are equal when ASCII letter case is ignored.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// This program's hidden temporary files: ".vq-<process>-<counter>.tmp".
// The leading dot keeps them out of every 8.3 search.
TemporaryName TemporaryFileName(std::uint32_t process, std::uint32_t counter);
bool IsTemporaryFileName(std::string_view name);
