// Every Win32 call of the program is in this file.
#include "platform/windows_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/dos_names.h"
#include "platform/dos_wildcard.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kLockName = ".vq-lock";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A Win32 error code in the MS-DOS convention the logic speaks; most of
// them are MS-DOS's own numbers. ioFault is what a device error stands
// for: a read fault while reading, a write fault otherwise.
DosError DosMeaning(DWORD error, DosError ioFault) {
  switch (error) {
    case ERROR_SUCCESS:
      return DosError::kNone;
    case ERROR_FILE_NOT_FOUND:
      return DosError::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return DosError::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DosError::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:  // a link that leads round in a circle
      return DosError::kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return DosError::kInvalidHandle;
    case ERROR_NO_MORE_FILES:
      return DosError::kNoMoreFiles;
    case ERROR_LOCK_VIOLATION:
      return DosError::kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return DosError::kDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return DosError::kFileExists;
    case ERROR_WRITE_FAULT:
      return DosError::kWriteFault;
    case ERROR_READ_FAULT:
      return DosError::kReadFault;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
      return ioFault;
    default:
      return DosError::kGeneralFailure;
  }
}

// A Win32 error code with its meaning.
SystemError FromWin32(DWORD error, DosError ioFault = DosError::kWriteFault) {
  return error == ERROR_SUCCESS ? SystemError() : SystemError::Windows(DosMeaning(error, ioFault), error);
}

SystemError LastError(DosError ioFault = DosError::kWriteFault) { return FromWin32(::GetLastError(), ioFault); }

// A handle used inside one operation, closed when it ends.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (IsOpen()) ::CloseHandle(handle_);
  }

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// A search, closed when it ends.
class ScopedFind {
 public:
  ScopedFind(const std::string& pattern, WIN32_FIND_DATAA& data)
      : find_(::FindFirstFileExA(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0)) {}
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  ~ScopedFind() {
    if (IsOpen()) ::FindClose(find_);
  }

  bool IsOpen() const { return find_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return find_; }

 private:
  HANDLE find_;
};

// A name that stands for one entry of a directory: no path, no wildcard,
// no stream, no device.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || IsDeviceName(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
  });
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += name;
  return path;
}

// The absolute form of a path by the system's rules: its drive's current
// directory for a drive-relative one, "\" for "/". False when there is
// none (a path with a NUL, a drive that is gone).
bool FullPath(std::string_view path, std::string& full) {
  const std::string given = path.empty() ? std::string(".") : std::string(path);
  if (given.find('\0') != std::string::npos) return false;
  full.assign(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameA(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return false;
    if (length < full.size()) {
      full.resize(length);
      return true;
    }
    full.assign(length, '\0');
  }
}

bool IsRegularAttributes(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Whether an open handle is of a file on a disk, not a directory or a
// device.
SystemError CheckRegular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, DosError notRegular) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return notRegular;
  if (!::GetFileInformationByHandle(handle, &info)) return LastError(DosError::kReadFault);
  return IsRegularAttributes(info.dwFileAttributes) ? DosError::kNone : notRegular;
}

