#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"

// Both passes' names from one listing of the inbound directory, each pass
// in byte order, and the links that look like responses.
class InboundListing final : public MatchVisitor {
 public:
  void Found(std::string_view name) override;
  // A link is never read through: it could lead to a file that whoever
  // planted it may not read.
  void FoundLink(std::string_view name) override;
  void Sort();
  bool Empty() const { return responses.empty() && frontDoor.empty(); }
  std::size_t Count() const { return responses.size() + frontDoor.size(); }

  std::vector<FoundName> responses;  // *.RS?
  std::vector<FoundName> frontDoor;  // BADREQ.TX?
  std::vector<FoundName> links;
};
