#include "run/response_claim.h"

#include <vector>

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

Status ClaimFailure(const ResponseFile& response, SystemError error) {
  return Status::Failure(QuotedText("Unable to Delete Response file '", response.shownPath), error, response.path);
}

}  // namespace

TemporaryName ClaimName(std::string_view response, int number) {
  TemporaryName claim(kClaimPrefix);
  claim.Append(DecimalText(number));
  claim.Append('.');
  claim.Append(response);
  return claim;
}

Status ClaimResponse(Platform& platform, DirectoryHandle inbound, const ResponseFile& response, bool leased,
                     bool readWhole, ClaimOutcome& outcome, int& claimNumber) {
  outcome = ClaimOutcome::kKept;
  if (!readWhole) return {};
  // Through the open file first: a change since the open, even one that
  // set the modification time back, shows in its change time.
  FileIdentity now;
  if (const SystemError error = platform.IdentifyOpen(response.handle, now); error != DosError::kNone) {
    return ClaimFailure(response, error);
  }
  if (!(now == response.identity)) return {};

  SystemError moved = DosError::kFileExists;
  TemporaryName claim;
  for (claimNumber = 1; claimNumber <= kClaimNumbers; ++claimNumber) {
    claim = ClaimName(response.name, claimNumber);
    moved = platform.Rename(inbound, response.name, claim);
    if (moved != DosError::kFileExists) break;
  }
  if (moved == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  if (moved != DosError::kNone) return ClaimFailure(response, moved);

  // Under the claim no one finds it by name any more: what was moved is
  // what was read unless the name changed hands before the move, and no
  // one has it open unless the lease was broken before.
  FileIdentity claimed;
  const SystemError identified = platform.Identify(inbound, claim, claimed);
  if (identified == DosError::kFileNotFound) {
    outcome = ClaimOutcome::kGone;
    return {};
  }
  bool held = true;
  const SystemError asked = leased ? platform.LeaseHeld(response.handle, held) : DosError::kNone;
  if (identified == DosError::kNone && asked == DosError::kNone && held && SameFile(claimed, response.identity)) {
    outcome = ClaimOutcome::kClaimed;
    return {};
  }
  const SystemError back = ReturnClaim(platform, inbound, claim, response.name);
  const SystemError failed = back != DosError::kNone ? back : identified != DosError::kNone ? identified : asked;
  return failed == DosError::kNone ? Status() : ClaimFailure(response, failed);
}

SystemError ReturnClaim(Platform& platform, DirectoryHandle inbound, std::string_view claim, std::string_view name) {
  const SystemError back = platform.Rename(inbound, claim, name);
  return back == DosError::kFileExists || back == DosError::kFileNotFound ? DosError::kNone : back;
}

SystemError RestoreClaims(Platform& platform, DirectoryHandle inbound, FoundName& failed) {
  ClaimList found;
  if (const SystemError error = platform.ListHidden(inbound, kClaimPrefix, found); error != DosError::kNone) {
    return error;
  }
  for (const TemporaryName& claim : found.claims) {
    const std::string_view name = ResponseOfClaim(claim);
    if (const SystemError error = ReturnClaim(platform, inbound, claim, name); error != DosError::kNone) {
      failed.Assign(name);
      return error;
    }
  }
  return DosError::kNone;
}
