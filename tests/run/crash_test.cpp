// A crash at every platform call of a run, of every kind the in-memory
// platform models, then a second run: no response is ever lost, no half
// message is ever seen, and no temporary outlives the second run.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/packet_walk.h"
#include "output/stored_message.h"
#include "support/memory_platform.h"
#include "run/response_ledger.h"
#include "run/run_driver.h"
#include "support/writer_rig.h"
#include "text/version.h"

namespace {

using Kind = MemoryPlatform::CrashKind;

constexpr std::string_view kInbound = "C:\\BT\\INBOUND";
constexpr std::string_view kNetmail = "C:\\BT\\NETMAIL";
constexpr std::string_view kPacket = "C:\\BT\\INBOUND\\00FA0068.PKT";
constexpr std::string_view kStoredTail = "\r--- Vorquelin v" VORQUELIN_VERSION " \r\0"sv;
constexpr std::string_view kPackedTail = "\r--- Vorquelin(p) v" VORQUELIN_VERSION " \r"sv;
constexpr std::string_view kOldMessage = "7.MSG";
constexpr std::string_view kOldPacketText = "old text";
constexpr std::string_view kState = "C:\\BT\\NETMAIL\\.VQ-MSGID";
// A full batch and one more: the first batch's deletes are synced with the
// second batch's files.
constexpr int kTwoBatches = static_cast<int>(StoredMessageWriter::kBatchSize) + 1;

enum class Mode { kStored, kNewPacket, kExistingPacket };

// What the system gives besides MS-DOS's calls, or takes away: each
// fallback and each path of its own is crashed and failed at every call.
enum class System {
  kDos,
  kUnnamedTemporaries,  // temporaries made without a name, linked into place
  kNoLeases,            // a file system that gives no leases (NFS, FUSE)
  kStaleNames,          // a name's attributes answered from a FUSE cache
  kRenameStamps,        // a rename stamps the file (FAT through fusefat)
};

struct Tree {
  const char* what;
  Mode mode;
  int responses;
  // Responses larger than the output buffer together: a message can be
  // whole in the draft and only partly written.
  bool large = false;
  System system = System::kDos;
};

// The trees, and those again where the system differs.
std::vector<Tree> AlsoWhereTheSystemDiffers(std::vector<Tree> trees) {
  const Tree others[] = {
      {"stored, unnamed temporaries", Mode::kStored, 3, false, System::kUnnamedTemporaries},
      {"stored, no leases", Mode::kStored, 3, false, System::kNoLeases},
      {"stored, names from a cache", Mode::kStored, 3, false, System::kStaleNames},
      {"existing packet, no leases", Mode::kExistingPacket, 3, false, System::kNoLeases},
      {"new packet, names from a cache", Mode::kNewPacket, 3, false, System::kStaleNames},
      {"stored, renames stamp the file", Mode::kStored, 3, false, System::kRenameStamps},
      {"existing packet, renames stamp the file", Mode::kExistingPacket, 3, false, System::kRenameStamps},
  };
  trees.insert(trees.end(), std::begin(others), std::end(others));
  return trees;
}

std::map<std::string, std::string> Responses(const Tree& tree) {
  std::map<std::string, std::string> responses;
  responses["00FA0C1B.RSP"] = tree.large ? LongBody(70000) : "Sorry, no such file.\r\n";
  if (tree.responses > 1) {
    responses["00FA0C1C.RS0"] = LongBody(tree.large ? 90000 : 20000);
    responses["BADREQ.TXT"] = tree.large ? LongBody(50000) : "Bad request.\r\n";
  }
  // More than a batch: small ones, each its own text.
  for (int i = 3; i < tree.responses; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "%08X.RSP", 0x00FA1000 + i);
    responses[name] = "Response " + std::to_string(i) + ".\r\n";
  }
  return responses;
}

// A packet as the tosser would find it before the run: one old message.
std::string OldPacket() {
  WriterRig rig;
  rig.OpenResponse("00FA0C1B.RSP", kOldPacketText);
  (void)rig.WritePacket();
  return rig.Content(kPacket);
}

