#include "run/response_ledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/scoped_file.h"
#include "run/console.h"
#include "support/memory_platform.h"

namespace {

constexpr std::string_view kInbound = "C:\\BT\\INBOUND";

std::string InInbound(std::string_view name) { return std::string(kInbound) + "\\" + std::string(name); }

// A ledger on the open inbound directory, built for heldAtOnce responses.
struct LedgerRig {
  explicit LedgerRig(std::size_t heldAtOnce) {
    dos.AddDirectory(kInbound);
    EXPECT_EQ(dos.OpenDirectory(kInbound, inbound.Handle()), DosError::kNone);
    ledger.emplace(dos, inbound.Get(), kInbound, "C:\\Bt\\Inbound", heldAtOnce);
  }
  // Lists the inbound directory as a run does, and puts its claims back.
  Status ListAndRestore(InboundListing& listing) {
    EXPECT_EQ(dos.ListMatches(inbound.Get(), "*.*", listing), DosError::kNone);
    return ledger->RestoreClaims(listing, reporter);
  }
  // Opens and claims a response, and says its message is written whole.
  Status Convert(std::string_view name) {
    const ResponseFile* response = nullptr;
    if (Status opened = ledger->Open({FoundName(name), 0}, reporter, response); !opened.Ok()) return opened;
    ConvertedResponse done;
    done.readWhole = true;
    return ledger->Written(done);
  }

  MemoryPlatform dos;
  ScopedDirectory inbound{dos};
  Console console{dos};
  ConsoleReporter reporter{console};
  std::optional<ResponseLedger> ledger;
};

struct ClaimCase {
  const char* claim;
  const char* restored;  // the name it goes back to; empty: it stays as it is
};

// Only a name this program gives a claim goes back: any other hidden file
// that starts alike is another program's, and a packet's name, say, would
// hand it to the tosser.
TEST(ResponseLedger, RestoresOnlyTheClaimsARunCouldHaveMade) {
  const ClaimCase cases[] = {
      {".VQ-CLAIM-1.00FA0C1B.RSP", "00FA0C1B.RSP"},
      {".VQ-CLAIM-99.X.RS", "X.RS"},
      {".VQ-CLAIM-2.BADREQ.TXT", "BADREQ.TXT"},
      {".VQ-CLAIM-1.00FA0068.PKT", ""},
      {".VQ-CLAIM-1.README.TXT", ""},
      {".VQ-CLAIM-1.LONGNAME1.RSP", ""},
      {".VQ-CLAIM-1.CON.RSP", ""},
      {".VQ-CLAIM-01.X.RSP", ""},
      {".VQ-CLAIM-100.X.RSP", ""},
      {".VQ-CLAIM-0.X.RSP", ""},
      {".VQ-CLAIM-.X.RSP", ""},
      {".VQ-CLAIM-1X.RSP", ""},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.claim);
    LedgerRig rig(2);
    rig.dos.AddFile(InInbound(c.claim), "text");
    InboundListing listing;
    ASSERT_TRUE(rig.ListAndRestore(listing).Ok());
    const std::string left = *c.restored != '\0' ? c.restored : c.claim;
    EXPECT_EQ(rig.dos.Names(kInbound), std::vector<std::string>{left});
    // What went back is listed under its name, as if it had never left.
    EXPECT_EQ(listing.Count(), *c.restored != '\0' ? 1u : 0u);
    for (const auto* pass : {&listing.responses, &listing.frontDoor}) {
      for (const ListedResponse& listed : *pass) {
        EXPECT_EQ(listed.name.View(), c.restored);
        EXPECT_EQ(listed.claimNumber, 0);
      }
    }
  }
}

// A claim whose name a new response took is listed to convert from where
// it is; the new response stays under its name for the listing.
TEST(ResponseLedger, AClaimWhoseNameIsTakenIsListedUnderItsClaim) {
  LedgerRig rig(2);
  rig.dos.AddFile(InInbound(".VQ-CLAIM-3.00FA0C1B.RSP"), "old");
  rig.dos.AddFile(InInbound("00FA0C1B.RSP"), "new");
  InboundListing listing;
  ASSERT_TRUE(rig.ListAndRestore(listing).Ok());
  listing.Sort();
  ASSERT_EQ(listing.responses.size(), 2u);
  for (const std::uint8_t claimNumber : {0, 3}) {
    const ListedResponse& listed = listing.responses[claimNumber == 0 ? 0 : 1];
    EXPECT_EQ(listed.name.View(), "00FA0C1B.RSP");
    EXPECT_EQ(listed.claimNumber, claimNumber);
  }
  EXPECT_EQ(rig.dos.FileContent(InInbound(".VQ-CLAIM-3.00FA0C1B.RSP")).value_or(""), "old");
}

