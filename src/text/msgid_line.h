#pragma once

#include <cstdint>
#include <string_view>

#include "text/clock_records.h"

// This system's address as the texts of its configuration line give it.
struct AddressTexts {
  std::string_view zone;
  std::string_view net;
  std::string_view node;
};

// Seconds since 1970 by the message-id rule: every year divisible by 4 is
// a leap year, and its leap day is counted from 1 January on.
std::uint32_t MsgIdSerialNumber(const ClockReading& clock);

// The MSGID kludge line of a serial for the address, into msgId.
void FormatMsgIdLine(std::uint32_t serial, const AddressTexts& address, MsgIdRecord& msgId);