void Plant(WriterRig& rig, const Tree& setup, const std::string& oldPacket) {
  rig.dos.SetUnnamedTemporaries(setup.system == System::kUnnamedTemporaries);
  rig.dos.SetLeasesGiven(setup.system != System::kNoLeases);
  rig.dos.SetNameAttributesStale(setup.system == System::kStaleNames);
  rig.dos.SetRenameStampsFile(setup.system == System::kRenameStamps);
  rig.dos.AddFile(std::string(kNetmail) + "\\" + std::string(kOldMessage), "x");
  if (setup.mode == Mode::kExistingPacket) {
    rig.dos.AddFile(kPacket, oldPacket);
    // The serial of its message, kept as the run that made it kept it.
    rig.dos.AddFile(kState, "25F22BC3\n", MemoryPlatform::kArchive | MemoryPlatform::kHidden);
  }
  for (const auto& [name, body] : Responses(setup)) rig.AddResponse(name, body);
}

int RunOnce(WriterRig& rig, const Tree& setup) {
  rig.dos.SetArguments(setup.mode == Mode::kStored ? std::vector<std::string>{std::string(kInbound)}
                                                   : std::vector<std::string>{std::string(kInbound), "/P"});
  return RunVorquelin(rig.dos);
}

// The bodies of the whole messages that a reader sees; false when it sees
// a half one.
bool VisibleBodies(const WriterRig& rig, std::vector<std::string>& bodies) {
  bodies.clear();
  for (const std::string& name : rig.dos.Names(kNetmail)) {
    if (name.starts_with(".")) continue;
    const std::string message = rig.Content(std::string(kNetmail) + "\\" + name);
    if (name == kOldMessage) {
      if (message != "x") return false;
      continue;
    }
    if (message.size() < 190 + kStoredTail.size() || !message.ends_with(kStoredTail)) return false;
    const std::size_t bodyStart = message.find('\r', 190) + 1;
    bodies.push_back(message.substr(bodyStart, message.size() - kStoredTail.size() - bodyStart));
  }
  const auto packet = rig.dos.FileContent(kPacket);
  if (!packet) return true;
  PacketWalk walk;
  walk.Take(std::span(reinterpret_cast<const std::uint8_t*>(packet->data()), packet->size()));
  if (walk.Finish() != PacketWalk::Verdict::kWellFormed) return false;
  // The walk vouches for the layout; each text follows three NUL-ended
  // strings after the 34 bytes of header and date.
  for (std::size_t at = 58; WordAt(*packet, at) == 2;) {
    at += 34;
    for (int i = 0; i < 3; ++i) at = packet->find('\0', at) + 1;
    const std::size_t end = packet->find('\0', at);
    const std::string text = packet->substr(at, end - at);
    at = end + 1;
    if (!text.ends_with(kPackedTail)) return false;
    const std::size_t bodyStart = text.find('\r') + 1;
    bodies.push_back(text.substr(bodyStart, text.size() - kPackedTail.size() - bodyStart));
  }
  return true;
}

int CopiesOf(const std::vector<std::string>& bodies, const std::string& body) {
  return static_cast<int>(std::count(bodies.begin(), bodies.end(), body));
}

// The MSGID serials of every message a reader sees that one is given twice,
// in the messages of the netmail directory and the packet.
std::vector<std::string> RepeatedSerials(const WriterRig& rig) {
  std::string seen;
  for (const std::string& name : rig.dos.Names(kNetmail)) {
    if (!name.starts_with(".")) seen += rig.Content(std::string(kNetmail) + "\\" + name);
  }
  seen += rig.dos.FileContent(kPacket).value_or("");
  constexpr std::string_view kStart = "\x01MSGID: 2:250/104 ";
  std::map<std::string, int> counts;
  for (std::size_t at = seen.find(kStart); at != std::string::npos; at = seen.find(kStart, at + 1)) {
    ++counts[seen.substr(at + kStart.size(), 8)];
  }
  std::vector<std::string> repeated;
  for (const auto& [serial, count] : counts) {
    if (count > 1) repeated.push_back(serial);
  }
  return repeated;
}

// Hidden names but the MSGID state, which stays.
bool HasTemporaries(const WriterRig& rig) {
  for (std::string_view directory : {kInbound, kNetmail}) {
    for (const std::string& name : rig.dos.Names(directory)) {
      if (name.starts_with(".") && name != ".VQ-MSGID") return true;
    }
  }
  return false;
}

// The lines that say the MSGID serials came from the clock alone.
std::size_t ClockAloneLines(const WriterRig& rig) { return Occurrences(rig.dos.ErrorOutput(), "from the clock alone"); }

