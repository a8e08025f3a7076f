#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/system_platform.h"

// The platform on Linux. A directory handle is a descriptor of the
// directory, so everything done in it stays in the directory first found.
// Names are matched without regard to letter case, one path component at a
// time: the exact spelling, then all lower case, then all upper case, then
// the first entry in byte order that equals it ignoring case. New files
// get a lower-case name. Nothing about a directory's entries is cached.
class PosixPlatform final : public SystemPlatform {
 public:
  // Opens closed standard descriptors on /dev/null, ignores SIGPIPE and
  // SIGXFSZ, and lets a broken lease go as soon as it is signalled.
  PosixPlatform(int argc, const char* const* argv);

  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override;
  bool ExpandPath(std::string_view path, LongText& absolute) const override;
  bool LineFeedEndsLine() const override { return true; }

  DosError OpenDirectory(std::string_view path, DirectoryHandle& directory) override;
  DosError CloseDirectory(DirectoryHandle directory) override;
  DosError TryLockDirectory(DirectoryHandle directory) override;
  // A file system that cannot sync a directory at all (EINVAL, ENOTSUP)
  // counts as done: its entries are as durable as it makes them.
  DosError SyncDirectory(DirectoryHandle directory) override;

  // The name given to visit lives only for the call.
  DosError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) override;
  // kNone with kMissing when no entry has the name; a link that leads
  // nowhere is kOther, so that nothing is ever made over it.
  DosError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) override;
  // Looks at the temporaries the directory's last listing showed, or lists
  // it when there was none.
  DosError RemoveStaleTemporaries(DirectoryHandle directory) override;
  DosError ListHidden(DirectoryHandle directory, std::string_view prefix, MatchVisitor& visit) override;
  DosError CheckDeletable(DirectoryHandle directory) override;
  DosError TakeLease(FileHandle file) override;
  DosError LeaseHeld(FileHandle file, bool& held) override;
  DosError IdentifyOpen(FileHandle file, FileIdentity& identity) override;
  DosError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) override;
  DosError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) override;

  DosError OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                    FileIdentity& identity) override;
  DosError OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                        FileIdentity& identity) override;
  DosError OpenForReading(std::string_view path, FileHandle& file) override;
  DosError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file) override;
  DosError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  DosError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  DosError Seek(FileHandle file, std::uint64_t offset) override;
  DosError Truncate(FileHandle file, std::uint64_t size) override;
  // fdatasync: the data and the size, not the times.
  DosError Sync(FileHandle file) override;
  DosError StartWriteback(FileHandle file) override;
  DosError Close(FileHandle file) override;
  // Without replace the file gets the name in lower case, as every new
  // file does; with replace it takes the name as given, which is the real
  // spelling of the file it replaces.
  DosError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                         bool replace) override;
  FoundName NewFileName(std::string_view name) const override;
  DosError ProbeNewName(DirectoryHandle directory, std::string_view name, EntryKind& holder) override;
  DosError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) override;
  DosError Delete(DirectoryHandle directory, std::string_view name) override;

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
  DosError TryLockFile(FileHandle file) override;
  // The temporary is held by a lock on it until it is closed.
  DosError CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) override;

  // The hidden temporaries each open directory's last listing showed.
  std::map<DirectoryHandle, std::vector<TemporaryName>> temporariesSeen_;
};