// A regular file of a path, opened as asked, never through a reparse point
// (a symbolic link or a junction): kAccessDenied for anything else. handle
// is the caller's on success.
SystemError OpenRegularNotThroughLink(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                                      DWORD attributes, HANDLE& handle, BY_HANDLE_FILE_INFORMATION& info) {
  ScopedHandle opened(::CreateFileA(path.c_str(), access, share, nullptr, disposition,
                                    attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.IsOpen()) return LastError();
  if (const SystemError error = CheckRegular(opened.Get(), info, DosError::kAccessDenied); error != DosError::kNone)
    return error;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return DosError::kAccessDenied;
  handle = opened.Release();
  return DosError::kNone;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // The last write counts 100-nanosecond ticks from 1601.
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  const std::uint64_t written =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
          (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>(written / kTicksPerSecond),
          static_cast<std::uint32_t>(written % kTicksPerSecond * 100),
          0,
          0,
          info.nNumberOfLinks};
}

// What a symbolic link leads to, followed to its end.
EntryKind KindOfLinkTarget(const std::string& path) {
  const ScopedHandle target(::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.IsOpen() || ::GetFileType(target.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(target.Get(), &info))
    return EntryKind::kOther;  // leads nowhere, or round in a circle
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  return IsRegularAttributes(info.dwFileAttributes) ? EntryKind::kRegularFile : EntryKind::kOther;
}

// What a found entry stands for, a symbolic link followed; other reparse
// points (junctions, cloud placeholders) are something else.
EntryKind KindOfFound(const WIN32_FIND_DATAA& data, const std::string& path) {
  const DWORD attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ? KindOfLinkTarget(path) : EntryKind::kOther;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  return IsRegularAttributes(attributes) ? EntryKind::kRegularFile : EntryKind::kOther;
}

// The 8.3 name a found entry has, empty for a long name: as on Linux only a
// name that is 8.3 itself counts, since a long name's alias (RESPON~1.RSP
// for response.rspx) would make a response of a file that is none.
std::string_view ShortNameOf(const WIN32_FIND_DATAA& data) {
  const std::string_view name = data.cFileName;
  return IsShortName(name) ? name : std::string_view();
}

// Calls visit for every entry of a directory but "." and "..".
// kReadFault when the listing fails part-way.
template <typename Visit>
SystemError ForEachEntry(const std::string& directory, std::string_view pattern, Visit visit) {
  WIN32_FIND_DATAA data;
  const ScopedFind find(Joined(directory, pattern), data);
  if (!find.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return DosError::kNone;
    return FromWin32(error).Meaning(DosError::kReadFault);
  }
  do {
    const std::string_view name = data.cFileName;
    if (name != "." && name != "..") visit(data);
  } while (::FindNextFileA(find.Get(), &data));
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? DosError::kNone : FromWin32(error).Meaning(DosError::kReadFault);
}

static_assert(sizeof(LARGE_INTEGER) == sizeof(std::int64_t), "64-bit file offsets");

bool FitsOffset(std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());
}

}  // namespace

WindowsPlatform::WindowsPlatform(int argc, const char* const* argv)
    : SystemPlatform(argc, argv, static_cast<std::uint32_t>(::GetCurrentProcessId())) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (char* block = ::GetEnvironmentStringsA()) {
    char* end = block;
    while (*end != '\0') end += std::char_traits<char>::length(end) + 1;
    environment_.assign(block, static_cast<std::size_t>(end - block));
    ::FreeEnvironmentStringsA(block);
  }
}

WindowsPlatform::~WindowsPlatform() {
  for (const OpenedFile& file : files_) {
    if (file.handle) ::CloseHandle(file.handle);
  }
  for (const OpenedDirectory& directory : directories_) {
    if (directory.lock) ::CloseHandle(directory.lock);
    if (directory.handle) ::CloseHandle(directory.handle);
  }
}

