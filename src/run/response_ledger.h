#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/response_file.h"
#include "output/stored_message.h"
#include "platform/platform.h"
#include "platform/status.h"

// Every response of a run, from its open to its end, and the one place
// that guarantees: a response is deleted only after its message is
// durable, and only when what is deleted is the very file that was read,
// whole and unchanged, with no other process having opened it meanwhile
// where a lease can tell. Until then it is under its own name or under a
// claim, a hidden name of its own that the next run restores; so a crash
// at any point gives a message twice at worst, never a lost response.
//
// A converted response is not deleted by its name, which another program
// may reuse or still be writing under: it is first claimed, moved without
// replacing anything to its claim name, and checked there. Stored-mode
// responses stay open, under their leases, until their batch is durable,
// and are claimed then; packet-mode ones are claimed as soon as their
// message is in the draft, and wait under their claims for the packet.
// Each settlement deletes the responses of the durable messages, puts the
// others back and syncs the inbound directory once.
class ResponseLedger {
 public:
  // Stored-mode responses held open at once: a batch of messages.
  static constexpr std::size_t kHeldAtOnce = StoredMessageWriter::kBatchSize;

  // The inbound directory, open, as the system knows it and as it is
  // shown. claimAtOnce: a response is claimed as soon as its message is
  // written, not when it is durable (the packet mode).
  ResponseLedger(Platform& platform, DirectoryHandle inbound, std::string_view inboundPath,
                 std::string_view inboundShown, bool claimAtOnce)
      : platform_(platform), inbound_(inbound), inboundPath_(inboundPath), inboundShown_(inboundShown),
        claimAtOnce_(claimAtOnce) {}
  ResponseLedger(const ResponseLedger&) = delete;
  ResponseLedger& operator=(const ResponseLedger&) = delete;
  // What is still open is let go, under its name.
  ~ResponseLedger();

  // Puts back every claim an earlier run left in the directory.
  Status RestoreClaims();
  // Room for the run's responses, so that none costs an allocation.
  Status Reserve(std::size_t responses);

  // Opens a response of the inbound directory by its real name, under its
  // lease where the system has one; a response another process has open
  // may still be growing, and is as locked as one that cannot be opened.
  Status Open(const FoundName& name, const ResponseFile*& response);
  // The open response's message is written, as done says; a message
  // that was not written needs nothing: the response is let go at the
  // next settlement.
  Status Written(const ConvertedResponse& done);
  // Those written since the last settlement whose messages are durable
  // (the first durable of them) are deleted, the others go back to their
  // names, every one even when one fails; the first failure is returned.
  Status Settle(std::size_t durable);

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
    bool leased = false;
    bool readWhole = false;
  };
  enum class ClaimOutcome { kClaimed, kKept, kGone };

  Status Claim(const Held& held, ClaimOutcome& outcome, std::uint8_t& number);
  Status CheckClaimed(const Held& held, std::string_view claim, ClaimOutcome& outcome);
  Status ClaimAndClose(Held& held, Entry& entry);
  Status DeleteClaim(const Entry& entry);
  Status ReturnClaim(const Entry& entry);
  Status SettleEntry(Entry& entry, bool durable);
  void LetGo(Held& held);
  Status Failure(std::string_view line, std::string_view name, DosError error, std::string_view path) const;
  PathText InboundFile(std::string_view name) const;

  Platform& platform_;
  const DirectoryHandle inbound_;
  const std::string_view inboundPath_;
  const std::string_view inboundShown_;
  const bool claimAtOnce_;
  std::array<Held, kHeldAtOnce> held_{};
  std::size_t heldCount_ = 0;   // held_ in use, the one being converted included
  bool converting_ = false;      // held_[heldCount_ - 1] is open, its message not yet written
  std::vector<Entry> entries_;  // in the order of their messages
  bool unsynced_ = false;       // a response renamed or deleted since the last sync
};

// ".vq-claim-<number>." + the response's name: no listing shows it and no
// clean-up of temporaries takes it; the number keeps it apart from a claim
// of the same name that is waiting for its name to be free.
TemporaryName ClaimName(std::string_view response, int number);
