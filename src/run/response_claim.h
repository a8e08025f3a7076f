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

// ".vq-claim-" + the response's name: no listing shows it and no clean-up
// of temporaries takes it.
TemporaryName ClaimName(std::string_view response);

// What became of a response whose message is written.
enum class ClaimOutcome {
  kClaimed,  // under its claim name, unchanged since it was opened
  kKept,     // left under its name: it changed, or another process opened it
  kGone,     // no longer there: something else took it
};

// Claims the open response, whose message is written: only when it was
// read whole, no other process opened it meanwhile (where a lease says
// so), and its identity is the one it was opened with, before the move and
// after it. A response that changed is put back.
Status ClaimResponse(Platform& platform, DirectoryHandle inbound, const ResponseFile& response, bool leased,
                     bool readWhole, std::string_view shownPath, ClaimOutcome& outcome);

// A claimed response goes back to its name, unless that is taken now; then
// it stays claimed for a later run.
DosError ReturnClaim(Platform& platform, DirectoryHandle inbound, std::string_view claim, std::string_view name);

// Puts back every claim an earlier run left in the directory; failed names
// the response that could not be put back (empty when the listing failed).
DosError RestoreClaims(Platform& platform, DirectoryHandle inbound, FoundName& failed);
