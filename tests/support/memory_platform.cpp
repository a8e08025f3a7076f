/*
 * Simulates a DOS file system, clock, argument list and handle table in memory, so that callers
 * can meet failures, locks and crashes on demand. Names lead to numbered inodes, 0 meaning none,
 * and an inode keeps its content and directory entries twice: live and durable. Most file
 * operations pass through Called first, which counts them and may fail them or throw, and then
 * look up their handle and work on the live side. Sync and SyncDirectory copy live to durable, and
 * Crash falls back on the durable side. Once a crash has struck, operations that go through Called
 * keep failing until Crash is called.
 */
#include "support/memory_platform.h"

#include <algorithm>

#include "support/dos_path.h"
#include "platform/dos_wildcard.h"
#include "text/text_conversions.h"

namespace {

// CreateTemporary begins its names with this and RemoveStaleTemporaries recognises them by it, so
// both must use the same text.
constexpr std::string_view kTemporaryStart = ".VQ";

// Expects a path that is already expanded. Empty pieces are dropped, so a doubled or trailing
// backslash does no harm: "C:\BT\INBOUND" gives "BT" and "INBOUND", and "C:\" gives an empty list.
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

// Directory entries are keyed by upper-case names, so a name from a caller must pass through here
// before it is looked up or stored.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// Days since 1 January 1970 of a civil date, and back; the proleptic
// Gregorian calendar, without the C library.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year.
  year -= month <= 2;
  // Division truncates towards zero, so a negative year is shifted first to round down: -1 gives
  // -400 / 400 = era -1, and year 399 of that era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // March is month 0 here. (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 61 for May (m = 2).
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
  // For that January day era is 4 and dayOfEra 135080, so the sum is 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  // Rounds down for days before the epoch too, which keeps dayOfEra between 0 and 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. The last day of an era shows why each term is
  // needed: (146096 - 100 + 4 - 1) / 365 is 399, where the plain division would give 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The inverse of the month formula above: day 306 gives 1532 / 153 = 10, which is January
  // counted from March.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February go back to the following civil year, undoing the shift made in
  // DaysFromCivil.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// Whole days since 1970 of a clock in seconds, also before it.
std::int64_t FloorDays(std::int64_t seconds) { return (seconds >= 0 ? seconds : seconds - 86399) / 86400; }

}  // namespace

// Starts with an empty drive C and a fixed time, so that runs repeat exactly. Other drives appear
// when something is added on them.
MemoryPlatform::MemoryPlatform() {
  drives_['C'] = NewInode(kDirectory);
  SetClock(1990, 3, 5, 9, 5, 7);
}

// Numbers only rise and nothing here removes an inode, so a handle stays usable after its file has
// lost its name. Callers read 0 as "not found", so the numbering must not begin there.
MemoryPlatform::InodeId MemoryPlatform::NewInode(std::uint8_t attributes) {
  const InodeId id = nextInode_++;
  inodes_[id].attributes = attributes;
  return id;
}

// Makes the directory if it is missing and switches the drive as well. What is stored is the form
// ExpandDosPath takes: no drive, no backslash at either end, and an empty string for the root.
void MemoryPlatform::SetCurrentDirectory(std::string_view path) {
  const std::string absolute = ExpandDosPath(path, currentDrive_, currentDirectories_[DriveOf(path, currentDrive_)]);
  currentDrive_ = absolute[0];
  AddDirectory(absolute);
  std::string directory = absolute.substr(3);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  currentDirectories_[currentDrive_] = directory;
}

// Returns 0 both for an unknown directory and for a name it does not hold; the case of the name
// does not matter.
MemoryPlatform::InodeId MemoryPlatform::Child(InodeId directory, std::string_view name) const {
  const auto found = inodes_.find(directory);
  if (found == inodes_.end()) return 0;
  const auto child = found->second.entries.find(Upper(name));
  return child == found->second.entries.end() ? 0 : child->second;
}

// Lets a single entry survive a power cut without publishing the directory's other unsynced
// changes, as SyncDirectory would. The name must already be a live entry in upper case, because
// the lookup would otherwise insert an empty one.
void MemoryPlatform::MakeDurable(InodeId directory, const std::string& name) {
  Inode& parent = inodes_[directory];
  parent.durableEntries[name] = parent.entries[name];
}

