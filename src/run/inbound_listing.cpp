#include "run/inbound_listing.h"

#include <algorithm>

#include "platform/dos_wildcard.h"

namespace {

constexpr std::string_view kResponsePattern = "*.RS?";
constexpr std::string_view kFrontDoorPattern = "BADREQ.TX?";

}  // namespace

void InboundListing::Found(std::string_view name) {
  if (MatchesWildcard(name, kResponsePattern)) responses.emplace_back(name);
  if (MatchesWildcard(name, kFrontDoorPattern)) frontDoor.emplace_back(name);
}

void InboundListing::FoundLink(std::string_view name) {
  if (MatchesWildcard(name, kResponsePattern) || MatchesWildcard(name, kFrontDoorPattern)) links.emplace_back(name);
}

void InboundListing::Sort() {
  const auto byBytes = [](const FoundName& a, const FoundName& b) { return a.View() < b.View(); };
  std::sort(responses.begin(), responses.end(), byBytes);
  std::sort(frontDoor.begin(), frontDoor.end(), byBytes);
}
