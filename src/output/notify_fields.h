#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The staging record both writers write from, refilled for every message.
// The body also serves as the read buffer of the configuration file.
struct NotifyFields {
  static constexpr std::size_t kBodySize = 15360;

  std::array<std::uint8_t, 20> dateTime{};
  std::array<std::uint8_t, 36> fromName{};
  std::array<std::uint8_t, 36> toName{};
  std::array<std::uint8_t, 72> subject{};
  std::array<std::uint8_t, 72> msgId{};
  std::array<std::uint8_t, kBodySize> body{};
};
