#include "run/response_claim.h"

#include <vector>

#include "text/quoted_text.h"

namespace {

constexpr std::string_view kClaimPrefix = ".vq-claim-";

bool HasClaimPrefix(std::string_view name) {
  if (name.size() <= kClaimPrefix.size()) return false;
  for (std::size_t i = 0; i < kClaimPrefix.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kClaimPrefix[i]) return false;
  }
  return true;
}

class ClaimList final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    if (HasClaimPrefix(name) && name.size() - kClaimPrefix.size() <= FoundName::kMax) claims.emplace_back(name);
  }
  std::vector<TemporaryName> claims;
};

}  // namespace

TemporaryName ClaimName(std::string_view response) {
  TemporaryName claim(kClaimPrefix);
  claim.Append(response);
  return claim;
}

Status ClaimResponse(Platform& platform, DirectoryHandle inbound, const ResponseFile& response, bool leased,
                     bool readWhole, std::string_view shownPath, ClaimOutcome& outcome) {
  outcome = ClaimOutcome::kKept;
  if (!readWhole) return {};
  if (leased) {
    bool held = false;
    if (const DosError error = platform.LeaseHeld(response.handle, held); error != DosError::kNone) {
      return Status::Failure(QuotedText("Unable to Delete Response file '", shownPath), error, response.name);
    }
    if (!held) return {};
  }
  // Through the open file first: a change since the open, even one that
  // restored the modification time, shows in its change time.
  FileIdentity now;
  if (const DosError error = platform.IdentifyOpen(response.handle, now); error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Delete Response file '", shownPath), error, response.name);
  }
  if (!(now == response.identity)) return {};

  const TemporaryName claim = ClaimName(response.name);
  const DosError moved = platform.Rename(inbound, response.name, claim);
  if (moved == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  if (moved != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Delete Response file '", shownPath), moved, response.name);
  }
  // What was moved is what was read, unless the name changed hands between
  // the look through the file and the move.
  FileIdentity claimed;
  const DosError identified = platform.Identify(inbound, claim, claimed);
  if (identified == DosError::kNone && SameFile(claimed, response.identity)) {
    outcome = ClaimOutcome::kClaimed;
    return {};
  }
  if (identified == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  const DosError back = ReturnClaim(platform, inbound, claim, response.name);
  if (back != DosError::kNone || identified != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Delete Response file '", shownPath),
                           back != DosError::kNone ? back : identified, response.name);
  }
  return {};
}

DosError ReturnClaim(Platform& platform, DirectoryHandle inbound, std::string_view claim, std::string_view name) {
  const DosError back = platform.Rename(inbound, claim, name);
  return back == DosError::kFileExists || back == DosError::kFileNotFound ? DosError::kNone : back;
}

DosError RestoreClaims(Platform& platform, DirectoryHandle inbound, FoundName& failed) {
  ClaimList found;
  if (const DosError error = platform.ListHidden(inbound, kClaimPrefix, found); error != DosError::kNone) {
    return error;
  }
  for (const TemporaryName& claim : found.claims) {
    const std::string_view name = claim.View().substr(kClaimPrefix.size());
    if (const DosError error = ReturnClaim(platform, inbound, claim, name); error != DosError::kNone) {
      failed.Assign(name);
      return error;
    }
  }
  return DosError::kNone;
}
