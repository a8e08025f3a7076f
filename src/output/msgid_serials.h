#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/mailer_config.h"
#include "output/directory_sync.h"
#include "output/message_reporter.h"
#include "platform/platform.h"
#include "platform/scoped_file.h"
#include "platform/status.h"

// The MSGID serials of this system's address, never one given twice: each
// message takes the greater of the clock's serial and one above the last
// serial given, by this run or by any run before it. The last is kept in
// the hidden file .vq-msgid of the netmail directory, which every run for
// the address shares, whatever its mode and inbound: taken (opened and
// locked) before the run claims its first response, held to the end of
// the run so that runs at the same time take turns (a run is seconds; a
// lock per batch would cost more calls than the serials do), and made
// durable with every batch of messages, before any of them can be seen:
// after a power cut it holds at least every serial a message that is there
// has. When it cannot be had, the run's serials come from the clock alone,
// as without it, and the run says so once.
class MsgIdSerials {
 public:
  static constexpr std::string_view kStateName = ".vq-msgid";

  MsgIdSerials(Platform& platform, const MailerConfig& config)
      : platform_(platform), config_(config), file_(platform), netmail_(platform) {}
  MsgIdSerials(const MsgIdSerials&) = delete;
  MsgIdSerials& operator=(const MsgIdSerials&) = delete;

  // Opens, locks and reads the state, once a run: a run that holds it is
  // waited for, said through reporter first. Until it is taken, and when
  // it cannot be had, the serials come from the clock alone.
  void Take(MessageReporter& reporter);
  // The serial of the next message, from the clock's.
  std::uint32_t Next(std::uint32_t clockSerial);

  // What SyncWith made durable.
  struct Synced {
    std::size_t files = 0;      // of those given, from the first
    SystemError fileError;      // of the first that is not, when one is not
    Status stateFailure;        // the state could not be: none may be seen
  };
  // The one way a batch of message files is made durable: with the state
  // that covers their serials, written before and waited for with
  // theirs, so that no message can be seen
  // whose serial the state may forget. Once the state has failed, no
  // batch is durable: a serial it did not keep could come again.
  // The entries of the alongside directory, where one is given, are
  // waited for with them, as far as the files are synced at all.
  // At most kMostFiles files are taken at once.
  static constexpr std::size_t kMostFiles = 64;
  Synced SyncWith(std::span<const FileHandle> files, DirectorySync& alongside);

  // Lets the file go: the run has no more serials to give until it is
  // taken again.
  void Release() {
    if (file_.IsOpen()) (void)file_.Close();
    taken_ = false;
  }
  // The netmail directory the state was opened in, kept open to the end
  // of the process: a writer there works in it rather than open it again.
  // None when it could not be opened.
  DirectoryHandle Netmail() const { return netmail_.Get(); }
  // Why the serials came from the clock alone, or started from it again,
  // the first time; Ok when they did not, or when the run gave none.
  const Status& Trouble() const { return gave_ ? trouble_ : kUntroubled; }

 private:
  void Load(MessageReporter& reporter);
  SystemError WriteState();
  // Records the first trouble, and what the run does about it.
  void Note(std::string_view why, std::string_view outcome);
  void GiveUp(std::string_view why);
  Status StateFailure(SystemError error) const;
  PathText StatePath() const;

  Platform& platform_;
  const MailerConfig& config_;
  ScopedFile file_;
  ScopedDirectory netmail_;
  bool taken_ = false;
  static inline const Status kUntroubled{};
  bool given_ = false;  // last_ holds a serial, read or given
  bool gave_ = false;   // this run gave one
  std::uint32_t last_ = 0;
  bool saved_ = true;  // the file holds last_, or there is nothing to write
  std::size_t sizeRead_ = 0;
  Status failed_;  // a write or sync of the state failed
  Status trouble_;
};
