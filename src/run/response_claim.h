#pragma once

#include <string_view>

#include "output/response_file.h"
#include "platform/platform.h"
#include "platform/status.h"

// A converted response is not deleted by its name, which another program
// may reuse or still be writing under: it is first claimed, moved without
// replacing anything to a hidden name of its own, and checked there.
// Claims a run did not finish are put back by the next run, so a crash
// gives a message twice at worst, never a lost response.

// ".vq-claim-<number>." + the response's name: no listing shows it and no
// clean-up of temporaries takes it; the number keeps it apart from a claim
// of the same name that is waiting for its name to be free.
TemporaryName ClaimName(std::string_view response, int number);

// What became of a response whose message is written.
enum class ClaimOutcome {
  kClaimed,  // under its claim name, unchanged since it was opened
  kKept,     // left under its name: it changed, or another process opened it
  kGone,     // no longer there: something else took it
};

// Claims the open response, whose message is written, under the claim name
// of claimNumber: only
// when it was read whole and its identity, through the open file, is the
// one it was opened with; once moved, when it is the same file and, where
// a lease was had, no other process opened it meanwhile. Otherwise it is
// put back.
Status ClaimResponse(Platform& platform, DirectoryHandle inbound, const ResponseFile& response, bool leased,
                     bool readWhole, ClaimOutcome& outcome, int& claimNumber);

// A claimed response goes back to its name, unless that is taken now; then
// it stays claimed for a later run.
SystemError ReturnClaim(Platform& platform, DirectoryHandle inbound, std::string_view claim, std::string_view name);

// Puts back every claim an earlier run left in the directory; failed names
// the response that could not be put back (empty when the listing failed).
SystemError RestoreClaims(Platform& platform, DirectoryHandle inbound, FoundName& failed);
