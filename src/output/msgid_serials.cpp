#include "output/msgid_serials.h"

#include <algorithm>
#include <array>

#include "platform/path_join.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"

namespace {

// Eight hexadecimal digits and a line feed.
constexpr std::size_t kStateSize = 9;

// On false, serial may already hold zero or part of a number, so callers use it only on true.
bool ParseSerial(std::span<const std::uint8_t> bytes, std::uint32_t& serial) {
  if (bytes.size() != kStateSize || bytes[kStateSize - 1] != '\n') return false;
  serial = 0;
  for (std::size_t i = 0; i + 1 < kStateSize; ++i) {
    const char c = UpperAscii(static_cast<char>(bytes[i]));
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // Each digit moves the earlier ones up four bits, so "0000001F" gives 31; eight digits just
    // fill the 32 bits.
    serial = serial << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

constexpr std::string_view kClockAlone = "MSGID serials from the clock alone";

}  // namespace

PathText MsgIdSerials::StatePath() const { return JoinPath(platform_, config_.netmailSpelt, kStateName); }

void MsgIdSerials::Note(std::string_view why, std::string_view outcome) {
  if (!trouble_.Ok()) return;
  DetailText detail(StatePath());
  detail.Append(": ");
  detail.Append(why);
  detail.Append("; ");
  detail.Append(outcome);
  trouble_ = Status::Explained(outcome, detail);
}

void MsgIdSerials::GiveUp(std::string_view why) {
  Note(why, kClockAlone);
  if (file_.IsOpen()) (void)file_.Close();
}

void MsgIdSerials::Take(MessageReporter& reporter) {
  if (taken_) return;
  taken_ = true;
  Load(reporter);
}

void MsgIdSerials::Load(MessageReporter& reporter) {
  if (!netmail_.Get().IsOpen()) {
    if (const SystemError error = platform_.OpenDirectory(config_.netmailSpelt, netmail_.Handle());
        error != DosError::kNone) {
      return GiveUp(SystemErrorText(error));
    }
  }
  const DirectoryHandle netmail = netmail_.Get();
  bool created = false;
  if (const SystemError error = platform_.OpenSharedFile(netmail, kStateName, file_.Handle(), created);
      error != DosError::kNone) {
    return GiveUp(SystemErrorText(error));
  }
  // A new state's name is as durable as its first serial will be, before
  // any message that it covers can be seen; once a tree's life.
  if (created) {
    if (const SystemError error = platform_.SyncDirectory(netmail); error != DosError::kNone) {
      return GiveUp(SystemErrorText(error));
    }
  }
  SystemError locked = platform_.LockFile(file_.Get(), 0);
  if (locked == DosError::kLockViolation) {
    reporter.WaitingForSerials(DisplayCase(config_.netmailDir));
    locked = platform_.LockFile(file_.Get(), kLockWaitSeconds);
  }
  if (locked != DosError::kNone) {
    const bool held = locked == DosError::kLockViolation;
    return GiveUp(held ? ReasonText("locked by another run for 5 minutes") : SystemErrorText(locked));
  }
  std::array<std::uint8_t, kStateSize + 1> bytes{};
  if (const SystemError error = platform_.Read(file_.Get(), bytes, sizeRead_); error != DosError::kNone) {
    return GiveUp(SystemErrorText(error));
  }
  // Empty, it is new: a fresh tree starts from the clock.
  if (sizeRead_ == 0) return;
  std::uint32_t stored = 0;
  if (!ParseSerial(std::span(bytes).first(sizeRead_), stored)) {
    // Written anew from this run's serials on.
    return Note("holds no serial", "MSGID serials start again from the clock");
  }
  if (!given_ || stored > last_) last_ = stored;
  given_ = true;
}

std::uint32_t MsgIdSerials::Next(std::uint32_t clockSerial) {
  last_ = given_ && clockSerial <= last_ ? last_ + 1 : clockSerial;
  given_ = gave_ = true;
  saved_ = false;
  return last_;
}

// The last serial given, over what the file held.
SystemError MsgIdSerials::WriteState() {
  const std::uint8_t serial[4] = {static_cast<std::uint8_t>(last_), static_cast<std::uint8_t>(last_ >> 8),
                                  static_cast<std::uint8_t>(last_ >> 16), static_cast<std::uint8_t>(last_ >> 24)};
  BoundedText<kStateSize> text(HexText(serial, 4));
  text.Append('\n');
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.View().data()), text.Size());
  if (const SystemError error = platform_.WriteAt(file_.Get(), 0, bytes); error != DosError::kNone) return error;
  if (sizeRead_ > kStateSize) {
    if (const SystemError error = platform_.Truncate(file_.Get(), kStateSize); error != DosError::kNone) return error;
    sizeRead_ = kStateSize;
  }
  return DosError::kNone;
}

Status MsgIdSerials::StateFailure(SystemError error) const {
  PathText shown = ShownPath(platform_, DisplayCase(config_.netmailDir), kStateName);
  return Status::Failure(QuotedText("Unable to Write MSGID file '", shown), error, StatePath());
}

// Kept once it fails, and the file held to the end of the run: no later
// run takes serials from it meanwhile, and none of this run's comes out.
MsgIdSerials::Synced MsgIdSerials::SyncWith(std::span<const FileHandle> files, DirectorySync& alongside) {
  Synced synced;
  const bool write = failed_.Ok() && file_.IsOpen() && !saved_;
  if (write) {
    if (const SystemError error = WriteState(); error != DosError::kNone) failed_ = StateFailure(error);
  }
  if (!failed_.Ok()) {
    synced.stateFailure = failed_;
    return synced;
  }
  // The state after them, all waited for together: where one of the
  // files is not durable, those before it may still be seen, so the state
  // is waited for all the same.
  const std::size_t taken = std::min(files.size(), kMostFiles);
  std::array<FileHandle, kMostFiles + 1> together;
  std::copy_n(files.begin(), taken, together.begin());
  std::size_t count = taken;
  if (write) together[count++] = file_.Get();
  std::size_t durable = 0;
  const SystemError error =
      platform_.SyncTogether(std::span(together.data(), count), alongside.directory, durable, alongside.error);
  alongside.done = alongside.directory.IsOpen();
  synced.files = std::min(durable, taken);
  if (synced.files < taken) synced.fileError = error;
  if (!write || synced.files == 0) return synced;
  // Stopped at a file: the state still to be waited for; or at the state.
  const SystemError stateError = durable < taken ? platform_.Sync(file_.Get()) : error;
  if (stateError != DosError::kNone) {
    failed_ = StateFailure(stateError);
    synced.files = 0;
    synced.stateFailure = failed_;
    return synced;
  }
  saved_ = true;
  return synced;
}