// Walks from the drive's root to the directory that holds the last component and hands that
// component back in name, whether or not it exists. "C:\BT\INBOUND\A.PKT" gives the inode of
// INBOUND and "A.PKT". The result is 0 for a root itself, for a file in the middle of the path
// and, unless create is set, for a missing drive or directory.
MemoryPlatform::InodeId MemoryPlatform::ParentOf(std::string_view path, std::string& name, bool create) {
  const char drive = DriveOf(path, currentDrive_);
  const std::string absolute = ExpandDosPath(path, currentDrive_, currentDirectories_[drive]);
  auto parts = Components(absolute);
  // Comes before the test for an empty path, so that adding just a root still makes its drive.
  if (create && !drives_.count(drive)) drives_[drive] = NewInode(kDirectory);
  const auto found = drives_.find(drive);
  if (found == drives_.end() || parts.empty()) return 0;
  InodeId node = found->second;
  name = parts.back();
  parts.pop_back();
  for (const std::string& part : parts) {
    InodeId child = Child(node, part);
    if (child == 0) {
      if (!create) return 0;
      child = NewInode(kDirectory);
      inodes_[node].entries[part] = child;
      // Directories made on the way count as having been there all along, so a power cut does not
      // take them.
      MakeDurable(node, part);
    }
    if (!(inodes_[child].attributes & kDirectory)) return 0;
    node = child;
  }
  return node;
}

// The cast is needed because ParentOf can create; without that flag it makes no drive or inode. A
// drive's root has no parent and so gives 0 here; DirectoryAt reaches it.
MemoryPlatform::InodeId MemoryPlatform::Find(std::string_view path) const {
  std::string name;
  const InodeId parent = const_cast<MemoryPlatform*>(this)->ParentOf(path, name);
  return parent == 0 ? 0 : Child(parent, name);
}

// A directory that already exists keeps its entries and only takes the new attributes. The
// directory bit is added whatever the caller passes.
void MemoryPlatform::AddDirectory(std::string_view path, std::uint8_t attributes) {
  std::string name;
  const InodeId parent = ParentOf(path, name, true);
  if (parent == 0) return;
  InodeId child = Child(parent, name);
  if (child == 0) {
    child = NewInode(kDirectory);
    inodes_[parent].entries[name] = child;
    MakeDurable(parent, name);
  }
  inodes_[child].attributes = attributes | kDirectory;
}

// Sets a file up as if it had long been on disk: content and name are both durable. A name already
// in use gets a new inode, so handles open on the old file go on seeing the old content.
void MemoryPlatform::AddFile(std::string_view path, std::string_view content, std::uint8_t attributes) {
  std::string name;
  const InodeId parent = ParentOf(path, name, true);
  const InodeId file = NewInode(attributes);
  inodes_[file].data = inodes_[file].durableData = std::string(content);
  // Stamps come from a counter and not from the clock, so two changes within the same second still
  // get different values.
  inodes_[file].modified = inodes_[file].changed = ++changeCount_;
  inodes_[parent].entries[name] = file;
  MakeDurable(parent, name);
}

// Leaves modified as it was and moves only changed, so new content of the same length shows in
// nothing but that one field of the identity.
void MemoryPlatform::RewriteKeepingTime(std::string_view path, std::string_view content) {
  const InodeId file = Find(path);
  if (file == 0) return;
  inodes_[file].data = inodes_[file].durableData = std::string(content);
  inodes_[file].changed = ++changeCount_;
}

// Stands for a change by another program: it bypasses Called, so it is not counted and cannot
// fail. The whole live content becomes durable, including earlier writes that were never synced.
void MemoryPlatform::AppendToFile(std::string_view path, std::string_view more) {
  const InodeId file = Find(path);
  if (file == 0) return;
  inodes_[file].data += more;
  inodes_[file].durableData = inodes_[file].data;
  inodes_[file].modified = inodes_[file].changed = ++changeCount_;
}

bool MemoryPlatform::Exists(std::string_view path) const { return Find(path) != 0; }

// Gives the live content, synced or not. An empty file gives an empty string, while a missing one
// or a directory gives no value.
std::optional<std::string> MemoryPlatform::FileContent(std::string_view path) const {
  const InodeId file = Find(path);
  if (file == 0 || (inodes_.at(file).attributes & kDirectory)) return std::nullopt;
  return inodes_.at(file).data;
}

// Unlike Find, this also reaches a drive's root: "C:" becomes "C:\X", whose parent is the root.
MemoryPlatform::InodeId MemoryPlatform::DirectoryAt(std::string_view directory) const {
  std::string name;
  // The parent of any name inside the directory is the directory.
  return const_cast<MemoryPlatform*>(this)->ParentOf(std::string(directory) + "\\X", name);
}

// Lists live entries of every kind, hidden files and subdirectories included. A missing directory
// looks the same as an empty one.
std::vector<std::string> MemoryPlatform::Names(std::string_view directory) const {
  std::vector<std::string> names;
  const InodeId node = DirectoryAt(directory);
  if (node != 0) {
    for (const auto& [childName, child] : inodes_.at(node).entries) names.push_back(childName);
  }
  return names;
}

