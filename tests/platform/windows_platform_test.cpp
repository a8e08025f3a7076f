/*
 * Runs WindowsPlatform against real files in a scratch directory that the fixture empties before
 * each test. A test plants entries with Make, opens the directory through the platform, makes its
 * calls on that handle and compares the outcome with what Win32 or std::filesystem sees by itself.
 * Locks and sharing are tested inside one process, with a second handle in the part of another run
 * or program. Order matters throughout, since an open handle can keep Windows from renaming,
 * deleting or reading a file.
 */
#include "platform/windows_platform.h"

#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scoped_file.h"

namespace {

namespace fs = std::filesystem;

// What a scratch directory holds before a case: "name/" a directory,
// "name!" a hidden file, anything else a regular file holding its own name.
void Make(const fs::path& root, const std::vector<std::string>& entries) {
  // Entries must not be empty, since back() reads the last character. A failed ASSERT here leaves
  // Make only, and the calling test goes on.
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      fs::create_directories(root / entry);
      continue;
    }
    const bool hidden = entry.back() == '!';
    // The mark is dropped from the name but stays in the contents: "HIDDEN.RSP!" makes HIDDEN.RSP
    // holding 11 bytes. Binary mode keeps a file's size equal to its entry's length, which the
    // size checks count on.
    const fs::path path = root / (hidden ? entry.substr(0, entry.size() - 1) : entry);
    std::ofstream(path, std::ios::binary) << entry;
    if (hidden) {
      ASSERT_TRUE(::SetFileAttributesA(path.string().c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
  }
}

// A missing file gives an empty string, just as an empty file does, so a test that expects ""
// needs AllNames as well to show that the file is there.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For a missing file this is INVALID_FILE_ATTRIBUTES, which has all its bits set, so testing a
// single bit tells something only about a file known to exist.
DWORD AttributesOf(const fs::path& path) { return ::GetFileAttributesA(path.string().c_str()); }

// Every name in a directory, hidden ones too.
std::vector<std::string> AllNames(const fs::path& directory) {
  // Directory order is not defined, so the names are sorted by byte: a leading dot comes before
  // digits, digits before capitals, capitals before small letters. Expected lists have to be
  // written in that order.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies each name, so nothing depends on the view once the call has returned. The names stay in
// the order found, and tests that expect several sort them first.
class Collect final : public MatchVisitor {
 public:
  void Found(std::string_view name) override { names.emplace_back(name); }
  std::vector<std::string> names;
};

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    // Ids are reused, so whatever an earlier process left under this name is removed first.
    root_ = fs::temp_directory_path() / ("vq-platform-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // With an error_code, remove_all reports a file that is still held instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Uses EXPECT because ASSERT needs a function returning void; after a failure the caller still
  // gets the handle, as the call left it. The handle belongs to the caller, who puts it in a
  // ScopedDirectory.
  DirectoryHandle Open(const std::string& relative = "") {
    DirectoryHandle directory;
    EXPECT_EQ(platform_.OpenDirectory((root_ / relative).string(), directory), DosError::kNone) << relative;
    return directory;
  }

  // Declared before platform_, as members are initialized in order of declaration and the platform
  // is built from this array.
  const char* const argv_[1] = {"vorquelin"};
  WindowsPlatform platform_{1, argv_};
  fs::path root_;
};

TEST_F(WindowsPlatformTest, ListsNormalFilesWithDosNames) {
  // The "?" also stands for no character at all, so "*.RS?" takes x.rs, while x.rps fails on its
  // second extension letter. Letter case does not count, directories and hidden files are left
  // out, and a "+", which MS-DOS does not allow in a name, is no reason to skip a file.
  const struct {
    std::vector<std::string> entries;
    std::string wildcard;
    std::vector<std::string> found;
  } rows[] = {
      {{"00FA0C1B.RSP", "x.rs", "x.rps", "y.rsp", "z.txt"}, "*.RS?", {"00FA0C1B.RSP", "x.rs", "y.rsp"}},
      {{"SUB.RSP/", "HIDDEN.RSP!", "A.RSP"}, "*.RS?", {"A.RSP"}},
      {{".vq-1-2.tmp", "BADREQ.TXT", "BADREQ.TX", "BADREQ1.TXT"}, "BADREQ.TX?", {"BADREQ.TX", "BADREQ.TXT"}},
      {{"1.MSG", "a+b.msg", "2.msg"}, "*.MSG", {"1.MSG", "2.msg", "a+b.msg"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wildcard + " in " + row.entries.front());
    // Each row needs an empty directory, or the files of the row before would match too. The
    // ScopedDirectory lives inside the loop, so the last row's has ended before its directory is
    // removed.
    fs::remove_all(root_);
    fs::create_directories(root_);
    Make(root_, row.entries);
    ScopedDirectory directory(platform_);
    directory.Handle() = Open();
    Collect collect;
    ASSERT_EQ(platform_.ListMatches(directory.Get(), row.wildcard, collect), DosError::kNone);
    std::sort(collect.names.begin(), collect.names.end());
    EXPECT_EQ(collect.names, row.found);
  }
}

// A long name is not seen through its short alias, which would make
// response.rspx match *.RS?.
TEST_F(WindowsPlatformTest, ALongNameIsNotListed) {
  // On a volume that makes short names, response.rspx can get an alias such as RESPON~1.RSP, its
  // extension cut to three letters, and a Win32 search matches aliases as well as long names.
  Make(root_, {"response.rspx", "00FA0C1B.RSP"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  Collect collect;
  ASSERT_EQ(platform_.ListMatches(directory.Get(), "*.RS?", collect), DosError::kNone);
  EXPECT_EQ(collect.names, std::vector<std::string>{"00FA0C1B.RSP"});
}

TEST_F(WindowsPlatformTest, PathsAreTheSystemsAndUpperCase) {
  LongText absolute;
  // None of these paths exists: expansion works on the text and the current directory alone. The
  // forward slash becomes a backslash, and the one at the end is kept.
  ASSERT_TRUE(platform_.ExpandPath("in/Sub\\", absolute));
  const std::string current = fs::current_path().string();
  std::string expected;
  // Only a to z are raised, so bytes outside ASCII in the current directory's name are expected
  // unchanged.
  for (char c : current + "\\in\\Sub\\") expected += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  EXPECT_EQ(absolute.View(), expected);
  // A drive letter with no backslash after it, as in "C:x", is relative to the current directory
  // of that drive. Taking 7 characters off the expected path removes "IN\SUB\" and leaves the
  // backslash before it, to which "X" is added.
  ASSERT_TRUE(platform_.ExpandPath(current.substr(0, 2) + "x", absolute));
  EXPECT_EQ(absolute.View(), expected.substr(0, expected.size() - 7) + "X");

  Make(root_, {"FILE.PKT", "Dir/"});
  DirectoryHandle directory;
  // A missing directory and a file in a directory's place get the same answer. The one handle
  // variable serves all three opens, and only the last, which succeeds, has anything to close.
  EXPECT_EQ(platform_.OpenDirectory((root_ / "missing").string(), directory), DosError::kPathNotFound);
  EXPECT_EQ(platform_.OpenDirectory((root_ / "FILE.PKT").string(), directory), DosError::kPathNotFound);
  ASSERT_EQ(platform_.OpenDirectory((root_ / "DIR").string(), directory), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(WindowsPlatformTest, FindsEntriesInAnyCase) {
  Make(root_, {"lower.pkt", "Sub/"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  // A name found comes back as it is stored, a missing one as it was asked for, and both with
  // kNone: absence is told by the kind. "*.PKT" must not be taken as a search that finds
  // lower.pkt. An empty real name means that the row checks the kind alone.
  const struct {
    std::string name;
    std::string real;
    EntryKind kind;
  } rows[] = {
      {"LOWER.PKT", "lower.pkt", EntryKind::kRegularFile},
      {"SUB", "Sub", EntryKind::kDirectory},
      {"NONE.PKT", "NONE.PKT", EntryKind::kMissing},
      {"*.PKT", "", EntryKind::kMissing},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FoundName real;
    // Starts as a kind that no row expects, so a call that leaves it unset fails the check.
    EntryKind kind = EntryKind::kOther;
    const SystemError found = platform_.FindEntry(directory.Get(), row.name, real, kind);
    EXPECT_EQ(kind, row.kind);
    if (!row.real.empty()) {
      EXPECT_EQ(found, DosError::kNone);
      EXPECT_EQ(real.View(), row.real);
    }
  }
}

TEST_F(WindowsPlatformTest, FilesAreBinaryAndSizedIn64Bits) {
  Make(root_, {"DATA.PKT", "SUB/"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  ScopedFile file(platform_);
  FileIdentity before;
  ASSERT_EQ(platform_.OpenFile(directory.Get(), "data.pkt", true, file.Handle(), before), DosError::kNone);
  EXPECT_EQ(before.size, 8u);
  // In text mode each line feed would gain a carriage return, and 0x1a would end the reading.
  // These bytes come back whole only from a binary file.
  const std::uint8_t bytes[] = {'\r', '\n', 0x1a, '\n', 0};
  ASSERT_EQ(platform_.Write(file.Get(), bytes), DosError::kNone);
  // The five bytes leave the position at 5. After the cut to 3 the next byte still lands at offset
  // 5, and the gap at 3 and 4 reads as zeros, which makes six bytes.
  ASSERT_EQ(platform_.Truncate(file.Get(), 3), DosError::kNone);
  // The size changes, the position does not.
  ASSERT_EQ(platform_.Write(file.Get(), std::span(bytes, 1)), DosError::kNone);
  ASSERT_EQ(platform_.Seek(file.Get(), 0), DosError::kNone);
  std::uint8_t back[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(platform_.Read(file.Get(), back, got), DosError::kNone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), got), std::string("\r\n\x1a\0\0\r", 6));
  // A positioned write replaces what it covers, past 4 GiB too.
  const std::uint8_t marks[] = {'A', 'B'};
  // Offsets 1 and 2 held the line feed and 0x1a; they become A and B, and the size stays 6. The
  // seek that follows makes the test independent of where a positioned write leaves the position.
  ASSERT_EQ(platform_.WriteAt(file.Get(), 1, marks), DosError::kNone);
  ASSERT_EQ(platform_.Seek(file.Get(), 0), DosError::kNone);
  ASSERT_EQ(platform_.Read(file.Get(), back, got), DosError::kNone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), got), std::string("\rAB\0\0\r", 6));
  // Win32 file offsets are signed 64-bit numbers, in which this value would read as -1, so it has
  // to be refused and not passed on.
  EXPECT_EQ(platform_.Seek(file.Get(), UINT64_MAX), DosError::kDiskFull);
  // Sizes past 4 GiB (the file stays sparse).
  constexpr std::uint64_t kLarge = (std::uint64_t{5} << 30) + 3;
  FileIdentity large;
  // The size is 5,368,709,123 bytes. Kept in 32 bits it would read 1,073,741,827, so a lost high
  // half cannot go unnoticed. The write at that very offset then adds two bytes.
  ASSERT_EQ(platform_.Truncate(file.Get(), kLarge), DosError::kNone);
  ASSERT_EQ(platform_.Identify(directory.Get(), "DATA.PKT", large), DosError::kNone);
  EXPECT_EQ(large.size, kLarge);
  ASSERT_EQ(platform_.WriteAt(file.Get(), kLarge, marks), DosError::kNone);
  ASSERT_EQ(platform_.Identify(directory.Get(), "DATA.PKT", large), DosError::kNone);
  EXPECT_EQ(large.size, kLarge + 2);
  // Here got is still 6 from the last read, so the file returns to the six bytes that the size
  // check after closing expects.
  ASSERT_EQ(platform_.Truncate(file.Get(), got), DosError::kNone);
  ASSERT_EQ(platform_.Sync(file.Get()), DosError::kNone);
  ASSERT_EQ(file.Close(), DosError::kNone);

  FileIdentity after;
  ASSERT_EQ(platform_.Identify(directory.Get(), "DATA.PKT", after), DosError::kNone);
  EXPECT_EQ(after.size, 6u);
  // Still the same file, so the inode holds, but the size went from 8 to 6, and that makes the
  // identities differ.
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_NE(after, before);
  // The same directory is refused in two ways: OpenFile denies access to it, while OpenForReading
  // finds no file there.
  EXPECT_EQ(platform_.OpenFile(directory.Get(), "SUB", false, file.Handle(), after), DosError::kAccessDenied);
  EXPECT_EQ(platform_.Identify(directory.Get(), "GONE.PKT", after), DosError::kFileNotFound);
  EXPECT_EQ(platform_.OpenForReading((root_ / "sub").string(), file.Handle()), DosError::kFileNotFound);
  ASSERT_EQ(platform_.OpenForReading((root_ / "data.pkt").string(), file.Handle()), DosError::kNone);
}

// Sets a file's last-write time, in 100-nanosecond ticks from 1601.
bool SetWritten(const fs::path& path, std::uint64_t ticks) {
  // Asking for attribute access alone keeps this open out of the sharing check for reading,
  // writing and deleting, so it works while the test holds the same file open.
  const HANDLE file = ::CreateFileA(path.string().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const bool set = ::SetFileTime(file, nullptr, nullptr, &written);
  // CloseHandle stands first so that the handle is closed even when setting the time failed; the
  // other way round, && would skip it.
  return ::CloseHandle(file) && set;
}

TEST_F(WindowsPlatformTest, IdentityHoldsEveryLastWriteTime) {
  Make(root_, {"X.RSP"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  // 2400-01-01 and half a microsecond, and 1950-01-01.
  for (const std::uint64_t ticks : {std::uint64_t{252'139'392'000'000'005}, std::uint64_t{110'133'216'000'000'000}}) {
    SCOPED_TRACE(ticks);
    ASSERT_TRUE(SetWritten(root_ / "X.RSP", ticks));
    ScopedFile file(platform_);
    FileIdentity first, again;
    ASSERT_EQ(platform_.OpenFile(directory.Get(), "X.RSP", false, file.Handle(), first), DosError::kNone);
    ASSERT_EQ(platform_.Identify(directory.Get(), "X.RSP", again), DosError::kNone);
    // The identity taken through the open handle and the one looked up by name must agree, or an
    // unchanged file would seem to have changed.
    EXPECT_EQ(first, again);
    // Seconds count from 1601, which keeps 1950 positive. The first value gives 25,213,939,200
    // seconds and 5 ticks over, or 500 nanoseconds; one more tick makes 600. The second divides
    // evenly and leaves 0.
    EXPECT_EQ(first.modifiedSeconds, static_cast<std::int64_t>(ticks / 10'000'000));
    EXPECT_EQ(first.modifiedNanoseconds, ticks % 10'000'000 * 100);
    // One tick later is a change.
    ASSERT_TRUE(SetWritten(root_ / "X.RSP", ticks + 1));
    ASSERT_EQ(platform_.Identify(directory.Get(), "X.RSP", again), DosError::kNone);
    EXPECT_NE(first, again);
  }
}

TEST_F(WindowsPlatformTest, TemporariesAreHiddenHeldAndMovedWithoutReplacing) {
  Make(root_, {"1.MSG", ".vq-1-1.tmp"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  ScopedFile file(platform_);
  TemporaryName temporary;
  ASSERT_EQ(platform_.CreateTemporary(directory.Get(), file.Handle(), temporary), DosError::kNone);
  EXPECT_TRUE(AttributesOf(root_ / std::string(temporary.View())) & FILE_ATTRIBUTE_HIDDEN);
  const std::uint8_t text[] = {'n', 'e', 'w'};
  ASSERT_EQ(platform_.Write(file.Get(), text), DosError::kNone);

  // The stale one goes; the one held open stays.
  ASSERT_EQ(platform_.RemoveStaleTemporaries(directory.Get()), DosError::kNone);
  EXPECT_EQ(AllNames(root_), (std::vector<std::string>{std::string(temporary.View()), "1.MSG"}));

  // Without leave to replace, the move fails, the target keeps its text, and the temporary remains
  // usable: the next call moves it to a free name while its file is still open.
  EXPECT_EQ(platform_.MoveIntoPlace(directory.Get(), temporary, "1.MSG", false), DosError::kFileExists);
  EXPECT_EQ(Contents(root_ / "1.MSG"), "1.MSG");
  ASSERT_EQ(platform_.MoveIntoPlace(directory.Get(), temporary, "2.MSG", false), DosError::kNone);
  ASSERT_EQ(file.Close(), DosError::kNone);
  EXPECT_EQ(Contents(root_ / "2.MSG"), "new");
  EXPECT_FALSE(AttributesOf(root_ / "2.MSG") & FILE_ATTRIBUTE_HIDDEN);

  // This time the file is closed before the move and nothing was written to it, so the replaced
  // 1.MSG ends up empty. The list of names shows that it exists and that no temporary is left.
  ASSERT_EQ(platform_.CreateTemporary(directory.Get(), file.Handle(), temporary), DosError::kNone);
  ASSERT_EQ(file.Close(), DosError::kNone);
  ASSERT_EQ(platform_.MoveIntoPlace(directory.Get(), temporary, "1.MSG", true), DosError::kNone);
  EXPECT_EQ(Contents(root_ / "1.MSG"), "");
  EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

TEST_F(WindowsPlatformTest, OneRunHoldsADirectoryAndLeavesNothingBehind) {
  // Two handles on one directory play two runs. The lock has to belong to the handle and not the
  // process, or the second would get it as well.
  ScopedDirectory first(platform_), second(platform_);
  first.Handle() = Open();
  second.Handle() = Open();
  ASSERT_EQ(platform_.TryLockDirectory(first.Get()), DosError::kNone);
  EXPECT_EQ(platform_.TryLockDirectory(second.Get()), DosError::kLockViolation);
  EXPECT_EQ(platform_.WaitForLockDirectory(second.Get(), 0), DosError::kLockViolation);
  Collect collect;
  // The lock must not show up as an entry, even to a wildcard that takes everything.
  ASSERT_EQ(platform_.ListMatches(first.Get(), "*.*", collect), DosError::kNone);
  EXPECT_TRUE(collect.names.empty());
  ASSERT_EQ(platform_.CloseDirectory(first.Handle()), DosError::kNone);
  // The directory was closed by hand to give up its lock at a known point. Emptying the handle
  // keeps the ScopedDirectory from holding on to one already closed.
  first.Handle() = {};
  EXPECT_EQ(platform_.WaitForLockDirectory(second.Get(), 5), DosError::kNone);
  ASSERT_EQ(platform_.CloseDirectory(second.Handle()), DosError::kNone);
  second.Handle() = {};
  EXPECT_TRUE(AllNames(root_).empty());
}

// The MSGID state: hidden, its lock against every other handle, its bytes
// readable and writable by the holder, and no stale temporary.
TEST_F(WindowsPlatformTest, SharedFileIsHiddenAndLocked) {
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  ScopedFile first(platform_), second(platform_);
  bool created = false;
  ASSERT_EQ(platform_.OpenSharedFile(directory.Get(), ".vq-msgid", first.Handle(), created), DosError::kNone);
  EXPECT_TRUE(created);
  // The second open must find the file that the first one made, and created has to be set back to
  // false, as it still holds true from the first call.
  ASSERT_EQ(platform_.OpenSharedFile(directory.Get(), ".vq-msgid", second.Handle(), created), DosError::kNone);
  EXPECT_FALSE(created);
  EXPECT_TRUE(AttributesOf(root_ / ".vq-msgid") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(platform_.LockFile(first.Get(), 0), DosError::kNone);
  EXPECT_EQ(platform_.LockFile(second.Get(), 0), DosError::kLockViolation);
  const std::uint8_t text[] = {'1', '\n'};
  ASSERT_EQ(platform_.Write(first.Get(), text), DosError::kNone);
  // Closing the file gives up its lock, so the second handle gets it. That handle has a position
  // of its own, still at the start, and reads both bytes the first one wrote.
  ASSERT_EQ(first.Close(), DosError::kNone);
  EXPECT_EQ(platform_.LockFile(second.Get(), 5), DosError::kNone);
  std::uint8_t read[4] = {};
  std::size_t got = 0;
  ASSERT_EQ(platform_.Read(second.Get(), read, got), DosError::kNone);
  EXPECT_EQ(got, 2u);
  ASSERT_EQ(second.Close(), DosError::kNone);
  ASSERT_EQ(platform_.RemoveStaleTemporaries(directory.Get()), DosError::kNone);
  EXPECT_EQ(Contents(root_ / ".vq-msgid"), "1\n");
}

// A ".vq-lock" that no run holds and none can open (a directory of that
// name) is no other run: the run is told at once, not after five minutes
// of waiting.
TEST_F(WindowsPlatformTest, ALockFileThatCannotBeOpenedIsNoOtherRun) {
  const std::filesystem::path lock = root_ / ".vq-lock";
  std::filesystem::create_directory(lock);
  ScopedDirectory opened(platform_);
  opened.Handle() = Open();
  const SystemError locked = platform_.TryLockDirectory(opened.Get());
  // Which error comes back is left open. It only must not be kLockViolation, which stands for a
  // lock another run holds and may let go, nor success.
  EXPECT_NE(locked, DosError::kLockViolation);
  EXPECT_NE(locked, DosError::kNone);
  std::filesystem::remove(lock);
}

// A response another process holds without sharing what the run needs is
// refused with the system's sharing violation, whose reason reads as a
// lease refused on Linux does: a mailer still writing it, or a reader that
// does not share deletion (the C runtime's fopen), whose handle would
// refuse the claim after the message. A reader that shares everything
// does not stop the claim, whose identity is the opened file's.
TEST_F(WindowsPlatformTest, AResponseHeldWithoutSharingIsInUseByAnotherProcess) {
  // Windows checks an open both ways: the access it asks for against what the holder shares, and
  // the holder's access against what the new open shares. The first two rows both leave out
  // FILE_SHARE_DELETE, and only the third grants it.
  const struct {
    const char* holder;
    DWORD access;
    DWORD share;
    bool inUse;
  } rows[] = {
      {"a writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"a reader not sharing deletion", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"a reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.holder);
    // Rows that are refused leave the file in place, and Make writes it anew for the next one.
    Make(root_, {"00FA0C1B.RSP"});
    const HANDLE holder = ::CreateFileA((root_ / "00FA0C1B.RSP").string().c_str(), row.access, row.share, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ScopedDirectory directory(platform_);
    directory.Handle() = Open();
    ScopedFile file(platform_);
    FileIdentity identity;
    const SystemError opened = platform_.OpenResponse(directory.Get(), "00FA0C1B.RSP", file.Handle(), identity);
    if (row.inUse) {
      ::CloseHandle(holder);
      // It passes when the holder lets go: a lock, not a refusal.
      EXPECT_EQ(opened, DosError::kLockViolation);
      // The meaning says that waiting may help, while the code stays the system's own 32, from
      // which the text is taken.
      EXPECT_EQ(opened.Origin(), SystemError::Source::kWindows);
      EXPECT_EQ(opened.Code(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(SystemErrorText(opened).View(), "in use by another process");
      continue;
    }
    ASSERT_EQ(opened, DosError::kNone);
    // The file is renamed with two handles open on it, which Windows permits only when each of
    // them shares deletion.
    ASSERT_EQ(platform_.Rename(directory.Get(), "00FA0C1B.RSP", ".vq-claim-1.00FA0C1B.RSP"), DosError::kNone);
    FileIdentity claimed, open;
    ASSERT_EQ(platform_.Identify(directory.Get(), ".vq-claim-1.00FA0C1B.RSP", claimed), DosError::kNone);
    ASSERT_EQ(platform_.IdentifyOpen(file.Get(), open), DosError::kNone);
    EXPECT_EQ(open, claimed);
    // This identity was read before the rename, so it is held to SameFile and not to full
    // equality.
    EXPECT_TRUE(SameFile(claimed, identity));
    ::CloseHandle(holder);
    // A deleted file can keep its name until the last handle on it closes, so both handles go
    // before the delete, and the directory can then be checked as empty.
    ASSERT_EQ(file.Close(), DosError::kNone);
    EXPECT_EQ(platform_.Delete(directory.Get(), ".vq-claim-1.00FA0C1B.RSP"), DosError::kNone);
    EXPECT_TRUE(AllNames(root_).empty());
  }
  EXPECT_EQ(platform_.LockFileName(), ".vq-lock");
}

// A read-only response could be read but never deleted: the open that
// asks for writing refuses it, as it is, even where the process could
// write the file underneath (Wine as root).
TEST_F(WindowsPlatformTest, AReadOnlyResponseIsRefusedAtTheOpen) {
  Make(root_, {"00FA0C1B.RSP"});
  const std::string path = (root_ / "00FA0C1B.RSP").string();
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  ScopedFile file(platform_);
  FileIdentity identity;
  const SystemError opened = platform_.OpenResponse(directory.Get(), "00FA0C1B.RSP", file.Handle(), identity);
  EXPECT_EQ(opened, DosError::kAccessDenied);
  EXPECT_EQ(opened.Code(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  // A refused open must leave the handle closed, with nothing for the ScopedFile to hold.
  EXPECT_FALSE(file.Handle().IsOpen());
  // Win32's DeleteFile refuses a read-only file, so the attribute is cleared before the fixture
  // removes the directory.
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"00FA0C1B.RSP"}));
}

// Keeps the two callbacks in separate lists, so a device name reported as a file, or a file as a
// device, fails the comparison.
class CollectDevices final : public MatchVisitor {
 public:
  void Found(std::string_view name) override { files.emplace_back(name); }
  void FoundDevice(std::string_view name) override { devices.emplace_back(name); }
  std::vector<std::string> files;
  std::vector<std::string> devices;
};

// Files named like devices (made through a share from another system; the
// "\\?\" prefix makes them here) are told apart, and no call by such a
// name reaches the device.
TEST_F(WindowsPlatformTest, DeviceNamesAreNeverOpened) {
  const std::vector<std::string> devices = {"AUX.RSP", "COM1.RS0", "con.rsp", "lpt9.rsp", "NUL.RSP", "CONIN$.RSP",
                                            "conout$.rs1"};
  // The prefix hands the name to the file system without the usual Win32 parsing, so the path
  // after it must be absolute and written with backslashes.
  const auto literal = [this](const std::string& name) { return "\\\\?\\" + (root_ / name).string(); };
  for (const std::string& name : devices) {
    const HANDLE made =
        ::CreateFileA(literal(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << name;
    ::CloseHandle(made);
  }
  // Near misses that must count as plain files: no COM device has the number 0, and AUXX only
  // begins like a device name.
  Make(root_, {"COM0.RSP", "AUXX.RSP"});
  ScopedDirectory directory(platform_);
  directory.Handle() = Open();
  CollectDevices collect;
  ASSERT_EQ(platform_.ListMatches(directory.Get(), "*.RS?", collect), DosError::kNone);
  std::sort(collect.files.begin(), collect.files.end());
  std::sort(collect.devices.begin(), collect.devices.end());
  EXPECT_EQ(collect.files, (std::vector<std::string>{"AUXX.RSP", "COM0.RSP"}));
  EXPECT_EQ(collect.devices, (std::vector<std::string>{"AUX.RSP", "COM1.RS0", "CONIN$.RSP", "NUL.RSP", "con.rsp",
                                                       "conout$.rs1", "lpt9.rsp"}));
  ScopedFile file(platform_);
  FileIdentity identity;
  // Each call answers as if the entry did not exist, although the listing has just reported it.
  EXPECT_EQ(platform_.OpenResponse(directory.Get(), "AUX.RSP", file.Handle(), identity), DosError::kFileNotFound);
  EXPECT_EQ(platform_.OpenFile(directory.Get(), "CON.RSP", false, file.Handle(), identity), DosError::kFileNotFound);
  EXPECT_EQ(platform_.Rename(directory.Get(), "NUL.RSP", "X.RSP"), DosError::kFileNotFound);
  EXPECT_EQ(platform_.Delete(directory.Get(), "COM1.RS0"), DosError::kFileNotFound);
  EXPECT_EQ(platform_.OpenResponse(directory.Get(), "CONIN$.RSP", file.Handle(), identity), DosError::kFileNotFound);
  // The seven device names and the two plain ones: the refused rename and delete changed nothing,
  // and no open created a file.
  EXPECT_EQ(AllNames(root_).size(), 9u);
  // Removed by the same literal names: the cleanup's own would reach the
  // devices.
  for (const std::string& name : devices) EXPECT_TRUE(::DeleteFileA(literal(name).c_str())) << name;
}

TEST_F(WindowsPlatformTest, EnvironmentNamesInAnyLetterCase) {
  ASSERT_TRUE(::SetEnvironmentVariableA("Binkley", "C:\\BT\\"));
  const char* const argv[] = {"vorquelin"};
  // Built after the variable is set, so the test holds whether a platform reads the environment
  // when it is made or when it is asked.
  const WindowsPlatform fresh(1, argv);
  EXPECT_EQ(fresh.Environment("BINKLEY"), "C:\\BT\\");
  // A null value deletes the variable, which would otherwise stay set for later tests in this
  // process.
  ASSERT_TRUE(::SetEnvironmentVariableA("Binkley", nullptr));
}

}  // namespace
