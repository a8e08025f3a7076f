#pragma once

#include <string>

#include "platform/status.h"

// The console line the driver makes of a failure ("" for none), so that a
// step's result reads as the run would show it.
inline std::string FatalLineOf(const Status& status) {
  return status.Ok() ? std::string() : std::string(status.Line()) + " - Exit (1)\r\n";
}
