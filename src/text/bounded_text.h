#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A text of single-byte characters with a fixed maximum length. Storing a
// longer value keeps its first characters and drops the rest silently; the
// operations that store report whether everything fitted, for the callers
// that must refuse a cut value rather than use it.
template <std::size_t Max>
class BoundedText {
  static_assert(Max >= 1 && Max <= 65535, "texts hold at most 65535 characters");
  // One byte counts the texts of the system's own sizes (names, paths,
  // lines); only the explanations of failures are longer.
  using Length = std::conditional_t<(Max <= 255), std::uint8_t, std::uint16_t>;

 public:
  static constexpr std::size_t kMax = Max;

  constexpr BoundedText() = default;
  constexpr BoundedText(std::string_view value) { Assign(value); }  // NOLINT: cut-on-store conversion

  constexpr bool Assign(std::string_view value) {
    length_ = 0;
    return Append(value);
  }

  constexpr bool Append(std::string_view value) {
    const std::size_t room = Max - length_;
    const std::size_t taken = value.size() < room ? value.size() : room;
    std::copy_n(value.data(), taken, chars_.data() + length_);
    length_ = static_cast<Length>(length_ + taken);
    return taken == value.size();
  }

  constexpr bool Append(char c) { return Append(std::string_view(&c, 1)); }

  constexpr void Clear() { length_ = 0; }
  constexpr void RemoveLast() {
    if (length_ > 0) --length_;
  }
  constexpr std::string_view View() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return View(); }  // NOLINT
  constexpr std::size_t Size() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char Last() const { return length_ ? chars_[length_ - 1] : '\0'; }

  friend constexpr bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }

 private:
  std::array<char, Max> chars_{};
  Length length_ = 0;
};

// The longest text the system handles: console lines, fatal lines and their
// explanations.
using LongText = BoundedText<255>;
// Every path and search pattern: the MS-DOS limit for a full path.
using PathText = BoundedText<79>;
