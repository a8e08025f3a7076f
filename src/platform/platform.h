#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/system_error.h"
#include "text/bounded_text.h"
#include "text/clock_records.h"

// The number a platform gives for what it opened, a type of its own for
// each kind, so that a file is never passed for a directory or the other
// way round. Only the platform that gave it reads the number.
template <typename Kind>
class PlatformHandle {
 public:
  constexpr PlatformHandle() = default;  // none
  constexpr explicit PlatformHandle(int value) : value_(value) {}
  constexpr int Value() const { return value_; }
  constexpr bool IsOpen() const { return value_ >= 0; }
  friend constexpr auto operator<=>(PlatformHandle, PlatformHandle) = default;

 private:
  int value_ = -1;
};

using FileHandle = PlatformHandle<struct FileKind>;
// A directory opened once and used by handle from then on: what is searched,
// opened, created, renamed and deleted in it is never re-resolved by path.
using DirectoryHandle = PlatformHandle<struct DirectoryKind>;

// An 8.3 file name as the directory holds it.
using FoundName = BoundedText<12>;
// The platform's name of a hidden temporary file.
using TemporaryName = BoundedText<40>;

// What must stay the same between opening a response and deleting it, so
// that a file that is still being written or was replaced is kept.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  // The last modification, in whole seconds from the platform's epoch and
  // the nanoseconds past them: kept apart, any date a file system can hold
  // fits.
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
  // The last change of the file or its entry, alike, where the system
  // keeps one (0 elsewhere): a rewrite that restored the modification time
  // still shows here.
  std::int64_t changedSeconds = 0;
  std::uint32_t changedNanoseconds = 0;
  // The names the file has, in all directories.
  std::uint64_t links = 1;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The same file with the same contents, as far as the system tells:
// everything of the identity but what a rename changes too.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// What a name in a directory stands for, links followed.
enum class EntryKind { kMissing, kRegularFile, kDirectory, kOther };

// Receives the names a directory listing matches.
class MatchVisitor {
 public:
  virtual void Found(std::string_view name) = 0;
  // A symbolic link to a regular file; counted as the file unless the
  // visitor says otherwise.
  virtual void FoundLink(std::string_view name) { Found(name); }
  // A name the system takes for a device (AUX.RSP on Windows), which no
  // open reaches as a file; left out unless the visitor says otherwise.
  virtual void FoundDevice(std::string_view) {}
  // The hidden names that start with this (none when it is empty) are
  // given to FoundHidden by the same listing, whatever its wildcard: a
  // regular file, or (link) a symbolic link to one.
  virtual std::string_view HiddenPrefix() const { return {}; }
  virtual void FoundHidden(std::string_view, bool /*link*/) {}

 protected:
  ~MatchVisitor() = default;
};

// A text file read line by line through a caller-supplied buffer.
struct TextFile {
  FileHandle handle;
  std::span<std::uint8_t> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool physicalEnd = false;
};

using LineText = BoundedText<127>;

// How long a run waits for another run's hold on the inbound directory
// or on a file the runs share, before it gives up.
inline constexpr int kLockWaitSeconds = 300;

// Everything the program needs from the operating system. The logic calls
// nothing else; tests run it against an in-memory MS-DOS. Every result is
// a SystemError, which must be tested where it is returned.
class Platform {
 public:
  virtual ~Platform() = default;

  // Command line: the words after the program's name, numbered from 1.
  virtual int ArgumentCount() const = 0;
  virtual std::string_view Argument(int number) const = 0;
  // The value of an environment variable whose name matches exactly; empty
  // when it is not set.
  virtual std::string_view Environment(std::string_view name) const = 0;

  // The separator the platform's paths use, and whether a character counts
  // as one (paths from DOS configuration files may carry the other kind).
  virtual char Separator() const = 0;
  virtual bool IsSeparator(char c) const = 0;
  // Makes a path absolute and upper case, for display; false when the
  // result would not fit, and false with absolute left empty when the path
  // is relative and the current directory is gone.
  virtual bool ExpandPath(std::string_view path, LongText& absolute) const = 0;

  // Directories. OpenDirectory: kPathNotFound when there is none of that
  // name, kAccessDenied when it cannot be listed.
  virtual SystemError OpenDirectory(std::string_view path, DirectoryHandle& directory) = 0;
  virtual SystemError CloseDirectory(DirectoryHandle directory) = 0;
  // The run's exclusive hold on a directory, kept until the directory is
  // closed or the process ends. TryLock answers kLockViolation at once when
  // another process holds it; WaitForLock waits up to the given seconds.
  virtual SystemError TryLockDirectory(DirectoryHandle directory) = 0;
  virtual SystemError WaitForLockDirectory(DirectoryHandle directory, int seconds) = 0;
  // The file in a directory that holds its lock, for a failure to name;
  // empty where the lock is the directory's own.
  virtual std::string_view LockFileName() const { return {}; }
  // Makes the directory's entries (creates, renames, deletes) durable.
  virtual SystemError SyncDirectory(DirectoryHandle directory) = 0;
  // Whether this process may delete (and rename) entries of the directory:
  // kAccessDenied when it may not.
  virtual SystemError CheckDeletable(DirectoryHandle directory) = 0;