// Counts the ListMatches calls that got as far as this directory; calls failed by Called are left
// out.
int MemoryPlatform::Listings(std::string_view directory) const {
  const InodeId node = DirectoryAt(directory);
  return node == 0 ? 0 : inodes_.at(node).listings;
}

void MemoryPlatform::SetClock(int year, int month, int day, int hour, int minute, int second) {
  clock_ = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Returns the time before the step is added. ReadDate and ReadTime each use up one reading, so
// with a step of 1 at 23:59:59 the date is still the old day and the time read next is 00:00:00.
std::int64_t MemoryPlatform::Now() {
  const std::int64_t now = clock_;
  clock_ += clockStep_;
  return now;
}

CalendarDate MemoryPlatform::ReadDate() {
  const std::int64_t now = Now();
  int year = 0, month = 0, day = 0;
  CivilFromDays(FloorDays(now), year, month, day);
  return {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(day)};
}

TimeOfDay MemoryPlatform::ReadTime() {
  const std::int64_t now = Now();
  // Rounding the days down keeps this between 0 and 86399 before 1970 too: -1 is day -1 and second
  // 86399, that is 23:59:59.
  const std::int64_t seconds = now - FloorDays(now) * 86400;
  return {static_cast<std::uint16_t>(seconds / 3600), static_cast<std::uint16_t>(seconds / 60 % 60),
          static_cast<std::uint16_t>(seconds % 60)};
}

// nth counts from now, 1 being the next call of that operation: after 4 calls, 1 is stored as call
// 5. Called raises its count before comparing, so each entry fails one call.
void MemoryPlatform::FailCall(Op op, int nth, SystemError error) { failures_.push_back({op, Calls(op) + nth, error}); }

// The action runs inside Called, before the operation looks at its handle or any file, so it can
// change things between two steps of the caller. It must not add further actions, because Called
// is walking the list at that moment.
void MemoryPlatform::BeforeCall(Op op, int nth, std::function<void()> action) {
  actions_.push_back({op, Calls(op) + nth, std::move(action)});
}

// The call that sets off a crash is counted; those made after it, until Crash, are not.
int MemoryPlatform::Calls(Op op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

int MemoryPlatform::OpenHandles() const { return static_cast<int>(handles_.size()); }

// Negative seconds mean that the lock is never released. The path must already exist, since the
// lock is kept by inode and not by name.
void MemoryPlatform::HoldLockElsewhere(std::string_view path, int seconds) {
  locksElsewhere_.push_back({Find(path), seconds});
}

// Breaks the leases that handles here hold on the file. They stay broken after CloseElsewhere,
// until TakeLease is called again.
void MemoryPlatform::OpenElsewhere(std::string_view path) {
  const InodeId file = Find(path);
  if (file == 0) return;
  ++inodes_[file].openElsewhere;
  for (auto& [number, handle] : handles_) {
    if (handle.inode == file) handle.leased = false;
  }
}

void MemoryPlatform::CloseElsewhere(std::string_view path) {
  const InodeId file = Find(path);
  if (file != 0 && inodes_[file].openElsewhere > 0) --inodes_[file].openElsewhere;
}

// The flag sits on the directory and governs its entries: Delete, Rename and CheckDeletable are
// denied, and RemoveStaleTemporaries leaves everything in place.
void MemoryPlatform::SetDeletable(std::string_view directory, bool deletable) {
  std::string name;
  const InodeId node = ParentOf(std::string(directory) + "\\X", name);
  if (node != 0) inodes_[node].undeletable = !deletable;
}

// Unlike FailCall this lasts, and it follows the file through renames because it is kept on the
// inode. Only OpenFile, for kOpen, and Rename, for kRename, look at it.
void MemoryPlatform::RefuseFile(std::string_view path, Op op, SystemError error) {
  const InodeId file = Find(path);
  if (file != 0) inodes_[file].refusals.insert_or_assign(op, error);
}

// The gate that operations pass before touching any state, so a call that fails or crashes here
// has had no effect of its own. Calls with a bad handle are counted as well.
SystemError MemoryPlatform::Called(Op op) {
  // Closes run from destructors too, which must not throw: the crash
  // unwinds from the next call that may.
  const bool mayThrow = op != Op::kClose;
  // The exception is thrown once. Later calls, made while the caller unwinds, only report failure,
  // so clean-up code does not throw a second time.
  if (crashed_) {
    if (mayThrow && !thrown_) {
      thrown_ = true;
      throw Crashed{};
    }
    return DosError::kGeneralFailure;
  }
  const int call = ++calls_[op];
  // crashAt_ counts calls of all operations together. The -1 that Crash sets is never reached,
  // because the total only rises from call to call.
  if (++totalCalls_ == crashAt_) {
    crashed_ = true;
    if (!mayThrow) return DosError::kGeneralFailure;
    thrown_ = true;
    throw Crashed{};
  }
  // Actions run before failures are looked up, so a call can have both: the action takes effect
  // and the call still fails.
  for (const Action& action : actions_) {
    if (action.op == op && action.call == call) action.run();
  }
  for (const Failure& failure : failures_) {
    if (failure.op == op && failure.call == call) return failure.error;
  }
  return DosError::kNone;
}

// Begins a new process on what the old one left. A killed process loses only its handles, locks
// and claims to temporaries, while the other kinds also lose unsynced content. Call counts, the
// clock and locks held elsewhere carry on.
void MemoryPlatform::Crash(CrashKind kind) {
  crashed_ = false;
  thrown_ = false;
  crashAt_ = -1;
  handles_.clear();
  directories_.clear();
  lockedHere_.clear();
  // With this set empty, RemoveStaleTemporaries treats the files left by the old process as stale.
  temporariesHere_.clear();
  if (kind == CrashKind::kProcessKilled) return;
  for (auto& [id, inode] : inodes_) {
    inode.data = inode.durableData;
    // Only a power cut loses names. A temporary that was synced and moved into place without
    // SyncDirectory keeps its name and content after the other kinds of crash, but here the
    // directory goes back to its last durable entries.
    if (kind == CrashKind::kPowerCut) inode.entries = inode.durableEntries;
  }
}

// Numbers start at 1, and one outside the range gives an empty view. The view points into
// arguments_ and must not outlive the string there.
std::string_view MemoryPlatform::Argument(int number) const {
  return number >= 1 && number <= ArgumentCount() ? std::string_view(arguments_[number - 1]) : std::string_view();
}

std::string_view MemoryPlatform::Environment(std::string_view name) const {
  const auto found = environment_.find(name);
  return found == environment_.end() ? std::string_view() : std::string_view(found->second);
}

// Looks the drive up without inserting, as the method is const; a drive with no directory set
// expands from its root. The result is that of Assign.
bool MemoryPlatform::ExpandPath(std::string_view path, LongText& absolute) const {
  const char drive = DriveOf(path, currentDrive_);
  const auto directory = currentDirectories_.find(drive);
  const std::string expanded =
      ExpandDosPath(path, currentDrive_, directory == currentDirectories_.end() ? "" : directory->second);
  return absolute.Assign(expanded);
}

MemoryPlatform::Inode* MemoryPlatform::DirectoryOf(DirectoryHandle directory) {
  const auto found = directories_.find(directory);
  return found == directories_.end() ? nullptr : &inodes_[found->second];
}

// The two stamps are changeCount_ values, so a write changes the identity even when the size stays
// the same.
FileIdentity MemoryPlatform::IdentityOf(InodeId inode) const {
  const Inode& node = inodes_.at(inode);
  return {static_cast<std::uint64_t>(currentDrive_), static_cast<std::uint64_t>(inode), node.data.size(),
          node.modified, 0, node.changed, 0};
}

// Refuses an empty path first, since the "\X" added below would turn it into the root of the
// current drive. Several handles may name the same directory.
SystemError MemoryPlatform::OpenDirectory(std::string_view path, DirectoryHandle& directory) {
  if (const SystemError error = Called(Op::kOpenDirectory); error != DosError::kNone) return error;
  if (path.empty()) return DosError::kPathNotFound;
  std::string name;
  const InodeId node = ParentOf(std::string(path) + "\\X", name);
  if (node == 0) return DosError::kPathNotFound;
  directory = DirectoryHandle(nextDirectory_++);
  directories_[directory] = node;
  return DosError::kNone;
}

// Does not go through Called, so it cannot be made to fail or crash. The lock goes with the handle
// and is erased first, because found is no longer valid after the second erase.
SystemError MemoryPlatform::CloseDirectory(DirectoryHandle directory) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  lockedHere_.erase(found->second);
  directories_.erase(found);
  return DosError::kNone;
}

// Fails at once without moving the clock, even if the other holder would let go in a second.
// Locking again what is already locked here succeeds.
SystemError MemoryPlatform::TryLockDirectory(DirectoryHandle directory) {
  if (const SystemError error = Called(Op::kLock); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  for (const LockElsewhere& lock : locksElsewhere_) {
    if (lock.node == found->second) return DosError::kLockViolation;
  }
  lockedHere_.insert(found->second);
  return DosError::kNone;
}

// Waits by moving the clock. A lock held for 3 seconds against a wait of 5 adds 3, is removed and
// the wait succeeds; one held for 10 adds 5, stays on the list and gives kLockViolation.
SystemError MemoryPlatform::WaitForLock(InodeId node, int seconds) {
  for (auto lock = locksElsewhere_.begin(); lock != locksElsewhere_.end(); ++lock) {
    if (lock->node != node) continue;
    if (lock->seconds < 0 || lock->seconds > seconds) {
      clock_ += seconds;
      return DosError::kLockViolation;
    }
    clock_ += lock->seconds;
    // The loop must end here, as erasing makes its iterator invalid.
    locksElsewhere_.erase(lock);
    break;
  }
  return DosError::kNone;
}

SystemError MemoryPlatform::WaitForLockDirectory(DirectoryHandle directory, int seconds) {
  if (const SystemError error = Called(Op::kLock); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  if (const SystemError error = WaitForLock(found->second, seconds); error != DosError::kNone) return error;
  lockedHere_.insert(found->second);
  return DosError::kNone;
}

// Waits like WaitForLockDirectory but records no lock of its own, so only holders elsewhere can
// stand in the way.
SystemError MemoryPlatform::LockFile(FileHandle file, int seconds) {
  if (const SystemError error = Called(Op::kLock); error != DosError::kNone) return error;
  const Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  return WaitForLock(handle->inode, seconds);
}

// Publishes names, not content: new entries survive a power cut from here on, and deleted ones
// stay gone. The files themselves need Sync.
SystemError MemoryPlatform::SyncDirectory(DirectoryHandle directory) {
  if (const SystemError error = Called(Op::kSyncDirectory); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  node->durableEntries = node->entries;
  return DosError::kNone;
}

// Reports names to the visitor in two ways: those with its hidden prefix through FoundHidden,
// whatever the wildcard, and the other plain files through Found if they match.
SystemError MemoryPlatform::ListMatches(DirectoryHandle directory, std::string_view wildcard, MatchVisitor& visit) {
  if (const SystemError error = Called(Op::kSearch); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  ++node->listings;
  const std::string hidden = Upper(visit.HiddenPrefix());
  // A snapshot: the visitor may not change the directory, but be safe.
  const auto entries = node->entries;
  for (const auto& [name, child] : entries) {
    const std::uint8_t attributes = inodes_[child].attributes;
    // The prefix is tested before the attributes because files from CreateTemporary and
    // OpenSharedFile carry kHidden and would be dropped below. An empty prefix must be ruled out,
    // since every name starts with it.
    if (!hidden.empty() && name.starts_with(hidden)) {
      if (!(attributes & (kDirectory | kDevice))) visit.FoundHidden(name, false);
      continue;
    }
    if (attributes & (kDirectory | kHidden | kSystem | kDevice)) continue;
    if (MatchesWildcard(name, wildcard)) visit.Found(name);
  }
  return DosError::kNone;
}

// A missing name is no error: the call returns kNone with kMissing and leaves real untouched.
SystemError MemoryPlatform::FindEntry(DirectoryHandle directory, std::string_view name, FoundName& real,
                                      EntryKind& kind) {
  if (const SystemError error = Called(Op::kSearch); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  const InodeId child = Child(found->second, name);
  kind = EntryKind::kMissing;
  if (child == 0) return DosError::kNone;
  real.Assign(Upper(name));
  const std::uint8_t attributes = inodes_[child].attributes;
  kind = (attributes & kDirectory) ? EntryKind::kDirectory
         : (attributes & kDevice)  ? EntryKind::kOther
                                   : EntryKind::kRegularFile;
  return DosError::kNone;
}

// Removes entries by the shape of their name, except those this process created itself. A
// directory that allows no deletion is passed over without an error.
SystemError MemoryPlatform::RemoveStaleTemporaries(DirectoryHandle directory) {
  if (const SystemError error = Called(Op::kCleanUp); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  if (node->undeletable) return DosError::kNone;
  std::erase_if(node->entries, [this](const auto& entry) {
    return entry.first.starts_with(kTemporaryStart) && entry.first.ends_with(".TMP") &&
           !temporariesHere_.count(entry.second);
  });
  return DosError::kNone;
}

// The shared last step of opening. It does not go through Called, because its callers have already
// done so and the call would count twice.
SystemError MemoryPlatform::OpenNode(InodeId inode, bool writable, FileHandle& file) {
  const std::uint8_t attributes = inodes_[inode].attributes;
  if ((attributes & (kDirectory | kDevice)) || (writable && (attributes & kReadOnly))) {
    return DosError::kAccessDenied;
  }
  file = FileHandle(nextHandle_++);
  handles_[file] = Handle{inode, 0, writable};
  return DosError::kNone;
}

// The identity is taken within the same counted call, so no scheduled action can come between
// opening and identifying. On failure file and identity keep their old values.
SystemError MemoryPlatform::OpenFile(DirectoryHandle directory, std::string_view name, bool writable, FileHandle& file,
                                     FileIdentity& identity) {
  if (const SystemError error = Called(Op::kOpen); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  const InodeId child = Child(found->second, name);
  if (child == 0) return DosError::kFileNotFound;
  if (const auto refused = inodes_[child].refusals.find(Op::kOpen); refused != inodes_[child].refusals.end()) {
    return refused->second;
  }
  if (const SystemError error = OpenNode(child, writable, file); error != DosError::kNone) return error;
  identity = IdentityOf(child);
  return DosError::kNone;
}

// Asks for write access, so a read-only file gives kAccessDenied; it counts as one kOpen.
SystemError MemoryPlatform::OpenResponse(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                         FileIdentity& identity) {
  return OpenFile(directory, name, true, file, identity);
}

// Tells a missing directory (kPathNotFound) from a missing file. A directory or device under that
// name is reported as not found, not as denied.
SystemError MemoryPlatform::OpenForReading(std::string_view path, FileHandle& file) {
  if (const SystemError error = Called(Op::kOpen); error != DosError::kNone) return error;
  std::string name;
  const InodeId parent = ParentOf(path, name);
  if (parent == 0) return DosError::kPathNotFound;
  const InodeId child = Child(parent, name);
  if (child == 0 || (inodes_[child].attributes & (kDirectory | kDevice))) return DosError::kFileNotFound;
  return OpenNode(child, false, file);
}

SystemError MemoryPlatform::OpenSharedFile(DirectoryHandle directory, std::string_view name, FileHandle& file,
                                           bool& created) {
  // Cleared before anything can fail, so the caller never reads an old value.
  created = false;
  if (const SystemError error = Called(Op::kOpen); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  InodeId child = Child(found->second, name);
  if (child == 0) {
    // A new entry, durable once the directory is synced.
    child = NewInode(kArchive | kHidden);
    inodes_[child].modified = inodes_[child].changed = ++changeCount_;
    inodes_[found->second].entries[Upper(name)] = child;
    created = true;
  }
  return OpenNode(child, true, file);
}

// The counter in the name only rises and Crash does not reset it, so a new temporary does not meet
// one left by an earlier process. The entry is live only: without SyncDirectory a power cut drops
// it.
SystemError MemoryPlatform::CreateTemporary(DirectoryHandle directory, FileHandle& file, TemporaryName& name) {
  if (const SystemError error = Called(Op::kCreate); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  name.Assign(kTemporaryStart);
  name.Append(DecimalText(nextTemporary_++));
  name.Append(".TMP");
  const InodeId inode = NewInode(kArchive | kHidden);
  inodes_[inode].modified = inodes_[inode].changed = ++changeCount_;
  inodes_[found->second].entries[std::string(name)] = inode;
  // Marks the file as belonging to this process, which keeps RemoveStaleTemporaries off it.
  temporariesHere_.insert(inode);
  file = FileHandle(nextHandle_++);
  handles_[file] = Handle{inode, 0, true};
  return DosError::kNone;
}

SystemError MemoryPlatform::CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) {
  // Checked before Called, so a platform without this feature does not use up a kCreate count.
  if (!unnamedTemporaries_) return DosError::kInvalidFunction;
  if (const SystemError error = Called(Op::kCreate); error != DosError::kNone) return error;
  if (DirectoryOf(directory) == nullptr) return DosError::kInvalidHandle;
  // In no directory: a crash leaves nothing of it.
  const InodeId inode = NewInode(kArchive);
  inodes_[inode].modified = inodes_[inode].changed = ++changeCount_;
  file = FileHandle(nextHandle_++);
  handles_[file] = Handle{inode, 0, true};
  return DosError::kNone;
}

// Gives an unnamed file its name and never replaces one: a taken name is kFileExists. The new
// entry needs SyncDirectory to survive a power cut, and the content needs Sync.
SystemError MemoryPlatform::LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) {
  if (const SystemError error = Called(Op::kMove); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  const Handle* handle = HandleOf(file);
  if (node == nullptr || handle == nullptr) return DosError::kInvalidHandle;
  const std::string to = Upper(name);
  if (node->entries.count(to)) return DosError::kFileExists;
  node->entries[to] = handle->inode;
  return DosError::kNone;
}

MemoryPlatform::Handle* MemoryPlatform::HandleOf(FileHandle file) {
  const auto found = handles_.find(file);
  return found == handles_.end() ? nullptr : &found->second;
}

// The end of the file is no error: got is simply less than asked for, and 0 once the position is
// at or past the end.
SystemError MemoryPlatform::Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (const SystemError error = Called(Op::kRead); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  const std::string& data = inodes_[handle->inode].data;
  while (got < into.size() && handle->position < data.size()) {
    into[got++] = static_cast<std::uint8_t>(data[handle->position++]);
  }
  return DosError::kNone;
}

SystemError MemoryPlatform::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (const SystemError error = Called(Op::kWrite); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  if (!handle->writable) return DosError::kAccessDenied;
  Inode& node = inodes_[handle->inode];
  // A position past the end leaves a gap filled with zeros: with 3 bytes of data, writing 2 at
  // position 5 makes 7, of which bytes 3 and 4 are zero.
  if (node.data.size() < handle->position + bytes.size()) node.data.resize(handle->position + bytes.size(), '\0');
  for (std::uint8_t byte : bytes) node.data[handle->position++] = static_cast<char>(byte);
  node.modified = node.changed = ++changeCount_;
  return DosError::kNone;
}

// The offset is not checked against the size; past the end, Read gives nothing and Write fills the
// gap.
SystemError MemoryPlatform::Seek(FileHandle file, std::uint64_t offset) {
  if (const SystemError error = Called(Op::kSeek); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  handle->position = offset;
  return DosError::kNone;
}

// A write as any other, by the same fault count; the position stays.
SystemError MemoryPlatform::WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (const SystemError error = Called(Op::kWrite); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  if (!handle->writable) return DosError::kAccessDenied;
  Inode& node = inodes_[handle->inode];
  // The data must have its full size before the copy, which does not extend it.
  if (node.data.size() < offset + bytes.size()) node.data.resize(offset + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), node.data.begin() + static_cast<std::ptrdiff_t>(offset));
  node.modified = node.changed = ++changeCount_;
  return DosError::kNone;
}

// Can lengthen a file as well, with zeros. The position of the handle stays where it was.
SystemError MemoryPlatform::Truncate(FileHandle file, std::uint64_t size) {
  if (const SystemError error = Called(Op::kTruncate); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  inodes_[handle->inode].data.resize(size, '\0');
  inodes_[handle->inode].modified = inodes_[handle->inode].changed = ++changeCount_;
  return DosError::kNone;
}

// Makes the content durable but not the name; a new file also needs SyncDirectory to be found
// after a power cut.
SystemError MemoryPlatform::Sync(FileHandle file) {
  if (const SystemError error = Called(Op::kSync); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  inodes_[handle->inode].durableData = inodes_[handle->inode].data;
  return DosError::kNone;
}

SystemError MemoryPlatform::Close(FileHandle file) {
  const SystemError injected = Called(Op::kClose);
  // After a crash the handles are left for Crash to clear.
  if (crashed_) return injected;
  // A failed close still lets the handle go, as on Linux.
  if (handles_.erase(file) == 0) return DosError::kInvalidHandle;
  return injected;
}

// The replaced file loses its name but not its inode, so handles open on it still work. Until
// SyncDirectory, a power cut brings back the old entries.
SystemError MemoryPlatform::MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                                          bool replace) {
  if (const SystemError error = Called(Op::kMove); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  const auto from = node->entries.find(Upper(temporary));
  if (from == node->entries.end()) return DosError::kFileNotFound;
  const std::string to = Upper(name);
  const auto taken = node->entries.find(to);
  if (taken != node->entries.end()) {
    if (!replace) return DosError::kFileExists;
    if (inodes_[taken->second].attributes & (kDirectory | kReadOnly)) return DosError::kAccessDenied;
  }
  // The number is copied out first, because erasing the entry makes from invalid.
  const InodeId inode = from->second;
  node->entries.erase(from);
  node->entries[to] = inode;
  // Drops the kHidden that CreateTemporary set; otherwise ListMatches would pass over the finished
  // file.
  inodes_[inode].attributes = kArchive;
  return DosError::kNone;
}

SystemError MemoryPlatform::CheckDeletable(DirectoryHandle directory) {
  if (const SystemError error = Called(Op::kAccess); error != DosError::kNone) return error;
  const Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  return node->undeletable ? DosError::kAccessDenied : DosError::kNone;
}

// Refused with kLockViolation while the file is open elsewhere; a later OpenElsewhere breaks a
// lease already given.
SystemError MemoryPlatform::TakeLease(FileHandle file) {
  if (const SystemError error = Called(Op::kLease); error != DosError::kNone) return error;
  Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  if (!leasesGiven_) return DosError::kInvalidFunction;
  if (inodes_[handle->inode].openElsewhere > 0) return DosError::kLockViolation;
  handle->leased = true;
  return DosError::kNone;
}

// Shares the kLease count with TakeLease, so a scheduled failure must number both together. A
// handle that never took a lease gives false and no error.
SystemError MemoryPlatform::LeaseHeld(FileHandle file, bool& held) {
  if (const SystemError error = Called(Op::kLease); error != DosError::kNone) return error;
  const Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  held = handle->leased;
  return DosError::kNone;
}

// Follows the open file and not its name, so comparing with Identify shows whether the name still
// leads to the same file.
SystemError MemoryPlatform::IdentifyOpen(FileHandle file, FileIdentity& identity) {
  if (const SystemError error = Called(Op::kIdentify); error != DosError::kNone) return error;
  const Handle* handle = HandleOf(file);
  if (handle == nullptr) return DosError::kInvalidHandle;
  identity = IdentityOf(handle->inode);
  return DosError::kNone;
}

// Never replaces: a taken target is kFileExists, and so is a file's own name, even in another
// case, since both are compared in upper case.
SystemError MemoryPlatform::Rename(DirectoryHandle directory, std::string_view from, std::string_view to) {
  if (const SystemError error = Called(Op::kRename); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  if (node->undeletable) return DosError::kAccessDenied;
  const auto source = node->entries.find(Upper(from));
  if (source == node->entries.end()) return DosError::kFileNotFound;
  const std::map<Op, SystemError>& refusals = inodes_[source->second].refusals;
  if (const auto refused = refusals.find(Op::kRename); refused != refusals.end()) return refused->second;
  const std::string target = Upper(to);
  if (node->entries.count(target)) return DosError::kFileExists;
  const InodeId inode = source->second;
  node->entries.erase(source);
  node->entries[target] = inode;
  // With this set, the identity after a rename differs from the one before it, although the
  // content is the same.
  if (renameStampsFile_) inodes_[inode].modified = inodes_[inode].changed = ++changeCount_;
  return DosError::kNone;
}

// Swaps the inodes behind two existing names, so neither name is ever missing. Content and
// attributes move together, as both belong to the inode.
SystemError MemoryPlatform::Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) {
  if (const SystemError error = Called(Op::kExchange); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  const auto a = node->entries.find(Upper(first));
  const auto b = node->entries.find(Upper(second));
  if (a == node->entries.end() || b == node->entries.end()) return DosError::kFileNotFound;
  std::swap(a->second, b->second);
  return DosError::kNone;
}

FoundName MemoryPlatform::NewFileName(std::string_view name) const { return FoundName(Upper(name)); }

SystemError MemoryPlatform::Identify(DirectoryHandle directory, std::string_view name, FileIdentity& identity) {
  if (const SystemError error = Called(Op::kIdentify); error != DosError::kNone) return error;
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return DosError::kInvalidHandle;
  const InodeId child = Child(found->second, name);
  if (child == 0) return DosError::kFileNotFound;
  if (inodes_[child].attributes & (kDirectory | kDevice)) return DosError::kAccessDenied;
  identity = IdentityOf(child);
  // Makes the identity found by name differ in links from the one IdentifyOpen gives for the same
  // unchanged file.
  if (nameAttributesStale_) ++identity.links;
  return DosError::kNone;
}

// Removes the live entry only: without SyncDirectory, a power cut brings a durable name back.
SystemError MemoryPlatform::Delete(DirectoryHandle directory, std::string_view name) {
  if (const SystemError error = Called(Op::kDelete); error != DosError::kNone) return error;
  Inode* node = DirectoryOf(directory);
  if (node == nullptr) return DosError::kInvalidHandle;
  const auto child = node->entries.find(Upper(name));
  if (child == node->entries.end()) return DosError::kFileNotFound;
  if (node->undeletable || (inodes_[child->second].attributes & (kDirectory | kReadOnly))) {
    return DosError::kAccessDenied;
  }
  for (const auto& [handle, open] : handles_) {
    if (open.inode == child->second) return DosError::kAccessDenied;  // sharing violation
  }
  // Must come before the entry is erased, since it reads the inode number through child.
  temporariesHere_.erase(child->second);
  node->entries.erase(child);
  return DosError::kNone;
}

// Adds a fault point of its own for reading lines and leaves the work to the base class. On
// failure the line is cleared, so the caller does not see the previous one again.
SystemError MemoryPlatform::ReadLine(TextFile& text, LineText& line, bool& atEnd) {
  if (const SystemError error = Called(Op::kLineRead); error != DosError::kNone) {
    line.Clear();
    return error;
  }
  return Platform::ReadLine(text, line, atEnd);
}
