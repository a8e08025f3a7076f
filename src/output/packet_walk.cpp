#include "output/packet_walk.h"

namespace {

constexpr std::uint32_t kPacketHeaderSize = 58;
constexpr std::uint32_t kMessageHeaderRest = 12;  // after the type word
constexpr std::uint32_t kDateSize = 20;
constexpr std::uint32_t kNameLimit = 36;
constexpr std::uint32_t kSubjectLimit = 72;

}  // namespace

void PacketWalk::Take(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (stage_ == Stage::kBad) return;
    TakeByte(byte);
    ++offset_;
  }
}

PacketWalk::Verdict PacketWalk::Finish() const {
  if (offset_ == 0) return Verdict::kEmpty;
  return stage_ == Stage::kEnded ? Verdict::kWellFormed : Verdict::kMalformed;
}

void PacketWalk::Enter(Stage stage) {
  stage_ = stage;
  inStage_ = 0;
  sawNul_ = false;
}

void PacketWalk::TakeTextByte(std::uint8_t byte, std::uint32_t limit, Stage next) {
  if (byte == 0) return Enter(next);
  if (++inStage_ >= limit) stage_ = Stage::kBad;
}

void PacketWalk::TakeByte(std::uint8_t byte) {
  switch (stage_) {
    case Stage::kHeader:
      if (++inStage_ == kPacketHeaderSize) Enter(Stage::kTypeWord);
      return;
    case Stage::kTypeWord:
      if (inStage_++ == 0) {
        firstTypeByte_ = byte;
        return;
      }
      if (byte != 0 || (firstTypeByte_ != 0 && firstTypeByte_ != 2)) {
        stage_ = Stage::kBad;
      } else if (firstTypeByte_ == 0) {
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
