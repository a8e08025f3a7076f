#pragma once

#include <array>
#include <cstdint>

// The fixed-width fields of a message's header, refilled for every
// message; both writers write from them.
struct MessageFields {
  std::array<std::uint8_t, 20> dateTime{};
  std::array<std::uint8_t, 36> fromName{};
  std::array<std::uint8_t, 36> toName{};
  std::array<std::uint8_t, 72> subject{};
  std::array<std::uint8_t, 72> msgId{};
};
