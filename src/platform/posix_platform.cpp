// Every system call of the program is in this file, but those of syncing
// several files at once (posix_file_syncs.cpp).
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/dos_wildcard.h"
#include "platform/posix_access.h"
#include "platform/posix_path.h"
#include "text/text_conversions.h"

static_assert(sizeof(off_t) == 8, "file sizes need 64-bit offsets: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(std::time_t) == 8, "dates past 2038 need a 64-bit time_t: build with _TIME_BITS=64");
static_assert(EAGAIN == EWOULDBLOCK, "flock answers a held lock with EWOULDBLOCK");

namespace {

// What errno means in the MS-DOS convention the logic speaks. ioFault is
// what EIO stands for: a read fault while reading, a write fault otherwise.
DosError DosMeaning(int error, DosError ioFault) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:   // a link that leads round in a circle is there, but is no file
    case ENXIO:   // a socket, or a device without its driver
    case ENODEV:
    case EBUSY:   // a mount point, which no rename, link or delete moves
    case EXDEV:
      return DosError::kAccessDenied;
    case EBADF:
      return DosError::kInvalidHandle;
    case EEXIST:
      return DosError::kFileExists;
    case EAGAIN:
      return DosError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskFull;
    case EIO:
      return ioFault;
    default:
      return DosError::kGeneralFailure;
  }
}

// errno with its meaning.
SystemError FromErrno(int error, DosError ioFault = DosError::kWriteFault) {
  return error == 0 ? SystemError() : SystemError::Posix(DosMeaning(error, ioFault), error);
}

SystemError LastError() { return FromErrno(errno); }

// A directory on the way that is not there.
SystemError MissingAsPathNotFound(SystemError error) {
  return error == DosError::kFileNotFound ? error.Meaning(DosError::kPathNotFound) : error;
}

// A descriptor used inside one operation, closed when it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string Uppered(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// A name that stands for one entry of a directory, never a path.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos && name.find('\0') == name.npos;
}

bool CurrentDirectoryExists(char (&current)[PATH_MAX]) { return ::getcwd(current, sizeof current) != nullptr; }

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),   static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::uint32_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::uint32_t>(info.st_ctim.tv_nsec), static_cast<std::uint64_t>(info.st_nlink)};
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// What a name in a directory stands for, links followed. A link that leads
// nowhere, or round in a circle, is kOther: something is there.
SystemError KindOf(int directory, const char* name, EntryKind& kind) {
  struct stat info;
  if (::fstatat(directory, name, &info, 0) == 0) {
    kind = KindOfMode(info.st_mode);
    return DosError::kNone;
  }
  kind = EntryKind::kMissing;
  if (errno != ENOENT && errno != ELOOP) return LastError();
  if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    kind = EntryKind::kOther;
    return DosError::kNone;
  }
  return errno == ENOENT ? DosError::kNone : LastError();
}

// Calls visit for every entry of a directory, read one pass through a
// descriptor of its own, so that no other reader's position moves and no
// entry costs an allocation. kReadFault when the listing fails part-way.
template <typename Visit>
SystemError ForEachEntry(int directory, Visit visit) {
  const Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.IsOpen()) return LastError();
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(listing.Get(), buffer, sizeof buffer);
    if (got < 0) return LastError().Meaning(DosError::kReadFault);
    if (got == 0) return DosError::kNone;
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      visit(*entry);
    }
  }
}

// The spelling under which a directory holds an entry named in any letter
// case that accept takes: as written, all lower case, all upper case, else
// the first in byte order among the entries equal to it ignoring case.
// kind is kMissing when there is none.
template <typename Accept>
SystemError FindSpelling(int directory, std::string_view name, Accept accept, std::string& real, EntryKind& kind) {
  const std::string spellings[] = {std::string(name), Lowered(name), Uppered(name)};
  for (std::size_t i = 0; i < std::size(spellings); ++i) {
    if (std::find(spellings, spellings + i, spellings[i]) != spellings + i) continue;
    if (const SystemError error = KindOf(directory, spellings[i].c_str(), kind); error != DosError::kNone) return error;
    if (accept(kind)) {
      real = spellings[i];
      return DosError::kNone;
    }
  }
  // Spelt in mixed case, or not there: one listing answers.
  std::vector<std::string> candidates;
  const SystemError listed = ForEachEntry(directory, [&](const dirent64& entry) {
    const std::string_view spelling = entry.d_name;
    if (EqualIgnoringCase(spelling, name) && std::find(spellings, std::end(spellings), spelling) == std::end(spellings))
      candidates.emplace_back(spelling);
  });
  if (listed != DosError::kNone) return listed;
  std::sort(candidates.begin(), candidates.end());
  for (const std::string& candidate : candidates) {
    if (const SystemError error = KindOf(directory, candidate.c_str(), kind); error != DosError::kNone) return error;
    if (accept(kind)) {
      real = candidate;
      return DosError::kNone;
    }
  }
  kind = EntryKind::kMissing;
  return DosError::kNone;
}

bool IsDirectoryKind(EntryKind kind) { return kind == EntryKind::kDirectory; }
bool IsRegularKind(EntryKind kind) { return kind == EntryKind::kRegularFile; }
bool IsPresentKind(EntryKind kind) { return kind != EntryKind::kMissing; }

