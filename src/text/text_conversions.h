#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_text.h"

// Display form of a path or serial: a letter is upper case at the start and
// after a printable ASCII separator, lower case everywhere else.
LongText DisplayCase(std::string_view text);

// The N bytes of a little-endian value as 2*N upper-case hexadecimal digits,
// most significant byte first.
LongText HexText(const void* value, std::uint8_t byteCount);

// The value of a text wholly of digits of the base (10, or 16 in either
// letter case), no sign, no blank; false when it is empty, holds anything
// else or stands for more than most.
bool DigitsValue(std::string_view digits, int base, std::uint32_t most, std::uint32_t& value);

// A signed 16-bit number read from a text: decimal, or hexadecimal after "$";
// 0 for any text that is not wholly a number.
std::int16_t NumberFromText(std::string_view text);

// Upper-cases the ASCII letters a to z and nothing else.
char UpperAscii(char c);
char LowerAscii(char c);

// Decimal text of a signed value, minus sign when negative, no padding.
BoundedText<11> DecimalText(std::int32_t value);
