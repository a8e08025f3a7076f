#pragma once

#include <cstdint>

#include "text/bounded_text.h"

// A FidoNet address without a point; only the 16-bit patterns are written.
struct NodeAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
};

// What the mailer's configuration says about this system; filled once per
// run and read-only afterwards.
struct MailerConfig {
  PathText configPath;
  BoundedText<36> sysopName;  // the name and its closing NUL
  PathText netmailDir;   // upper case, as every path the program shows
  PathText netmailSpelt;  // as the file spells it: the directory opened
  BoundedText<5> privateNet;
  bool privateNetWhole = true;  // the value fitted into privateNet
  BoundedText<80> addressText;
  bool addressTaken = false;
  BoundedText<5> zoneText;
  BoundedText<5> netText;
  BoundedText<5> nodeText;
  // One value by design: every message goes from this system to its own
  // operator. Both are kept, as the headers name both.
  NodeAddress originAddress;
  NodeAddress destinationAddress;
};
