#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Explicit little-endian writes into a header record, whatever the host.
inline void PutWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// A signed value goes out as its two's-complement bits.
inline void PutSignedWord(std::uint8_t* at, std::int16_t value) { PutWord(at, static_cast<std::uint16_t>(value)); }

inline void PutBytes(std::uint8_t* at, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) at[i] = bytes[i];
}

inline void PutText(std::uint8_t* at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) at[i] = static_cast<std::uint8_t>(text[i]);
}