// After a run that ended early: every response is still there, unchanged,
// under its name or its claim (the next run puts a claim back), or its
// message is visible: at least once after a crash, exactly once after a
// failure.
void ExpectKeptOrConverted(const WriterRig& rig, const std::map<std::string, std::string>& responses,
                           const std::vector<std::string>& bodies, bool exactlyOnce) {
  for (const auto& [name, body] : responses) {
    auto left = rig.dos.FileContent(std::string(kInbound) + "\\" + name);
    if (!left) left = rig.dos.FileContent(std::string(kInbound) + "\\" + std::string(ClaimName(name, 1)));
    if (left) {
      EXPECT_TRUE(*left == body) << name << " changed";
    } else if (exactlyOnce) {
      EXPECT_EQ(CopiesOf(bodies, body), 1) << name << " is gone without its message";
    } else {
      EXPECT_GE(CopiesOf(bodies, body), 1) << name << " is gone without its message";
    }
  }
}

// A second run finishes the job: it reads whatever the first left of the
// MSGID state, every response is gone, each with one message or two at
// worst, those with two of one batch at most, and no temporary is left.
// Whatever the first run left of the MSGID state is read, and it holds
// every serial a message that is there has: the clock, frozen, would give
// them again. After a failed call of the state the run that said its
// serials came from the clock alone may repeat one; after a crash none may.
void ExpectSecondRunFinishes(WriterRig& rig, const Tree& setup, const std::map<std::string, std::string>& responses,
                             std::vector<std::string>& bodies, bool afterCrash) {
  const std::size_t clockAloneBefore = ClockAloneLines(rig);
  ASSERT_EQ(RunOnce(rig, setup), 0) << rig.dos.Output();
  EXPECT_EQ(ClockAloneLines(rig), clockAloneBefore) << rig.dos.ErrorOutput();
  if (afterCrash || ClockAloneLines(rig) == 0) {
    EXPECT_EQ(RepeatedSerials(rig), std::vector<std::string>{}) << rig.dos.Output();
  }
  ASSERT_TRUE(VisibleBodies(rig, bodies));
  std::size_t twice = 0;
  for (const auto& [name, body] : responses) {
    EXPECT_FALSE(rig.dos.Exists(std::string(kInbound) + "\\" + name)) << name;
    const int copies = CopiesOf(bodies, body);
    EXPECT_GE(copies, 1) << name;
    EXPECT_LE(copies, 2) << name;
    twice += copies == 2 ? 1 : 0;
  }
  EXPECT_LE(twice, StoredMessageWriter::kBatchSize);
  EXPECT_FALSE(HasTemporaries(rig));
}

// Each tree crashed at every call of its run, in each way: whatever the
// crash left, a second run finishes the job.
void CrashEveryCallOf(const std::vector<Tree>& setups, std::initializer_list<Kind> kinds) {
  const std::string oldPacket = OldPacket();
  for (const Tree& setup : setups) {
    int total = 0;
    {
      WriterRig rig;
      Plant(rig, setup, oldPacket);
      ASSERT_EQ(RunOnce(rig, setup), 0) << setup.what;
      total = rig.dos.TotalCalls();
    }
    const auto responses = Responses(setup);
    for (const Kind kind : kinds) {
      // The last round crashes after the run has ended.
      for (int nth = 1; nth <= total + 1; ++nth) {
        SCOPED_TRACE(testing::Message() << setup.what << ", crash kind " << static_cast<int>(kind) << ", call "
                                        << nth << " of " << total);
        WriterRig rig;
        Plant(rig, setup, oldPacket);
        rig.dos.CrashAtCall(nth);
        try {
          (void)RunOnce(rig, setup);
        } catch (const MemoryPlatform::Crashed&) {
        }
        rig.dos.Crash(kind);

        std::vector<std::string> bodies;
        ASSERT_TRUE(VisibleBodies(rig, bodies)) << "a half message is visible";
        if (setup.mode == Mode::kExistingPacket) {
          EXPECT_EQ(CopiesOf(bodies, std::string(kOldPacketText)), 1);
        }
        ExpectKeptOrConverted(rig, responses, bodies, false);

        ExpectSecondRunFinishes(rig, setup, responses, bodies, true);
        if (setup.mode == Mode::kExistingPacket) {
          EXPECT_EQ(CopiesOf(bodies, std::string(kOldPacketText)), 1);
        }
      }
    }
  }
}