std::string_view WindowsPlatform::Environment(std::string_view name) const {
  const std::string_view block = environment_;
  for (std::size_t start = 0; start < block.size();) {
    std::size_t end = block.find('\0', start);
    if (end == block.npos) end = block.size();
    const std::string_view entry = block.substr(start, end - start);
    // Windows keeps the letter case of a variable's name but ignores it.
    if (entry.size() > name.size() && EqualIgnoringCase(entry.substr(0, name.size()), name) &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
    start = end + 1;
  }
  return {};
}

bool WindowsPlatform::IsSeparator(char c) const { return c == '\\' || c == '/'; }

bool WindowsPlatform::ExpandPath(std::string_view path, LongText& absolute) const {
  std::string full;
  if (!FullPath(path, full)) return false;
  absolute.Clear();
  bool fits = true;
  for (char c : full) fits = absolute.Append(UpperAscii(c)) && fits;
  return fits;
}

SystemError WindowsPlatform::OpenDirectory(std::string_view path, DirectoryHandle& directory) {
  std::string full;
  if (path.empty() || !FullPath(path, full)) return DosError::kPathNotFound;
  const DWORD attributes = ::GetFileAttributesA(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const SystemError error = LastError();
    return error == DosError::kFileNotFound ? error.Meaning(DosError::kPathNotFound) : error;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DosError::kPathNotFound;
  // Not shared for deletion: the directory stays where its path says.
  ScopedHandle handle(::CreateFileA(full.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsOpen()) {
    const SystemError error = LastError();
    return error == DosError::kFileNotFound ? error.Meaning(DosError::kPathNotFound) : error;
  }
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  const auto free = std::find_if(directories_.begin(), directories_.end(),
                                 [](const OpenedDirectory& opened) { return opened.handle == nullptr; });
  OpenedDirectory opened{std::move(full), handle.Release(), nullptr};
  if (free != directories_.end()) {
    *free = std::move(opened);
    directory = DirectoryHandle(static_cast<int>(free - directories_.begin()));
  } else {
    directories_.push_back(std::move(opened));
    directory = DirectoryHandle(static_cast<int>(directories_.size() - 1));
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::CloseDirectory(DirectoryHandle directory) {
  std::string path;
  if (!PathIn(directory, {}, path)) return DosError::kInvalidHandle;
  OpenedDirectory& opened = directories_[static_cast<std::size_t>(directory.Value())];
  // The lock file goes as its handle closes.
  const bool unlocked = !opened.lock || ::CloseHandle(opened.lock);
  const bool closed = ::CloseHandle(opened.handle);
  opened = OpenedDirectory{};
  return unlocked && closed ? DosError::kNone : LastError();
}

std::string_view WindowsPlatform::LockFileName() const { return kLockName; }

SystemError WindowsPlatform::TryLockDirectory(DirectoryHandle directory) {
  std::string path;
  if (!PathIn(directory, kLockName, path)) return DosError::kInvalidHandle;
  OpenedDirectory& opened = directories_[static_cast<std::size_t>(directory.Value())];
  if (opened.lock) return DosError::kNone;
  // Another run's handle forbids any sharing. The file of a run that just
  // ended may be refused for a moment while its delete is pending; a
  // refusal that lasts is something else (a directory of the name,
  // another account's file) and no run will ever let it go.
  constexpr int kPendingDeleteTries = 50;
  for (int attempt = 0;; ++attempt) {
    const HANDLE lock = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      opened.lock = lock;
      return DosError::kNone;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return FromWin32(error).Meaning(DosError::kLockViolation);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool maybePending = error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                              !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    if (!maybePending || attempt == kPendingDeleteTries) return FromWin32(error);
    Pause(20);
  }
}

SystemError WindowsPlatform::SyncDirectory(DirectoryHandle directory) {
  // Every change the logic makes to a directory is durable when it
  // returns (see the class comment).
  std::string path;
  return PathIn(directory, {}, path) ? DosError::kNone : DosError::kInvalidHandle;
}

SystemError WindowsPlatform::ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) {
  std::string path;
  if (!PathIn(directory, {}, path)) return DosError::kInvalidHandle;
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_DEVICE;
  const std::string_view hidden = visit.HiddenPrefix();
  // The system's own wildcards differ from MS-DOS's: everything is listed
  // and matched here.
  return ForEachEntry(path, "*", [&](const WIN32_FIND_DATAA& data) {
    const std::string_view longName = data.cFileName;
    if (!hidden.empty() && longName.size() > hidden.size() &&
        EqualIgnoringCase(longName.substr(0, hidden.size()), hidden)) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) visit.FoundHidden(longName, false);
      return;
    }
    if ((data.dwFileAttributes & kLeftOut) != 0 || IsTemporaryFileName(data.cFileName)) return;
    const std::string_view name = ShortNameOf(data);
    if (!IsDosFileName(name) || !MatchesWildcard(name, wildcard)) return;
    if (IsDeviceName(name)) {
      visit.FoundDevice(name);
      return;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        KindOfFound(data, Joined(path, name)) != EntryKind::kRegularFile)
      return;
    visit.Found(name);
  });
}

SystemError WindowsPlatform::FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real,
                                       EntryKind& kind) {
  kind = EntryKind::kMissing;
  std::string path;
  if (name.size() > FoundName::kMax) return DosError::kFileNotFound;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  real.Assign(name);
  WIN32_FIND_DATAA data;
  const ScopedFind find(path, data);
  if (!find.IsOpen()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? DosError::kNone : FromWin32(error, DosError::kReadFault);
  }
  kind = KindOfFound(data, path);
  // The name may have matched the entry's long name or its short alias.
  for (const std::string_view spelling : {std::string_view(data.cFileName), std::string_view(data.cAlternateFileName)}) {
    if (EqualIgnoringCase(spelling, name)) {
      real.Assign(spelling);
      break;
    }
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::RemoveStaleTemporaries(DirectoryHandle directory) {
  std::string path;
  if (!PathIn(directory, {}, path)) return DosError::kInvalidHandle;
  std::vector<TemporaryName> found;
  const SystemError listed = ForEachEntry(path, ".vq-*.tmp", [&found](const WIN32_FIND_DATAA& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryFileName(data.cFileName))
      found.emplace_back(std::string_view(data.cFileName));
  });
  if (listed != DosError::kNone) return listed;
  for (const TemporaryName& temporary : found) {
    // Opens only when no one else has it open, and takes it away on close.
    const HANDLE stale = ::CreateFileA(Joined(path, temporary.View()).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (stale != INVALID_HANDLE_VALUE && !::CloseHandle(stale)) return LastError();
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                                      FileIdentity& identity) {
  std::string path;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  // Shared every way: a mailer still writing a response is not disturbed,
  // and the identity shows what it changed.
  ScopedHandle opened(::CreateFileA(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!opened.IsOpen()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (const SystemError error = CheckRegular(opened.Get(), info, DosError::kAccessDenied); error != DosError::kNone)
    return error;
  identity = IdentityOf(info);
  file = AddFile(opened.Release(), info.dwVolumeSerialNumber);
  return DosError::kNone;
}

SystemError WindowsPlatform::OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                          FileIdentity& identity) {
  std::string path;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  // Write access is not shared: a mailer that still has the response open
  // for writing makes this fail, and none can open it so while the run
  // holds it. Delete access is asked for, so that a reader that does not
  // share deletion (the C runtime's fopen) makes this fail too, before
  // anything is written, rather than the claim after the message; it is
  // shared, so that the claim's rename works while this handle is open.
  HANDLE opened = nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (const SystemError error =
          OpenRegularNotThroughLink(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, opened, info);
      error != DosError::kNone) {
    // Another process has it open: that passes, unlike a refusal.
    const bool shared = error.Origin() == SystemError::Source::kWindows && error.Code() == ERROR_SHARING_VIOLATION;
    return shared ? error.Meaning(DosError::kLockViolation) : error;
  }
  // A read-only file could never be deleted. Windows refuses its open for
  // writing; a process that may write the file underneath (Wine as root)
  // gets it all the same.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    ::CloseHandle(opened);
    return FromWin32(ERROR_ACCESS_DENIED);
  }
  identity = IdentityOf(info);
  file = AddFile(opened, info.dwVolumeSerialNumber);
  return DosError::kNone;
}

SystemError WindowsPlatform::OpenForReading(std::string_view path, FileHandle& file) {
  if (path.empty() || path.find('\0') != path.npos || IsSeparator(path.back())) return DosError::kFileNotFound;
  ScopedHandle opened(::CreateFileA(std::string(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  // Whatever keeps it from being read, it counts as missing; the reason is
  // the system's.
  if (!opened.IsOpen()) return LastError().Meaning(DosError::kFileNotFound);
  BY_HANDLE_FILE_INFORMATION info;
  if (const SystemError error = CheckRegular(opened.Get(), info, DosError::kFileNotFound); error != DosError::kNone)
    return error.Meaning(DosError::kFileNotFound);
  file = AddFile(opened.Release());
  return DosError::kNone;
}

SystemError WindowsPlatform::OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                            bool& created) {
  created = false;
  std::string path;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  HANDLE opened = nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  // The one that is there, else a new one: which it was is known for sure.
  SystemError error = DosError::kFileNotFound;
  for (int tries = 0; tries < 3 && error == DosError::kFileNotFound; ++tries) {
    error = OpenRegularNotThroughLink(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, opened, info);
    if (error != DosError::kFileNotFound) break;
    error = OpenRegularNotThroughLink(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, opened, info);
    created = error == DosError::kNone;
    if (error == DosError::kFileExists) error = DosError::kFileNotFound;
  }
  if (error != DosError::kNone) return error;
  if (info.nNumberOfLinks > 1) {
    (void)::CloseHandle(opened);
    return SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kMoreThanOneLink);
  }
  file = AddFile(opened);
  return DosError::kNone;
}

SystemError WindowsPlatform::TryLockFile(FileHandle file) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  OVERLAPPED where{};
  where.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return DosError::kNone;
  }
  return LastError();
}

SystemError WindowsPlatform::CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name,
                                              FileHandle& file) {
  std::string path;
  if (!PathIn(directory, name.View(), path)) return DosError::kInvalidHandle;
  // Room for the handle is made first: once the file is there, nothing
  // can fail.
  files_.reserve(files_.size() + 1);
  const HANDLE created = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (created == INVALID_HANDLE_VALUE) return LastError();
  file = AddFile(created);
  return DosError::kNone;
}

SystemError WindowsPlatform::Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  while (got < into.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1u << 30));
    DWORD count = 0;
    if (!::ReadFile(handle, into.data() + got, want, &count, nullptr)) return LastError(DosError::kReadFault);
    if (count == 0) break;
    got += count;
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD count = 0;
    if (!::WriteFile(handle, bytes.data() + done, want, &count, nullptr)) return LastError();
    if (count == 0) return DosError::kWriteFault;
    done += count;
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::Seek(FileHandle file, std::uint64_t offset) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  if (!FitsOffset(offset)) return DosError::kDiskFull;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ? DosError::kNone : LastError();
}

