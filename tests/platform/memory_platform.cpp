/*
 * Keeps a DOS disk in memory as a tree of nodes for each drive, together with a clock, arguments,
 * environment and open handles, and offers them through the platform interface. Paths are made
 * absolute first and then walked from the root of their drive to the parent of the last name. Open
 * handles point straight at nodes, so handles on one file share its data but have their own
 * position. File operations first pass through a call counter that lets a test make a chosen call
 * fail.
 */
#include "platform/memory_platform.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/dos_wildcard.h"
#include "text/text_conversions.h"

namespace {

// Splits an absolute path as ExpandDosPath returns it. Empty pieces are dropped, so "C:\MAIL\IN\"
// gives MAIL and IN, and "C:\" gives nothing.
std::vector<std::string> Components(const std::string& absolute) {
  std::vector<std::string> parts;
  std::size_t start = 3;  // after "C:\"
  while (start < absolute.size()) {
    std::size_t end = absolute.find('\\', start);
    if (end == std::string::npos) end = absolute.size();
    if (end > start) parts.push_back(absolute.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

MemoryPlatform::MemoryPlatform() {
  // Drive C exists from the start; lookups that may not create anything find no path on a drive
  // without a root.
  drives_['C'].attributes = kDirectory;
  SetClock(1990, 3, 5, 9, 5, 7);
}

void MemoryPlatform::SetCurrentDirectory(std::string_view path) {
  // Must come before currentDrive_ changes, because a relative path is meant from the old drive
  // and directory.
  const std::string absolute = ExpandDosPath(path, currentDrive_, currentDirectories_[DriveOf(path, currentDrive_)]);
  currentDrive_ = absolute[0];
  AddDirectory(absolute);
  std::string directory = absolute.substr(3);
  // Stored without the drive and without a backslash at either end: "C:\BT\" becomes "BT", and the
  // root becomes an empty string.
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  currentDirectories_[currentDrive_] = directory;
}

// Returns the directory that holds the last part of the path and puts that part into name; whether
// it exists is left to the caller. The result is null for a root, which has no last part, for an
// unknown drive, and when a part on the way is missing or is a file. With create set, the drive
// and missing directories are made, but a file in the way still gives null.
MemoryPlatform::Node* MemoryPlatform::ParentOf(std::string_view path, std::string& name, bool create) {
  const char drive = DriveOf(path, currentDrive_);
  const std::string absolute = ExpandDosPath(path, currentDrive_, currentDirectories_[drive]);
  auto parts = Components(absolute);
  if (create) drives_[drive].attributes = kDirectory;
  auto found = drives_.find(drive);
  if (found == drives_.end() || parts.empty()) return nullptr;
  Node* node = &found->second;
  name = parts.back();
  parts.pop_back();
  for (const std::string& part : parts) {
    auto child = node->children.find(part);
    if (child == node->children.end()) {
      if (!create) return nullptr;
      child = node->children.emplace(part, Node{kDirectory, {}, {}}).first;
    }
    if (!(child->second.attributes & kDirectory)) return nullptr;
    node = &child->second;
  }
  return node;
}

const MemoryPlatform::Node* MemoryPlatform::Find(std::string_view path) const {
  std::string name;
  // ParentOf is not const because it can create nodes. Without create it adds none; at most it
  // notes an empty current directory for the drive, which means the root.
  Node* parent = const_cast<MemoryPlatform*>(this)->ParentOf(path, name);
  if (parent == nullptr) return nullptr;
  const auto child = parent->children.find(name);
  return child == parent->children.end() ? nullptr : &child->second;
}

void MemoryPlatform::AddDirectory(std::string_view path, std::uint8_t attributes) {
  std::string name;
  Node* parent = ParentOf(path, name, true);
  // A directory that already exists keeps its children; only its attributes are replaced.
  if (parent != nullptr) parent->children[name].attributes = attributes | kDirectory;
}

void MemoryPlatform::AddFile(std::string_view path, std::string_view content, std::uint8_t attributes) {
  std::string name;
  Node* parent = ParentOf(path, name, true);
  // Replaces content and attributes of an existing file. The node itself stays in place, so a
  // handle open on it sees the new content.
  parent->children[name] = Node{attributes, std::string(content), {}};
}

bool MemoryPlatform::Exists(std::string_view path) const { return Find(path) != nullptr; }

std::optional<std::string> MemoryPlatform::FileContent(std::string_view path) const {
  const Node* node = Find(path);
  // A missing file and a directory both give no value, while an empty file gives an empty string.
  if (node == nullptr || (node->attributes & kDirectory)) return std::nullopt;
  return node->data;
}

std::vector<std::string> MemoryPlatform::Names(std::string_view directory) const {
  std::vector<std::string> names;
  std::string name;
  // The parent of any name inside the directory is the directory.
  const Node* node = const_cast<MemoryPlatform*>(this)->ParentOf(std::string(directory) + "\\X", name);
  if (node != nullptr) {
    for (const auto& [childName, child] : node->children) names.push_back(childName);
  }
  return names;
}

void MemoryPlatform::SetClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so March 1990 is stored as 90 and 2. timegm
  // and gmtime_r both work in UTC, which keeps the time zone of the host out of the results.
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  clock_ = timegm(&when);
}

std::tm MemoryPlatform::Now() {
  std::tm when{};
  gmtime_r(&clock_, &when);
  // The clock moves on after each reading, so a date followed by a time advances it by two steps,
  // and the time is already one step later than the date.
  clock_ += clockStep_;
  return when;
}

CalendarDate MemoryPlatform::ReadDate() {
  const std::tm when = Now();
  return {static_cast<std::uint16_t>(when.tm_year + 1900), static_cast<std::uint16_t>(when.tm_mon + 1),
          static_cast<std::uint16_t>(when.tm_mday)};
}

TimeOfDay MemoryPlatform::ReadTime() {
  const std::tm when = Now();
  return {static_cast<std::uint16_t>(when.tm_hour), static_cast<std::uint16_t>(when.tm_min),
          static_cast<std::uint16_t>(when.tm_sec)};
}

// nth counts from now, not from the start: after three reads, nth = 2 makes the fifth read fail.
void MemoryPlatform::FailCall(Op op, int nth, DosError error) { failures_.push_back({op, Calls(op) + nth, error}); }

int MemoryPlatform::Calls(Op op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

int MemoryPlatform::OpenHandles() const { return static_cast<int>(handles_.size()); }

// Counts the call even if it fails later for another reason, so an operation must pass here
// exactly once. Entries stay in the list, but since call numbers only grow, each can strike only
// once.
DosError MemoryPlatform::Injected(Op op) {
  const int call = ++calls_[op];
  for (const Failure& failure : failures_) {
    if (failure.op == op && failure.call == call) return failure.error;
  }
  return DosError::kNone;
}

std::string_view MemoryPlatform::Argument(int number) const {
  // Arguments count from 1; a number outside the range gives an empty view.
  return number >= 1 && number <= ArgumentCount() ? std::string_view(arguments_[number - 1]) : std::string_view();
}

std::string_view MemoryPlatform::Environment(std::string_view name) const {
  const auto found = environment_.find(name);
  return found == environment_.end() ? std::string_view() : std::string_view(found->second);
}

bool MemoryPlatform::ExpandPath(std::string_view path, LongText& absolute) const {
  const char drive = DriveOf(path, currentDrive_);
  // Looked up with find because this method is const; a drive without an entry is taken to be at
  // its root.
  const auto directory = currentDirectories_.find(drive);
  const std::string expanded =
      ExpandDosPath(path, currentDrive_, directory == currentDirectories_.end() ? "" : directory->second);
  return absolute.Assign(expanded);
}

DosError MemoryPlatform::SearchFirst(std::string_view pattern, SearchState& search, FoundName& found) {
  // Cleared before anything can fail, so a failed search leaves no names from an earlier one.
  search = SearchState{};
  if (const DosError error = Injected(Op::kSearch); error != DosError::kNone) return error;
  const std::size_t slash = pattern.rfind('\\');
  // The wildcard is the part after the last backslash, or the whole pattern if there is none:
  // "C:\IN\*.RS?" gives "*.RS?". ParentOf is then needed only for the directory.
  const std::string wildcard(slash == std::string_view::npos ? pattern : pattern.substr(slash + 1));
  std::string name;
  Node* parent = ParentOf(std::string(pattern), name);
  if (parent == nullptr) return DosError::kPathNotFound;
  for (const auto& [childName, child] : parent->children) {
    // Read-only files are still found, as this mask leaves them out.
    if (child.attributes & (kDirectory | kHidden | kSystem)) continue;
    if (MatchesWildcard(childName, wildcard)) search.names.push_back(childName);
  }
  if (search.names.empty()) return DosError::kNoMoreFiles;
  // All matches were collected above, so SearchNext works from a fixed list: files created or
  // deleted in the meantime do not change it.
  found.Assign(search.names[search.next++]);
  return DosError::kNone;
}

DosError MemoryPlatform::SearchNext(SearchState& search, FoundName& found) {
  if (const DosError error = Injected(Op::kSearch); error != DosError::kNone) return error;
  if (search.next >= search.names.size()) return DosError::kNoMoreFiles;
  found.Assign(search.names[search.next++]);
  return DosError::kNone;
}

DosError MemoryPlatform::OpenNode(std::string_view path, bool writable, FileHandle& file) {
  if (const DosError error = Injected(Op::kOpen); error != DosError::kNone) return error;
  std::string name;
  Node* parent = ParentOf(path, name);
  if (parent == nullptr) return DosError::kPathNotFound;
  const auto child = parent->children.find(name);
  if (child == parent->children.end()) return DosError::kFileNotFound;
  // A directory cannot be opened at all, and a read-only file only for reading.
  if ((child->second.attributes & kDirectory) || (writable && (child->second.attributes & kReadOnly))) {
    return DosError::kAccessDenied;
  }
  // Numbers only go up and are not used again, so a handle kept after its close is reported as
  // invalid instead of reaching another file.
  file = nextHandle_++;
  handles_[file] = Handle{&child->second, 0, writable};
  return DosError::kNone;
}

DosError MemoryPlatform::Open(std::string_view path, FileHandle& file) { return OpenNode(path, true, file); }

DosError MemoryPlatform::OpenForReading(std::string_view path, FileHandle& file) {
  return OpenNode(path, false, file);
}

DosError MemoryPlatform::CreateNew(std::string_view path, FileHandle& file) {
  if (const DosError error = Injected(Op::kCreate); error != DosError::kNone) return error;
  std::string name;
  Node* parent = ParentOf(path, name);
  if (parent == nullptr) return DosError::kPathNotFound;
  // The name may belong to a file or a directory; either way it is left untouched.
  if (parent->children.count(name)) return DosError::kFileExists;
  Node& node = parent->children[name];
  file = nextHandle_++;
  handles_[file] = Handle{&node, 0, true};
  return DosError::kNone;
}

MemoryPlatform::Handle* MemoryPlatform::HandleOf(FileHandle file) {
  const auto found = handles_.find(file);
  return found == handles_.end() ? nullptr : &found->second;
}

DosError MemoryPlatform::Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) {
  // Set before the failure check, so a failed read reports no bytes.
  got = 0;
  if (const DosError error = Injected(Op::kRead); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  const std::string& data = handle->node->data;
  // A short count is no error: at the end of the file, or after a seek past it, the read succeeds
  // with fewer bytes or none.
  while (got < into.size() && handle->position < data.size()) {
    into[got++] = static_cast<std::uint8_t>(data[handle->position++]);
  }
  return DosError::kNone;
}

DosError MemoryPlatform::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (const DosError error = Injected(Op::kWrite); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  if (!handle->writable) return DosError::kAccessDenied;
  std::string& data = handle->node->data;
  // A write past the end fills the gap with NULs: with 10 bytes of data, 3 bytes written at
  // position 12 give a size of 15, with bytes 10 and 11 set to NUL.
  if (data.size() < handle->position + bytes.size()) data.resize(handle->position + bytes.size(), '\0');
  for (std::uint8_t byte : bytes) data[handle->position++] = static_cast<char>(byte);
  return DosError::kNone;
}

DosError MemoryPlatform::Size(FileHandle file, std::uint32_t& size) {
  if (const DosError error = Injected(Op::kSize); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  size = static_cast<std::uint32_t>(handle->node->data.size());
  return DosError::kNone;
}

DosError MemoryPlatform::Seek(FileHandle file, std::uint32_t offset) {
  if (const DosError error = Injected(Op::kSeek); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  // The position may lie past the end; the file grows only when something is written there.
  handle->position = offset;
  return DosError::kNone;
}

DosError MemoryPlatform::Truncate(FileHandle file, std::uint32_t size) {
  if (const DosError error = Injected(Op::kTruncate); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  // Also lengthens a file, filling it with NULs. The position of the handle does not move.
  handle->node->data.resize(size, '\0');
  return DosError::kNone;
}

DosError MemoryPlatform::Close(FileHandle file) {
  // Counted first but returned last, because the handle has to go in either case; an unknown
  // handle outranks the planned error.
  const DosError injected = Injected(Op::kClose);
  // A failed close still lets the handle go, as on Linux.
  if (handles_.erase(file) == 0) return DosError::kInvalidHandle;
  return injected;
}

DosError MemoryPlatform::Delete(std::string_view path) {
  if (const DosError error = Injected(Op::kDelete); error != DosError::kNone) return error;
  std::string name;
  Node* parent = ParentOf(path, name);
  if (parent == nullptr) return DosError::kPathNotFound;
  const auto child = parent->children.find(name);
  if (child == parent->children.end()) return DosError::kFileNotFound;
  if (child->second.attributes & (kDirectory | kReadOnly)) return DosError::kAccessDenied;
  // Handles hold pointers to nodes, so erasing the node of an open file would leave them dangling.
  for (const auto& [handle, open] : handles_) {
    if (open.node == &child->second) return DosError::kAccessDenied;  // sharing violation
  }
  parent->children.erase(child);
  return DosError::kNone;
}

DosError MemoryPlatform::ReadLine(TextFile& text, LineText& line, bool& atEnd) {
  // Fails a whole line without reading anything. Otherwise the shared reader runs and fetches its
  // bytes through Read, so a failure planned for kRead can surface here as well.
  if (const DosError error = Injected(Op::kLineRead); error != DosError::kNone) {
    line.Clear();
    return error;
  }
  return Platform::ReadLine(text, line, atEnd);
}