TEST(CrashAtEveryCall, NothingIsLostAndNoHalfMessageIsSeen) {
  CrashEveryCallOf(AlsoWhereTheSystemDiffers({
                       {"stored, one response", Mode::kStored, 1},
                       {"stored, three responses", Mode::kStored, 3},
                       {"new packet, one response", Mode::kNewPacket, 1},
                       {"new packet, three responses", Mode::kNewPacket, 3},
                       {"existing packet, one response", Mode::kExistingPacket, 1},
                       {"existing packet, three responses", Mode::kExistingPacket, 3},
                   }),
                   {Kind::kProcessKilled, Kind::kNamesFirst, Kind::kPowerCut});
}

// Across batches a power cut loses at most one batch's deletes: the
// inbound's sync after a batch's deletes goes with the next batch's data
// syncs, before any of its messages is named. The other crash kinds keep
// every delete made, and the trees above test them.
TEST(CrashAtEveryCall, APowerCutCostsAtMostOneBatchTwice) {
  CrashEveryCallOf({{"stored, two batches", Mode::kStored, kTwoBatches}}, {Kind::kPowerCut});
}

// The same guarantees when a call fails instead: the run ends, and what
// it leaves is whole; a second run finishes the job.
void FailEveryCallOf(const std::vector<Tree>& setups) {
  const MemoryPlatform::Op ops[] = {
      MemoryPlatform::Op::kOpen,  MemoryPlatform::Op::kCreate,        MemoryPlatform::Op::kRead,
      MemoryPlatform::Op::kWrite, MemoryPlatform::Op::kSeek,          MemoryPlatform::Op::kTruncate,
      MemoryPlatform::Op::kSync,  MemoryPlatform::Op::kClose,         MemoryPlatform::Op::kDelete,
      MemoryPlatform::Op::kSearch, MemoryPlatform::Op::kOpenDirectory, MemoryPlatform::Op::kLock,
      MemoryPlatform::Op::kSyncDirectory, MemoryPlatform::Op::kMove,  MemoryPlatform::Op::kIdentify,
      MemoryPlatform::Op::kCleanUp, MemoryPlatform::Op::kLineRead,
      MemoryPlatform::Op::kLease, MemoryPlatform::Op::kRename, MemoryPlatform::Op::kExchange,
      MemoryPlatform::Op::kAccess, MemoryPlatform::Op::kOwnership,
  };
  const std::string oldPacket = OldPacket();
  for (const Tree& setup : setups) {
    const auto responses = Responses(setup);
    for (const MemoryPlatform::Op op : ops) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << setup.what << ", op " << static_cast<int>(op) << ", call " << nth);
        WriterRig rig;
        Plant(rig, setup, oldPacket);
        rig.dos.FailCall(op, nth, DosError::kWriteFault);
        const int exitCode = RunOnce(rig, setup);
        const bool reached = rig.dos.Calls(op) >= nth;
        if (!reached) {
          EXPECT_EQ(exitCode, 0);
          break;
        }
        std::vector<std::string> bodies;
        ASSERT_TRUE(VisibleBodies(rig, bodies)) << rig.dos.Output();
        ExpectKeptOrConverted(rig, responses, bodies, true);
        // A failure is never passed over in silence.
        EXPECT_EQ(exitCode != 0, rig.dos.Output().find(" - Exit (") != std::string::npos) << rig.dos.Output();

        // A failure of the MSGID state is said once, and the run goes on.
        EXPECT_LE(ClockAloneLines(rig), 1u);

        rig.dos.Crash(Kind::kProcessKilled);
        ExpectSecondRunFinishes(rig, setup, responses, bodies, false);
      }
    }
  }
}

TEST(FailAtEveryCall, NothingIsLostAndNoHalfMessageIsSeen) {
  FailEveryCallOf(AlsoWhereTheSystemDiffers({
      {"stored", Mode::kStored, 3},
      {"new packet", Mode::kNewPacket, 3},
      {"existing packet", Mode::kExistingPacket, 3},
      {"large stored", Mode::kStored, 3, true},
      {"large packet", Mode::kExistingPacket, 3, true},
  }));
}

// More than a batch, apart: its calls are many, and it is given its own
// time.
TEST(FailAtEveryCall, AcrossTwoBatches) { FailEveryCallOf({{"stored, two batches", Mode::kStored, kTwoBatches}}); }

}  // namespace