// The offset goes in the OVERLAPPED; on a handle opened without
// FILE_FLAG_OVERLAPPED the write still completes before WriteFile returns.
SystemError WindowsPlatform::WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!FitsOffset(offset + done)) return DosError::kDiskFull;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD count = 0;
    if (!::WriteFile(handle, bytes.data() + done, want, &count, &at)) return LastError();
    if (count == 0) return DosError::kWriteFault;
    done += count;
  }
  return DosError::kNone;
}

SystemError WindowsPlatform::Truncate(FileHandle file, std::uint64_t size) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  if (!FitsOffset(size)) return DosError::kDiskFull;
  // Sets the size without moving the file pointer, as ftruncate does.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? DosError::kNone : LastError();
}

SystemError WindowsPlatform::Sync(FileHandle file) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  return ::FlushFileBuffers(handle) ? DosError::kNone : LastError();
}

// Windows has no such thing: each file is flushed by itself.
SystemError WindowsPlatform::Close(FileHandle file) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  files_[static_cast<std::size_t>(file.Value())] = OpenedFile{};
  return ::CloseHandle(handle) ? DosError::kNone : LastError();
}

SystemError WindowsPlatform::MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                                           bool replace) {
  std::string from, to;
  if (const SystemError error = EntryPaths(directory, temporary, from, name, to); error != DosError::kNone) return error;
  // Attributes are not shared or locked: this works while the temporary
  // is open. A message must not stay hidden under its own name.
  if (!::SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_ARCHIVE)) return LastError();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExA(from.c_str(), to.c_str(), flags) ? DosError::kNone : LastError();
}

