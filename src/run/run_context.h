#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/mailer_config.h"
#include "output/msgid_serials.h"
#include "output/output_buffer.h"
#include "platform/platform.h"
#include "platform/scoped_file.h"
#include "run/console.h"
#include "text/bounded_text.h"

// What the driver owns for one run. The inbound directory is owned here,
// so that it is closed however the run ends.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p), console(p), serials(p, config), inbound(p) {}

  Platform& platform;
  Console console;
  bool packetMode = false;
  bool nothingFound = true;
  std::string_view inboundPath;  // as the system knows it: the first argument
  PathText inboundDir;           // as shown
  MailerConfig config;
  // Binkley.Cfg is read through this, a line at a time.
  std::array<std::uint8_t, 15360> configReadBuffer{};
  OutputBuffer output;
  // Declared after config, which it reads from the first message on.
  MsgIdSerials serials;
  ScopedDirectory inbound;
  bool reported = false;  // the run's fatal line is out
  int exitCode = 0;
};
