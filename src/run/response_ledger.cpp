#include "run/response_ledger.h"

#include <new>

#include "platform/path_join.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kClaimPrefix = ".vq-claim-";
// Claims of one name waiting at once; more means something else is wrong.
constexpr int kClaimNumbers = 99;

// The response a claim's name stands for; empty when it is none.
std::string_view ResponseOfClaim(std::string_view claim) {
  if (claim.size() <= kClaimPrefix.size()) return {};
  for (std::size_t i = 0; i < kClaimPrefix.size(); ++i) {
    if (LowerAscii(claim[i]) != kClaimPrefix[i]) return {};
  }
  const std::string_view rest = claim.substr(kClaimPrefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || rest.substr(0, dot).find_first_not_of("0123456789") != rest.npos) {
    return {};
  }
  const std::string_view name = rest.substr(dot + 1);
  return name.size() <= FoundName::kMax ? name : std::string_view();
}

class ClaimList final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    if (!ResponseOfClaim(name).empty()) claims.emplace_back(name);
  }
  std::vector<TemporaryName> claims;
};

}  // namespace

TemporaryName ClaimName(std::string_view response, int number) {
  TemporaryName claim(kClaimPrefix);
  claim.Append(DecimalText(number));
  claim.Append('.');
  claim.Append(response);
  return claim;
}

ResponseLedger::~ResponseLedger() {
  for (std::size_t i = 0; i < heldCount_; ++i) (void)platform_.Close(held_[i].response.handle);
}

PathText ResponseLedger::InboundFile(std::string_view name) const {
  PathText path;
  JoinPath(platform_, inboundPath_, name, path);
  return path;
}

// line + the response's name as shown + "'", for the file at path.
Status ResponseLedger::Failure(std::string_view line, std::string_view name, DosError error,
                               std::string_view path) const {
  return Status::Failure(QuotedText(line, ShownPath(platform_, inboundShown_, name)), error, path);
}

Status ResponseLedger::RestoreClaims() {
  ClaimList found;
  if (const DosError error = platform_.ListHidden(inbound_, kClaimPrefix, found); error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Read Directory '", inboundShown_), error, inboundPath_);
  }
  for (const TemporaryName& claim : found.claims) {
    const std::string_view name = ResponseOfClaim(claim);
    const DosError back = platform_.Rename(inbound_, claim, name);
    if (back != DosError::kNone && back != DosError::kFileExists && back != DosError::kFileNotFound) {
      return Failure("Unable to Restore Response file '", name, back, InboundFile(name));
    }
  }
  return {};
}

Status ResponseLedger::Reserve(std::size_t responses) {
  try {
    entries_.reserve(claimAtOnce_ || responses < kHeldAtOnce ? responses : kHeldAtOnce);
  } catch (const std::bad_alloc&) {
    return Status::Failure("Out of Memory", DosError::kNotEnoughMemory);
  }
  return {};
}

Status ResponseLedger::Open(const FoundName& name, const ResponseFile*& response) {
  Held& held = held_[heldCount_];
  held = Held{};
  held.response.name = name;
  held.response.shownPath = ShownPath(platform_, inboundShown_, name);
  held.response.path = InboundFile(name);
  ResponseFile& opened = held.response;
  if (const DosError error = platform_.OpenResponse(inbound_, name, opened.handle, opened.identity);
      error != DosError::kNone) {
    return Status::Failure("Fatal Error", error, opened.path);
  }
  const DosError lease = platform_.TakeLease(opened.handle);
  if (lease == DosError::kLockViolation) {
    (void)platform_.Close(opened.handle);
    LongText detail(opened.path);
    detail.Append(": in use by another process");
    return Status::Explained("Fatal Error", lease, opened.path, detail);
  }
  held.leased = lease == DosError::kNone;
  ++heldCount_;
  converting_ = true;
  response = &opened;
  return {};
}

Status ResponseLedger::Written(const ConvertedResponse& done) {
  Held& held = held_[heldCount_ - 1];
  held.readWhole = done.readWhole;
  converting_ = false;
  Entry entry;
  entry.name = held.response.name;
  entry.slot = static_cast<std::uint8_t>(heldCount_ - 1);
  // The packet's messages are durable only with the packet, at the end of
  // the run: a response waits for it claimed and closed.
  Status claimed = claimAtOnce_ ? ClaimAndClose(held, entry) : Status();
  if (claimAtOnce_) --heldCount_;
  entries_.push_back(entry);
  return claimed;
}