// Of the responses since the last settlement, those of the durable
// messages (the first so many) go; the others go back to their names.
// Held open until then where the ledger holds them, closed at once where
// it holds none.
TEST(ResponseLedger, SettlesTheDurableFirstAndPutsTheRestBack) {
  for (const std::size_t heldAtOnce : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(heldAtOnce);
    LedgerRig rig(heldAtOnce);
    for (const char* name : {"00000001.RSP", "00000002.RSP", "00000003.RSP"}) rig.dos.AddFile(InInbound(name), name);
    ASSERT_TRUE(rig.ledger->Reserve(3).Ok());
    for (const char* name : {"00000001.RSP", "00000002.RSP", "00000003.RSP"}) ASSERT_TRUE(rig.Convert(name).Ok());
    EXPECT_EQ(rig.dos.OpenHandles(), static_cast<int>(heldAtOnce));
    EXPECT_EQ(rig.dos.Names(kInbound),
              (std::vector<std::string>{".VQ-CLAIM-1.00000001.RSP", ".VQ-CLAIM-1.00000002.RSP",
                                        ".VQ-CLAIM-1.00000003.RSP"}));
    const int syncs = rig.dos.Calls(MemoryPlatform::Op::kSyncDirectory);
    ASSERT_TRUE(rig.ledger->Settle(2).Ok());
    EXPECT_EQ(rig.dos.Names(kInbound), std::vector<std::string>{"00000003.RSP"});
    EXPECT_EQ(rig.dos.FileContent(InInbound("00000003.RSP")).value_or(""), "00000003.RSP");
    EXPECT_EQ(rig.dos.OpenHandles(), 0);
    EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kSyncDirectory), syncs + 1);
  }
}

// Built for two at once, a third before the settlement is refused before
// it is touched; after the settlement there is room again.
TEST(ResponseLedger, RefusesMoreOpenAtOnceThanItWasBuiltFor) {
  LedgerRig rig(2);
  for (const char* name : {"00000001.RSP", "00000002.RSP", "00000003.RSP"}) rig.dos.AddFile(InInbound(name), name);
  ASSERT_TRUE(rig.ledger->Reserve(3).Ok());
  ASSERT_TRUE(rig.Convert("00000001.RSP").Ok());
  ASSERT_TRUE(rig.Convert("00000002.RSP").Ok());
  const Status refused = rig.Convert("00000003.RSP");
  EXPECT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Line(), "Fatal Error");
  EXPECT_TRUE(rig.dos.Exists(InInbound("00000003.RSP")));
  ASSERT_TRUE(rig.ledger->Settle(2).Ok());
  EXPECT_TRUE(rig.Convert("00000003.RSP").Ok());
  ASSERT_TRUE(rig.ledger->Settle(1).Ok());
  EXPECT_TRUE(rig.dos.Names(kInbound).empty());
}

// One whose message failed before Written goes back as it came.
TEST(ResponseLedger, AResponseWhoseMessageFailedGoesBack) {
  LedgerRig rig(2);
  rig.dos.AddFile(InInbound("00000001.RSP"), "one");
  ASSERT_TRUE(rig.ledger->Reserve(1).Ok());
  const ResponseFile* response = nullptr;
  ASSERT_TRUE(rig.ledger->Open({FoundName("00000001.RSP"), 0}, rig.reporter, response).Ok());
  ASSERT_NE(response, nullptr);
  EXPECT_TRUE(rig.ledger->Settle(0).Ok());
  EXPECT_EQ(rig.dos.Names(kInbound), std::vector<std::string>{"00000001.RSP"});
  EXPECT_EQ(rig.dos.OpenHandles(), 0);
}

}  // namespace
