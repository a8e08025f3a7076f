// Every system call of the program is in this file.
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/dos_wildcard.h"
#include "platform/posix_path.h"
#include "text/text_conversions.h"

namespace {

// errno in the MS-DOS convention the logic speaks.
DosError FromErrno(int error) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return DosError::kAccessDenied;
    case EBADF:
      return DosError::kInvalidHandle;
    case EEXIST:
      return DosError::kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskFull;
    case EIO:
      return DosError::kWriteFault;
    default:
      return DosError::kGeneralFailure;
  }
}

DosError LastError() { return FromErrno(errno); }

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

std::string Joined(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Calls visit for every entry of a directory; false when it cannot be read.
template <typename Visit>
bool ForEachEntry(const std::string& directory, Visit visit) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) visit(*entry);
  ::closedir(dir);
  return true;
}

// The entries of a directory, in byte order; false when it cannot be read.
bool ReadEntries(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  if (!ForEachEntry(directory, [&names](const dirent& entry) { names.emplace_back(entry.d_name); })) return false;
  std::sort(names.begin(), names.end());
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void SplitLast(std::string_view path, std::string_view& directory, std::string_view& name) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) {
    directory = {};
    name = path;
  } else {
    directory = path.substr(0, slash == 0 ? 1 : slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

int PosixPlatform::ArgumentCount() const { return argc_ - 1; }

std::string_view PosixPlatform::Argument(int number) const {
  return number >= 1 && number < argc_ ? std::string_view(argv_[number]) : std::string_view();
}

std::string_view PosixPlatform::Environment(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string_view(value) : std::string_view();
}

bool PosixPlatform::ExpandPath(std::string_view path, LongText& absolute) const {
  char current[PATH_MAX];
  if (::getcwd(current, sizeof current) == nullptr) current[0] = '\0';
  return ExpandPosixPath(path, current, absolute);
}

void PosixPlatform::Remember(const std::string& directory, const std::vector<std::string>& names) {
  Listing& listing = listings_[directory];
  listing.clear();
  for (const std::string& name : names) listing[Uppered(name)].push_back(name);
}

void PosixPlatform::Added(const std::string& directory, const std::string& name) {
  const auto listing = listings_.find(directory);
  if (listing == listings_.end()) return;
  std::vector<std::string>& spellings = listing->second[Uppered(name)];
  spellings.insert(std::lower_bound(spellings.begin(), spellings.end(), name), name);
}

void PosixPlatform::Removed(const std::string& directory, const std::string& name) {
  const auto listing = listings_.find(directory);
  if (listing == listings_.end()) return;
  const auto key = listing->second.find(Uppered(name));
  if (key == listing->second.end()) return;
  std::erase(key->second, name);
  if (key->second.empty()) listing->second.erase(key);
}

std::string PosixPlatform::FindEntry(const std::string& directory, std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  for (const std::string& spelling : {std::string(name), Lowered(name), Uppered(name)}) {
    if (EntryExists(Joined(directory, spelling))) return spelling;
  }
  // Spelt in mixed case, or missing: the directory's listing answers. It is
  // read once and then kept up to date by every search of the directory and
  // by this program's own creates and deletes, so that creating a message
  // in a netmail directory of thousands of files reads it once, not twice.
  auto listing = listings_.find(directory);
  if (listing == listings_.end()) {
    std::vector<std::string> names;
    if (!ReadEntries(directory, names)) return {};
    Remember(directory, names);
    listing = listings_.find(directory);
  }
  const auto spellings = listing->second.find(Uppered(name));
  if (spellings == listing->second.end()) return {};
  for (const std::string& spelling : spellings->second) {
    if (EntryExists(Joined(directory, spelling))) return spelling;
  }
  return {};
}

DosError PosixPlatform::ResolveDirectory(std::string_view directory, std::string& real) {
  if (const auto known = resolvedDirectories_.find(directory); known != resolvedDirectories_.end()) {
    real = known->second;
    return DosError::kNone;
  }
  real.clear();
  if (!directory.empty() && IsSeparator(directory.front())) real.push_back('/');
  std::size_t start = 0;
  while (start < directory.size()) {
    std::size_t end = start;
    while (end < directory.size() && !IsSeparator(directory[end])) ++end;
    const std::string_view component = directory.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const std::string entry = FindEntry(real, component);
    if (entry.empty() || !IsDirectory(Joined(real, entry))) return DosError::kPathNotFound;
    real = Joined(real, entry);
  }
  resolvedDirectories_.emplace(std::string(directory), real);
  return DosError::kNone;
}

DosError PosixPlatform::Resolve(std::string_view path, std::string& real, bool& lastExists) {
  std::string_view directory, name;
  SplitLast(path, directory, name);
  std::string realDirectory;
  if (const DosError error = ResolveDirectory(directory, realDirectory); error != DosError::kNone) return error;
  const std::string entry = name.empty() ? std::string() : FindEntry(realDirectory, name);
  lastExists = !entry.empty();
  real = Joined(realDirectory, lastExists ? std::string_view(entry) : name);
  return DosError::kNone;
}

DosError PosixPlatform::SearchFirst(std::string_view pattern, SearchState& search, FoundName& found) {
  search = SearchState{};
  std::string_view directory, wildcard;
  SplitLast(pattern, directory, wildcard);
  std::string real;
  if (ResolveDirectory(directory, real) != DosError::kNone || !IsDirectory(real)) return DosError::kPathNotFound;
  std::vector<std::string> names;
  const bool listed = ForEachEntry(real, [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    names.emplace_back(name);
    if (!MatchesWildcard(name, wildcard)) return;
    // The entry's type saves a stat for every message of a large netmail
    // directory; links and file systems that give no type are asked.
    const bool regular = entry.d_type == DT_REG || ((entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) &&
                                                    IsRegularFile(Joined(real, name)));
    if (regular) search.names.emplace_back(name);
  });
  if (!listed) return DosError::kPathNotFound;
  std::sort(names.begin(), names.end());
  std::sort(search.names.begin(), search.names.end());
  Remember(real, names);
  return SearchNext(search, found);
}

DosError PosixPlatform::SearchNext(SearchState& search, FoundName& found) {
  if (search.next >= search.names.size()) return DosError::kNoMoreFiles;
  found.Assign(search.names[search.next++]);
  return DosError::kNone;
}

DosError PosixPlatform::OpenExisting(std::string_view path, int flags, FileHandle& file) {
  std::string real;
  bool exists = false;
  if (const DosError error = Resolve(path, real, exists); error != DosError::kNone) return error;
  if (!exists) return DosError::kFileNotFound;
  const int fd = ::open(real.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return LastError();
  file = fd;
  return DosError::kNone;
}

DosError PosixPlatform::Open(std::string_view path, FileHandle& file) { return OpenExisting(path, O_RDWR, file); }

DosError PosixPlatform::OpenForReading(std::string_view path, FileHandle& file) {
  return OpenExisting(path, O_RDONLY, file);
}

DosError PosixPlatform::CreateNew(std::string_view path, FileHandle& file) {
  std::string real;
  bool exists = false;
  if (const DosError error = Resolve(path, real, exists); error != DosError::kNone) return error;
  if (exists) return DosError::kFileExists;
  std::string_view directory, name;
  SplitLast(real, directory, name);
  const std::string realDirectory(directory);
  const std::string lowered = Lowered(name);
  const int fd = ::open(Joined(realDirectory, lowered).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return LastError();
  Added(realDirectory, lowered);
  file = fd;
  return DosError::kNone;
}

DosError PosixPlatform::Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t count = ::read(file, into.data() + got, into.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno == EIO ? DosError::kReadFault : LastError();
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return LastError();
    if (count == 0) return DosError::kWriteFault;
    done += static_cast<std::size_t>(count);
  }
  return DosError::kNone;
}

DosError PosixPlatform::Size(FileHandle file, std::uint32_t& size) {
  struct stat info;
  if (::fstat(file, &info) != 0) return LastError();
  if (info.st_size > static_cast<off_t>(UINT32_MAX)) return DosError::kGeneralFailure;
  size = static_cast<std::uint32_t>(info.st_size);
  return DosError::kNone;
}

DosError PosixPlatform::Seek(FileHandle file, std::uint32_t offset) {
  return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0 ? LastError() : DosError::kNone;
}

DosError PosixPlatform::Truncate(FileHandle file, std::uint32_t size) {
  return ::ftruncate(file, static_cast<off_t>(size)) != 0 ? LastError() : DosError::kNone;
}

DosError PosixPlatform::Close(FileHandle file) { return ::close(file) != 0 ? LastError() : DosError::kNone; }

DosError PosixPlatform::Delete(std::string_view path) {
  std::string real;
  bool exists = false;
  if (const DosError error = Resolve(path, real, exists); error != DosError::kNone) return error;
  if (!exists) return DosError::kFileNotFound;
  if (::unlink(real.c_str()) != 0) return LastError();
  std::string_view directory, name;
  SplitLast(real, directory, name);
  Removed(std::string(directory), std::string(name));
  return DosError::kNone;
}

CalendarDate PosixPlatform::ReadDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday)};
}

TimeOfDay PosixPlatform::ReadTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // A leap second reads as the last ordinary one.
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec)};
}

void PosixPlatform::WriteOutput(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}
