#include "run/response_ledger.h"

#include <new>

#include "platform/path_join.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"

namespace {

// Claims of one name waiting at once; more means something else is wrong.
constexpr int kClaimNumbers = 99;
// Why a response of more than one name is left alone.
constexpr std::string_view kMoreThanOneLink = "a file with more than one link";

// The response a claim's name stands for, and its number; empty when it
// is no name this program gives a claim: another program's hidden file
// (".vq-claim-1.00FA0068.PKT", say) is not renamed for the tosser to take.
std::string_view ResponseOfClaim(std::string_view claim, std::uint8_t& number) {
  number = 0;
  if (claim.size() <= kClaimPrefix.size()) return {};
  for (std::size_t i = 0; i < kClaimPrefix.size(); ++i) {
    if (LowerAscii(claim[i]) != kClaimPrefix[i]) return {};
  }
  const std::string_view rest = claim.substr(kClaimPrefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view digits = rest.substr(0, dot);
  const std::string_view name = rest.substr(dot + 1);
  std::uint32_t value = 0;
  if (!DigitsValue(digits, 10, static_cast<std::uint32_t>(kClaimNumbers), value) || digits.front() == '0' || !IsResponseName(name)) return {};
  number = static_cast<std::uint8_t>(value);
  return name;
}

// A response that cannot be opened or moved for a cause that will not
// pass by itself (no permission, an immutable or read-only file, another
// user's file in a sticky directory, a mount point) would end every run
// and hold back every response after it: it is left alone instead. What
// passes by itself (another process has the file open) still ends the
// run, so that it and the later responses wait, in their order.
bool WillNotPass(const SystemError& error) { return error == DosError::kAccessDenied; }

// What could not be done to a response, and the system's reason.
DetailText LeftAloneReason(std::string_view what, const SystemError& error) {
  DetailText why(what);
  why.Append(" (");
  why.Append(SystemErrorText(error));
  why.Append(')');
  return why;
}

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

// line + the response's name as shown + "'", for the file at path.
Status ResponseLedger::Failure(std::string_view line, std::string_view name, SystemError error,
                               std::string_view path) const {
  return Status::Failure(QuotedText(line, ShownPath(platform_, inboundShown_, name)), error, path);
}

Status ResponseLedger::RestoreClaims(InboundListing& listing, MessageReporter& reporter) {
  for (const HiddenClaim& hidden : listing.claims) {
    const TemporaryName& claim = hidden.name;
    std::uint8_t number = 0;
    const std::string_view name = ResponseOfClaim(claim, number);
    if (name.empty()) continue;
    const SystemError back = platform_.Rename(inbound_, claim, name);
    if (back == DosError::kNone) listing.FoundRestored(name, hidden.link);
    // A new response of the same name came meanwhile: both are converted.
    if (back == DosError::kFileExists) listing.FoundClaimed(name, number);
    // Another user's claim in a sticky directory (a run as root that was
    // killed) stays: this run could not convert it either.
    if (WillNotPass(back)) {
      reporter.LeftAlone(JoinPath(platform_, inboundPath_, claim), LeftAloneReason("a claim that cannot be renamed back", back));
    } else if (back != DosError::kNone && back != DosError::kFileExists && back != DosError::kFileNotFound) {
      return Failure("Unable to Restore Response file '", name, back, JoinPath(platform_, inboundPath_, name));
    }
  }
  return {};
}

Status ResponseLedger::Reserve(std::size_t responses) {
  try {
    entries_.reserve(heldAtOnce_ == 0 || responses < heldAtOnce_ ? responses : heldAtOnce_);
    held_.resize(heldAtOnce_ > 1 ? heldAtOnce_ : 1);
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory();
  }
  return {};
}

Status ResponseLedger::Open(const ListedResponse& listed, MessageReporter& reporter, const ResponseFile*& response) {
  response = nullptr;
  if (converting_ || heldCount_ == held_.size()) {
    return Status::Failure("Fatal Error", DosError::kTooManyOpenFiles, JoinPath(platform_, inboundPath_, listed.name));
  }
  Held& held = held_[heldCount_];
  held = Held{};
  bool leftAlone = false;
  if (Status opened = OpenListed(listed, held, reporter, leftAlone); !opened.Ok() || leftAlone) return opened;
  if (held.claimNumber == 0) {
    if (Status claimed = Claim(held, reporter, leftAlone); !claimed.Ok() || leftAlone) {
      (void)platform_.Close(held.response.handle);
      return claimed;
    }
  }
  ++heldCount_;
  converting_ = true;
  response = &held.response;
  return {};
}

Status ResponseLedger::Written(const ConvertedResponse& done) {
  Held& held = held_[heldCount_ - 1];
  held.readWhole = done.readWhole;
  converting_ = false;
  Entry entry;
  entry.name = held.response.name;
  entry.claimNumber = held.claimNumber;
  entry.slot = static_cast<std::uint8_t>(heldCount_ - 1);
  Status checked;
  // A packed message is durable only with the packet, at the end of the
  // run: its response waits for it under its claim, closed.
  if (heldAtOnce_ == 0) {
    checked = CheckAndClose(held, entry);
    --heldCount_;
  }
  entries_.push_back(entry);
  return checked;
}

// Opens the response under its name, or under the claim it was listed
// with, and takes its lease. A file of more than one name is left alone:
// it may be a link to a file that whoever made the link may not read.
Status ResponseLedger::OpenListed(const ListedResponse& listed, Held& held, MessageReporter& reporter,
                                  bool& leftAlone) {
  const TemporaryName claim = ClaimName(listed.name, listed.claimNumber);
  const std::string_view onDisk = listed.claimNumber == 0 ? listed.name.View() : claim.View();
  ResponseFile& opened = held.response;
  opened.name = listed.name;
  opened.shownPath = ShownPath(platform_, inboundShown_, listed.name);
  opened.path = JoinPath(platform_, inboundPath_, onDisk);
  held.claimNumber = listed.claimNumber;
  if (const SystemError error = platform_.OpenResponse(inbound_, onDisk, opened.handle, opened.identity);
      error != DosError::kNone) {
    // Not the inbound's owner's to read: a privileged run leaves it alone,
    // as it does a link; a second name is what its sysop looks for first.
    if (error.Refuses(SystemError::Refusal::kOwnerCannotRead)) {
      reporter.LeftAlone(opened.path, opened.identity.links > 1 ? kMoreThanOneLink
                                                                 : "a file the inbound directory's owner cannot read");
    } else if (listed.claimNumber != 0) {
      reporter.LeftAlone(opened.path, "a claim that cannot be opened");
    } else if (WillNotPass(error)) {
      reporter.LeftAlone(opened.path, LeftAloneReason("cannot be opened for reading and writing", error));
    } else {
      return Status::Failure("Fatal Error", error, opened.path);
    }
    leftAlone = true;
    return {};
  }
  const SystemError lease = platform_.TakeLease(opened.handle);
  if (lease == DosError::kLockViolation) {
    (void)platform_.Close(opened.handle);
    DetailText detail(opened.path);
    detail.Append(": in use by another process");
    return Status::Explained("Fatal Error", detail);
  }
  held.leased = lease == DosError::kNone;
  if (opened.identity.links > 1) {
    (void)platform_.Close(opened.handle);
    reporter.LeftAlone(opened.path, kMoreThanOneLink);
    leftAlone = true;
  }
  return {};
}

// Moves the open response to a claim name of its own. A response that
// cannot be moved could never be deleted: it gets no message, and is left
// alone where the cause will not pass, or fails the run before its
// message is begun. One that is gone, or whose name changed hands before
// the move, is converted unclaimed, and nothing of it is deleted.
Status ResponseLedger::Claim(Held& held, MessageReporter& reporter, bool& leftAlone) {
  ResponseFile& response = held.response;
  SystemError moved = DosError::kFileExists;
  TemporaryName claim;
  int number = 1;
  for (; number <= kClaimNumbers; ++number) {
    claim = ClaimName(response.name, number);
    moved = platform_.Rename(inbound_, response.name, claim);
    if (moved != DosError::kFileExists) break;
  }
  if (moved == DosError::kFileNotFound) return {};
  if (WillNotPass(moved)) {
    reporter.LeftAlone(response.path, LeftAloneReason("cannot be renamed", moved));
    leftAlone = true;
    return {};
  }
  if (moved != DosError::kNone) return Failure("Unable to Delete Response file '", response.name, moved, response.path);
  unsynced_ = true;
  // Under its claim no one finds it by name any more: what was moved is
  // what was opened unless the name changed hands before the move. The
  // name tells only which file it is; what the file is now is asked of
  // the open file, which no cache of names answers (a FUSE mount may give
  // a name's attributes as they were before the move). Its times are not
  // compared: some file systems stamp a renamed file (FAT through
  // fusefat), and what is read is read after the move, checked against
  // what the file is now.
  FileIdentity claimed;
  FileIdentity now;
  SystemError identified = platform_.Identify(inbound_, claim, claimed);
  if (identified == DosError::kFileNotFound) return {};
  if (identified == DosError::kNone) identified = platform_.IdentifyOpen(response.handle, now);
  if (identified == DosError::kNone && claimed.device == now.device && claimed.inode == now.inode &&
      now.device == response.identity.device && now.inode == response.identity.inode &&
      now.size == response.identity.size) {
    held.claimNumber = static_cast<std::uint8_t>(number);
    response.path = JoinPath(platform_, inboundPath_, claim);
    // The move changed the file's change time: later changes show against
    // this.
    response.identity = now;
    return {};
  }
  if (Status back = ReturnClaim(response.name, static_cast<std::uint8_t>(number)); !back.Ok()) return back;
  if (identified == DosError::kNone) return {};
  return Failure("Unable to Delete Response file '", response.name, identified, response.path);
}

// Whether the claimed response is what was read: all of it, and, through
// the open file, unchanged since it was claimed (a change that set the
// modification time back still shows in its change time), with its lease,
// where it had one, unbroken: no other process opened it meanwhile.
Status ResponseLedger::Unchanged(const Held& held, bool& unchanged) {
  unchanged = false;
  if (!held.readWhole) return {};
  FileIdentity now;
  if (const SystemError error = platform_.IdentifyOpen(held.response.handle, now); error != DosError::kNone) {
    return Failure("Unable to Delete Response file '", held.response.name, error, held.response.path);
  }
  if (!(now == held.response.identity)) return {};
  bool leaseHeld = true;
  if (held.leased) {
    if (const SystemError error = platform_.LeaseHeld(held.response.handle, leaseHeld); error != DosError::kNone) {
      return Failure("Unable to Delete Response file '", held.response.name, error, held.response.path);
    }
  }
  unchanged = leaseHeld;
  return {};
}

// The response whose message is written is checked and closed; unless it
// is unchanged and closed well, its claim goes back at once (failing that,
// the next run restores it): it is converted again.
Status ResponseLedger::CheckAndClose(Held& held, Entry& entry) {
  bool unchanged = false;
  Status checked = entry.claimNumber != 0 ? Unchanged(held, unchanged) : Status();
  if (const SystemError closed = platform_.Close(held.response.handle); checked.Ok() && closed != DosError::kNone) {
    checked = Status::Failure(QuotedText("Unable to Close Response file '", held.response.shownPath), closed,
                              held.response.path);
  }
  entry.slot = kNotHeld;
  if (entry.claimNumber == 0 || (checked.Ok() && unchanged)) return checked;
  Status back = ReturnClaim(entry.name, entry.claimNumber);
  entry.claimNumber = 0;
  return checked.Ok() ? back : checked;
}

Status ResponseLedger::DeleteClaim(const Entry& entry) {
  const TemporaryName claim = ClaimName(entry.name, entry.claimNumber);
  if (const SystemError deleted = platform_.Delete(inbound_, claim); deleted != DosError::kNone) {
    return Failure("Unable to Delete Response file '", entry.name, deleted, JoinPath(platform_, inboundPath_, claim));
  }
  unsynced_ = true;
  return {};
}

// A claimed response goes back to its name, unless that is taken now; then
// it stays claimed, and the next run converts it from there.
Status ResponseLedger::ReturnClaim(std::string_view name, std::uint8_t claimNumber) {
  const TemporaryName claim = ClaimName(name, claimNumber);
  const SystemError back = platform_.Rename(inbound_, claim, name);
  if (back == DosError::kNone || back == DosError::kFileExists || back == DosError::kFileNotFound) return {};
  return Failure("Unable to Restore Response file '", name, back, JoinPath(platform_, inboundPath_, claim));
}

// A response of a durable message is checked, closed if it is still open,
// and deleted; one of a message that is not durable goes back.
Status ResponseLedger::SettleEntry(Entry& entry, bool durable) {
  Status settled;
  if (entry.slot != kNotHeld && durable) {
    settled = CheckAndClose(held_[entry.slot], entry);
  } else if (entry.slot != kNotHeld) {
    (void)platform_.Close(held_[entry.slot].response.handle);
    entry.slot = kNotHeld;
  }
  if (entry.claimNumber == 0) return settled;
  if (!durable) return ReturnClaim(entry.name, entry.claimNumber);
  settled = DeleteClaim(entry);
  if (!settled.Ok()) (void)ReturnClaim(entry.name, entry.claimNumber);
  return settled;
}

Status ResponseLedger::Settle(std::size_t durable, const DirectorySync& inbound, bool laterSync) {
  Status first;
  // Synced with the commit's files: what was renamed or deleted before it
  // is durable, or the run ends here.
  if (inbound.done) {
    unsynced_ = deferred_ = false;
    if (inbound.error != DosError::kNone) first = DirectoryFailure(inbound.error);
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Status settled = SettleEntry(entries_[i], i < durable);
    if (first.Ok()) first = settled;
  }
  entries_.clear();
  if (converting_) {
    // Its message failed: it goes back as it came.
    Held& held = held_[heldCount_ - 1];
    (void)platform_.Close(held.response.handle);
    const Status back = held.claimNumber != 0 ? ReturnClaim(held.response.name, held.claimNumber) : Status();
    if (first.Ok()) first = back;
  }
  converting_ = false;
  heldCount_ = 0;
  if (!unsynced_) return first;
  if (laterSync && first.Ok()) {
    deferred_ = true;
    return first;
  }
  unsynced_ = deferred_ = false;
  if (const SystemError error = platform_.SyncDirectory(inbound_); error != DosError::kNone && first.Ok()) {
    first = DirectoryFailure(error);
  }
  return first;
}

Status ResponseLedger::DirectoryFailure(SystemError error) const {
  return Status::Failure(QuotedText("Unable to Write Directory '", inboundShown_), error, inboundPath_);
}
