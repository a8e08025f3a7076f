#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// An in-memory MS-DOS for tests: drives with a current directory each,
// upper-case 8.3 names matched without regard to case, file attributes,
// DOS error codes, a settable clock, captured standard output, failures
// injected into the Nth call of any operation, and a crash model.
//
// The crash model keeps, as a disk does, what was made durable apart from
// what was only done: a file's data is durable once synced, a directory's
// entries (creates, renames, exchanges, deletes) once the directory is
// synced. A crash can be stopped at any call; Crash then keeps what the
// kind of crash keeps, and a second run can start on what is left.
class MemoryPlatform final : public Platform {
 public:
  static constexpr std::uint8_t kReadOnly = 0x01;
  static constexpr std::uint8_t kHidden = 0x02;
  static constexpr std::uint8_t kSystem = 0x04;
  static constexpr std::uint8_t kDirectory = 0x10;
  static constexpr std::uint8_t kArchive = 0x20;
  // A character device (NUL, CON, ...), which is no regular file.
  static constexpr std::uint8_t kDevice = 0x40;

  enum class Op {
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kSeek,
    kTruncate,
    kSync,
    kClose,
    kDelete,
    kSearch,
    kLineRead,
    kOpenDirectory,
    kLock,
    kSyncDirectory,
    kMove,
    kIdentify,
    kCleanUp,
    kLease,
    kRename,
    kExchange,  // two names swapped in one step, as a packet is replaced
    kOwnership,  // a file given another one's owner and mode
    kAccess,
  };

  enum class CrashKind {
    kProcessKilled,  // the process dies; the system keeps everything done
    kNamesFirst,     // power cut where entries reached the disk but unsynced data did not
    kPowerCut,       // power cut: everything not synced is lost
  };
  // Thrown out of the call at which a crash was asked for.
  struct Crashed {};

  MemoryPlatform();

