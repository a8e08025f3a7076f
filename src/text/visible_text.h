#pragma once

#include <cstddef>
#include <string_view>

#include "text/bounded_text.h"

// Appends text with every control character written out, so that a tab or
// a stray byte in a path can be seen on a terminal: "\t", "\r", "\n", else
// "\x" and two hexadecimal digits. Nothing else changes (a "\" of a DOS
// path stays as it is). False when it did not fit.
template <std::size_t Max>
bool AppendVisible(BoundedText<Max>& to, std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  bool whole = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      whole = to.Append(c) && whole;
    } else if (c == '\t') {
      whole = to.Append("\\t") && whole;
    } else if (c == '\r') {
      whole = to.Append("\\r") && whole;
    } else if (c == '\n') {
      whole = to.Append("\\n") && whole;
    } else {
      const char escape[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
      whole = to.Append(std::string_view(escape, sizeof escape)) && whole;
    }
  }
  return whole;
}
