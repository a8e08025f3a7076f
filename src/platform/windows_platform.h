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

  // Names are compared ignoring letter case, as Windows does.
  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override;
  // GetFullPathName: a drive of its own and its current directory apply.
  bool ExpandPath(std::string_view path, LongText& absolute) const override;

  SystemError OpenDirectory(std::string_view path, DirectoryHandle& directory) override;
  SystemError CloseDirectory(DirectoryHandle directory) override;
  // The hold is the hidden file ".vq-lock" in the directory, opened with no
  // sharing at all and deleted when its handle closes, which the process's
  // end does too: nothing stays behind after a run. Only another run's
  // handle is kLockViolation; a ".vq-lock" that cannot be opened for any
  // other reason is reported as it is.
  SystemError TryLockDirectory(DirectoryHandle directory) override;
  std::string_view LockFileName() const override;
  SystemError SyncDirectory(DirectoryHandle directory) override;

  // Hidden, system and device entries are left out, as an MS-DOS search
  // for normal files leaves them out; so are reparse points other than
  // symbolic links to files. Only names that are 8.3 themselves count: a
  // long name is not seen through its short alias. A device's name
  // (AUX.RSP) goes to the visitor's FoundDevice; no call of this class
  // opens, renames or deletes one.
  SystemError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) override;
  SystemError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) override;
  // A temporary is stale when it can be opened with no sharing: its
  // creator's handle forbids that while it lives.
  SystemError RemoveStaleTemporaries(DirectoryHandle directory) override;
  SystemError CheckDeletable(DirectoryHandle directory) override;
  SystemError TakeLease(FileHandle file) override;
  SystemError LeaseHeld(FileHandle file, bool& held) override;
  SystemError IdentifyOpen(FileHandle file, FileIdentity& identity) override;
  SystemError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) override;
  SystemError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) override;
  // Every temporary has a name here.
  SystemError CreateUnnamedTemporary(DirectoryHandle, FileHandle&) override { return DosError::kInvalidFunction; }
  SystemError LinkIntoPlace(DirectoryHandle, FileHandle, std::string_view) override {
    return DosError::kInvalidFunction;
  }
  // Windows files carry their owner in their security descriptor, which a
  // new file inherits from its directory: nothing to give.
  SystemError MatchOwnership(FileHandle, FileHandle) override { return DosError::kNone; }

  SystemError OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                       FileIdentity& identity) override;
  SystemError OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                           FileIdentity& identity) override;
  SystemError OpenForReading(std::string_view path, FileHandle& file) override;
  SystemError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  SystemError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  SystemError Seek(FileHandle file, std::uint64_t offset) override;
  SystemError WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  SystemError Truncate(FileHandle file, std::uint64_t size) override;
  SystemError Sync(FileHandle file) override;
  SystemError Close(FileHandle file) override;
  // Hidden when it is created; shared for reading and writing, so that
  // other runs can open it and wait for its lock. Who may open it is the
  // directory's access list's word.
  SystemError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                             bool& created) override;
  // The temporary loses its hidden attribute first; the name is taken as
  // given (upper case, as MS-DOS makes every name).
  SystemError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                            bool replace) override;
  FoundName NewFileName(std::string_view name) const override { return FoundName(name); }
  // Volume serial number, file index, size and last-write time (from 1601).
  SystemError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) override;
  SystemError Delete(DirectoryHandle directory, std::string_view name) override;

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
  SystemError CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) override;
  // LockFileEx on one byte far beyond any data, so that the lock keeps no
  // reader from the file's bytes.
  SystemError TryLockFile(FileHandle file) override;

  // The directory's path joined with a name; false for an unknown handle.
  bool PathIn(DirectoryHandle directory, std::string_view name, std::string& path) const;
  // The path of an entry of an open directory by a plain name (no path,
  // wildcard, stream or device): kFileNotFound for any other name,
  // kInvalidHandle for an unknown handle. EntryPaths: two at once.
  SystemError EntryPath(DirectoryHandle directory, std::string_view name, std::string& path) const;
  SystemError EntryPaths(DirectoryHandle directory, std::string_view first, std::string& firstPath,
                         std::string_view second, std::string& secondPath) const;
  FileHandle AddFile(Win32Handle handle, std::uint32_t volume = 0);
  Win32Handle FileOf(FileHandle file) const;

  // The environment block as the process started: NUL-ended "name=value"
  // entries.
  std::string environment_;
  // A file and the serial number of its volume when it was opened (0 for
  // one whose identity is never asked).
  struct OpenedFile {
    Win32Handle handle = nullptr;
    std::uint32_t volume = 0;
  };

  // Indexed by FileHandle and DirectoryHandle; a closed slot is null.
  std::vector<OpenedFile> files_;
  std::vector<OpenedDirectory> directories_;
};