  // Set-up and inspection. Paths are DOS paths; directories on the way are
  // made as needed. What is set up is durable.
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  void SetEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }
  void SetCurrentDirectory(std::string_view path);  // "C:\BT": drive C, its directory BT
  void AddDirectory(std::string_view path, std::uint8_t attributes = kDirectory);
  void AddFile(std::string_view path, std::string_view content, std::uint8_t attributes = kArchive);
  // Another program changes a file: its data and modification time.
  void AppendToFile(std::string_view path, std::string_view more);
  // Another program rewrites a file and sets its modification time back.
  void RewriteKeepingTime(std::string_view path, std::string_view content);
  bool Exists(std::string_view path) const;
  std::optional<std::string> FileContent(std::string_view path) const;
  // Names in a directory, in order, hidden ones included.
  std::vector<std::string> Names(std::string_view directory) const;
  // How often a directory was listed (ListMatches).
  int Listings(std::string_view directory) const;
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  // Seconds the clock moves on after every reading (0: frozen).
  void SetClockStep(int seconds) { clockStep_ = seconds; }
  // The nth call of op from now fails with error (a DosError alone, or one
  // with the system's code, as SystemError::Posix(DosError::kDiskFull,
  // ENOSPC) makes it).
  void FailCall(Op op, int nth, SystemError error);
  // Runs action just before the nth call of op from now.
  void BeforeCall(Op op, int nth, std::function<void()> action);
  int Calls(Op op) const;
  int TotalCalls() const { return totalCalls_; }
  const std::string& Output() const { return output_; }
  const std::string& ErrorOutput() const { return errorOutput_; }
  int OpenHandles() const;
  // Another run holds the lock of a directory (or of a file) and lets it go
  // after the given seconds of waiting (never, when negative).
  void HoldLockElsewhere(std::string_view path, int seconds);
  // Another process opens a file (which ends this process's lease on it at
  // once) or closes it again.
  void OpenElsewhere(std::string_view path);
  void CloseElsewhere(std::string_view path);
  // Whether the system gives leases (as a local file system does to the
  // file's owner).
  void SetLeasesGiven(bool given) { leasesGiven_ = given; }
  // Whether this process may delete in a directory.
  void SetDeletable(std::string_view directory, bool deletable);
  // Every open (kOpen) or rename (kRename) of a file fails with error from
  // now on, as the system refuses another user's file, an immutable one or
  // a mount point for good.
  void RefuseFile(std::string_view path, Op op, SystemError error);
  // Whether temporaries can be made without a name and linked into place,
  // as a Linux file system with O_TMPFILE can (MS-DOS cannot).
  void SetUnnamedTemporaries(bool given) { unnamedTemporaries_ = given; }
  // Whether what a name is looked up as lags behind the file, as a FUSE
  // mount's attribute cache does after a rename made by link and unlink:
  // the name still tells two links.
  void SetNameAttributesStale(bool stale) { nameAttributesStale_ = stale; }
  // Whether a rename stamps the file as changed now, as FAT through
  // fusefat does.
  void SetRenameStampsFile(bool stamps) { renameStampsFile_ = stamps; }

  // The nth call from now is not done and throws Crashed (a close, which
  // may run from a destructor, leaves that to the next call); every call
  // after it fails until Crash.
  void CrashAtCall(int nth) { crashAt_ = totalCalls_ + nth; }
  void Crash(CrashKind kind);

  int ArgumentCount() const override { return static_cast<int>(arguments_.size()); }
  std::string_view Argument(int number) const override;
  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override { return c == '\\'; }
  bool ExpandPath(std::string_view path, LongText& absolute) const override;

  SystemError OpenDirectory(std::string_view path, DirectoryHandle& directory) override;
  SystemError CloseDirectory(DirectoryHandle directory) override;
  SystemError TryLockDirectory(DirectoryHandle directory) override;
  SystemError WaitForLockDirectory(DirectoryHandle directory, int seconds) override;
  SystemError SyncDirectory(DirectoryHandle directory) override;
  SystemError ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) override;
  SystemError FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real, EntryKind& kind) override;
  SystemError RemoveStaleTemporaries(DirectoryHandle directory) override;
  SystemError CheckDeletable(DirectoryHandle directory) override;
  SystemError TakeLease(FileHandle file) override;
  SystemError LeaseHeld(FileHandle file, bool& held) override;
  SystemError IdentifyOpen(FileHandle file, FileIdentity& identity) override;
  SystemError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) override;
  SystemError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) override;
  // Refused (kInvalidFunction) unless SetUnnamedTemporaries says so.
  SystemError CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) override;
  SystemError LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) override;
  // MS-DOS files have no owner: only the call is counted, and may fail.
  SystemError MatchOwnership(FileHandle, FileHandle) override { return Called(Op::kOwnership); }

  SystemError OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                       FileIdentity& identity) override;
  SystemError OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                           FileIdentity& identity) override;
  SystemError OpenForReading(std::string_view path, FileHandle& file) override;
  SystemError CreateTemporary(DirectoryHandle directory, FileHandle& file, TemporaryName& name) override;
  SystemError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  SystemError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  SystemError Seek(FileHandle file, std::uint64_t offset) override;
  SystemError WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  SystemError Truncate(FileHandle file, std::uint64_t size) override;
  SystemError Sync(FileHandle file) override;
  SystemError Close(FileHandle file) override;
  SystemError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                            bool replace) override;
  SystemError OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                             bool& created) override;
  // Waits for a lock held elsewhere as WaitForLockDirectory does.
  SystemError LockFile(FileHandle file, int seconds) override;
  FoundName NewFileName(std::string_view name) const override;
  SystemError Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) override;
  SystemError Delete(DirectoryHandle directory, std::string_view name) override;
  SystemError ReadLine(TextFile& text, LineText& line, bool& atEnd) override;

  CalendarDate ReadDate() override;
  TimeOfDay ReadTime() override;

  void WriteOutput(std::string_view text) override { output_ += text; }
  void WriteErrorOutput(std::string_view text) override { errorOutput_ += text; }

 private:
  using InodeId = int;
  struct Inode {
    std::uint8_t attributes = kArchive;
    std::string data;
    std::string durableData;
    std::map<std::string, InodeId> entries;  // by upper-case name
    std::map<std::string, InodeId> durableEntries;
    std::int64_t modified = 0;  // a count of changes, each read as a second later
    std::int64_t changed = 0;
    bool undeletable = false;   // for a directory: its entries stay
    int openElsewhere = 0;
    int listings = 0;  // for a directory: how often it was listed
    std::map<Op, SystemError> refusals;  // what the system refuses on the file for good
  };
  struct Handle {
    InodeId inode = 0;
    std::uint64_t position = 0;
    bool writable = false;
    bool leased = false;
  };
  struct Failure {
    Op op;
    int call;
    SystemError error;
  };
  struct Action {
    Op op;
    int call;
    std::function<void()> run;
  };
  struct LockElsewhere {
    InodeId node;
    int seconds;
  };

  // The directory holding a path's last name, and that name in upper case;
  // 0 when a directory on the way is missing.
  InodeId ParentOf(std::string_view path, std::string& name, bool create = false);
  InodeId Find(std::string_view path) const;
  InodeId Child(InodeId directory, std::string_view name) const;
  InodeId NewInode(std::uint8_t attributes);
  void MakeDurable(InodeId directory, const std::string& name);
  // Counts the call, runs its actions and answers with an injected error.
  SystemError Called(Op op);
  SystemError OpenNode(InodeId inode, bool writable, FileHandle& file);
  // Waits for another run's lock on the node, the clock moving on.
  SystemError WaitForLock(InodeId node, int seconds);
  Handle* HandleOf(FileHandle file);
  Inode* DirectoryOf(DirectoryHandle directory);
  // The directory at a path; 0 when there is none.
  InodeId DirectoryAt(std::string_view directory) const;
  FileIdentity IdentityOf(InodeId inode) const;
  std::int64_t Now();

  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;
  std::map<InodeId, Inode> inodes_;
  InodeId nextInode_ = 1;
  std::map<char, InodeId> drives_;
  char currentDrive_ = 'C';
  std::map<char, std::string> currentDirectories_;
  std::map<FileHandle, Handle> handles_;
  int nextHandle_ = 5;  // after the DOS standard handles
  std::map<DirectoryHandle, InodeId> directories_;
  int nextDirectory_ = 100;
  std::set<InodeId> lockedHere_;
  std::vector<LockElsewhere> locksElsewhere_;
  std::set<InodeId> temporariesHere_;
  int nextTemporary_ = 1;
  std::int64_t clock_ = 0;  // seconds since 1970, read as local time
  int clockStep_ = 0;
  std::int64_t changeCount_ = 0;
  std::map<Op, int> calls_;
  int totalCalls_ = 0;
  int crashAt_ = -1;
  bool crashed_ = false;
  bool thrown_ = false;
  std::vector<Failure> failures_;
  std::vector<Action> actions_;
  std::string output_;
  std::string errorOutput_;
  bool leasesGiven_ = true;
  bool unnamedTemporaries_ = false;
  bool nameAttributesStale_ = false;
  bool renameStampsFile_ = false;
};
