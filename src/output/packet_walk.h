#pragma once

#include <cstdint>
#include <span>

// Follows the bytes of an existing packet as they are copied, and tells
// whether they form a whole type-2 packet: the 58-byte header (its packet
// type, bytes 18 and 19, the word 2), packed
// messages (type word 2, the rest of the 14-byte header, a 20-byte date
// field holding a NUL, to- and from-name of at most 36 bytes and subject
// of at most 72, each ending in a NUL, and a text ending in a NUL), then
// the end-of-packet word and nothing after it.
class PacketWalk {
 public:
  enum class Verdict { kEmpty, kWellFormed, kMalformed };

  void Take(std::span<const std::uint8_t> bytes);
  Verdict Finish() const;
  // Whether the bytes so far already rule out a packet.
  bool Broken() const { return stage_ == Stage::kBad; }
  // Where the end-of-packet word starts, once the walk is well formed.
  std::uint64_t EndWordOffset() const { return endWordOffset_; }

 private:
  enum class Stage { kHeader, kTypeWord, kMessageHeader, kDate, kToName, kFromName, kSubject, kText, kEnded, kBad };

  // Takes what it can of bytes in the current stage and tells how many:
  // a text is skipped to its NUL in one search.
  std::size_t TakeSome(std::span<const std::uint8_t> bytes);
  void TakeByte(std::uint8_t byte);
  // Steps into a stage that counts its bytes from zero.
  void Enter(Stage stage);
  // One byte of a text that ends in a NUL within limit bytes.
  void TakeTextByte(std::uint8_t byte, std::uint32_t limit, Stage next);

  Stage stage_ = Stage::kHeader;
  std::uint64_t offset_ = 0;
  std::uint64_t endWordOffset_ = 0;
  std::uint32_t inStage_ = 0;
  std::uint8_t firstTypeByte_ = 0;
  bool sawNul_ = false;
};
