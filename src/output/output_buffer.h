#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A message on its way to its file: the pieces are gathered here so that a
// message goes out in as few writes as its size allows. 64 KiB: through
// 128 KiB writes a large packet's copy spent, in some runs, most of its
// time in the kernel zeroing new page-cache pages.
class OutputBuffer {
 public:
  static constexpr std::size_t kSize = 65536;

  std::size_t Size() const { return size_; }
  std::size_t Room() const { return kSize - size_; }
  // Whether the bytes fit behind what is gathered.
  bool Take(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > Room()) return false;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += bytes.size();
    return true;
  }
  // The free room, for a read straight into it, and the bytes it took.
  std::span<std::uint8_t> Free() { return std::span(bytes_).subspan(size_); }
  void Grow(std::size_t count) { size_ += count; }
  std::span<const std::uint8_t> Gathered() const { return std::span(bytes_.data(), size_); }
  void Clear() { size_ = 0; }
  // Bytes written out since the count was last reset.
  std::uint64_t Flushed() const { return flushed_; }
  void CountFlushed(std::size_t count) { flushed_ += count; }
  void ResetFlushed() { flushed_ = 0; }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
  std::size_t size_ = 0;
  std::uint64_t flushed_ = 0;
};
