/*
 * Sorts the names of a directory listing into responses of two patterns, names to leave alone and
 * possible claims. Names that fit neither pattern are dropped. Sort comes after the last name is
 * added, since additions only append.
 */
#include "run/inbound_listing.h"

#include <algorithm>

#include "platform/dos_names.h"
#include "platform/dos_wildcard.h"

namespace {

constexpr std::string_view kResponsePattern = "*.RS?";
constexpr std::string_view kFrontDoorPattern = "BADREQ.TX?";

bool LooksLikeResponse(std::string_view name) {
  return MatchesWildcard(name, kResponsePattern) || MatchesWildcard(name, kFrontDoorPattern);
}

}  // namespace

bool IsResponseName(std::string_view name) {
  // AUX.RSP fits the first pattern but is refused here as a device's name.
  return IsDosFileName(name) && !IsDeviceName(name) && LooksLikeResponse(name);
}

void InboundListing::Found(std::string_view name) { FoundClaimed(name, 0); }

void InboundListing::FoundClaimed(std::string_view name, std::uint8_t claimNumber) {
  if (MatchesWildcard(name, kResponsePattern)) responses.push_back({FoundName(name), claimNumber});
  if (MatchesWildcard(name, kFrontDoorPattern)) frontDoor.push_back({FoundName(name), claimNumber});
}

void InboundListing::FoundHidden(std::string_view name, bool link) {
  // A longer name is no claim's.
  if (name.size() <= TemporaryName::kMax) claims.push_back({TemporaryName(name), link});
}

void InboundListing::FoundLink(std::string_view name) {
  if (LooksLikeResponse(name)) leftAlone.push_back({FoundName(name), "a symbolic link"});
}

void InboundListing::FoundDevice(std::string_view name) {
  if (LooksLikeResponse(name)) leftAlone.push_back({FoundName(name), "a device name"});
}

void InboundListing::Sort() {
  const auto byBytes = [](const ListedResponse& a, const ListedResponse& b) {
    // Equal names are ordered by claim number, so the file under its own name (0) comes before one
    // under claim 2, and the order does not depend on the listing.
    return a.name.View() < b.name.View() || (a.name.View() == b.name.View() && a.claimNumber < b.claimNumber);
  };
  std::sort(responses.begin(), responses.end(), byBytes);
  std::sort(frontDoor.begin(), frontDoor.end(), byBytes);
}
