#include "output/msgid_serials.h"

#include <array>

#include "platform/path_join.h"
#include "text/text_conversions.h"

namespace {

// How long a run waits for another one to let the file go: as long as
// for the inbound directory.
constexpr int kLockWaitSeconds = 300;
// Eight hexadecimal digits and a line feed.
constexpr std::size_t kStateSize = 9;

bool ParseSerial(std::span<const std::uint8_t> bytes, std::uint32_t& serial) {
  if (bytes.size() != kStateSize || bytes[kStateSize - 1] != '\n') return false;
  serial = 0;
  for (std::size_t i = 0; i + 1 < kStateSize; ++i) {
    const char c = UpperAscii(static_cast<char>(bytes[i]));
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    serial = serial << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

PathText MsgIdSerials::StatePath() const {
  PathText path;
  JoinPath(platform_, config_.netmailSpelt, kStateName, path);
  return path;
}

void MsgIdSerials::Note(std::string_view why) {
  if (!trouble_.Ok()) return;
  DetailText detail(StatePath());
  detail.Append(": ");
  detail.Append(why);
  detail.Append("; MSGID serials from the clock alone");
  trouble_ = Status::Explained("MSGID serials from the clock alone", detail);
}

void MsgIdSerials::GiveUp(std::string_view why) {
  Note(why);
  gaveUp_ = true;
  if (file_.IsOpen()) (void)file_.Close();
}

void MsgIdSerials::Load() {
  ScopedDirectory opened(platform_);
  DirectoryHandle netmail = netmail_;
  if (!netmail.IsOpen()) {
    if (const SystemError error = platform_.OpenDirectory(config_.netmailSpelt, opened.Handle());
        error != DosError::kNone) {
      return GiveUp(SystemErrorText(error));
    }
    netmail = opened.Get();
  }
  if (const SystemError error = platform_.OpenSharedFile(netmail, kStateName, file_.Handle());
      error != DosError::kNone) {
    return GiveUp(SystemErrorText(error));
  }
  if (const SystemError error = platform_.LockFile(file_.Get(), kLockWaitSeconds); error != DosError::kNone) {
    const bool held = error == DosError::kLockViolation;
    return GiveUp(held ? ReasonText("locked by another run for 5 minutes") : SystemErrorText(error));
  }
  std::array<std::uint8_t, kStateSize + 1> bytes{};
  if (const SystemError error = platform_.Read(file_.Get(), bytes, sizeRead_); error != DosError::kNone) {
    return GiveUp(SystemErrorText(error));
  }
  // Empty, it is new: a fresh tree starts from the clock.
  if (sizeRead_ == 0) return;
  std::uint32_t stored = 0;
  if (!ParseSerial(std::span(bytes).first(sizeRead_), stored)) {
    // Written anew all the same.
    return Note("holds no serial");
  }
  if (!given_ || stored > last_) last_ = stored;
  given_ = true;
}

std::uint32_t MsgIdSerials::Next(std::uint32_t clockSerial) {
  if (!file_.IsOpen() && !gaveUp_) Load();
  last_ = given_ && clockSerial <= last_ ? last_ + 1 : clockSerial;
  given_ = true;
  saved_ = false;
  return last_;
}

void MsgIdSerials::Save() {
  if (!file_.IsOpen()) return;
  if (!saved_) {
    const std::uint8_t serial[4] = {static_cast<std::uint8_t>(last_), static_cast<std::uint8_t>(last_ >> 8),
                                    static_cast<std::uint8_t>(last_ >> 16), static_cast<std::uint8_t>(last_ >> 24)};
    BoundedText<kStateSize> text(HexText(serial, 4));
    text.Append('\n');
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.View().data()), text.Size());
    SystemError error = platform_.Seek(file_.Get(), 0);
    if (error == DosError::kNone) error = platform_.Write(file_.Get(), bytes);
    if (error == DosError::kNone && sizeRead_ > kStateSize) error = platform_.Truncate(file_.Get(), kStateSize);
    if (error != DosError::kNone) return GiveUp(SystemErrorText(error));
    saved_ = true;
  }
}
