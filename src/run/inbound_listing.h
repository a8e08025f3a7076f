#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// The start of the hidden name a response is claimed under while it is
// converted (see ClaimName).
inline constexpr std::string_view kClaimPrefix = ".vq-claim-";

// Whether a run would list a file of this name as a response to convert:
// an MS-DOS name, no device's, of either pass.
bool IsResponseName(std::string_view name);

// A response to convert: by its name, or, when a killed run left it under
// a claim and its name has been taken again since, under that claim.
struct ListedResponse {
  FoundName name;
  std::uint8_t claimNumber = 0;  // 0: under its name
};

// A hidden name of the inbound directory that may be a claim a killed run
// left.
struct HiddenClaim {
  TemporaryName name;
  bool link = false;  // a symbolic link to a regular file
};

// A name that looks like a response but is never read, and why.
struct LeftAloneName {
  FoundName name;
  std::string_view why;
};

// Both passes' names from one listing of the inbound directory, each pass
// in byte order, the names that look like responses but are left alone,
// and the claims the same listing saw, to be put back first.
class InboundListing final : public MatchVisitor {
 public:
  void Found(std::string_view name) override;
  // A link is never read through: it could lead to a file that whoever
  // planted it may not read.
  void FoundLink(std::string_view name) override;
  // A device's name (a file of that name made through a share from another
  // system) would open the device.
  void FoundDevice(std::string_view name) override;
  std::string_view HiddenPrefix() const override { return kClaimPrefix; }
  void FoundHidden(std::string_view name, bool link) override;
  // A response under a claim, to convert from there.
  void FoundClaimed(std::string_view name, std::uint8_t claimNumber);
  // A claim put back under its name counts as what the listing saw it as.
  void FoundRestored(std::string_view name, bool link) { link ? FoundLink(name) : Found(name); }
  void Sort();
  bool Empty() const { return responses.empty() && frontDoor.empty(); }
  std::size_t Count() const { return responses.size() + frontDoor.size(); }

  std::vector<ListedResponse> responses;  // *.RS?
  std::vector<ListedResponse> frontDoor;  // BADREQ.TX?
  std::vector<LeftAloneName> leftAlone;
  std::vector<HiddenClaim> claims;
};
