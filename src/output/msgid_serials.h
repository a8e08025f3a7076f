#pragma once

#include <cstdint>
#include <string_view>

#include "config/mailer_config.h"
#include "platform/platform.h"
#include "platform/scoped_file.h"
#include "platform/status.h"

// The MSGID serials of this system's address, never one given twice: each
// message takes the greater of the clock's serial and one above the last
// serial given, by this run or by any run before it. The last is kept in
// the hidden file .vq-msgid of the netmail directory, which every run for
// the address shares, whatever its mode and inbound: read when a serial
// is first wanted, written before the messages that have the new ones can
// be seen, and held locked from then to the end of the run, so that runs
// at the same time take turns (a run is seconds; a lock per batch would
// cost more calls than the serials do). It is never synced: after a power cut it may be a run behind, and
// then only the clock keeps the serials apart. When it cannot be had, the
// run's serials come from the clock alone, as without it.
class MsgIdSerials {
 public:
  static constexpr std::string_view kStateName = ".vq-msgid";

  MsgIdSerials(Platform& platform, const MailerConfig& config)
      : platform_(platform), config_(config), file_(platform) {}
  MsgIdSerials(const MsgIdSerials&) = delete;
  MsgIdSerials& operator=(const MsgIdSerials&) = delete;

  // The serial of the next message, from the clock's; the first since the
  // last Save reads the file and locks it.
  std::uint32_t Next(std::uint32_t clockSerial);
  // Writes the last serial given to the file: before a message that has
  // it can be seen. The lock goes when the run ends.
  void Save();
  // The netmail directory, open already where a writer holds it: the file
  // is then opened in it, not by the directory's path again. Empty, or
  // once the writer lets it go, the file's own opening finds it.
  void UseDirectory(DirectoryHandle netmail) { netmail_ = netmail; }
  // Lets the file go: the run has no more serials to give.
  void Release() {
    if (file_.IsOpen()) (void)file_.Close();
  }
  // What went wrong with the file, the first time; Ok when nothing did.
  const Status& Trouble() const { return trouble_; }

 private:
  void Load();
  // Records the first trouble; GiveUp lets the file go too.
  void Note(std::string_view why);
  void GiveUp(std::string_view why);
  PathText StatePath() const;

  Platform& platform_;
  const MailerConfig& config_;
  ScopedFile file_;
  DirectoryHandle netmail_;
  bool gaveUp_ = false;  // the run's serials come from the clock alone
  bool given_ = false;  // last_ holds a serial, read or given
  std::uint32_t last_ = 0;
  bool saved_ = true;  // the file holds last_, or there is nothing to write
  std::size_t sizeRead_ = 0;
  Status trouble_;
};
