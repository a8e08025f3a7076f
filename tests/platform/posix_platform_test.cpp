/*
 * Runs PosixPlatform against real files, links, FIFOs, locks and leases in a scratch directory and
 * checks what it returns. Most cases follow one path: Make lays out entries, Open gives a
 * directory handle, the platform is called through that handle, and the outcome is checked both
 * from the returned error and from the disk itself, through IsSameEntry, Contents or
 * std::filesystem. Each case gets its own root_, so nothing on disk carries over between cases.
 * Handles have to be closed by the case, while a ScopedFile is declared per row or round where the
 * entries or the open mode change.
 */
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix_path.h"
#include "platform/scoped_file.h"

namespace {

namespace fs = std::filesystem;

// What a scratch directory holds before a case: "name/" a directory,
// "name|" a FIFO, "name->target" a symbolic link, anything else a regular
// file holding its own name. Parents are made as needed.
void Make(const fs::path& root, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    // Without an arrow, find gives npos and substr(0, npos) is the whole entry, so path is right
    // for plain files and directories alike. For "reg.lnk->A.MSG" it is "reg.lnk". For a FIFO it
    // still ends in the bar, which is why that branch builds its own path.
    const std::size_t arrow = entry.find("->");
    const fs::path path = root / entry.substr(0, arrow);
    fs::create_directories(path.parent_path());
    // The arrow is tested before the last character, so a target may end in anything. The target
    // is stored as written and need not exist: "loop->loop" makes a link to itself, and a relative
    // target is resolved from the directory of the link.
    if (arrow != std::string::npos) {
      fs::create_symlink(entry.substr(arrow + 2), path);
    } else if (entry.back() == '/') {
      fs::create_directories(path);
    } else if (entry.back() == '|') {
      // A failed assertion returns from Make alone, leaving later entries unmade; the calling case
      // goes on, already marked as failed.
      ASSERT_EQ(::mkfifo((root / entry.substr(0, entry.size() - 1)).c_str(), 0644), 0);
    } else {
      // The whole entry is written, with no line end, so "X.RSP" is 5 bytes long and
      // "BT/Binkley.Cfg" holds its directory part too. Size and content checks further down rest
      // on this.
      std::ofstream(path) << entry;
    }
  }
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file is there.
std::string Contents(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether an open descriptor is the file or directory at path.
bool IsSameEntry(int fd, const fs::path& path) {
  // An inode number is unique within one file system, hence the device is compared as well. stat
  // follows links, so a path that names a link stands for its target.
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The real platform on a clock that a pause moves on at once, so that a
// wait for a lock runs out without taking its time.
class QuickWaitPlatform final : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;

 private:
  // Both overrides work on now_, so time stands still except in a pause: a wait that pauses 50
  // milliseconds finds the clock exactly 50 later. If Pause left now_ alone, a wait measured on
  // this clock would never see its deadline.
  std::int64_t MonotonicMilliseconds() override { return now_; }
  void Pause(int milliseconds) override { now_ += milliseconds; }
  std::int64_t now_ = 0;
};

// Gives each case a fresh scratch directory and a platform whose waits take no real time.
// GoogleTest builds a new fixture object per case, so root_, the clock and the platform's own
// state all start anew.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the XXXXXX in place, so the pattern has to be a writable
    // string and root_ can be set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "vq-platform-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The error_code overloads do not throw for file system errors, so cleaning up cannot turn a
    // finished case into a failure. Owner rights are added back to root_ alone; a case that takes
    // them from a subdirectory has to restore them itself.
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // Empties the scratch tree and makes entries in it.
  void Refill(const std::vector<std::string>& entries) {
    // The root is made again under the same name but as a new directory. A handle opened before
    // this still refers to the removed one, so callers close theirs before the next row.
    fs::remove_all(root_);
    fs::create_directory(root_);
    Make(root_, entries);
  }

  // Opens a directory of the scratch tree, failing the test when it cannot.
  DirectoryHandle Open(const std::string& relative = "") {
    DirectoryHandle directory;
    // This is EXPECT, not ASSERT, because GoogleTest's fatal assertions can be used only in
    // functions returning void. After a failure the case goes on with whatever handle the call
    // left.
    EXPECT_EQ(platform_.OpenDirectory((root_ / relative).string(), directory), DosError::kNone) << relative;
    return directory;
  }

  std::vector<std::string> Matches(DirectoryHandle directory, std::string_view wildcard) {
    // Names are copied into strings, so the result does not depend on how long a view lasts. They
    // are sorted because a directory has no fixed listing order; expected lists are therefore
    // written in byte order, digits before capitals before small letters.
    struct Collect final : MatchVisitor {
      std::vector<std::string> names;
      void Found(std::string_view name) override { names.emplace_back(name); }
    } collect;
    EXPECT_EQ(platform_.ListMatches(directory, wildcard, collect), DosError::kNone);
    std::sort(collect.names.begin(), collect.names.end());
    return collect.names;
  }

  fs::path root_;
  const char* argv_[1] = {"vorquelin"};
  QuickWaitPlatform platform_{1, argv_};
};

// The rows fix the order in which spellings are tried. For "in" among "In" and "iN", the exact,
// lower-case and upper-case names are all missing, so the first in byte order wins: "I" sorts
// before "i", giving "In". Rows that hold several spellings of one name need a file system that
// tells case apart.
TEST_F(PosixPlatformTest, DirectoryFoundInAnyCase) {
  const struct {
    std::vector<std::string> entries;
    std::string asked;
    std::string used;  // empty: kPathNotFound
  } rows[] = {
      {{"IN/", "in/"}, "IN", "IN"},  // the spelling as given comes first
      {{"IN/", "in/"}, "in", "in"},
      {{"IN/", "in/"}, "In", "in"},  // then all lower case
      {{"IN/"}, "in", "IN"},         // then all upper case
      {{"In/", "iN/"}, "in", "In"},  // then the first in byte order
      {{"iN/", "In/", "IN/"}, "iN", "iN"},
      {{"in"}, "in", ""},          // a file is no directory
      {{"in", "IN/"}, "in", "IN"},  // and is passed over for one
      {{"out/"}, "in", ""},
      {{"Mail/In/"}, "mail\\in\\", "Mail/In"},  // "\" separates; a trailing one is ignored
      {{"Mail/In/"}, "MAIL//IN/", "Mail/In"},
      {{"a/b/", "A/"}, "A/../a/B", "a/b"},  // ".." as the kernel resolves it
      {{"a/"}, "a/./.", "a"},
      {{"target/", "link->target"}, "LINK", "target"},  // a link counts as what it points to
      {{"nowhere->missing"}, "nowhere", ""},
      {{"in/"}, "in/x", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    Refill(row.entries);
    DirectoryHandle directory;
    const SystemError error = platform_.OpenDirectory((root_ / row.asked).string(), directory);
    // No handle was opened for these rows, so they leave before the close.
    if (row.used.empty()) {
      EXPECT_EQ(error, DosError::kPathNotFound);
      continue;
    }
    ASSERT_EQ(error, DosError::kNone);
    // The call yields a handle and no spelling, so which directory was picked is told by device
    // and inode.
    EXPECT_TRUE(IsSameEntry(directory.Value(), root_ / row.used));
    EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
  }
}

TEST_F(PosixPlatformTest, RelativeDirectoriesNeedTheCurrentDirectory) {
  Make(root_, {"cwd/in/", "gone/"});
  // The current directory belongs to the whole process. It is kept as a descriptor so that fchdir
  // can return to it at the end, whatever the case did to paths in between.
  const int saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::chdir((root_ / "cwd").c_str()), 0);
  DirectoryHandle directory;
  EXPECT_EQ(platform_.OpenDirectory("IN", directory), DosError::kNone);
  EXPECT_TRUE(IsSameEntry(directory.Value(), root_ / "cwd/in"));
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
  EXPECT_EQ(platform_.OpenDirectory("", directory), DosError::kPathNotFound);

  // Linux lets a process's current directory be removed. After that the process has no path to
  // start from, and even "." and ".." must fail, while absolute paths go on working, as the calls
  // after the loop show.
  ASSERT_EQ(::chdir((root_ / "gone").c_str()), 0);
  ASSERT_EQ(::rmdir((root_ / "gone").c_str()), 0);
  LongText shown;
  for (const char* relative : {"in", ".", "..", ""}) {
    SCOPED_TRACE(relative);
    EXPECT_EQ(platform_.OpenDirectory(relative, directory), DosError::kPathNotFound);
    // The text is filled first so that an empty result proves ExpandPath cleared it, rather than
    // that it was empty all along.
    shown.Assign("unchanged");
    EXPECT_FALSE(platform_.ExpandPath(relative, shown));
    EXPECT_TRUE(shown.Empty());  // what tells a lost directory from a long path
  }
  EXPECT_EQ(platform_.OpenDirectory((root_ / "cwd").string(), directory), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
  EXPECT_TRUE(platform_.ExpandPath("/var/In", shown));
  EXPECT_EQ(shown.View(), "/VAR/IN");
  ASSERT_EQ(::fchdir(saved), 0);
  ::close(saved);
}

TEST_F(PosixPlatformTest, UnlistableDirectoryIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  Make(root_, {"in/"});
  // Mode 0311 leaves the owner write and search rights but no read right, so the directory can be
  // found and entered but not listed. Asking for "IN" shows that the match in another case is
  // still made, and that the answer is then a refusal, not kPathNotFound.
  fs::permissions(root_ / "in", static_cast<fs::perms>(0311));
  DirectoryHandle directory;
  EXPECT_EQ(platform_.OpenDirectory((root_ / "IN").string(), directory), DosError::kAccessDenied);
  // Removing the tree has to list this directory, and TearDown restores rights on the root alone.
  fs::permissions(root_ / "in", fs::perms::owner_all);
}

TEST_F(PosixPlatformTest, FindEntryKindsAndSpellings) {
  Make(root_, {"A.MSG", "b.msg", "SUB/", "FIFO|", "null->/dev/null", "dangle->nowhere", "loop->loop",
               "reg.lnk->A.MSG", "00FA0C1B.RSP", "00fa0c1b.rsp/", "Ab.Pkt", "aB.pKT"});
  const DirectoryHandle directory = Open();
  const struct {
    std::string asked;
    EntryKind kind;
    std::string real;
  } rows[] = {
      {"a.msg", EntryKind::kRegularFile, "A.MSG"},
      {"B.MSG", EntryKind::kRegularFile, "b.msg"},
      {"sub", EntryKind::kDirectory, "SUB"},
      {"fifo", EntryKind::kOther, "FIFO"},
      {"NULL", EntryKind::kOther, "null"},  // a link to a device
      {"dangle", EntryKind::kOther, "dangle"},
      {"loop", EntryKind::kOther, "loop"},
      {"REG.LNK", EntryKind::kRegularFile, "reg.lnk"},
      {"00FA0C1B.RSP", EntryKind::kRegularFile, "00FA0C1B.RSP"},
      {"00Fa0C1B.rsp", EntryKind::kDirectory, "00fa0c1b.rsp"},
      {"AB.PKT", EntryKind::kRegularFile, "Ab.Pkt"},  // first in byte order
      {"8.MSG", EntryKind::kMissing, "8.MSG"},
  };
  // The kind is that of a link's target, but a link that leads nowhere or to itself is kOther and
  // not kMissing: its name is taken. A missing name is no error; the call returns kNone and hands
  // the asked spelling back. "00Fa0C1B.rsp" has no exact match, so the lower-case directory wins
  // over the upper-case file.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    FoundName real;
    EntryKind kind = EntryKind::kMissing;
    ASSERT_EQ(platform_.FindEntry(directory, row.asked, real, kind), DosError::kNone);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(real.View(), row.real);
  }
  FoundName real;
  EntryKind kind = EntryKind::kMissing;
  // A name holding a slash is an error, unlike a plain missing name such as "8.MSG", which gives
  // kNone with kMissing. The search stays within the directory given.
  EXPECT_EQ(platform_.FindEntry(directory, "SUB/A.MSG", real, kind), DosError::kFileNotFound);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, ListMatchesOnlyDosRegularFiles) {
  Make(root_, {"00FA0C1B.RSP", "x.rsp", "x.rs", "x.msg", "a\\b.rsp", "a/b.rsp", "a:b.rsp", "a\tb.rsp", "a|b.rsp",
               "dir.rsp/", "fifo.rsp|", "link.rsp->x.msg", "dangle.rsp->nowhere", "dev.rsp->/dev/null",
               "toolongname.rsp", "x.rspx", ".vq-1-2.tmp", "BADREQ.TXT"});
  const DirectoryHandle directory = Open();
  // "x.rs" matches because a "?" at the end may stand for no character, as in DOS. "link.rsp" is
  // listed since its target is a regular file; "x.rspx" is not, as its extension has four
  // characters.
  EXPECT_EQ(Matches(directory, "*.RS?"), (std::vector<std::string>{"00FA0C1B.RSP", "link.rsp", "x.rs", "x.rsp"}));
  EXPECT_EQ(Matches(directory, "BADREQ.TX?"), std::vector<std::string>{"BADREQ.TXT"});
  // The six are 00FA0C1B.RSP, x.rsp, x.rs, x.msg, link.rsp and BADREQ.TXT. The others drop out for
  // a character DOS does not allow, a name or extension that is too long, a leading dot, or being
  // something other than a regular file.
  EXPECT_EQ(Matches(directory, "*.*").size(), 6u);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, OpenFileOnlyRegularAndNeverBlocks) {
  Make(root_, {"X.RSP", "FIFO.PKT|", "DIR.MSG/", "NULL.PKT->/dev/null", "LINK.RSP->X.RSP"});
  const DirectoryHandle directory = Open();
  const struct {
    std::string name;
    DosError error;
  } rows[] = {
      {"X.RSP", DosError::kNone},
      {"LINK.RSP", DosError::kNone},
      {"FIFO.PKT", DosError::kAccessDenied},
      {"DIR.MSG", DosError::kAccessDenied},
      {"NULL.PKT", DosError::kAccessDenied},
      {"x.rsp", DosError::kFileNotFound},  // the real name only
  };
  // A plain read-only open of a FIFO waits for a writer, and none ever comes here, so an open that
  // blocks would hang this loop instead of failing it.
  for (const auto& row : rows) {
    for (const bool writable : {false, true}) {
      SCOPED_TRACE(row.name + (writable ? " writable" : " read-only"));
      ScopedFile file(platform_);
      FileIdentity identity;
      ASSERT_EQ(platform_.OpenFile(directory, row.name, writable, file.Handle(), identity), row.error);
      if (row.error != DosError::kNone) continue;
      FileIdentity now;
      // OpenFile reports the identity of what it opened and Identify looks the name up again. The
      // two must agree on an untouched file, also through LINK.RSP, or a caller comparing them
      // would see a change that never happened.
      ASSERT_EQ(platform_.Identify(directory, row.name, now), DosError::kNone);
      EXPECT_EQ(identity, now);
      EXPECT_EQ(identity.size, 5u);
      std::uint8_t bytes[16];
      std::size_t got = 0;
      ASSERT_EQ(platform_.Read(file.Get(), bytes, got), DosError::kNone);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got), "X.RSP");
      EXPECT_EQ(file.Close(), DosError::kNone);
    }
  }
  FileIdentity identity;
  EXPECT_EQ(platform_.Identify(directory, "FIFO.PKT", identity), DosError::kAccessDenied);
  EXPECT_EQ(platform_.Identify(directory, "GONE.RSP", identity), DosError::kFileNotFound);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

