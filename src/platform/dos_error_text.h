#pragma once

#include <string_view>

#include "platform/dos_error.h"

// What an error means, in the words the system's own tools use for it.
std::string_view DosErrorText(DosError error);
