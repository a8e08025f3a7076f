#pragma once

#include <cstdint>

#include "config/mailer_config.h"
#include "output/notify_fields.h"
#include "platform/platform.h"
#include "text/bounded_text.h"
#include "text/clock_records.h"

// What the driver fixes for the run and sets for each response file.
struct RunState {
  bool packetMode = false;
  bool nothingFound = true;
  BoundedText<127> binkley;
  BoundedText<36> fromName;
  PathText inboundDir;
  BoundedText<72> subject;
  PathText responsePath;
  FileHandle responseFile = -1;
};

// All state of one run. main owns it; every operation reaches it, so each
// test starts from a fresh run.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p) {}

  Platform& platform;
  RunState run;
  MailerConfig config;
  ClockReading clock;
  ClockTexts clockTexts;
  MsgIdRecord msgId;
  NotifyFields notify;
  std::uint16_t messageAttribute = 0;
  // The last failed file operation's code, until a test takes it.
  DosError pendingIo = DosError::kNone;
  int exitCode = 0;
};
