#pragma once

#include <cstdint>
#include <vector>

#include "config/mailer_config.h"
#include "output/notify_fields.h"
#include "output/output_buffer.h"
#include "platform/platform.h"
#include "platform/scoped_file.h"
#include "text/bounded_text.h"
#include "text/clock_records.h"

// A response whose message is in the packet being built; it is deleted
// once that packet is in place.
struct PendingResponse {
  FoundName name;
  FileIdentity identity;
  bool readWhole = false;
  std::uint64_t messageEnd = 0;  // in the packet draft
};

// The run's packet: the existing one copied into a hidden temporary, with
// this run's messages appended there, until it is moved into place. The
// messages are gathered in the run's output buffer and written when it is
// full, so a message may be whole in the draft before it is on file.
struct PacketDraft {
  bool started = false;
  bool existed = false;           // a packet was there: it is replaced
  FoundName existingName;         // its real name
  FileIdentity existingIdentity;  // what it was when it was copied
  TemporaryName temporary;
  std::uint64_t end = 0;          // where the next message goes: after the last whole one
  std::uint64_t appendStart = 0;  // where this run's first message went
  int messages = 0;               // this run's whole messages in the draft
  PathText path;          // the packet as shown
  std::vector<PendingResponse> pending;
};

// The numbers of the netmail directory, read once per run.
struct NetmailState {
  bool listed = false;
  std::int32_t nextNumber = 1;
};

// What the driver fixes for the run and sets for each response file.
struct RunState {
  bool packetMode = false;
  bool nothingFound = true;
  bool deletedResponses = false;
  BoundedText<127> binkley;
  bool binkleyWhole = true;  // the variable fitted into binkley
  BoundedText<36> fromName;
  PathText inboundDir;
  BoundedText<72> subject;
  PathText responsePath;
  FileHandle responseFile = -1;
  FileIdentity responseIdentity;
  std::uint64_t responseBytesRead = 0;
  std::uint64_t responseBytesWritten = 0;  // the body without its NULs
};

// All state of one run. main owns it; every operation reaches it, so each
// test starts from a fresh run. The directories and the packet draft are
// owned here, so that they are closed however the run ends.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p), inbound(p), netmail(p), packetFile(p) {}

  Platform& platform;
  RunState run;
  MailerConfig config;
  ClockReading clock;
  ClockTexts clockTexts;
  MsgIdRecord msgId;
  NotifyFields notify;
  OutputBuffer output;
  std::uint16_t messageAttribute = 0;
  ScopedDirectory inbound;
  ScopedDirectory netmail;
  NetmailState numbers;
  ScopedFile packetFile;
  PacketDraft packet;
  int exitCode = 0;
};
