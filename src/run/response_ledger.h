#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/directory_sync.h"
#include "output/message_reporter.h"
#include "output/response_file.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "run/inbound_listing.h"

// Every response of a run, from its open to its end, and the one place
// that guarantees: a response is deleted only after its message is
// durable, and only when what is deleted is the very file that was read,
// whole and unchanged, with no other process having opened it meanwhile
// where a lease can tell. Until then it is under its own name or under a
// claim, a hidden name of its own that the next run converts or restores;
// so a crash at any point gives a message twice at worst, never a lost
// response.
//
// A response is not deleted by its name, which another program may reuse
// or still be writing under: before its message is written it is claimed,
// moved without replacing anything to its claim name, so that a response
// that cannot be moved, and so could never be deleted, gets no message.
// Stored-mode responses stay open, under their leases, until their batch
// is durable; packet-mode ones are closed as soon as their message is in
// the draft, and wait under their claims for the packet. Each settlement
// checks and deletes the responses of the durable messages, puts the
// others back and syncs the inbound directory once: at once, or, between
// the batches of a run, with the next batch's files, in the same wait. A
// delete whose sync is still to come can only bring back a response whose
// message is durable: a crash costs at most one batch twice.
class ResponseLedger {
 public:
  // The inbound directory, open, as the system knows it and as it is
  // shown. heldAtOnce: how many responses stay open until their messages
  // are durable, at most, between settlements (a batch of stored
  // messages); 0: each is closed once its message is written (a packet).
  ResponseLedger(Platform& platform, DirectoryHandle inbound, std::string_view inboundPath,
                 std::string_view inboundShown, std::size_t heldAtOnce)
      : platform_(platform), inbound_(inbound), inboundPath_(inboundPath), inboundShown_(inboundShown),
        heldAtOnce_(heldAtOnce) {}
  ResponseLedger(const ResponseLedger&) = delete;
  ResponseLedger& operator=(const ResponseLedger&) = delete;
  // What is still open is let go.
  ~ResponseLedger();

  // Puts back every claim an earlier run left that the listing saw, and
  // lists it under its name; one whose name is taken again is listed, to
  // be converted from its claim, and one that cannot be moved for a cause
  // that will not pass is left alone (said through reporter).
  Status RestoreClaims(InboundListing& listing, MessageReporter& reporter);
  // Room for the run's responses, so that none costs an allocation.
  Status Reserve(std::size_t responses);

  // Opens and claims a listed response, under its lease where the system
  // has one; a response another process has open may still be growing,
  // and is as locked as one that cannot be opened for another reason.
  // response is left null for a file that is left alone (said through
  // reporter): a link, or one that cannot be opened or claimed for a cause
  // that will not pass by itself.
  // More open at once than the ledger was built for is refused.
  Status Open(const ListedResponse& listed, MessageReporter& reporter, const ResponseFile*& response);
  // The open response's message is written, as done says; one whose
  // message was not written is put back at the next settlement.
  Status Written(const ConvertedResponse& done);
  // Those written since the last settlement whose messages are durable
  // (the first durable of them) are deleted, the others go back to their
  // names, every one even when one fails; the first failure is returned.
  // inbound is how the commit before it synced DeferredSync(), when it
  // did; where laterSync says another commit follows, the inbound
  // directory's own sync is left to go with it.
  Status Settle(std::size_t durable, const DirectorySync& inbound = {}, bool laterSync = false);
  // The inbound directory while an earlier settlement's sync is still to
  // come; none otherwise.
  DirectoryHandle DeferredSync() const { return deferred_ ? inbound_ : DirectoryHandle(); }

 private:
  // A response whose message is written and not yet settled.
  struct Entry {
    FoundName name;
    std::uint8_t claimNumber = 0;  // 0: not under a claim
    std::uint8_t slot = kNotHeld;  // in held_, while it is open
  };
  static constexpr std::uint8_t kNotHeld = 0xff;
  // An open response, with what its settlement needs to know.
  struct Held {
    ResponseFile response;
    std::uint8_t claimNumber = 0;
    bool leased = false;
    bool readWhole = false;
  };

  Status OpenListed(const ListedResponse& listed, Held& held, MessageReporter& reporter, bool& leftAlone);
  Status Claim(Held& held, MessageReporter& reporter, bool& leftAlone);
  Status Unchanged(const Held& held, bool& unchanged);
  Status CheckAndClose(Held& held, Entry& entry);
  Status DeleteClaim(const Entry& entry);
  Status ReturnClaim(std::string_view name, std::uint8_t claimNumber);
  Status SettleEntry(Entry& entry, bool durable);
  Status Failure(std::string_view line, std::string_view name, SystemError error, std::string_view path) const;
  Status DirectoryFailure(SystemError error) const;

  Platform& platform_;
  const DirectoryHandle inbound_;
  const std::string_view inboundPath_;
  const std::string_view inboundShown_;
  const std::size_t heldAtOnce_;
  std::vector<Held> held_;  // room for heldAtOnce_, and for the one being converted
  std::size_t heldCount_ = 0;   // held_ in use, the one being converted included
  bool converting_ = false;     // held_[heldCount_ - 1] is open, its message not yet written
  std::vector<Entry> entries_;  // in the order of their messages
  bool unsynced_ = false;       // a response renamed or deleted since the last sync
  bool deferred_ = false;       // unsynced_, and its sync left to the next commit
};

// ".vq-claim-<number>." + the response's name: no listing shows it and no
// clean-up of temporaries takes it; the number keeps it apart from a claim
// of the same name that is waiting for its name to be free.
TemporaryName ClaimName(std::string_view response, int number);
