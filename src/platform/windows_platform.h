#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_platform.h"

// The platform on Windows, through the Win32 "A" functions: names are 8.3
// bytes in the ANSI code page, as the command line gives them. Drive
// letters, a current directory per drive, "\" and names that ignore letter
// case are the system's own, so paths are passed to it as they are.
//
// A directory handle stands for the absolute path it was opened by, and
// holds the directory open without sharing deletion: while it is held the
// directory cannot be renamed or removed, so the path keeps naming it.
//
// Durability: FlushFileBuffers makes a file's data and its metadata
// durable, and every rename is made with MOVEFILE_WRITE_THROUGH, which
// returns once it is on the disk. NTFS logs directory changes in order, so
// a delete that reached the disk was preceded there by every rename before
// it; SyncDirectory has nothing left to do.
class WindowsPlatform final : public SystemPlatform {
 public:
  // Asks Windows not to show dialog boxes for drives without media: a
  // missing drive is an error like any other.
  WindowsPlatform(int argc, const char* const* argv);
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  // Names are compared exactly, though Windows itself ignores their case.
  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override;
  // GetFullPathName: a drive of its own and its current directory apply.
  bool ExpandPath(std::string_view path, LongText& absolute) const override;

  DosError OpenDirectory(std::string_view path, DirectoryHandle& directory) override;
  DosError CloseDirectory(DirectoryHandle directory) override;
  // The hold is the hidden file ".vq-lock" in the directory, opened with no
  // sharing at all and deleted when its handle closes, which the process's
  // end does too: nothing stays behind after a run. Only another run's
  // handle is kLockViolation; a ".vq-lock" that cannot be opened for any
  // other reason is reported as it is.
  DosError TryLockDirectory(DirectoryHandle directory) override;
  DosError SyncDirectory(DirectoryHandle directory) override;

  // Hidden, system and device entries are left out, as an MS-DOS search
  // for normal files leaves them out; so are reparse points other than
  // symbolic links to files. Only names that are 8.3 themselves count: a
  // long name is not seen through its short alias.
  DosError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) override;
  DosError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) override;
  // A temporary is stale when it can be opened with no sharing: its
  // creator's handle forbids that while it lives.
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
  // Hidden when it is created; shared for reading and writing, so that
  // other runs can open it and wait for its lock.
  DosError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file) override;
  DosError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  DosError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  DosError Seek(FileHandle file, std::uint64_t offset) override;
  DosError Truncate(FileHandle file, std::uint64_t size) override;
  DosError Sync(FileHandle file) override;
  DosError StartWriteback(FileHandle file) override;
  DosError Close(FileHandle file) override;
  // The temporary loses its hidden attribute first; the name is taken as
  // given (upper case, as MS-DOS makes every name).
  DosError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                         bool replace) override;
  FoundName NewFileName(std::string_view name) const override { return FoundName(name); }
  DosError ProbeNewName(DirectoryHandle directory, std::string_view name, EntryKind& holder) override;
  // Volume serial number, file index, size and last-write time (from 1601).
  DosError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) override;
  DosError Delete(DirectoryHandle directory, std::string_view name) override;

  CalendarDate ReadDate() override;
  TimeOfDay ReadTime() override;

  void WriteOutput(std::string_view text) override;
  void WriteErrorOutput(std::string_view text) override;

 private:
  // HANDLE is a pointer; <windows.h> stays out of this header.
  using Win32Handle = void*;
  struct OpenedDirectory {
    std::string path;  // absolute, without a trailing "\" unless a root
    Win32Handle handle = nullptr;
    Win32Handle lock = nullptr;
  };

  // GetTickCount64.
  std::int64_t MonotonicMilliseconds() override;
  void Pause(int milliseconds) override;
  // Hidden, and shared for deletion only: it can be moved into place while
  // open, but no cleaner can open it until it is closed.
  DosError CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) override;
  // LockFileEx on one byte far beyond any data, so that the lock keeps no
  // reader from the file's bytes.
  DosError TryLockFile(FileHandle file) override;

  // The directory's path joined with a name; false for an unknown handle.
  bool PathIn(DirectoryHandle directory, std::string_view name, std::string& path) const;
  FileHandle AddFile(Win32Handle handle);
  Win32Handle FileOf(FileHandle file) const;

  // The environment block as the process started: NUL-ended "name=value"
  // entries.
  std::string environment_;
  // Indexed by FileHandle and DirectoryHandle; a closed slot is null.
  std::vector<Win32Handle> files_;
  std::vector<OpenedDirectory> directories_;
};
