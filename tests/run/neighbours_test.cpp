// The run beside the programs that share its inbound: a mailer still
// writing or reading a response, another run's leftovers, a tosser taking
// the packet, and a directory that will not let files go.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/writer_rig.h"
#include "support/memory_platform.h"
#include "run/response_ledger.h"

namespace {

using Op = MemoryPlatform::Op;

constexpr std::string_view kFirst = "C:\\BT\\INBOUND\\00000001.RSP";
constexpr std::string_view kSecond = "C:\\BT\\INBOUND\\00000002.RSP";
constexpr std::string_view kPacket = "C:\\BT\\INBOUND\\00FA0068.PKT";

std::string Claim(std::string_view name) { return "C:\\BT\\INBOUND\\" + std::string(ClaimName(name, 1)); }

bool Holds(const WriterRig& rig, std::string_view path, std::string_view text) {
  return rig.Content(path).find(text) != std::string::npos;
}

struct Disturbance {
  const char* what;
  bool packet;
};

class Neighbour : public testing::TestWithParam<Disturbance> {
 protected:
  std::vector<std::string> Arguments() const {
    return GetParam().packet ? std::vector<std::string>{"C:\\BT\\INBOUND", "/P"}
                             : std::vector<std::string>{"C:\\BT\\INBOUND"};
  }
  // Where the message of the first response is.
  std::string FirstMessage() const { return GetParam().packet ? std::string(kPacket) : "C:\\BT\\NETMAIL\\1.MSG"; }
};

// A response another program has open may still be growing: it is as
// locked as one that cannot be opened, and it and the later ones wait.
TEST_P(Neighbour, AResponseOpenElsewhereIsNotTouched) {
  WriterRig rig;
  rig.AddResponse("00000001.RSP", "First.\r\n");
  rig.AddResponse("00000002.RSP", "Second.\r\n");
  rig.dos.OpenElsewhere(kFirst);
  EXPECT_EQ(rig.Run(Arguments()), 1);
  EXPECT_TRUE(rig.dos.Output().ends_with("..... \r\n\r\nFatal Error - Exit (1)\r\n")) << rig.dos.Output();
  EXPECT_EQ(rig.Content(kFirst), "First.\r\n");
  EXPECT_EQ(rig.Content(kSecond), "Second.\r\n");
  rig.dos.CloseElsewhere(kFirst);
}

// Opened by another program while its message is written, changed and its
// time set back, or no lease to be had: whatever cannot be vouched for
// stays, its message too, and the run goes on with the next response.
TEST_P(Neighbour, AResponseDisturbedWhileConvertedStays) {
  const struct {
    const char* what;
    bool leases;
    bool opened;    // another program opens it
    bool rewritten; // another program rewrites it, the time set back
  } cases[] = {
      {"opened elsewhere", true, true, false},
      {"rewritten, time kept", true, false, true},
      {"rewritten, time kept, no leases", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.dos.SetLeasesGiven(c.leases);
    rig.AddResponse("00000001.RSP", "First.\r\n");
    rig.AddResponse("00000002.RSP", "Second.\r\n");
    // Just before the first response is looked at again under its claim,
    // its message written (the first two looks, by name and through the
    // open file, are the claim's own check).
    rig.dos.BeforeCall(Op::kIdentify, 3, [&rig, &c] {
      if (c.opened) rig.dos.OpenElsewhere(Claim("00000001.RSP"));
      if (c.rewritten) rig.dos.RewriteKeepingTime(Claim("00000001.RSP"), "Later.\r\n");
    });
    EXPECT_EQ(rig.Run(Arguments()), 0) << rig.dos.Output();
    EXPECT_TRUE(Holds(rig, FirstMessage(), "First.\r\n"));
    EXPECT_EQ(rig.Content(kFirst), c.rewritten ? "Later.\r\n" : "First.\r\n");
    EXPECT_FALSE(rig.dos.Exists(kSecond));
    EXPECT_FALSE(rig.dos.Exists(Claim("00000001.RSP")));
  }
}

// A run killed between the claim and the delete leaves the claim: the next
// run puts it back and converts it; when its name was taken meanwhile, it
// converts both, the claim from where it is.
TEST_P(Neighbour, AClaimLeftBehindIsConverted) {
  WriterRig rig;
  rig.dos.AddFile(Claim("00000001.RSP"), "Claimed.\r\n");
  rig.dos.AddFile(Claim("00000002.RSP"), "Claimed too.\r\n");
  rig.AddResponse("00000002.RSP", "New.\r\n");
  EXPECT_EQ(rig.Run(Arguments()), 0) << rig.dos.Output();
  const std::vector<std::string> messages =
      GetParam().packet ? std::vector<std::string>(3, std::string(kPacket))
                        : std::vector<std::string>{"C:\\BT\\NETMAIL\\1.MSG", "C:\\BT\\NETMAIL\\2.MSG",
                                                   "C:\\BT\\NETMAIL\\3.MSG"};
  const char* texts[] = {"Claimed.\r\n", "New.\r\n", "Claimed too.\r\n"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(Holds(rig, messages[i], texts[i])) << texts[i];
  EXPECT_EQ(rig.dos.Names(WriterRig::kInbound),
            GetParam().packet ? std::vector<std::string>{"00FA0068.PKT"} : std::vector<std::string>{});
  EXPECT_EQ(rig.Run(Arguments()), 0) << rig.dos.Output();
  EXPECT_EQ(rig.MessageNames().size(), GetParam().packet ? 0u : 3u);
}

// A response the system refuses for good would stop every run and every
// response after it: it is left where it is, under its own name, with one
// line on standard error each run, and the others are converted around it,
// run after run, with exit code 0.
TEST_P(Neighbour, AResponseRefusedForGoodIsLeftAloneRunAfterRun) {
  const struct {
    const char* cause;
    Op op;  // kSearch: no refusal, the read-only attribute alone
    SystemError error;
    const char* why;
  } causes[] = {
      {"read-only attribute", Op::kSearch, {}, "cannot be opened for reading and writing (Permission denied)"},
      {"no permission", Op::kOpen, SystemError::Posix(DosError::kAccessDenied, EACCES),
       "cannot be opened for reading and writing (Permission denied)"},
      {"immutable", Op::kOpen, SystemError::Posix(DosError::kAccessDenied, EPERM),
       "cannot be opened for reading and writing (Operation not permitted)"},
      {"read-only on Windows", Op::kOpen, SystemError::Windows(DosError::kAccessDenied, 5),
       "cannot be opened for reading and writing (Permission denied)"},
      {"another user's in a sticky directory", Op::kRename, SystemError::Posix(DosError::kAccessDenied, EPERM),
       "cannot be renamed (Operation not permitted)"},
      {"a mount point", Op::kRename, SystemError::Posix(DosError::kAccessDenied, EBUSY),
       "cannot be renamed (Device or resource busy)"},
  };
  for (const auto& row : causes) {
    SCOPED_TRACE(row.cause);
    WriterRig rig;
    const bool readOnly = row.op == Op::kSearch;
    rig.dos.AddFile(kSecond, "Refused.\r\n", readOnly ? MemoryPlatform::kReadOnly : MemoryPlatform::kArchive);
    if (!readOnly) rig.dos.RefuseFile(kSecond, row.op, row.error);
    const std::string told = "vorquelin: " + std::string(kSecond) + ": " + row.why + ", left where it is\n";
    std::vector<std::string> stays{"00000002.RSP"};
    if (GetParam().packet) stays.emplace_back("00FA0068.PKT");
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      const std::string text = "round " + std::to_string(round);
      rig.AddResponse("00000001.RSP", "First of " + text + "\r\n");
      rig.AddResponse("00000003.RSP", "Third of " + text + "\r\n");
      rig.AddResponse("BADREQ.TXT", "Bad of " + text + "\r\n");
      const std::size_t errorsBefore = rig.dos.ErrorOutput().size();
      EXPECT_EQ(rig.Run(Arguments()), 0) << rig.dos.Output();
      EXPECT_EQ(rig.dos.ErrorOutput().substr(errorsBefore), told);
      EXPECT_EQ(rig.dos.Names(WriterRig::kInbound), stays);
      EXPECT_EQ(rig.Content(kSecond), "Refused.\r\n");
      const std::string all = GetParam().packet ? rig.Content(kPacket) : [&rig] {
        std::string joined;
        for (const std::string& name : rig.MessageNames()) joined += rig.Content("C:\\BT\\NETMAIL\\" + name);
        return joined;
      }();
      for (const char* which : {"First of ", "Third of ", "Bad of "}) {
        EXPECT_EQ(Occurrences(all, which + text), 1u) << which;
      }
      EXPECT_EQ(Occurrences(all, "Refused."), 0u);
    }
    EXPECT_EQ(rig.MessageNames().size(), GetParam().packet ? 0u : 9u);
  }
}

// What passes by itself, or what says nothing of the file (no descriptor
// left, a failing disk), still ends the run before the response's message:
// it and the responses after it wait for a later run, in their order.
TEST_P(Neighbour, AResponseRefusedForAWhileStopsTheRun) {
  const struct {
    const char* cause;
    Op op;
    SystemError error;
    const char* line;
    const char* reason;
  } causes[] = {
      {"a sharing violation", Op::kOpen, SystemError::Windows(DosError::kLockViolation, 32), "Fatal Error - Exit (1)",
       "in use by another process"},
      {"no descriptor left", Op::kOpen, SystemError::Posix(DosError::kTooManyOpenFiles, EMFILE),
       "Fatal Error - Exit (1)", "Too many open files"},
      {"a claim's failing disk", Op::kRename, SystemError::Posix(DosError::kWriteFault, EIO),
       "Unable to Delete Response file 'C:\\Bt\\Inbound\\00000001.Rsp' - Exit (1)", "Input/output error"},
  };
  for (const auto& row : causes) {
    SCOPED_TRACE(row.cause);
    WriterRig rig;
    rig.AddResponse("00000001.RSP", "First.\r\n");
    rig.AddResponse("00000002.RSP", "Second.\r\n");
    rig.dos.RefuseFile(kFirst, row.op, row.error);
    EXPECT_EQ(rig.Run(Arguments()), 1);
    EXPECT_TRUE(rig.dos.Output().ends_with("..... \r\n\r\n" + std::string(row.line) + "\r\n")) << rig.dos.Output();
    EXPECT_EQ(rig.dos.ErrorOutput(), "vorquelin: " + std::string(kFirst) + ": " + row.reason + "\n");
    EXPECT_EQ(rig.MessageNames(), std::vector<std::string>{});
    EXPECT_FALSE(rig.dos.Exists(kPacket));
    EXPECT_EQ(rig.dos.Names(WriterRig::kInbound), (std::vector<std::string>{"00000001.RSP", "00000002.RSP"}));
  }
}

// An earlier run's claim this run may not move back (a run as root that
// was killed, in a sticky directory of the mailer's) is left alone under
// it, and the other responses are converted.
TEST_P(Neighbour, AClaimRefusedForGoodIsLeftAlone) {
  WriterRig rig;
  const std::string claim = Claim("00000001.RSP");
  rig.dos.AddFile(claim, "Claimed.\r\n");
  rig.dos.RefuseFile(claim, Op::kRename, SystemError::Posix(DosError::kAccessDenied, EPERM));
  rig.AddResponse("00000002.RSP", "Second.\r\n");
  EXPECT_EQ(rig.Run(Arguments()), 0) << rig.dos.Output();
  EXPECT_EQ(rig.dos.ErrorOutput(),
            "vorquelin: C:\\BT\\INBOUND\\.VQ-CLAIM-1.00000001.RSP: a claim that cannot be renamed back (Operation "
            "not permitted), left where it is\n");
  EXPECT_EQ(rig.Content(claim), "Claimed.\r\n");
  EXPECT_FALSE(rig.dos.Exists(kSecond));
  EXPECT_TRUE(Holds(rig, FirstMessage(), "Second.\r\n"));
}

// Where nothing may be deleted, nothing is converted: every run would
// convert the same responses again.
TEST_P(Neighbour, AnInboundThatKeepsItsFilesIsNotConverted) {
  WriterRig rig;
  rig.AddResponse("00000001.RSP", "First.\r\n");
  rig.dos.SetDeletable(WriterRig::kInbound, false);
  EXPECT_EQ(rig.Run(Arguments()), 1);
  EXPECT_TRUE(rig.dos.Output().ends_with("Unable to Delete Files in 'C:\\Bt\\Inbound' - Exit (1)\r\n"))
      << rig.dos.Output();
  EXPECT_EQ(rig.dos.Names(WriterRig::kNetmail), std::vector<std::string>{});
  EXPECT_FALSE(rig.dos.Exists(kPacket));
  EXPECT_EQ(rig.Content(kFirst), "First.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, Neighbour, testing::Values(Disturbance{"stored", false}, Disturbance{"packet", true}),
                         [](const testing::TestParamInfo<Disturbance>& info) { return std::string(info.param.what); });

// One delete that fails stops no other: the packet holds every message, so
// every other response goes, and the run says which one could not.
TEST(PacketNeighbour, AFailedDeleteLeavesOnlyItsResponse) {
  WriterRig rig;
  rig.AddResponse("00000001.RSP", "First.\r\n");
  rig.AddResponse("00000002.RSP", "Second.\r\n");
  rig.AddResponse("00000003.RSP", "Third.\r\n");
  rig.dos.FailCall(Op::kDelete, 1, DosError::kAccessDenied);
  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND", "/P"}), 1);
  EXPECT_TRUE(rig.dos.Output().ends_with("Unable to Delete Response file 'C:\\Bt\\Inbound\\00000001.Rsp' - Exit (1)\r\n"))
      << rig.dos.Output();
  EXPECT_FALSE(rig.dos.Exists(kSecond));
  EXPECT_FALSE(rig.dos.Exists("C:\\BT\\INBOUND\\00000003.RSP"));
  for (const char* text : {"First.\r\n", "Second.\r\n", "Third.\r\n"}) EXPECT_TRUE(Holds(rig, kPacket, text)) << text;
  // The one that stayed is put back by the next run, and comes twice at
  // worst.
  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND", "/P"}), 0);
  EXPECT_FALSE(rig.dos.Exists(Claim("00000001.RSP")));
}

// A tosser takes the packet after it was copied and something else comes
// under its name before the new one goes in: what came is swapped back,
// and every response stays.
TEST(PacketNeighbour, APacketReplacedDuringTheCommitIsKept) {
  WriterRig rig;
  rig.OpenResponse("00FA0C1B.RSP", "Old.\r\n");
  ASSERT_TRUE(rig.WritePacket().Ok());
  const std::string old = rig.Content(kPacket);
  WriterRig run;
  run.dos.AddFile(kPacket, old);
  run.AddResponse("00000001.RSP", "First.\r\n");
  run.dos.BeforeCall(Op::kExchange, 1, [&run] { run.dos.AddFile(kPacket, "theirs"); });
  EXPECT_EQ(run.Run({"C:\\BT\\INBOUND", "/P"}), 1);
  EXPECT_TRUE(run.dos.Output().ends_with("Unable to Write PKT file 'C:\\Bt\\Inbound\\00fa0068.Pkt' - Exit (1)\r\n"))
      << run.dos.Output();
  EXPECT_EQ(run.Content(kPacket), "theirs");
  EXPECT_EQ(run.Content(kFirst), "First.\r\n");
}

}  // namespace
