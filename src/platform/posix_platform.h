#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "platform/posix_file_syncs.h"
#include "platform/system_platform.h"

// The platform on Linux. A directory handle is a descriptor of the
// directory, so everything done in it stays in the directory first found.
// Names are matched without regard to letter case, one path component at a
// time: the exact spelling, then all lower case, then all upper case, then
// the first entry in byte order that equals it ignoring case. New files
// get a lower-case name. Nothing about a directory's entries is cached.
class PosixPlatform : public SystemPlatform {
 public:
  // Opens closed standard descriptors on /dev/null, ignores SIGPIPE and
  // SIGXFSZ, and lets a broken lease go as soon as it is signalled.
  // Several files are synced the first way of firstSync the system allows.
  PosixPlatform(int argc, const char* const* argv, SyncWay firstSync = SyncWay::kRing);

  std::string_view Environment(std::string_view name) const override;

  // Whether the run can read, write or own what the owner of a tree it
  // works in could not: uid 0, or CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
  // CAP_FOWNER or CAP_CHOWN in the effective set, decided once at start.
  // Every guard against another user's links and files asks this.
  bool Privileged() const { return privileged_; }

  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override;
  bool ExpandPath(std::string_view path, LongText& absolute) const override;
  bool LineFeedEndsLine() const override { return true; }

  SystemError OpenDirectory(std::string_view path, DirectoryHandle& directory) override;
  SystemError CloseDirectory(DirectoryHandle directory) override;
  SystemError TryLockDirectory(DirectoryHandle directory) override;
  // A file system that cannot sync a directory at all (EINVAL, ENOTSUP)
  // counts as done: its entries are as durable as it makes them.
  SystemError SyncDirectory(DirectoryHandle directory) override;

  // The name given to visit lives only for the call.
  SystemError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) override;
  // kNone with kMissing when no entry has the name; a link that leads
  // nowhere is kOther, so that nothing is ever made over it.
  SystemError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) override;
  // Looks at the temporaries the directory's last listing showed, or lists
  // it when there was none.
  SystemError RemoveStaleTemporaries(DirectoryHandle directory) override;
  SystemError CheckDeletable(DirectoryHandle directory) override;
  SystemError TakeLease(FileHandle file) override;
  SystemError LeaseHeld(FileHandle file, bool& held) override;
  SystemError IdentifyOpen(FileHandle file, FileIdentity& identity) override;
  SystemError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) override;
  SystemError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) override;
  SystemError MatchOwnership(FileHandle model, FileHandle file) override;

  SystemError OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                       FileIdentity& identity) override;
  SystemError OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                           FileIdentity& identity) override;
  SystemError OpenForReading(std::string_view path, FileHandle& file) override;
  // O_TMPFILE, linked into place by its descriptor where this process may,
  // else through /proc/self/fd where that is the kernel's; kInvalidFunction
  // where neither is.
  SystemError CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) override;
  SystemError LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) override;
  SystemError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  SystemError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  SystemError Seek(FileHandle file, std::uint64_t offset) override;
  SystemError WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  SystemError Truncate(FileHandle file, std::uint64_t size) override;
  SystemError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                             bool& created) override;
  // fdatasync: the data and the size, not the times.
  SystemError Sync(FileHandle file) override;
  SystemError SyncTogether(std::span<const FileHandle> files, DirectoryHandle directory, std::size_t& synced,
                           SystemError& directoryError) override;
  SyncWay SyncsWay() const { return syncs_.Way(); }
  SystemError Close(FileHandle file) override;
  // Without replace the file gets the name in lower case, as every new
  // file does; with replace it takes the name as given, which is the real
  // spelling of the file it replaces.
  SystemError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                            bool replace) override;
  FoundName NewFileName(std::string_view name) const override;
  SystemError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) override;
  SystemError Delete(DirectoryHandle directory, std::string_view name) override;

  CalendarDate ReadDate() override;
  TimeOfDay ReadTime() override;

  void WriteOutput(std::string_view text) override;
  void WriteErrorOutput(std::string_view text) override;

 private:
  // CLOCK_MONOTONIC; a test clock may set it to any date, which a count of
  // milliseconds still holds.
  std::int64_t MonotonicMilliseconds() override;
  void Pause(int milliseconds) override;
  // flock, which the kernel lets go when the process ends however it ends.
  SystemError TryLockFile(FileHandle file) override;
  // The temporary is held by a lock on it until it is closed.
  SystemError CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) override;
  SystemError GiveDirectoryOwner(DirectoryHandle directory, int file);
  SystemError DirectoryOwner(DirectoryHandle directory, std::pair<uid_t, gid_t>& owner);
  SystemError RefuseForeignFileLink(int directory, const char* name, FileHandle& file);
  SystemError CheckOwnerMayRead(DirectoryHandle directory, FileHandle& file, const struct stat& info);
  // Closes the file and answers error.
  SystemError Closed(FileHandle& file, SystemError error);
  // OpenSharedFile's halves: the file found under its name, and one made.
  SystemError CheckSharedFile(DirectoryHandle directory, int file);
  SystemError CreateSharedFile(DirectoryHandle directory, const std::string& name, FileHandle& file);
  // How an unnamed temporary can be given a name here.
  enum class UnnamedLink { kUnknown, kByDescriptor, kThroughProc, kNone };
  UnnamedLink UnnamedLinkWay(int directory, int file);
  // What syncing files together gains where the file is (see SyncGain).
  SyncGain SyncGainOf(int file);
  // The local time of the current second, converted once for every reading
  // within it.
  const std::tm& LocalNow();

  const bool privileged_;
  const uid_t euid_;
  FileSyncs syncs_;
  // Whether every lease break is sure to be signalled to the run: the
  // handler is set and the signal unblocked.
  const bool breaksSignalled_;
  UnnamedLink unnamedLink_ = UnnamedLink::kUnknown;
  std::optional<SyncGain> syncGain_;
  std::time_t convertedSecond_ = -1;
  std::tm convertedLocal_{};
  // The owner and group of each open directory, once looked up, for a
  // privileged run's new files and reads.
  std::map<DirectoryHandle, std::pair<uid_t, gid_t>> owners_;
  // The groups of each directory owner whose permissions a privileged run
  // went by, looked up once.
  std::map<uid_t, std::vector<std::uint32_t>> ownerGroups_;

  // The hidden temporaries each open directory's last listing showed.
  std::map<DirectoryHandle, std::vector<TemporaryName>> temporariesSeen_;
};