// Claims the open response, whose message is written, under its claim
// name: only when it was read whole and its identity, through the open
// file, is the one it was opened with. Otherwise it stays where it is.
Status ResponseLedger::Claim(const Held& held, ClaimOutcome& outcome, std::uint8_t& number) {
  outcome = ClaimOutcome::kKept;
  if (!held.readWhole) return {};
  // Through the open file first: a change since the open, even one that
  // set the modification time back, shows in its change time.
  FileIdentity now;
  if (const DosError error = platform_.IdentifyOpen(held.response.handle, now); error != DosError::kNone) {
    return Failure("Unable to Delete Response file '", held.response.name, error, held.response.path);
  }
  if (!(now == held.response.identity)) return {};

  DosError moved = DosError::kFileExists;
  TemporaryName claim;
  int tried = 1;
  for (; tried <= kClaimNumbers; ++tried) {
    claim = ClaimName(held.response.name, tried);
    moved = platform_.Rename(inbound_, held.response.name, claim);
    if (moved != DosError::kFileExists) break;
  }
  if (moved == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  if (moved != DosError::kNone) {
    return Failure("Unable to Delete Response file '", held.response.name, moved, held.response.path);
  }
  number = static_cast<std::uint8_t>(tried);
  return CheckClaimed(held, claim, outcome);
}

// Under its claim no one finds the response by name any more: what was
// moved is what was read unless the name changed hands before the move,
// and no one has it open unless the lease was broken before. Anything else
// goes back.
Status ResponseLedger::CheckClaimed(const Held& held, std::string_view claim, ClaimOutcome& outcome) {
  FileIdentity claimed;
  const DosError identified = platform_.Identify(inbound_, claim, claimed);
  if (identified == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  bool leaseHeld = true;
  const DosError asked = held.leased ? platform_.LeaseHeld(held.response.handle, leaseHeld) : DosError::kNone;
  if (identified == DosError::kNone && asked == DosError::kNone && leaseHeld &&
      SameFile(claimed, held.response.identity)) {
    outcome = ClaimOutcome::kClaimed;
    return {};
  }
  DosError back = platform_.Rename(inbound_, claim, held.response.name);
  if (back == DosError::kFileExists || back == DosError::kFileNotFound) back = DosError::kNone;
  const DosError failed = back != DosError::kNone ? back : identified != DosError::kNone ? identified : asked;
  if (failed == DosError::kNone) return {};
  return Failure("Unable to Delete Response file '", held.response.name, failed, held.response.path);
}

// The response is claimed, if it may be, and closed; a claim whose close
// failed goes back at once (failing that, the next run restores it).
Status ResponseLedger::ClaimAndClose(Held& held, Entry& entry) {
  ClaimOutcome outcome = ClaimOutcome::kKept;
  std::uint8_t number = 0;
  Status claimed = Claim(held, outcome, number);
  if (outcome != ClaimOutcome::kKept) unsynced_ = true;
  entry.slot = kNotHeld;
  if (const DosError closed = platform_.Close(held.response.handle); claimed.Ok() && closed != DosError::kNone) {
    claimed = Status::Failure(QuotedText("Unable to Close Response file '", held.response.shownPath), closed,
                              held.response.path);
  }
  if (outcome != ClaimOutcome::kClaimed) return claimed;
  entry.claimNumber = number;
  if (!claimed.Ok()) {
    (void)ReturnClaim(entry);
    entry.claimNumber = 0;
  }
  return claimed;
}

Status ResponseLedger::DeleteClaim(const Entry& entry) {
  const TemporaryName claim = ClaimName(entry.name, entry.claimNumber);
  if (const DosError deleted = platform_.Delete(inbound_, claim); deleted != DosError::kNone) {
    return Failure("Unable to Delete Response file '", entry.name, deleted, InboundFile(claim));
  }
  unsynced_ = true;
  return {};
}

// A claimed response goes back to its name, unless that is taken now; then
// it stays claimed for a later run.
Status ResponseLedger::ReturnClaim(const Entry& entry) {
  const TemporaryName claim = ClaimName(entry.name, entry.claimNumber);
  const DosError back = platform_.Rename(inbound_, claim, entry.name);
  if (back == DosError::kNone || back == DosError::kFileExists || back == DosError::kFileNotFound) return {};
  return Failure("Unable to Restore Response file '", entry.name, back, InboundFile(claim));
}

void ResponseLedger::LetGo(Held& held) { (void)platform_.Close(held.response.handle); }

// A response of a durable message is claimed if it is still open, then
// deleted; one of a message that is not durable is let go, or its claim
// goes back.
Status ResponseLedger::SettleEntry(Entry& entry, bool durable) {
  Status settled;
  if (entry.slot != kNotHeld) {
    Held& held = held_[entry.slot];
    if (!durable) {
      LetGo(held);
      entry.slot = kNotHeld;
      return {};
    }
    settled = ClaimAndClose(held, entry);
  }
  if (entry.claimNumber == 0) return settled;
  if (!durable) return ReturnClaim(entry);
  settled = DeleteClaim(entry);
  if (!settled.Ok()) (void)ReturnClaim(entry);
  return settled;
}

Status ResponseLedger::Settle(std::size_t durable) {
  Status first;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Status settled = SettleEntry(entries_[i], i < durable);
    if (first.Ok()) first = settled;
  }
  entries_.clear();
  if (converting_) LetGo(held_[heldCount_ - 1]);
  converting_ = false;
  heldCount_ = 0;
  if (!unsynced_) return first;
  unsynced_ = false;
  if (const DosError error = platform_.SyncDirectory(inbound_); error != DosError::kNone && first.Ok()) {
    first = Status::Failure(QuotedText("Unable to Write Directory '", inboundShown_), error, inboundPath_);
  }
  return first;
}
