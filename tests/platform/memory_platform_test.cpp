/*
 * Pins down how the in-memory platform answers where real disks are awkward to test: names in any
 * case, what survives each kind of crash, and failures or crashes that strike a chosen call. Each
 * test builds its own MemoryPlatform, lays out files by full path, opens a directory handle and
 * makes its calls through that handle. What is left is read back by full path with FileContent or
 * Names, which need no handle and so still work after a crash.
 */
#include "support/memory_platform.h"

#include <gtest/gtest.h>

namespace {

using Kind = MemoryPlatform::CrashKind;

TEST(MemoryPlatform, NamesAreFoundInAnyCase) {
  MemoryPlatform dos;
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "hello");
  DirectoryHandle inbound;
  FileHandle file;
  FileIdentity identity;
  EXPECT_EQ(dos.OpenDirectory("c:\\Bt\\Inbound", inbound), DosError::kNone);
  EXPECT_EQ(dos.OpenFile(inbound, "00fa0c1b.Rsp", false, file, identity), DosError::kNone);
  EXPECT_EQ(identity.size, 5u);
  // A name missing from an open directory and a directory that is missing itself give different
  // errors.
  EXPECT_EQ(dos.OpenFile(inbound, "X.RSP", false, file, identity), DosError::kFileNotFound);
  EXPECT_EQ(dos.OpenDirectory("C:\\BT\\MISSING", inbound), DosError::kPathNotFound);
}

struct CrashCase {
  Kind kind;
  bool fileSynced, directorySynced;
  const char* expected;  // the file's content after the crash, "-" when the name is gone
};

// A new file moved into place over the old one, with or without its syncs:
// what each kind of crash leaves of it.
TEST(MemoryPlatform, CrashKeepsWhatWasSynced) {
  // With the names first and no file sync, the new name survives without its data, hence "". A
  // synced file under an unsynced directory still gives "old" after a power cut, because the move
  // itself is lost.
  const CrashCase cases[] = {
      {Kind::kProcessKilled, false, false, "new"}, {Kind::kNamesFirst, false, false, ""},
      {Kind::kNamesFirst, true, false, "new"},     {Kind::kPowerCut, false, false, "old"},
      {Kind::kPowerCut, true, false, "old"},       {Kind::kPowerCut, false, true, ""},
      {Kind::kPowerCut, true, true, "new"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << c.fileSynced << c.directorySynced);
    MemoryPlatform dos;
    dos.AddFile("C:\\IN\\A.PKT", "old");
    DirectoryHandle in;
    ASSERT_EQ(dos.OpenDirectory("C:\\IN", in), DosError::kNone);
    FileHandle file;
    TemporaryName temporary;
    ASSERT_EQ(dos.CreateTemporary(in, file, temporary), DosError::kNone);
    const std::string_view bytes = "new";
    ASSERT_EQ(dos.Write(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
              DosError::kNone);
    // The file sync needs the open handle, so it comes before Close; the directory sync comes
    // after the move, which is what it makes lasting.
    if (c.fileSynced) {
      ASSERT_EQ(dos.Sync(file), DosError::kNone);
    }
    ASSERT_EQ(dos.Close(file), DosError::kNone);
    ASSERT_EQ(dos.MoveIntoPlace(in, temporary, "A.PKT", true), DosError::kNone);
    if (c.directorySynced) {
      ASSERT_EQ(dos.SyncDirectory(in), DosError::kNone);
    }
    dos.Crash(c.kind);
    // The "-" keeps a missing name apart from an empty file, which reads as "".
    EXPECT_EQ(dos.FileContent("C:\\IN\\A.PKT").value_or("-"), c.expected);
  }
}

// An exchange is a call of its own, not a rename: a test can fail or
// stop the packet's exchange alone. Until the directory is synced, a power
// cut undoes it.
TEST(MemoryPlatform, AnExchangeSwapsTwoNamesAsACallOfItsOwn) {
  MemoryPlatform dos;
  dos.AddFile("C:\\IN\\A.PKT", "old");
  dos.AddFile("C:\\IN\\B.TMP", "new");
  DirectoryHandle in;
  ASSERT_EQ(dos.OpenDirectory("C:\\IN", in), DosError::kNone);
  dos.FailCall(MemoryPlatform::Op::kExchange, 1, DosError::kWriteFault);
  EXPECT_EQ(dos.Exchange(in, "B.TMP", "A.PKT"), DosError::kWriteFault);
  EXPECT_EQ(dos.Exchange(in, "b.tmp", "a.pkt"), DosError::kNone);
  // The failed call counts too. It must not have swapped anything: two swaps would cancel out and
  // A.PKT would read "old" below.
  EXPECT_EQ(dos.Calls(MemoryPlatform::Op::kExchange), 2);
  EXPECT_EQ(dos.Calls(MemoryPlatform::Op::kRename), 0);
  EXPECT_EQ(dos.FileContent("C:\\IN\\A.PKT"), "new");
  EXPECT_EQ(dos.FileContent("C:\\IN\\B.TMP"), "old");
  EXPECT_EQ(dos.Exchange(in, "B.TMP", "C.PKT"), DosError::kFileNotFound);
  dos.Crash(Kind::kPowerCut);
  EXPECT_EQ(dos.FileContent("C:\\IN\\A.PKT"), "old");
}

TEST(MemoryPlatform, StaleTemporariesGoAfterACrashOnly) {
  MemoryPlatform dos;
  dos.AddDirectory("C:\\IN");
  DirectoryHandle in;
  ASSERT_EQ(dos.OpenDirectory("C:\\IN", in), DosError::kNone);
  FileHandle file;
  TemporaryName temporary;
  ASSERT_EQ(dos.CreateTemporary(in, file, temporary), DosError::kNone);
  // The temporary's handle is still open, so the file is in use and stays.
  ASSERT_EQ(dos.RemoveStaleTemporaries(in), DosError::kNone);
  EXPECT_EQ(dos.Names("C:\\IN").size(), 1u);
  dos.Crash(Kind::kProcessKilled);
  ASSERT_EQ(dos.OpenDirectory("C:\\IN", in), DosError::kNone);
  ASSERT_EQ(dos.RemoveStaleTemporaries(in), DosError::kNone);
  EXPECT_TRUE(dos.Names("C:\\IN").empty());
}

TEST(MemoryPlatform, ACrashStopsTheNthCall) {
  MemoryPlatform dos;
  dos.AddDirectory("C:\\IN");
  DirectoryHandle in;
  // The count runs over different operations: OpenDirectory is call 1 and SyncDirectory call 2.
  dos.CrashAtCall(2);
  ASSERT_EQ(dos.OpenDirectory("C:\\IN", in), DosError::kNone);
  EXPECT_THROW((void)dos.SyncDirectory(in), MemoryPlatform::Crashed);
  // Once crashed, a further call returns an error instead of throwing again.
  EXPECT_EQ(dos.SyncDirectory(in), DosError::kGeneralFailure);
}

}  // namespace