// Whether the name, opened as target, is a symbolic link that a privileged
// run may not follow: one a user other than root made to what that user
// does not own, as the kernel's protected_symlinks rule has it for sticky
// directories. Followed, it could point the run at any file or directory
// of root's. The runner's own uid is no exception: a process of that uid
// without the privilege may have made it.
SystemError CheckLinkOwner(int directory, const char* name, int target, bool& foreign) {
  foreign = false;
  struct stat link;
  if (::fstatat(directory, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (!S_ISLNK(link.st_mode) || link.st_uid == 0) return DosError::kNone;
  struct stat followed;
  if (::fstat(target, &followed) != 0) return LastError();
  foreign = followed.st_uid != link.st_uid;
  return DosError::kNone;
}

// Opens a directory of parent by its real name, following a symbolic link;
// privileged, not another user's link to a directory that user does not
// own.
SystemError OpenDirectoryOf(int parent, const std::string& real, int flags, bool privileged, Descriptor& opened) {
  opened.Reset(::openat(parent, real.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
  if (!opened.IsOpen()) return MissingAsPathNotFound(LastError());
  if (!privileged || real == "." || real == "..") return DosError::kNone;
  bool foreign = false;
  if (const SystemError error = CheckLinkOwner(parent, real.c_str(), opened.Get(), foreign); error != DosError::kNone) {
    return error;
  }
  if (!foreign) return DosError::kNone;
  opened.Reset(-1);
  return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignLink);
}

// The directory that holds a path's last component, as a descriptor that
// can only look up names, and that component (empty for "/"). Every
// directory on the way is resolved in any letter case; "." and ".." are
// the kernel's. kPathNotFound when one is missing.
SystemError OpenParent(std::string_view path, bool privileged, Descriptor& parent, std::string_view& last) {
  if (path.empty()) return DosError::kPathNotFound;
  if (!IsPathSeparator(path.front())) {
    char current[PATH_MAX];
    if (!CurrentDirectoryExists(current)) return DosError::kPathNotFound;
  }
  parent.Reset(::open(IsPathSeparator(path.front()) ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.IsOpen()) return LastError();
  std::size_t position = 0;
  last = {};
  std::string_view component;
  while (NextPathComponent(path, position, component)) {
    if (!last.empty()) {
      std::string real(last);
      if (last != "." && last != "..") {
        EntryKind kind = EntryKind::kMissing;
        if (const SystemError error = FindSpelling(parent.Get(), last, IsDirectoryKind, real, kind);
            error != DosError::kNone)
          return error;
        if (kind == EntryKind::kMissing) return DosError::kPathNotFound;
      }
      Descriptor next;
      if (const SystemError error = OpenDirectoryOf(parent.Get(), real, O_PATH, privileged, next);
          error != DosError::kNone) {
        return error;
      }
      parent.Reset(next.Release());
    }
    last = component;
  }
  return DosError::kNone;
}

// Opens a regular file without blocking on whatever else the name may
// stand for; notRegular is the answer for anything else. O_NONBLOCK stays:
// it means nothing for a regular file, and clearing it would cost two calls
// per file.
SystemError OpenRegular(int directory, const char* name, int access, DosError notRegular, FileHandle& file,
                        struct stat& info) {
  Descriptor opened(::openat(directory, name, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.IsOpen()) return LastError();
  if (::fstat(opened.Get(), &info) != 0) return LastError();
  if (!S_ISREG(info.st_mode)) return notRegular;
  file = FileHandle(opened.Release());
  return DosError::kNone;
}

// The modes a file that runs share may have: its owner's alone, or its
// group's too where the group may change the directory (a netmail
// directory a group shares), since those could replace it anyway.
mode_t SharedFileMode(int directory) {
  struct stat info;
  return ::fstat(directory, &info) == 0 && (info.st_mode & S_IWGRP) != 0 ? 0660 : 0600;
}

// Whether a directory's sticky bit keeps this process from removing an
// entry: neither the entry's file nor the directory is this user's.
bool StickyKeeps(int directory, const char* name, bool root) {
  struct stat parent, entry;
  if (root || ::fstat(directory, &parent) != 0 || (parent.st_mode & S_ISVTX) == 0) return false;
  if (::fstatat(directory, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return entry.st_uid != ::geteuid() && parent.st_uid != ::geteuid();
}

SystemError CloseDescriptor(int descriptor) {
  // After EINTR the descriptor is gone on Linux all the same.
  return ::close(descriptor) == 0 || errno == EINTR ? DosError::kNone : LastError();
}

// What a file system that cannot sync a directory at all answers.
bool IsDirectorySyncRefused(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

bool FitsOffset(std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

// Renames an entry without replacing anything: in one step where the file
// system can, else by a new link, which never replaces either, and the old
// name's removal. Where it has neither (FAT, many FUSE file systems) the
// new name is looked up free and the rename made then: the run's locks
// keep other runs out of the gap, not a program that takes none.
SystemError RenameWithoutReplacing(int directory, const char* from, const char* to, bool privileged) {
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return DosError::kNone;
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // The link would stay beside a name that cannot go: another user's file
  // in a sticky directory would be left under both.
  if (StickyKeeps(directory, from, privileged)) return FromErrno(EPERM);
  if (::linkat(directory, from, directory, to, 0) == 0) {
    return ::unlinkat(directory, from, 0) != 0 ? LastError() : DosError::kNone;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return LastError();
  struct stat taken;
  if (::fstatat(directory, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return FromErrno(EEXIST);
  if (errno != ENOENT) return LastError();
  return ::renameat(directory, from, directory, to) != 0 ? LastError() : DosError::kNone;
}

// The magic number of the file's file system, 0 where it cannot be asked.
// The type's width and sign differ between machines; the magic numbers
// are 32 bits.
std::uint32_t FileSystemOf(int file) {
  struct statfs system;
  return ::fstatfs(file, &system) == 0 ? static_cast<std::uint32_t>(system.f_type) : 0;
}

// Whether a file system keeps no owners of its own (FAT, exFAT, and FUSE,
// where the daemon may keep none): one that refuses an owner change has
// no owner to give.
bool KeepsNoOwners(int file) {
  const std::uint32_t type = FileSystemOf(file);
  return type == MSDOS_SUPER_MAGIC || type == EXFAT_SUPER_MAGIC || type == FUSE_SUPER_MAGIC;
}

// An owner change as root. Refused where the file system has no owners,
// it is moot; refused because the owner has no number in this user
// namespace, it says so.
SystemError GiveOwner(int file, uid_t uid, gid_t gid) {
  if (::fchown(file, uid, gid) == 0) return DosError::kNone;
  const int error = errno;
  if (error == ENOSYS || ((error == EPERM || error == EINVAL) && KeepsNoOwners(file))) return DosError::kNone;
  if (error == EINVAL) return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kUnmappedOwner);
  return FromErrno(error);
}

}  // namespace

namespace {

// The descriptors whose leases were broken since they were taken, marked
// by the signal handler: the one state a handler can leave for the run,
// so it is the process's. Descriptors past it are asked of the kernel.
// A handler may take no lock. The one atomic type lock-free on every
// machine is atomic_flag: where there are no 64-bit atomic instructions
// (32-bit ARM before v6) a 64-bit word is made with a lock, and on ARMv5
// no type wider than the flag is even known lock-free when compiled. So
// one flag a descriptor.
constexpr int kMarkedDescriptors = 4096;
std::atomic_flag brokenLeases[kMarkedDescriptors];  // NOLINT: written by the signal handler
// Set by every lease signal, whatever descriptor it names: until one has
// come, no lease of the run is broken. A descriptor the handler is given
// wrongly (qemu-user gives 64-bit programs another) or past the marks
// still shows here.
std::atomic_flag anyLeaseBroken;  // NOLINT: written by the signal handler

// A broken lease is let go at once, and marked for the run to see.
void ReleaseBrokenLease(int, siginfo_t* info, void*) {
  const int saved = errno;
  const int fd = info->si_fd;
  (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
  if (fd >= 0 && fd < kMarkedDescriptors) brokenLeases[fd].test_and_set();
  anyLeaseBroken.test_and_set();
  errno = saved;
}

// Sets the handler up and unblocks the lease signal: whether its breaks
// are sure to be signalled to the run. A launcher's blocked mask is
// inherited; a break kept waiting would hold the opener until the run
// closes the file. The mask is asked back where it was blocked, since
// the unblocking may not have been made.
bool SignalLeaseBreaks() {
  struct sigaction onBreak {};
  onBreak.sa_sigaction = ReleaseBrokenLease;
  onBreak.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&onBreak.sa_mask);
  if (::sigaction(SIGIO, &onBreak, nullptr) != 0) return false;
  sigset_t leaseSignal;
  sigemptyset(&leaseSignal);
  sigaddset(&leaseSignal, SIGIO);
  sigset_t before;
  sigfillset(&before);
  if (::sigprocmask(SIG_UNBLOCK, &leaseSignal, &before) != 0) return false;
  if (sigismember(&before, SIGIO) == 0) return true;
  sigset_t now;
  sigfillset(&now);
  return ::sigprocmask(SIG_BLOCK, nullptr, &now) == 0 && sigismember(&now, SIGIO) == 0;
}

// Whether the process can read, write or own what others cannot: uid 0,
// or a capability that passes over the file permissions or ownership in
// its effective set. capget itself failing counts as privileged, so that
// the guards stay.
bool RunnerIsPrivileged() {
  if (::geteuid() == 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, sets) != 0) return true;
  constexpr std::uint32_t kPassOver = 1U << CAP_CHOWN | 1U << CAP_DAC_OVERRIDE | 1U << CAP_DAC_READ_SEARCH |
                                      1U << CAP_FOWNER;
  return (sets[0].effective & kPassOver) != 0;
}

// The groups of a user as its login would have them, primary first; none
// where the system knows no such user (or cannot say), so that no group's
// permission counts for it.
std::vector<std::uint32_t> GroupsOfUser(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  struct passwd entry {};
  struct passwd* found = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || found == nullptr) return {};
  std::vector<gid_t> groups(16);
  int count = static_cast<int>(groups.size());
  while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    if (count < 0 || static_cast<std::size_t>(count) <= groups.size()) return {};
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return {groups.begin(), groups.end()};
}

// Standard input, output and error that are closed are opened on
// /dev/null, before anything else is opened: no file of the run may take
// descriptor 1 and receive the console's lines.
void KeepStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, const char* const* argv, SyncWay firstSync)
    : SystemPlatform(argc, argv, static_cast<std::uint32_t>(::getpid())), privileged_(RunnerIsPrivileged()),
      euid_(::geteuid()), syncs_(firstSync), breaksSignalled_(SignalLeaseBreaks()) {
  KeepStandardDescriptors();
  // A console that is gone must not end a run, and a write over the
  // file-size limit must fail like any other.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string_view PosixPlatform::Environment(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string_view(value) : std::string_view();
}

bool PosixPlatform::IsSeparator(char c) const { return IsPathSeparator(c); }

bool PosixPlatform::ExpandPath(std::string_view path, LongText& absolute) const {
  char current[PATH_MAX] = "/";
  if ((path.empty() || !IsPathSeparator(path.front())) && !CurrentDirectoryExists(current)) {
    absolute.Clear();
    return false;
  }
  return ExpandPosixPath(path, current, absolute);
}

SystemError PosixPlatform::OpenDirectory(std::string_view path, DirectoryHandle& directory) {
  Descriptor parent;
  std::string_view last;
  if (const SystemError error = OpenParent(path, privileged_, parent, last); error != DosError::kNone) return error;
  std::string real = last.empty() ? std::string(".") : std::string(last);
  if (last != "." && last != ".." && !last.empty()) {
    EntryKind kind = EntryKind::kMissing;
    if (const SystemError error = FindSpelling(parent.Get(), last, IsDirectoryKind, real, kind);
        error != DosError::kNone)
      return error;
    if (kind == EntryKind::kMissing) return DosError::kPathNotFound;
  }
  Descriptor opened;
  if (const SystemError error = OpenDirectoryOf(parent.Get(), real, O_RDONLY, privileged_, opened);
      error != DosError::kNone) {
    return error;
  }
  directory = DirectoryHandle(opened.Release());
  return DosError::kNone;
}

SystemError PosixPlatform::CloseDirectory(DirectoryHandle directory) {
  temporariesSeen_.erase(directory);
  owners_.erase(directory);
  return CloseDescriptor(directory.Value());
}

SystemError PosixPlatform::TryLockDirectory(DirectoryHandle directory) {
  while (::flock(directory.Value(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return LastError();
  }
  return DosError::kNone;
}

SystemError PosixPlatform::SyncDirectory(DirectoryHandle directory) {
  if (::fsync(directory.Value()) == 0 || IsDirectorySyncRefused(errno)) return DosError::kNone;
  return LastError();
}

namespace {

// Whether a listed entry is a regular file, or a symbolic link to one. The
// entry's type saves a stat for every message of a large netmail
// directory; links and file systems that give no type are asked.
void KindOfEntry(int directory, const dirent64& entry, bool& regular, bool& link) {
  regular = entry.d_type == DT_REG;
  link = entry.d_type == DT_LNK;
  if (entry.d_type == DT_UNKNOWN) {
    struct stat info;
    link = ::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  }
  if (link || entry.d_type == DT_UNKNOWN) {
    struct stat info;
    regular = ::fstatat(directory, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
  }
}

}  // namespace

SystemError PosixPlatform::ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) {
  std::vector<TemporaryName>& temporaries = temporariesSeen_[directory];
  temporaries.clear();
  const std::string_view hidden = visit.HiddenPrefix();
  const SystemError listed = ForEachEntry(directory.Value(), [&](const dirent64& entry) {
    const std::string_view name = entry.d_name;
    if (IsTemporaryFileName(name)) {
      temporaries.emplace_back(name);
      return;
    }
    bool regular = false;
    bool link = false;
    if (!hidden.empty() && name.starts_with('.') && name.starts_with(hidden)) {
      KindOfEntry(directory.Value(), entry, regular, link);
      if (regular) visit.FoundHidden(name, link);
      return;
    }
    // Names no MS-DOS file can have are left out before any stat.
    if (!IsDosFileName(name) || !MatchesWildcard(name, wildcard)) return;
    KindOfEntry(directory.Value(), entry, regular, link);
    if (regular && link) {
      visit.FoundLink(name);
    } else if (regular) {
      visit.Found(name);
    }
  });
  if (listed != DosError::kNone) temporariesSeen_.erase(directory);
  return listed == DosError::kNone ? listed : listed.Meaning(DosError::kReadFault);
}

SystemError PosixPlatform::FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real,
                                     EntryKind& kind) {
  kind = EntryKind::kMissing;
  if (!IsPlainName(name) || name.size() > FoundName::kMax) return DosError::kFileNotFound;
  std::string spelling;
  if (const SystemError error = FindSpelling(directory.Value(), name, IsPresentKind, spelling, kind);
      error != DosError::kNone)
    return error;
  real.Assign(kind == EntryKind::kMissing ? name : std::string_view(spelling));
  return DosError::kNone;
}

SystemError PosixPlatform::RemoveStaleTemporaries(DirectoryHandle directory) {
  auto seen = temporariesSeen_.find(directory);
  if (seen == temporariesSeen_.end()) {
    std::vector<TemporaryName> found;
    const SystemError listed = ForEachEntry(directory.Value(), [&found](const dirent64& entry) {
      if (IsTemporaryFileName(entry.d_name)) found.emplace_back(std::string_view(entry.d_name));
    });
    if (listed != DosError::kNone) return listed.Meaning(DosError::kReadFault);
    seen = temporariesSeen_.emplace(directory, std::move(found)).first;
  }
  std::vector<TemporaryName> temporaries;
  temporaries.swap(seen->second);
  for (const TemporaryName& temporary : temporaries) {
    const std::string name(temporary.View());
    // Its creator holds a lock on it as long as it lives; a lock taken
    // here means the creator is gone.
    const Descriptor file(::openat(directory.Value(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat held, named;
    if (::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    if (::fstatat(directory.Value(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) continue;
    // One this user may not remove (another user's, in a sticky directory;
    // an immutable one) is another run's leftover: it is left where it is.
    if (::unlinkat(directory.Value(), name.c_str(), 0) != 0 && errno != ENOENT && errno != EACCES && errno != EPERM &&
        errno != EROFS) {
      return LastError();
    }
  }
  return DosError::kNone;
}

SystemError PosixPlatform::OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                                    FileIdentity& identity) {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  struct stat info;
  const std::string spelt(name);
  const SystemError opened =
      OpenRegular(directory.Value(), spelt.c_str(), writable ? O_RDWR : O_RDONLY, DosError::kAccessDenied, file, info);
  if (opened != DosError::kNone) return opened;
  identity = IdentityOf(info);
  return RefuseForeignFileLink(directory.Value(), spelt.c_str(), file);
}

// Privileged, not another user's link to a file that user does not own:
// the file's text would go where that user can read it. The file opened
// through it is closed.
SystemError PosixPlatform::RefuseForeignFileLink(int directory, const char* name, FileHandle& file) {
  if (!privileged_) return DosError::kNone;
  bool foreign = false;
  SystemError checked = CheckLinkOwner(directory, name, file.Value(), foreign);
  if (checked == DosError::kNone && foreign) {
    checked = SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignFileLink);
  }
  return checked == DosError::kNone ? checked : Closed(file, checked);
}

SystemError PosixPlatform::Closed(FileHandle& file, SystemError error) {
  (void)Close(file);
  file = {};
  return error;
}

// Privileged, a response is read only where the inbound directory's owner
// could read it without privilege (a file of root's, or a third user's,
// left in the mailer's inbound is not that user's to have): by the owner,
// group and mode, and by the access ACL. An inbound of root's limits
// nothing.
SystemError PosixPlatform::CheckOwnerMayRead(DirectoryHandle directory, FileHandle& file, const struct stat& info) {
  if (!privileged_) return DosError::kNone;
  std::pair<uid_t, gid_t> owner;
  if (const SystemError error = DirectoryOwner(directory, owner); error != DosError::kNone) return Closed(file, error);
  if (owner.first == 0) return DosError::kNone;
  // Far more than any ACL a tool makes; a longer one is not read at all.
  std::uint8_t acl[4096];
  ssize_t size = ::fgetxattr(file.Value(), "system.posix_acl_access", acl, sizeof acl);
  const SystemError unreadable = SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kOwnerCannotRead);
  if (size < 0 && errno == ERANGE) return Closed(file, unreadable);
  if (size < 0 && errno != ENODATA && errno != ENOTSUP) return Closed(file, LastError());
  if (size < 0) size = 0;
  auto groups = ownerGroups_.find(owner.first);
  if (groups == ownerGroups_.end()) groups = ownerGroups_.emplace(owner.first, GroupsOfUser(owner.first)).first;
  const FileReader reader{owner.first, groups->second};
  const FilePermissions permissions{info.st_uid, info.st_gid, info.st_mode & 07777,
                                    std::span<const std::uint8_t>(acl, static_cast<std::size_t>(size))};
  return MayRead(reader, permissions) ? SystemError(DosError::kNone) : Closed(file, unreadable);
}

SystemError PosixPlatform::OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                        FileIdentity& identity) {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  struct stat info;
  // A link planted in the inbound could lead to a file its planter may
  // not read.
  const SystemError opened = OpenRegular(directory.Value(), std::string(name).c_str(), O_RDWR | O_NOFOLLOW,
                                         DosError::kAccessDenied, file, info);
  if (opened != DosError::kNone) return opened;
  identity = IdentityOf(info);
  return CheckOwnerMayRead(directory, file, info);
}

SystemError PosixPlatform::OpenForReading(std::string_view path, FileHandle& file) {
  Descriptor parent;
  std::string_view last;
  // Why a file cannot be had is told as the system tells it: a directory
  // on the way missing, or no descriptor left.
  if (const SystemError error = OpenParent(path, privileged_, parent, last); error != DosError::kNone) {
    return error == DosError::kPathNotFound ? error.Meaning(DosError::kFileNotFound) : error;
  }
  if (last.empty() || last == "." || last == ".." || IsPathSeparator(path.back())) return DosError::kFileNotFound;
  std::string real;
  EntryKind kind = EntryKind::kMissing;
  if (const SystemError error = FindSpelling(parent.Get(), last, IsRegularKind, real, kind); error != DosError::kNone)
    return error;
  if (kind == EntryKind::kMissing) return DosError::kFileNotFound;
  struct stat info;
  const SystemError opened = OpenRegular(parent.Get(), real.c_str(), O_RDONLY, DosError::kFileNotFound, file, info);
  return opened != DosError::kNone ? opened : RefuseForeignFileLink(parent.Get(), real.c_str(), file);
}

SystemError PosixPlatform::OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                          bool& created) {
  created = false;
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  const std::string spelt(name);
  // Another run may make it, or take it away, between the tries.
  SystemError made = DosError::kFileExists;
  for (int tries = 0; tries < 3 && made == DosError::kFileExists; ++tries) {
    Descriptor opened(
        ::openat(directory.Value(), spelt.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.IsOpen()) {
      const SystemError checked = CheckSharedFile(directory, opened.Get());
      if (checked == DosError::kFileNotFound) continue;
      if (checked != DosError::kNone) return checked;
      file = FileHandle(opened.Release());
      return DosError::kNone;
    }
    // A symbolic link, or a directory.
    if (errno == ELOOP || errno == EISDIR) {
      return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kNotRegularFile);
    }
    if (errno != ENOENT) return LastError();
    made = CreateSharedFile(directory, spelt, file);
  }
  created = made == DosError::kNone;
  return made;
}

// A file of one name, regular, and as root its owner's or root's: anything
// else may be another's file, which a write would change or give away.
// kFileNotFound when it lost its name since it was opened. Only those who
// may change the directory anyway (SharedFileMode) may open it from now
// on, so that no one else can hold its lock.
SystemError PosixPlatform::CheckSharedFile(DirectoryHandle directory, int file) {
  struct stat info;
  if (::fstat(file, &info) != 0) return LastError();
  if (!S_ISREG(info.st_mode)) {
    return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kNotRegularFile);
  }
  if (info.st_nlink == 0) return DosError::kFileNotFound;
  if (info.st_nlink > 1) return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kMoreThanOneLink);
  if (privileged_) {
    std::pair<uid_t, gid_t> owner;
    if (const SystemError error = DirectoryOwner(directory, owner); error != DosError::kNone) return error;
    if (info.st_uid != 0 && info.st_uid != owner.first) {
      return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignOwner);
    }
  }
  const mode_t allowed = 07000 | SharedFileMode(directory.Value());
  if ((info.st_mode & 07777 & ~allowed) != 0 && (privileged_ || info.st_uid == euid_) &&
      ::fchmod(file, info.st_mode & allowed) != 0) {
    return LastError();
  }
  return DosError::kNone;
}

// Made unnamed where the file system can, given its owner and then its
// name, never replacing one: a run that cannot give it its owner leaves
// nothing behind, and a crash leaves it whole or not at all. kFileExists
// when another run made it first.
SystemError PosixPlatform::CreateSharedFile(DirectoryHandle directory, const std::string& name, FileHandle& file) {
  const mode_t mode = SharedFileMode(directory.Value());
  Descriptor made(::openat(directory.Value(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (made.IsOpen() && UnnamedLinkWay(directory.Value(), made.Get()) != UnnamedLink::kNone) {
    if (const SystemError error = GiveDirectoryOwner(directory, made.Get()); error != DosError::kNone) return error;
    if (const SystemError error = LinkIntoPlace(directory, FileHandle(made.Get()), name); error != DosError::kNone) {
      return error;
    }
    file = FileHandle(made.Release());
    return DosError::kNone;
  }
  if (!made.IsOpen() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
  // Made under its name, and taken away again when it cannot be given its
  // owner.
  made.Reset(::openat(directory.Value(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!made.IsOpen()) return LastError();
  if (const SystemError error = GiveDirectoryOwner(directory, made.Get()); error != DosError::kNone) {
    (void)::unlinkat(directory.Value(), name.c_str(), 0);
    return error;
  }
  file = FileHandle(made.Release());
  return DosError::kNone;
}

SystemError PosixPlatform::TryLockFile(FileHandle file) {
  while (::flock(file.Value(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return LastError();
  }
  return DosError::kNone;
}

SystemError PosixPlatform::CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) {
  const std::string path(name.View());
  // Never writable by every user, whatever the umask: a message or packet
  // anyone may change is no one's word.
  Descriptor created(::openat(directory.Value(), path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0664));
  if (!created.IsOpen()) return LastError();
  // The name is this process's: a failure from here on takes the file away.
  const auto removed = [&](SystemError error) {
    (void)::unlinkat(directory.Value(), path.c_str(), 0);
    return error;
  };
  while (::flock(created.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return removed(LastError());
  }
  struct stat info;
  if (::fstat(created.Get(), &info) != 0) return removed(LastError());
  // Another run's cleaner took it before the lock was held: its name is
  // gone with it.
  if (info.st_nlink == 0) return DosError::kFileExists;
  if (const SystemError error = GiveDirectoryOwner(directory, created.Get()); error != DosError::kNone) {
    return removed(error);
  }
  file = FileHandle(created.Release());
  return DosError::kNone;
}

// Found out once. A process that may link a descriptor of its own names it
// by the descriptor: AT_EMPTY_PATH, refused (ENOENT) to one without the
// right, which root in a user namespace or an older kernel's user lacks;
// "." is never a new name, so one that may answers EEXIST and links
// nothing. Else the link goes through /proc/self/fd, only when that is the
// kernel's own and leads to the new file itself: in a chroot or a container
// there may be none, or anything root mounted there.
PosixPlatform::UnnamedLink PosixPlatform::UnnamedLinkWay(int directory, int file) {
  if (unnamedLink_ != UnnamedLink::kUnknown) return unnamedLink_;
  unnamedLink_ = UnnamedLink::kNone;
  if (::linkat(directory, "", directory, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST) {
    unnamedLink_ = UnnamedLink::kByDescriptor;
    return unnamedLink_;
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
  struct statfs proc;
  struct stat held, led;
  if (::statfs("/proc/self/fd", &proc) == 0 && proc.f_type == PROC_SUPER_MAGIC && ::fstat(file, &held) == 0 &&
      ::stat(self, &led) == 0 && held.st_dev == led.st_dev && held.st_ino == led.st_ino) {
    unnamedLink_ = UnnamedLink::kThroughProc;
  }
  return unnamedLink_;
}

SystemError PosixPlatform::CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) {
  if (unnamedLink_ == UnnamedLink::kNone) return DosError::kInvalidFunction;
  // Never writable by every user, as a named temporary.
  Descriptor created(::openat(directory.Value(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0664));
  if (!created.IsOpen()) {
    // A file system or kernel without unnamed files.
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? SystemError(DosError::kInvalidFunction)
                                                                      : LastError();
  }
  // With no way to give it a name, the temporaries have names from the
  // start.
  if (UnnamedLinkWay(directory.Value(), created.Get()) == UnnamedLink::kNone) return DosError::kInvalidFunction;
  if (const SystemError error = GiveDirectoryOwner(directory, created.Get()); error != DosError::kNone) return error;
  file = FileHandle(created.Release());
  return DosError::kNone;
}

SystemError PosixPlatform::LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  const std::string to = Lowered(name);
  if (unnamedLink_ == UnnamedLink::kByDescriptor) {
    return ::linkat(file.Value(), "", directory.Value(), to.c_str(), AT_EMPTY_PATH) != 0 ? LastError()
                                                                                         : DosError::kNone;
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.Value());
  if (::linkat(AT_FDCWD, self, directory.Value(), to.c_str(), AT_SYMLINK_FOLLOW) != 0) return LastError();
  // What the link led to must be the file itself: anything else under the
  // new name is taken away again, and the message is not placed.
  struct stat held, linked;
  if (::fstat(file.Value(), &held) == 0 && ::fstatat(directory.Value(), to.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == linked.st_dev && held.st_ino == linked.st_ino) {
    return DosError::kNone;
  }
  (void)::unlinkat(directory.Value(), to.c_str(), 0);
  return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignProcLink);
}

SystemError PosixPlatform::DirectoryOwner(DirectoryHandle directory, std::pair<uid_t, gid_t>& owner) {
  auto known = owners_.find(directory);
  if (known == owners_.end()) {
    struct stat looked;
    if (::fstat(directory.Value(), &looked) != 0) return LastError();
    known = owners_.emplace(directory, std::pair(looked.st_uid, looked.st_gid)).first;
  }
  owner = known->second;
  return DosError::kNone;
}

// A file a privileged run makes in another user's directory is that
// user's, in the directory's group: the mailer, the tosser and the reader,
// running as that user, can then read, change and delete it. One that
// cannot be given (a run without CAP_CHOWN) is not made. Root reads
// anything: a directory of root's needs nothing.
SystemError PosixPlatform::GiveDirectoryOwner(DirectoryHandle directory, int file) {
  if (!privileged_) return DosError::kNone;
  std::pair<uid_t, gid_t> owner;
  if (const SystemError error = DirectoryOwner(directory, owner); error != DosError::kNone) return error;
  const auto [uid, gid] = owner;
  if (uid == 0 || uid == euid_) return DosError::kNone;
  return GiveOwner(file, uid, gid);
}

SystemError PosixPlatform::MatchOwnership(FileHandle model, FileHandle file) {
  struct stat wanted;
  struct stat now;
  if (::fstat(model.Value(), &wanted) != 0 || ::fstat(file.Value(), &now) != 0) return LastError();
  if ((now.st_mode & 07777) != (wanted.st_mode & 07777) && ::fchmod(file.Value(), wanted.st_mode & 07777) != 0) {
    return LastError();
  }
  if (now.st_uid == wanted.st_uid && now.st_gid == wanted.st_gid) return DosError::kNone;
  // Only a privileged run may give a file away, and must; anyone else keeps
  // what the system lets.
  if (privileged_) return GiveOwner(file.Value(), wanted.st_uid, wanted.st_gid);
  if (::fchown(file.Value(), wanted.st_uid, wanted.st_gid) != 0 && errno != EPERM) return LastError();
  return DosError::kNone;
}

SystemError PosixPlatform::Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t count = ::read(file.Value(), into.data() + got, into.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return FromErrno(errno, DosError::kReadFault);
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return DosError::kNone;
}

SystemError PosixPlatform::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(file.Value(), bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return LastError();
    if (count == 0) return DosError::kWriteFault;
    done += static_cast<std::size_t>(count);
  }
  return DosError::kNone;
}

SystemError PosixPlatform::Seek(FileHandle file, std::uint64_t offset) {
  if (!FitsOffset(offset)) return FromErrno(EFBIG);
  return ::lseek(file.Value(), static_cast<off_t>(offset), SEEK_SET) < 0 ? LastError() : DosError::kNone;
}

SystemError PosixPlatform::WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!FitsOffset(offset + done)) return FromErrno(EFBIG);
    const ssize_t count =
        ::pwrite(file.Value(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return LastError();
    if (count == 0) return DosError::kWriteFault;
    done += static_cast<std::size_t>(count);
  }
  return DosError::kNone;
}

SystemError PosixPlatform::Truncate(FileHandle file, std::uint64_t size) {
  if (!FitsOffset(size)) return FromErrno(EFBIG);
  while (::ftruncate(file.Value(), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return LastError();
  }
  return DosError::kNone;
}

SystemError PosixPlatform::Sync(FileHandle file) {
  return ::fdatasync(file.Value()) != 0 ? LastError() : DosError::kNone;
}

// Asked once a run, of the first files synced together: the messages and
// the MSGID state share their directory's file system.
SyncGain PosixPlatform::SyncGainOf(int file) {
  if (!syncGain_) {
    const std::uint32_t type = FileSystemOf(file);
    syncGain_ = type == EXT4_SUPER_MAGIC                       ? SyncGain::kWritebackFirst
                : type == TMPFS_MAGIC || type == RAMFS_MAGIC ? SyncGain::kNone
                                                             : SyncGain::kTogether;
  }
  return *syncGain_;
}

// The directory goes with the first part; its result is kept apart.
SystemError PosixPlatform::SyncTogether(std::span<const FileHandle> files, DirectoryHandle directory,
                                        std::size_t& synced, SystemError& directoryError) {
  std::array<SyncItem, FileSyncs::kMostTogether> items;
  std::array<int, FileSyncs::kMostTogether> results;
  directoryError = DosError::kNone;
  bool withDirectory = directory.IsOpen();
  for (synced = 0; synced < files.size() || withDirectory;) {
    std::size_t count = 0;
    if (withDirectory) items[count++] = SyncItem{directory.Value(), true};
    const std::size_t first = count;
    for (std::size_t i = synced; i < files.size() && count < items.size(); ++i) {
      items[count++] = SyncItem{files[i].Value(), false};
    }
    const SyncGain gain = count > first ? SyncGainOf(items[first].descriptor) : SyncGain::kTogether;
    syncs_.SyncAll(std::span(items.data(), count), std::span(results.data(), count), gain);
    if (withDirectory && results[0] != 0 && !IsDirectorySyncRefused(results[0])) {
      directoryError = FromErrno(results[0]);
    }
    withDirectory = false;
    for (std::size_t i = first; i < count; ++i, ++synced) {
      if (results[i] != 0) return FromErrno(results[i]);
    }
  }
  return DosError::kNone;
}

SystemError PosixPlatform::Close(FileHandle file) { return CloseDescriptor(file.Value()); }

SystemError PosixPlatform::MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                                         bool replace) {
  if (!IsPlainName(temporary) || !IsPlainName(name)) return DosError::kFileNotFound;
  const std::string from(temporary);
  if (replace) {
    return ::renameat(directory.Value(), from.c_str(), directory.Value(), std::string(name).c_str()) != 0
               ? LastError()
               : DosError::kNone;
  }
  return PosixPlatform::Rename(directory, temporary, Lowered(name));
}

FoundName PosixPlatform::NewFileName(std::string_view name) const { return FoundName(Lowered(name)); }

SystemError PosixPlatform::Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  struct stat info;
  if (::fstatat(directory.Value(), std::string(name).c_str(), &info, 0) != 0) return LastError();
  if (!S_ISREG(info.st_mode)) return DosError::kAccessDenied;
  identity = IdentityOf(info);
  return DosError::kNone;
}

SystemError PosixPlatform::Delete(DirectoryHandle directory, std::string_view name) {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  return ::unlinkat(directory.Value(), std::string(name).c_str(), 0) != 0 ? LastError() : DosError::kNone;
}

const std::tm& PosixPlatform::LocalNow() {
  const std::time_t now = std::time(nullptr);
  if (now != convertedSecond_) {
    convertedLocal_ = std::tm{};
    ::localtime_r(&now, &convertedLocal_);
    convertedSecond_ = now;
  }
  return convertedLocal_;
}

CalendarDate PosixPlatform::ReadDate() {
  const std::tm& local = LocalNow();
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday)};
}

TimeOfDay PosixPlatform::ReadTime() {
  const std::tm& local = LocalNow();
  // A leap second reads as the last ordinary one.
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec)};
}

namespace {

void WriteConsole(int descriptor, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = ::write(descriptor, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

}  // namespace

void PosixPlatform::WriteOutput(std::string_view text) { WriteConsole(STDOUT_FILENO, text); }

void PosixPlatform::WriteErrorOutput(std::string_view text) { WriteConsole(STDERR_FILENO, text); }

std::int64_t PosixPlatform::MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void PosixPlatform::Pause(int milliseconds) {
  const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  ::nanosleep(&pause, nullptr);
}

SystemError PosixPlatform::CheckDeletable(DirectoryHandle directory) {
  // With the effective ids, as the deletes will be made; an immutable
  // directory answers EPERM here too.
  return ::faccessat(directory.Value(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? LastError() : DosError::kNone;
}

SystemError PosixPlatform::TakeLease(FileHandle file) {
  // The break is signalled with the descriptor, so that the handler set up
  // at start lets the lease go at once: the opener waits for nothing.
  const int fd = file.Value();
  if (::fcntl(fd, F_SETSIG, SIGIO) != 0) return DosError::kInvalidFunction;
  if (fd < kMarkedDescriptors) brokenLeases[fd].clear();
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return DosError::kNone;
  // Not the file's owner without CAP_LEASE, or a file system without
  // leases (NFS, FUSE): the identity checks alone guard it.
  return errno == EAGAIN ? LastError() : DosError::kInvalidFunction;
}

SystemError PosixPlatform::LeaseHeld(FileHandle file, bool& held) {
  // A break is signalled before the opener's open returns: the mark is
  // there by the time anything else the run asks has come back.
  const int fd = file.Value();
  if (fd < kMarkedDescriptors && brokenLeases[fd].test()) {
    held = false;
    return DosError::kNone;
  }
  if (breaksSignalled_ && !anyLeaseBroken.test()) {
    held = true;
    return DosError::kNone;
  }
  // Asked of the kernel where a signal may not have come (still blocked),
  // or may have named another descriptor.
  const int lease = ::fcntl(fd, F_GETLEASE);
  if (lease < 0) return LastError();
  held = lease == F_WRLCK;
  return DosError::kNone;
}

SystemError PosixPlatform::IdentifyOpen(FileHandle file, FileIdentity& identity) {
  struct stat info;
  if (::fstat(file.Value(), &info) != 0) return LastError();
  identity = IdentityOf(info);
  return DosError::kNone;
}

SystemError PosixPlatform::Rename(DirectoryHandle directory, std::string_view from, std::string_view to) {
  if (!IsPlainName(from) || !IsPlainName(to)) return DosError::kFileNotFound;
  return RenameWithoutReplacing(directory.Value(), std::string(from).c_str(), std::string(to).c_str(), privileged_);
}

SystemError PosixPlatform::Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) {
  if (!IsPlainName(first) || !IsPlainName(second)) return DosError::kFileNotFound;
  if (::renameat2(directory.Value(), std::string(first).c_str(), directory.Value(), std::string(second).c_str(),
                  RENAME_EXCHANGE) == 0) {
    return DosError::kNone;
  }
  return errno == EINVAL || errno == ENOSYS ? DosError::kInvalidFunction : LastError();
}
