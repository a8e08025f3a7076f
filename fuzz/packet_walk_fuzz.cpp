// The packet walk, fed in pieces whose sizes come from the input, against
// a check of the whole buffer at once.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>

#include "fuzz_check.h"
#include "output/packet_walk.h"

namespace {

// Where a NUL-ended string of at most limit bytes (NUL included) starting
// at at ends, past its NUL; 0 when there is none.
std::size_t StringEnd(std::span<const std::uint8_t> data, std::size_t at, std::size_t limit) {
  for (std::size_t i = at; i < data.size() && i < at + limit; ++i) {
    if (data[i] == 0) return i + 1;
  }
  return 0;
}

// The walk's verdict on the whole buffer, and where the end word is.
PacketWalk::Verdict Model(std::span<const std::uint8_t> data, std::size_t& endWord) {
  if (data.empty()) return PacketWalk::Verdict::kEmpty;
  std::size_t at = 58;
  if (data.size() < at) return PacketWalk::Verdict::kMalformed;
  if (data[18] != 2 || data[19] != 0) return PacketWalk::Verdict::kMalformed;
  for (;;) {
    if (at + 2 > data.size()) return PacketWalk::Verdict::kMalformed;
    const unsigned word = data[at] | data[at + 1] << 8;
    if (word == 0) {
      endWord = at;
      return at + 2 == data.size() ? PacketWalk::Verdict::kWellFormed : PacketWalk::Verdict::kMalformed;
    }
    if (word != 2 || at + 34 > data.size()) return PacketWalk::Verdict::kMalformed;
    if (std::memchr(data.data() + at + 14, 0, 20) == nullptr) return PacketWalk::Verdict::kMalformed;
    at += 34;
    for (std::size_t limit : {36u, 36u, 72u}) {
      at = StringEnd(data, at, limit);
      if (at == 0) return PacketWalk::Verdict::kMalformed;
    }
    at = StringEnd(data, at, data.size());
    if (at == 0) return PacketWalk::Verdict::kMalformed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size; a zero makes every piece one byte
  // more than the last.
  const std::size_t piece = data[0];
  const std::span<const std::uint8_t> packet(data + 1, size - 1);
  PacketWalk walk;
  std::size_t taken = 0;
  for (std::size_t next = 1; taken < packet.size(); ++next) {
    const std::size_t length = std::min(piece == 0 ? next : piece, packet.size() - taken);
    walk.Take(packet.subspan(taken, length));
    taken += length;
  }
  std::size_t endWord = 0;
  const PacketWalk::Verdict verdict = Model(packet, endWord);
  FUZZ_CHECK(walk.Finish() == verdict);
  if (verdict == PacketWalk::Verdict::kWellFormed) FUZZ_CHECK(walk.EndWordOffset() == endWord);
  if (walk.Broken()) FUZZ_CHECK(verdict == PacketWalk::Verdict::kMalformed);
  return 0;
}
