/*
 * Checks a packet with a state machine that keeps its stage, count and offset between calls, so
 * the bytes may be cut anywhere from one Take to the next. Take feeds TakeSome, which skips
 * through a text by searching and passes everything else to TakeByte singly. No stage leads out of
 * kBad, and Finish gives its verdict on the bytes taken so far.
 */
#include "output/packet_walk.h"

#include <cstring>

namespace {

constexpr std::uint32_t kPacketHeaderSize = 58;
constexpr std::uint32_t kPacketTypeOffset = 18;
constexpr std::uint32_t kMessageHeaderRest = 12;  // after the type word
constexpr std::uint32_t kDateSize = 20;
constexpr std::uint32_t kNameLimit = 36;
constexpr std::uint32_t kSubjectLimit = 72;

}  // namespace

void PacketWalk::Take(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && stage_ != Stage::kBad) {
    const std::size_t taken = TakeSome(bytes);
    // Moved on only after the bytes are taken, so inside TakeByte offset_ is still the index of
    // the current byte.
    offset_ += taken;
    bytes = bytes.subspan(taken);
  }
}

std::size_t PacketWalk::TakeSome(std::span<const std::uint8_t> bytes) {
  // The texts are nearly all of a packet: one search finds the end of one,
  // or tells that the bytes hold none.
  if (stage_ == Stage::kText) {
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul == nullptr) return bytes.size();
    Enter(Stage::kTypeWord);
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data()) + 1;
  }
  TakeByte(bytes.front());
  return 1;
}

PacketWalk::Verdict PacketWalk::Finish() const {
  if (offset_ == 0) return Verdict::kEmpty;
  // A packet cut short is malformed too, even if no byte in it was wrong and Broken() is still
  // false.
  return stage_ == Stage::kEnded ? Verdict::kWellFormed : Verdict::kMalformed;
}

void PacketWalk::Enter(Stage stage) {
  stage_ = stage;
  inStage_ = 0;
  sawNul_ = false;
}

void PacketWalk::TakeTextByte(std::uint8_t byte, std::uint32_t limit, Stage next) {
  if (byte == 0) return Enter(next);
  // The limit counts the NUL: with 36, 35 characters and a NUL pass, but a 36th character fails.
  if (++inStage_ >= limit) stage_ = Stage::kBad;
}

void PacketWalk::TakeByte(std::uint8_t byte) {
  switch (stage_) {
    case Stage::kHeader:
      // The packet type: this run writes type 2 only, into type 2 only.
      if ((inStage_ == kPacketTypeOffset && byte != 2) || (inStage_ == kPacketTypeOffset + 1 && byte != 0)) {
        stage_ = Stage::kBad;
        return;
      }
      if (++inStage_ == kPacketHeaderSize) Enter(Stage::kTypeWord);
      return;
    case Stage::kTypeWord:
      if (inStage_++ == 0) {
        // Kept in a member because the word's second byte may come in a later Take.
        firstTypeByte_ = byte;
        return;
      }
      if (byte != 0 || (firstTypeByte_ != 0 && firstTypeByte_ != 2)) {
        stage_ = Stage::kBad;
      } else if (firstTypeByte_ == 0) {
        // offset_ is at the word's second byte: right after the header that is 59, giving 58.
        endWordOffset_ = offset_ - 1;
        Enter(Stage::kEnded);
      } else {
        Enter(Stage::kMessageHeader);
      }
      return;
    case Stage::kMessageHeader:
      if (++inStage_ == kMessageHeaderRest) Enter(Stage::kDate);
      return;
    case Stage::kDate:
      // The NUL may stand anywhere in the field; all 20 bytes are consumed regardless.
      sawNul_ = sawNul_ || byte == 0;
      if (++inStage_ == kDateSize) {
        if (sawNul_) {
          Enter(Stage::kToName);
        } else {
          stage_ = Stage::kBad;
        }
      }
      return;
    case Stage::kToName:
      return TakeTextByte(byte, kNameLimit, Stage::kFromName);
    case Stage::kFromName:
      return TakeTextByte(byte, kNameLimit, Stage::kSubject);
    case Stage::kSubject:
      return TakeTextByte(byte, kSubjectLimit, Stage::kText);
    case Stage::kText:
      if (byte == 0) Enter(Stage::kTypeWord);
      return;
    case Stage::kEnded:
    case Stage::kBad:
      stage_ = Stage::kBad;
      return;
  }
}