SystemError WindowsPlatform::Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) {
  std::string path;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  const ScopedHandle opened(
      ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!opened.IsOpen()) return LastError(DosError::kReadFault);
  BY_HANDLE_FILE_INFORMATION info;
  if (const SystemError error = CheckRegular(opened.Get(), info, DosError::kAccessDenied); error != DosError::kNone)
    return error;
  identity = IdentityOf(info);
  return DosError::kNone;
}

SystemError WindowsPlatform::Delete(DirectoryHandle directory, std::string_view name) {
  std::string path;
  if (const SystemError error = EntryPath(directory, name, path); error != DosError::kNone) return error;
  return ::DeleteFileA(path.c_str()) ? DosError::kNone : LastError();
}

// The file system's access lists are the judge: a refused delete is
// reported where it happens.
SystemError WindowsPlatform::CheckDeletable(DirectoryHandle directory) {
  std::string path;
  return PathIn(directory, {}, path) ? DosError::kNone : DosError::kInvalidHandle;
}

// The sharing mode of OpenResponse does what a lease does elsewhere.
SystemError WindowsPlatform::TakeLease(FileHandle file) {
  return FileOf(file) ? DosError::kInvalidFunction : DosError::kInvalidHandle;
}

SystemError WindowsPlatform::LeaseHeld(FileHandle file, bool& held) {
  held = false;
  return FileOf(file) ? DosError::kNone : DosError::kInvalidHandle;
}