  // One listing: visit gets every regular file (a link counts as what it
  // points to) whose name is an 8.3 name, holds no character an MS-DOS name
  // cannot hold, and matches the wildcard by the MS-DOS rules. The order is
  // the directory's. kReadFault when the listing fails part-way.
  virtual SystemError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) = 0;
  // The entry a name spelt in any letter case stands for, and its real
  // spelling.
  virtual SystemError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) = 0;
  // Removes the hidden temporaries that runs which ended left in the
  // directory; the temporaries of running processes stay, and so do those
  // this process may not remove.
  virtual SystemError RemoveStaleTemporaries(DirectoryHandle directory) = 0;

  // Files, in bytes. OpenFile opens a regular file of a directory by its
  // real name, never blocking, and gives its identity; kAccessDenied for
  // anything that is not a regular file or cannot be opened so.
  virtual SystemError OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                               FileIdentity& identity) = 0;
  // An exclusive lease on an open file, held until it is closed: the file
  // is in no other process's hands while it lasts. kLockViolation when
  // another process has it open; kInvalidFunction when the system gives
  // none here. LeaseHeld tells whether it still lasts: another process
  // opening the file ends it at once.
  virtual SystemError TakeLease(FileHandle file) = 0;
  virtual SystemError LeaseHeld(FileHandle file, bool& held) = 0;
  // The identity of an open file, now.
  virtual SystemError IdentifyOpen(FileHandle file, FileIdentity& identity) = 0;
  // A response file of a directory, by its real name, for reading and
  // writing: never through a symbolic link, and never while another
  // process may write it where the system can say so. A privileged run
  // opens only what the directory's owner could read: the others are
  // refused (Refusal::kOwnerCannotRead), their identity given all the same.
  virtual SystemError OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                   FileIdentity& identity) = 0;
  // A regular file named by a path, for reading; anything else counts as
  // missing (kFileNotFound), and so does a path whose directories are not
  // all there.
  virtual SystemError OpenForReading(std::string_view path, FileHandle& file) = 0;
  // A new temporary file of the directory that has no name at all, where
  // the file system can make one (kInvalidFunction where not): nothing is
  // left of it when the process ends before it is placed. LinkIntoPlace
  // gives it its final name, spelt as NewFileName spells it, never
  // replacing anything (kFileExists when the name is taken).
  virtual SystemError CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) = 0;
  virtual SystemError LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) = 0;
  // A small file of the directory that runs share, for reading and
  // writing by its owner alone, created empty (and hidden) when there is
  // none, whole and with its owner before it has its name: created tells
  // whether this call made it. Never through a symbolic link, and refused
  // (kAccessDenied, with why) for anything that is no regular file, a file
  // of more than one name, or, where this process may do more than the
  // directory's owner, a file owned by neither that owner nor the system.
  virtual SystemError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                     bool& created) = 0;
  // An exclusive lock on an open file, among the processes that lock it
  // so, held until the file is closed. Waits up to the given seconds for
  // another process to let it go: kLockViolation when none did.
  virtual SystemError LockFile(FileHandle file, int seconds) = 0;
  // A new, hidden temporary file in the directory, held by this process.
  virtual SystemError CreateTemporary(DirectoryHandle directory, FileHandle& file, TemporaryName& name) = 0;
  virtual SystemError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) = 0;
  virtual SystemError Write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  virtual SystemError Seek(FileHandle file, std::uint64_t offset) = 0;
  // Writes the bytes from offset on, in one call where they fit: where the
  // file's position is then is not said.
  virtual SystemError WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual SystemError Truncate(FileHandle file, std::uint64_t size) = 0;
  // Makes the file's data durable.
  virtual SystemError Sync(FileHandle file) = 0;
  // Makes the data of every file durable, as Sync does one, and the
  // entries of the directory, where one is open, as SyncDirectory does,
  // where the system can with their writebacks started together and
  // their waits overlapped. synced tells how
  // many files, from the first, are durable (all on kNone); the error is
  // that of the first that may not be. directoryError is the directory's.
  // Here they are synced one after another, the directory first.
  virtual SystemError SyncTogether(std::span<const FileHandle> files, DirectoryHandle directory, std::size_t& synced,
                                   SystemError& directoryError) {
    directoryError = directory.IsOpen() ? SyncDirectory(directory) : SystemError();
    for (synced = 0; synced < files.size(); ++synced) {
      if (const SystemError error = Sync(files[synced]); error != DosError::kNone) return error;
    }
    return DosError::kNone;
  }
  virtual SystemError Close(FileHandle file) = 0;
  // Gives a temporary its final name: without replacing anything
  // (kFileExists when the name is taken), or replacing the file of that
  // name.
  virtual SystemError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                                    bool replace) = 0;
  // Renames an entry to a name spelt exactly so, never replacing anything
  // (kFileExists when the name is taken).
  virtual SystemError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) = 0;
  // Swaps the entries of two names in one step; kInvalidFunction when the
  // file system cannot.
  virtual SystemError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) = 0;
  // Gives file the mode of model, and its owner and group where this
  // process may: a file that takes another's place is what that one was to
  // its readers.
  virtual SystemError MatchOwnership(FileHandle model, FileHandle file) = 0;
  // The spelling MoveIntoPlace without replacing gives a name.
  virtual FoundName NewFileName(std::string_view name) const = 0;
  // The identity of the regular file a name stands for now.
  virtual SystemError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) = 0;
  virtual SystemError Delete(DirectoryHandle directory, std::string_view name) = 0;

  // One line of a text file: it ends at CR, optionally followed by one LF,
  // and where LineFeedEndsLine says so at a lone LF too; Ctrl-Z or the
  // physical end ends the text; only 127 characters count. atEnd tells
  // whether the text has ended after this line.
  virtual SystemError ReadLine(TextFile& text, LineText& line, bool& atEnd);
  // Whether the system's own tools end text lines with LF alone.
  virtual bool LineFeedEndsLine() const { return false; }

  // The local calendar date and time of day, read separately.
  virtual CalendarDate ReadDate() = 0;
  virtual TimeOfDay ReadTime() = 0;

  // Standard output and standard error, written out at once; a console
  // that is gone drops them.
  virtual void WriteOutput(std::string_view text) = 0;
  virtual void WriteErrorOutput(std::string_view text) = 0;
};