// The signal handler marks the broken lease and lets it go, so that the
// opener waits for nothing; a lease taken again on the same descriptor
// starts unmarked. Run under qemu-user too, on every machine's atomics.
TEST_F(PosixPlatformTest, BrokenLeaseIsSeenAndALeaseTakenAgainIsHeld) {
  Make(root_, {"X.RSP"});
  const DirectoryHandle directory = Open();
  const std::string path = (root_ / "X.RSP").string();
  ScopedFile file(platform_);
  FileIdentity identity;
  ASSERT_EQ(platform_.OpenFile(directory, "X.RSP", true, file.Handle(), identity), DosError::kNone);
  // Leases depend on the file system. kInvalidFunction is taken to mean there are none here and
  // skips the case; any other error fails it.
  const SystemError taken = platform_.TakeLease(file.Get());
  if (taken == DosError::kInvalidFunction) {
    GTEST_SKIP() << "no leases on " << root_;
  }
  ASSERT_EQ(taken, DosError::kNone);
  bool held = false;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // The second round takes the lease on the descriptor whose first lease was broken. A mark left
    // over from round one would make LeaseHeld answer false straight away.
    if (round == 2) {
      ASSERT_EQ(platform_.TakeLease(file.Get()), DosError::kNone);
    }
    ASSERT_EQ(platform_.LeaseHeld(file.Get(), held), DosError::kNone);
    EXPECT_TRUE(held);
    // An open that may not wait only starts the break; the handler has
    // run by the time the call is back.
    EXPECT_EQ(::open(path.c_str(), O_RDONLY | O_NONBLOCK), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_EQ(platform_.LeaseHeld(file.Get(), held), DosError::kNone);
    EXPECT_FALSE(held);
    // This open succeeds only if the handler gave the lease up. Being non-blocking, it fails at
    // once otherwise, instead of waiting for the kernel to break the lease by force.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(opened, 0) << "the broken lease was not let go";
    // A read-only open breaks only a write lease, and the kernel grants one only while nobody else
    // has the file open. The descriptor must therefore be gone before round two.
    if (opened >= 0) ::close(opened);
  }
  EXPECT_EQ(file.Close(), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, IdentityChangesWithTheFile) {
  Make(root_, {"X.RSP"});
  const DirectoryHandle directory = Open();
  FileIdentity before, after;
  ASSERT_EQ(platform_.Identify(directory, "X.RSP", before), DosError::kNone);
  std::ofstream(root_ / "X.RSP", std::ios::app) << "more";
  ASSERT_EQ(platform_.Identify(directory, "X.RSP", after), DosError::kNone);
  EXPECT_EQ(after.size, before.size + 4);
  fs::remove(root_ / "X.RSP");
  // The new file has the same name and the same 5 bytes as the first, so the size cannot tell them
  // apart; the identity has to differ in something else.
  Make(root_, {"X.RSP"});
  ASSERT_EQ(platform_.Identify(directory, "X.RSP", after), DosError::kNone);
  EXPECT_FALSE(after == before);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

// Sets a file's modification time; false when the file system cannot hold
// that time exactly.
bool SetModified(const fs::path& path, timespec when) {
  const timespec times[2] = {when, when};
  struct stat info;
  // utimensat can succeed on a file system that rounds or clamps the time, so the stored value is
  // read back and compared to the nanosecond.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && ::stat(path.c_str(), &info) == 0 &&
         info.st_mtim.tv_sec == when.tv_sec && info.st_mtim.tv_nsec == when.tv_nsec;
}

TEST_F(PosixPlatformTest, IdentityHoldsEveryModificationTime) {
  Make(root_, {"X.RSP"});
  const fs::path file = root_ / "X.RSP";
  const DirectoryHandle directory = Open();
  // In nanoseconds from 1970 the first row is about 1.36e19, beyond the 9.22e18 a signed 64-bit
  // count can hold. The second is exactly 2^63 - 1, so one nanosecond later would overflow such a
  // count. Seconds and nanoseconds kept apart hold all three.
  const timespec rows[] = {
      {13'569'465'600, 500'000'000},  // 2400-01-01, past a count of nanoseconds from 1970
      {9'223'372'036, 854'775'807},   // 2262, the last instant such a count holds
      {-631'152'000, 0},              // 1950, before 1970
  };
  for (const timespec& when : rows) {
    SCOPED_TRACE(when.tv_sec);
    if (!SetModified(file, when)) GTEST_SKIP() << "the file system cannot hold the time " << when.tv_sec;
    ScopedFile opened(platform_);
    FileIdentity first, again;
    ASSERT_EQ(platform_.OpenFile(directory, "X.RSP", false, opened.Handle(), first), DosError::kNone);
    ASSERT_EQ(platform_.Identify(directory, "X.RSP", again), DosError::kNone);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.modifiedSeconds, when.tv_sec);
    EXPECT_EQ(first.modifiedNanoseconds, static_cast<std::uint32_t>(when.tv_nsec));
    // A nanosecond later, or a second, is a change.
    for (const timespec later : {timespec{when.tv_sec, when.tv_nsec + 1}, timespec{when.tv_sec + 1, when.tv_nsec}}) {
      // Both later times are built from the row's own, not from each other, so the first differs
      // in its nanoseconds alone and the second in its seconds alone. Each field must count in the
      // comparison by itself.
      ASSERT_TRUE(SetModified(file, later));
      ASSERT_EQ(platform_.Identify(directory, "X.RSP", again), DosError::kNone);
      EXPECT_NE(first, again);
    }
  }
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, OpenForReadingOnlyRegularFiles) {
  const struct {
    std::vector<std::string> entries;
    std::string asked;
    std::string opened;  // empty: kFileNotFound
  } rows[] = {
      {{"binkley.cfg"}, "Binkley.Cfg", "binkley.cfg"},
      {{"BT/Binkley.Cfg"}, "bt\\BINKLEY.CFG", "BT/Binkley.Cfg"},
      {{"Binkley.Cfg|"}, "Binkley.Cfg", ""},
      {{"Binkley.Cfg/"}, "Binkley.Cfg", ""},
      {{"Binkley.Cfg/", "binkley.cfg"}, "Binkley.Cfg", "binkley.cfg"},
      {{"Binkley.Cfg->/dev/zero"}, "Binkley.Cfg", ""},
      {{"Binkley.Cfg->nowhere"}, "Binkley.Cfg", ""},
      {{"real.cfg", "Binkley.Cfg->real.cfg"}, "Binkley.Cfg", "real.cfg"},
      {{"binkley.cfg"}, "nodir/Binkley.Cfg", ""},
      {{"binkley.cfg"}, "binkley.cfg/", ""},
  };
  // Whatever keeps the file from being opened here comes back as kFileNotFound, where OpenFile
  // answers kAccessDenied for a FIFO or a directory. A directory with the exact spelling does not
  // end the search: "binkley.cfg" is still found behind "Binkley.Cfg/".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    Refill(row.entries);
    ScopedFile file(platform_);
    const SystemError error = platform_.OpenForReading((root_ / row.asked).string(), file.Handle());
    if (row.opened.empty()) {
      EXPECT_EQ(error, DosError::kFileNotFound);
      continue;
    }
    ASSERT_EQ(error, DosError::kNone);
    EXPECT_TRUE(IsSameEntry(file.Get().Value(), root_ / row.opened));
  }
}

// A temporary holding text, closed, ready to be moved into place.
TemporaryName WrittenTemporary(PosixPlatform& platform, DirectoryHandle directory, std::string_view text) {
  ScopedFile file(platform);
  TemporaryName name;
  EXPECT_EQ(platform.CreateTemporary(directory, file.Handle(), name), DosError::kNone);
  EXPECT_EQ(platform.Write(file.Get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            DosError::kNone);
  // The text is synced before the file gets its final name. In the other order a crash could leave
  // the name pointing at contents that were never written.
  EXPECT_EQ(platform.Sync(file.Get()), DosError::kNone);
  // Once closed, the temporary counts as stale: a call to RemoveStaleTemporaries before the move
  // would delete it.
  EXPECT_EQ(file.Close(), DosError::kNone);
  return name;
}

TEST_F(PosixPlatformTest, MoveIntoPlaceWithoutReplacing) {
  Make(root_, {"8.msg"});
  const DirectoryHandle directory = Open();
  const TemporaryName temporary = WrittenTemporary(platform_, directory, "new");
  // The names differ in case, so the kernel alone would see no clash between "8.MSG" and "8.msg";
  // the platform has to find it. A refused move leaves both files as they were, which lets the
  // same temporary be tried again under the next number.
  EXPECT_EQ(platform_.MoveIntoPlace(directory, temporary, "8.MSG", false), DosError::kFileExists);
  EXPECT_EQ(Contents(root_ / "8.msg"), "8.msg");
  EXPECT_EQ(Contents(root_ / std::string(temporary.View())), "new");
  EXPECT_EQ(platform_.MoveIntoPlace(directory, temporary, "9.MSG", false), DosError::kNone);
  EXPECT_EQ(Contents(root_ / "9.msg"), "new");  // new files get a lower-case name
  EXPECT_FALSE(fs::exists(root_ / std::string(temporary.View())));
  // A rename is a change to the directory, so making it last through a crash takes a sync of the
  // directory besides that of the file.
  EXPECT_EQ(platform_.SyncDirectory(directory), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, MoveIntoPlaceReplacing) {
  Make(root_, {"00FA0068.PKT"});
  const DirectoryHandle directory = Open();
  const TemporaryName temporary = WrittenTemporary(platform_, directory, "appended");
  EXPECT_EQ(platform_.MoveIntoPlace(directory, temporary, "00FA0068.PKT", true), DosError::kNone);
  EXPECT_EQ(Contents(root_ / "00FA0068.PKT"), "appended");  // the name keeps its case
  // A replacement under the lower-case name that new files get would leave two files for one DOS
  // name.
  EXPECT_FALSE(fs::exists(root_ / "00fa0068.pkt"));
  EXPECT_FALSE(fs::exists(root_ / std::string(temporary.View())));
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, StaleTemporariesGoLiveOnesStay) {
  Make(root_, {".vq-999999-1.tmp", ".other", ".vq-5-5.tmp->X.RSP", "X.RSP"});
  for (const bool listedFirst : {false, true}) {
    SCOPED_TRACE(listedFirst ? "after a listing" : "listing itself");
    const DirectoryHandle directory = Open();
    ScopedFile live(platform_), ended(platform_);
    TemporaryName liveName, endedName;
    ASSERT_EQ(platform_.CreateTemporary(directory, live.Handle(), liveName), DosError::kNone);
    ASSERT_EQ(platform_.CreateTemporary(directory, ended.Handle(), endedName), DosError::kNone);
    EXPECT_NE(liveName.View(), endedName.View());
    EXPECT_TRUE(IsTemporaryFileName(liveName));
    // Closing is what makes this temporary stale: the process that made it is still running, yet
    // the file must go, while the one still open stays.
    EXPECT_EQ(ended.Close(), DosError::kNone);
    // The removal is tried both on a handle that was already listed and on one that was not, since
    // both must find the same stale files. The listing itself hides the temporaries.
    if (listedFirst) {
      EXPECT_EQ(Matches(directory, "*.*"), std::vector<std::string>{"X.RSP"});
    }
    ASSERT_EQ(platform_.RemoveStaleTemporaries(directory), DosError::kNone);
    EXPECT_TRUE(fs::exists(root_ / std::string(liveName.View())));
    EXPECT_FALSE(fs::exists(root_ / std::string(endedName.View())));
    EXPECT_FALSE(fs::exists(root_ / ".vq-999999-1.tmp"));
    EXPECT_TRUE(fs::exists(root_ / ".other"));
    EXPECT_TRUE(fs::is_symlink(root_ / ".vq-5-5.tmp"));  // not one of ours: links are never followed
    EXPECT_EQ(Contents(root_ / "X.RSP"), "X.RSP");
    EXPECT_EQ(live.Close(), DosError::kNone);
    ASSERT_EQ(platform_.RemoveStaleTemporaries(directory), DosError::kNone);
    EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
    // Removing a file that is already gone is no error, so this leaves the next round clean either
    // way.
    fs::remove(root_ / std::string(liveName.View()));
  }
}

TEST_F(PosixPlatformTest, DirectoryLockIsExclusive) {
  const DirectoryHandle first = Open();
  const DirectoryHandle second = Open();
  // The two handles are separate opens of one directory in one process, and they still shut each
  // other out: the lock belongs to the open, not to the process. Closing the first handle is what
  // frees it.
  EXPECT_EQ(platform_.TryLockDirectory(first), DosError::kNone);
  EXPECT_EQ(platform_.TryLockDirectory(first), DosError::kNone);  // a hold already held
  EXPECT_EQ(platform_.TryLockDirectory(second), DosError::kLockViolation);
  EXPECT_EQ(platform_.WaitForLockDirectory(second, 0), DosError::kLockViolation);
  EXPECT_EQ(platform_.WaitForLockDirectory(second, 1), DosError::kLockViolation);
  EXPECT_EQ(platform_.CloseDirectory(first), DosError::kNone);
  EXPECT_EQ(platform_.WaitForLockDirectory(second, 1), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(second), DosError::kNone);
}

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// The MSGID state: made once, for its owner alone, locked against every
// other open of it, never taken for a stale temporary; never opened
// through a link, nor when it is no regular file of one name, and then
// left as it was.
TEST_F(PosixPlatformTest, SharedFileIsLockedAndNeverALink) {
  Make(root_, {".vq-link->X.RSP", "X.RSP", ".vq-fifo|", ".vq-dir/", "Y.RSP"});
  // Y.RSP and .vq-hard are now two names of one inode with a link count of 2, which is what the
  // refusal goes by.
  fs::create_hard_link(root_ / "Y.RSP", root_ / ".vq-hard");
  const DirectoryHandle directory = Open();
  ScopedFile first(platform_), second(platform_), refused(platform_);
  bool created = false;
  ASSERT_EQ(platform_.OpenSharedFile(directory, ".vq-msgid", first.Handle(), created), DosError::kNone);
  EXPECT_TRUE(created);
  ASSERT_EQ(platform_.OpenSharedFile(directory, ".vq-msgid", second.Handle(), created), DosError::kNone);
  EXPECT_FALSE(created);
  EXPECT_TRUE(fs::is_regular_file(root_ / ".vq-msgid"));
  EXPECT_EQ(fs::status(root_ / ".vq-msgid").permissions() & fs::perms::mask, kOwnerOnly);
  // Opening the file twice is allowed; the lock is what excludes. It holds between two opens
  // within one process too, and closing the first handle releases it.
  EXPECT_EQ(platform_.LockFile(first.Get(), 0), DosError::kNone);
  EXPECT_EQ(platform_.LockFile(second.Get(), 0), DosError::kLockViolation);
  EXPECT_EQ(first.Close(), DosError::kNone);
  EXPECT_EQ(platform_.LockFile(second.Get(), 0), DosError::kNone);
  EXPECT_EQ(second.Close(), DosError::kNone);
  // Both handles are closed by now, the state in which a temporary would be deleted, and the name
  // starts with ".vq-" like theirs. The shared file must stay all the same.
  ASSERT_EQ(platform_.RemoveStaleTemporaries(directory), DosError::kNone);
  EXPECT_TRUE(fs::exists(root_ / ".vq-msgid"));
  const struct {
    const char* name;
    const char* why;
  } refusals[] = {
      {".vq-link", "not a regular file"},
      {".vq-fifo", "not a regular file"},
      {".vq-dir", "not a regular file"},
      {".vq-hard", "a file with more than one link"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const SystemError error = platform_.OpenSharedFile(directory, c.name, refused.Handle(), created);
    EXPECT_EQ(error, DosError::kAccessDenied);
    // The refusals share one error code, so the text is what tells them apart; a SystemError
    // carries more than the DosError it compares equal to.
    EXPECT_EQ(SystemErrorText(error).View(), c.why);
    EXPECT_FALSE(refused.IsOpen());
  }
  EXPECT_EQ(Contents(root_ / "X.RSP"), "X.RSP");
  EXPECT_EQ(Contents(root_ / "Y.RSP"), "Y.RSP");
  // Narrowing the rights through .vq-hard would have taken group read from Y.RSP as well, since
  // both are the same inode. The check has to come before any change.
  EXPECT_EQ(fs::status(root_ / "Y.RSP").permissions() & fs::perms::group_read, fs::perms::group_read);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

// A state that older runs left open to others is narrowed to its owner.
TEST_F(PosixPlatformTest, SharedFileOpenToOthersIsNarrowed) {
  Make(root_, {".vq-msgid"});
  fs::permissions(root_ / ".vq-msgid", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::group_write | fs::perms::others_read);
  const DirectoryHandle directory = Open();
  ScopedFile state(platform_);
  // Starting from true makes the later check prove that the call set it to false.
  bool created = true;
  ASSERT_EQ(platform_.OpenSharedFile(directory, ".vq-msgid", state.Handle(), created), DosError::kNone);
  EXPECT_FALSE(created);
  EXPECT_EQ(fs::status(root_ / ".vq-msgid").permissions() & fs::perms::mask, kOwnerOnly);
  EXPECT_EQ(Contents(root_ / ".vq-msgid"), ".vq-msgid");
  EXPECT_EQ(state.Close(), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

TEST_F(PosixPlatformTest, OffsetsBeyondFourGigabytes) {
  const DirectoryHandle directory = Open();
  ScopedFile file(platform_);
  TemporaryName name;
  ASSERT_EQ(platform_.CreateTemporary(directory, file.Handle(), name), DosError::kNone);
  // This is 4294967306. Cut to 32 bits it would be 10, so an offset that wraps somewhere would put
  // the bytes near the start and leave the size wrong.
  constexpr std::uint64_t kBeyond = (std::uint64_t{1} << 32) + 10;
  ASSERT_EQ(platform_.Truncate(file.Get(), kBeyond), DosError::kNone);
  ASSERT_EQ(platform_.Seek(file.Get(), kBeyond), DosError::kNone);
  const std::uint8_t byte = 'x';
  ASSERT_EQ(platform_.Write(file.Get(), {&byte, 1}), DosError::kNone);
  // A positioned write, there and at the start, replaces what it covers.
  const std::uint8_t two[] = {'y', 'z'};
  ASSERT_EQ(platform_.WriteAt(file.Get(), kBeyond, two), DosError::kNone);
  ASSERT_EQ(platform_.WriteAt(file.Get(), 0, two), DosError::kNone);
  std::uint8_t back[3] = {};
  std::size_t got = 0;
  // At the start, three bytes come back: "yz" and a zero from the gap that Truncate made. At
  // kBeyond the file ends after two, so got is 2. The expected string needs its length given, or
  // it would stop at the zero.
  for (const std::uint64_t at : {std::uint64_t{0}, kBeyond}) {
    ASSERT_EQ(platform_.Seek(file.Get(), at), DosError::kNone);
    ASSERT_EQ(platform_.Read(file.Get(), back, got), DosError::kNone);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), got), at == 0 ? std::string("yz\0", 3) : "yz");
  }
  FileIdentity identity;
  ASSERT_EQ(platform_.Identify(directory, name, identity), DosError::kNone);
  EXPECT_EQ(identity.size, kBeyond + 2);
  EXPECT_EQ(platform_.Delete(directory, name), DosError::kNone);
  // The first delete took the name away although the file was still open, as POSIX allows; the
  // second finds nothing, and the descriptor can still be closed.
  EXPECT_EQ(platform_.Delete(directory, name), DosError::kFileNotFound);
  EXPECT_EQ(file.Close(), DosError::kNone);
  EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
}

// Every way of syncing files together, each forced: all of them synced,
// across more than one call's worth, and a file that cannot be synced
// (here a descriptor that is not open) stops the count there, whatever
// the ones after it did. A directory synced with them has its own result,
// and a bad one stops none of the files.
TEST_F(PosixPlatformTest, SyncTogetherEveryWay) {
  // The largest size_t equals no index in the loops below, so it stands for a row without a bad
  // file.
  constexpr std::size_t kNone = ~std::size_t{0};
  enum class With { kNoDirectory, kDirectory, kBadDirectory };
  const struct {
    std::size_t files;
    std::size_t bad;
    With with = With::kNoDirectory;
  } rows[] = {{0, kNone},
              {1, kNone},
              {1, 0},
              {3, kNone},
              {5, 0},
              {5, 3},
              {130, kNone},
              {130, 127},
              {130, 129},
              {0, kNone, With::kDirectory},
              {0, kNone, With::kBadDirectory},
              {1, kNone, With::kDirectory},
              {3, kNone, With::kDirectory},
              {5, 3, With::kDirectory},
              {5, kNone, With::kBadDirectory},
              {5, 0, With::kBadDirectory},
              {130, kNone, With::kDirectory},
              {130, 128, With::kBadDirectory}};
  // In the test's directory and on tmpfs, whose file systems sync files
  // together differently (on ext4 the writeback is waited for first; on
  // tmpfs they are synced one by one).
  std::vector<fs::path> places{root_};
  std::string inMemory = "/dev/shm/vq-platform-XXXXXX";
  struct statfs shm;
  // The conditions run in order, so a directory is made there only once /dev/shm is known to be
  // tmpfs. Otherwise the rows run in root_ alone.
  if (::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && ::mkdtemp(inMemory.data()) != nullptr) {
    places.emplace_back(inMemory);
  }
  for (const fs::path& place : places) {
    DirectoryHandle directory;
    ASSERT_EQ(platform_.OpenDirectory(place.string(), directory), DosError::kNone);
    for (const SyncWay way : {SyncWay::kRing, SyncWay::kThreads, SyncWay::kOneByOne}) {
      PosixPlatform platform(1, argv_, way);
      for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << place << ", way " << static_cast<int>(way) << ", " << row.files
                                        << " files, bad " << row.bad << ", directory " << static_cast<int>(row.with));
        std::vector<FileHandle> files(row.files);
        for (std::size_t i = 0; i < row.files; ++i) {
          if (i == row.bad) {
            // The number is far above the descriptors in use here, so it is not open and a sync of
            // it gives EBADF. The handle is skipped when closing, too.
            files[i] = FileHandle(1 << 20);
            continue;
          }
          // An unnamed file vanishes when closed, so hundreds of them leave nothing behind in the
          // directory. The byte written gives each one something to sync.
          ASSERT_EQ(platform.CreateUnnamedTemporary(directory, files[i]), DosError::kNone);
          const std::uint8_t byte = 'x';
          ASSERT_EQ(platform.Write(files[i], {&byte, 1}), DosError::kNone);
        }
        const DirectoryHandle alongside = row.with == With::kDirectory      ? directory
                                          : row.with == With::kBadDirectory ? DirectoryHandle(1 << 20)
                                                                            : DirectoryHandle();
        // Both results start at values no row expects, so the checks fail if SyncTogether leaves
        // either unset, also with no files or no directory.
        std::size_t synced = kNone;
        SystemError directoryError = DosError::kAccessDenied;
        const SystemError error = platform.SyncTogether(files, alongside, synced, directoryError);
        EXPECT_EQ(directoryError, row.with == With::kBadDirectory ? DosError::kInvalidHandle : DosError::kNone);
        if (row.bad == kNone) {
          EXPECT_EQ(error, DosError::kNone);
          EXPECT_EQ(synced, row.files);
        } else {
          EXPECT_EQ(error, DosError::kInvalidHandle);
          EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(EBADF));
          // The count is the length of the unbroken run of synced files from the front, not a
          // total: with 130 files and number 127 bad it is 127, even if 128 and 129 were synced.
          // The index of the first failure is thus the same number.
          EXPECT_EQ(synced, row.bad);
        }
        for (std::size_t i = 0; i < row.files; ++i) {
          if (i != row.bad) {
            EXPECT_EQ(platform.Close(files[i]), DosError::kNone);
          }
        }
      }
      // A way given stays; the ring only where the system refuses it.
      if (way != SyncWay::kRing) {
        EXPECT_EQ(platform.SyncsWay(), way);
      }
    }
    EXPECT_EQ(platform_.CloseDirectory(directory), DosError::kNone);
  }
  // The second place lies outside root_, so TearDown would not remove it.
  if (places.size() > 1) fs::remove_all(places.back());
}

}  // namespace