SystemError WindowsPlatform::IdentifyOpen(FileHandle file, FileIdentity& identity) {
  const HANDLE handle = FileOf(file);
  if (!handle) return DosError::kInvalidHandle;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return LastError(DosError::kReadFault);
  // An open file stays on its volume. Wine answers 0 for the volume of a
  // file renamed by name while open (a claimed response): the serial it had
  // when opened stands.
  info.dwVolumeSerialNumber = files_[static_cast<std::size_t>(file.Value())].volume;
  identity = IdentityOf(info);
  return DosError::kNone;
}

SystemError WindowsPlatform::Rename(DirectoryHandle directory, std::string_view from, std::string_view to) {
  std::string source, target;
  if (const SystemError error = EntryPaths(directory, from, source, to, target); error != DosError::kNone) return error;
  return ::MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? DosError::kNone : LastError();
}

SystemError WindowsPlatform::Exchange(DirectoryHandle directory, std::string_view, std::string_view) {
  std::string path;
  return PathIn(directory, {}, path) ? DosError::kInvalidFunction : DosError::kInvalidHandle;
}

CalendarDate WindowsPlatform::ReadDate() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay};
}

TimeOfDay WindowsPlatform::ReadTime() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond};
}

namespace {

void WriteConsole(DWORD which, std::string_view text) {
  const HANDLE console = ::GetStdHandle(which);
  if (console == nullptr || console == INVALID_HANDLE_VALUE) return;
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD count = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
    if (!::WriteFile(console, text.data() + done, want, &count, nullptr) || count == 0) return;
    done += count;
  }
}

}  // namespace

void WindowsPlatform::WriteOutput(std::string_view text) { WriteConsole(STD_OUTPUT_HANDLE, text); }

void WindowsPlatform::WriteErrorOutput(std::string_view text) { WriteConsole(STD_ERROR_HANDLE, text); }

std::int64_t WindowsPlatform::MonotonicMilliseconds() { return static_cast<std::int64_t>(::GetTickCount64()); }

void WindowsPlatform::Pause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

SystemError WindowsPlatform::EntryPath(DirectoryHandle directory, std::string_view name, std::string& path) const {
  if (!IsPlainName(name)) return DosError::kFileNotFound;
  return PathIn(directory, name, path) ? DosError::kNone : DosError::kInvalidHandle;
}

SystemError WindowsPlatform::EntryPaths(DirectoryHandle directory, std::string_view first, std::string& firstPath,
                                        std::string_view second, std::string& secondPath) const {
  if (!IsPlainName(first) || !IsPlainName(second)) return DosError::kFileNotFound;
  const bool open = PathIn(directory, first, firstPath) && PathIn(directory, second, secondPath);
  return open ? DosError::kNone : DosError::kInvalidHandle;
}

bool WindowsPlatform::PathIn(DirectoryHandle directory, std::string_view name, std::string& path) const {
  const auto index = static_cast<std::size_t>(directory.Value());
  if (!directory.IsOpen() || index >= directories_.size() || !directories_[index].handle) return false;
  path = name.empty() ? directories_[index].path : Joined(directories_[index].path, name);
  return true;
}

FileHandle WindowsPlatform::AddFile(Win32Handle handle, std::uint32_t volume) {
  const auto free =
      std::find_if(files_.begin(), files_.end(), [](const OpenedFile& opened) { return opened.handle == nullptr; });
  if (free != files_.end()) {
    *free = OpenedFile{handle, volume};
    return FileHandle(static_cast<int>(free - files_.begin()));
  }
  files_.push_back(OpenedFile{handle, volume});
  return FileHandle(static_cast<int>(files_.size() - 1));
}

WindowsPlatform::Win32Handle WindowsPlatform::FileOf(FileHandle file) const {
  const auto index = static_cast<std::size_t>(file.Value());
  return file.IsOpen() && index < files_.size() ? files_[index].handle : nullptr;
}
