#include "run/run_driver.h"

#include <algorithm>
#include <vector>

#include "config/config_reader.h"
#include "output/packet_message.h"
#include "output/stored_message.h"
#include "platform/dos_wildcard.h"
#include "run/console.h"
#include "run/fatal_exit.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kVersion = VORQUELIN_VERSION;
constexpr std::string_view kVersionSuffix = "";
constexpr std::string_view kRightsNotice = "Copyright (c) 2026 The Vorquelin developers";
constexpr std::string_view kSubjectStart = "File Request Response Template Returned by ";
constexpr std::string_view kFrontDoorSubject = "File Request Response Template Returned by FrontDoor";
constexpr std::string_view kResponsePattern = "*.RS?";
constexpr std::string_view kFrontDoorPattern = "BADREQ.TX?";
// How long a run waits for another one on the same inbound directory.
constexpr int kLockWaitSeconds = 300;

// The longest name the search returns ("BADREQ.TXT" and 8.3 names alike).
constexpr std::size_t kLongestFoundName = 12;

void PrintBanner(RunContext& ctx) {
  PrintLine(ctx, "");
  LongText line("Vorquelin v");
  line.Append(kVersion);
  line.Append(kVersionSuffix);
  line.Append("; ");
  line.Append(kRightsNotice);
  PrintLine(ctx, line);
  PrintLine(ctx, "");
}

void PrintUsage(RunContext& ctx) {
  PrintLine(ctx, "Syntax/Usage: Vorquelin [Inbound Directory] </P>");
  PrintLine(ctx, "");
  PrintLine(ctx, "Inbound Directory is the directory where the RSP/BADREQ Files will be found.");
  PrintLine(ctx, "/P causes an Inbound Packet to be created, instead of a .MSG format Message.");
  PrintLine(ctx, "");
  PrintLine(ctx, "Square brackets indicate mandatory info.  Angle brackets indicate optionals.");
}

// The first argument made absolute, display-cased and without a trailing
// separator (the root alone keeps it). A directory whose response paths
// would not fit is refused: a cut path could open, and then delete, another
// file. A relative argument whose current directory is gone is shown as
// given; the scan finds no such directory.
Flow PrepareInboundDirectory(RunContext& ctx) {
  const std::string_view argument = ctx.platform.Argument(1);
  LongText expanded;
  const bool fits = argument.size() <= LongText::kMax;
  bool expandedWhole = fits && ctx.platform.ExpandPath(argument, expanded);
  if (fits && !expandedWhole && expanded.Empty()) expandedWhole = expanded.Assign(argument);
  LongText display = DisplayCase(expanded);
  if (display.Size() > 1 && ctx.platform.IsSeparator(display.Last())) display.RemoveLast();
  if (!expandedWhole || display.Size() + 1 + kLongestFoundName > PathText::kMax) {
    return FatalExit(ctx, QuotedText("Inbound Directory too long '", expandedWhole ? display.View() : argument),
                     1);
  }
  ctx.run.inboundDir.Assign(display);
  return Flow::kContinue;
}

// Net and node of a requester, from the first eight characters of a
// response file's name, as decimal texts.
BoundedText<5> RequesterText(std::string_view digits) {
  BoundedText<5> hex("$");
  hex.Append(digits);
  return BoundedText<5>(DecimalText(NumberFromText(hex)));
}

void SetSubject(RunContext& ctx, std::string_view name, bool responsePass) {
  LongText subject;
  if (responsePass) {
    subject.Assign(kSubjectStart);
    subject.Append(RequesterText(name.substr(0, 4)));
    subject.Append('/');
    subject.Append(RequesterText(name.size() > 4 ? name.substr(4, 4) : std::string_view()));
  } else {
    subject.Assign(kFrontDoorSubject);
  }
  subject.Append('\0');
  ctx.run.subject.Assign(subject);
}

// Deletes a response whose message is on disk, unless it changed since it
// was opened: a response still being written stays for the next run, and
// its message holds a part of it twice at worst, never less.
Flow DeleteResponse(RunContext& ctx, const PendingResponse& response) {
  if (!response.readWhole) return Flow::kContinue;
  FileIdentity now;
  const DosError identified = ctx.platform.Identify(ctx.inbound.Get(), response.name, now);
  if (identified == DosError::kFileNotFound) return Flow::kContinue;
  if (identified == DosError::kNone && now != response.identity) return Flow::kContinue;
  if (identified != DosError::kNone || ctx.platform.Delete(ctx.inbound.Get(), response.name) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Delete Response file '", ShownInboundPath(ctx, response.name)), 1);
  }
  ctx.run.deletedResponses = true;
  return Flow::kContinue;
}

Flow HandleResponseFile(RunContext& ctx, const FoundName& found, bool responsePass) {
  SetSubject(ctx, found, responsePass);
  ctx.run.responsePath = ShownInboundPath(ctx, found);

  ScopedFile response(ctx.platform);
  if (ctx.platform.OpenFile(ctx.inbound.Get(), found, true, response.Handle(), ctx.run.responseIdentity) !=
      DosError::kNone) {
    return FatalExit(ctx, "Fatal Error", 1);
  }
  ctx.run.responseFile = response.Get();
  const Flow written = ctx.run.packetMode ? WritePacketMessage(ctx) : WriteStoredMessage(ctx);
  ctx.run.responseFile = -1;
  if (written == Flow::kStop) return Flow::kStop;

  if (response.Close() != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Close Response file '", ctx.run.responsePath), 1);
  }
  const PendingResponse done{found, ctx.run.responseIdentity,
                             ctx.run.responseBytesRead == ctx.run.responseIdentity.size, ctx.packet.end};
  // A packed message is only on disk once the packet is in place at the
  // end of the run; its response waits until then.
  if (ctx.run.packetMode) {
    ctx.packet.pending.push_back(done);
    return Flow::kContinue;
  }
  return DeleteResponse(ctx, done);
}

// Both passes' names from one listing of the inbound directory, each pass
// in byte order.
class ResponseSnapshot final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    if (MatchesWildcard(name, kResponsePattern)) responses.emplace_back(name);
    if (MatchesWildcard(name, kFrontDoorPattern)) frontDoor.emplace_back(name);
  }
  void Sort() {
    const auto byBytes = [](const FoundName& a, const FoundName& b) { return a.View() < b.View(); };
    std::sort(responses.begin(), responses.end(), byBytes);
    std::sort(frontDoor.begin(), frontDoor.end(), byBytes);
  }

  std::vector<FoundName> responses;
  std::vector<FoundName> frontDoor;
};

// One pass over the names of one pattern.
Flow ScanPass(RunContext& ctx, const std::vector<FoundName>& names, bool responsePass) {
  if (names.empty()) return Flow::kContinue;
  ctx.run.nothingFound = false;
  if (responsePass) Print(ctx, "\r\n\r\n");
  for (const FoundName& found : names) {
    if (HandleResponseFile(ctx, found, responsePass) == Flow::kStop) return Flow::kStop;
  }
  return Flow::kContinue;
}

// Opens the inbound directory and takes the run's hold on it, waiting for
// a run that holds it. A missing directory is reported after the scan
// line, as the search would.
Flow OpenInbound(RunContext& ctx, bool& missing) {
  missing = false;
  const DosError opened = ctx.platform.OpenDirectory(ctx.platform.Argument(1), ctx.inbound.Handle());
  if (opened == DosError::kPathNotFound) {
    missing = true;
    return Flow::kContinue;
  }
  if (opened != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Read Directory '", ctx.run.inboundDir), 1);
  }
  DosError locked = ctx.platform.TryLockDirectory(ctx.inbound.Get());
  if (locked == DosError::kLockViolation) {
    PrintLine(ctx, QuotedText("Waiting for another run in '", ctx.run.inboundDir));
    locked = ctx.platform.WaitForLockDirectory(ctx.inbound.Get(), kLockWaitSeconds);
    if (locked == DosError::kLockViolation) {
      return FatalExit(ctx, QuotedText("Inbound Directory locked by another run '", ctx.run.inboundDir), 1);
    }
  }
  if (locked != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Lock Directory '", ctx.run.inboundDir), 1);
  }
  return Flow::kContinue;
}

Flow Scan(RunContext& ctx) {
  bool missing = false;
  if (OpenInbound(ctx, missing) == Flow::kStop) return Flow::kStop;

  LongText scanLine("Scanning Directory: ");
  scanLine.Append(ctx.run.inboundDir);
  scanLine.Append("..... ");
  Print(ctx, scanLine);
  if (missing) {
    PrintLine(ctx, "Invalid Directory.");
    return EndRun(ctx, 1);
  }

  ResponseSnapshot snapshot;
  if (ctx.platform.ListMatches(ctx.inbound.Get(), "*.*", snapshot) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Read Directory '", ctx.run.inboundDir), 1);
  }
  if (ctx.platform.RemoveStaleTemporaries(ctx.inbound.Get()) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Remove Temporary Files in '", ctx.run.inboundDir), 1);
  }
  snapshot.Sort();
  if (ctx.run.packetMode) ctx.packet.pending.reserve(snapshot.responses.size() + snapshot.frontDoor.size());

  if (ScanPass(ctx, snapshot.responses, true) == Flow::kStop) return Flow::kStop;
  if (ScanPass(ctx, snapshot.frontDoor, false) == Flow::kStop) return Flow::kStop;

  if (ctx.run.nothingFound) PrintLine(ctx, "No Files Found.");
  return EndRun(ctx, 0);
}

// However the scan ended: the packet's whole messages go into place, their
// responses go, and the deletes are made durable.
void FinishRun(RunContext& ctx) {
  if (ctx.run.packetMode && CommitPacketDraft(ctx) == Flow::kContinue) {
    for (const PendingResponse& response : ctx.packet.pending) {
      if (DeleteResponse(ctx, response) == Flow::kStop) break;
    }
    ctx.packet.pending.clear();
  }
  if (ctx.run.deletedResponses && ctx.platform.SyncDirectory(ctx.inbound.Get()) != DosError::kNone) {
    (void)FatalExit(ctx, QuotedText("Unable to Write Directory '", ctx.run.inboundDir), 1);
  }
}

Flow Run(RunContext& ctx) {
  PrintBanner(ctx);
  const int count = ctx.platform.ArgumentCount();
  if (count < 1 || count > 2) {
    PrintUsage(ctx);
    return EndRun(ctx, 0);
  }

  ctx.run.packetMode = count == 2;
  ctx.run.nothingFound = true;
  ctx.config.sysopName.Clear();
  ctx.config.netmailDir.Clear();
  ctx.config.netmailSpelt.Clear();
  ctx.config.addressText.Clear();
  ctx.config.addressTaken = false;

  BoundedText<16> variable;
  for (char c : std::string_view("Binkley")) variable.Append(UpperAscii(c));
  ctx.run.binkleyWhole = ctx.run.binkley.Assign(ctx.platform.Environment(variable));
  ctx.run.fromName.Assign(std::string_view("Vorquelin\0", 10));

  if (PrepareInboundDirectory(ctx) == Flow::kStop) return Flow::kStop;
  if (ReadMailerConfig(ctx) == Flow::kStop) return Flow::kStop;
  const Flow scanned = Scan(ctx);
  FinishRun(ctx);
  return scanned;
}

}  // namespace

int RunVorquelin(RunContext& ctx) {
  (void)Run(ctx);
  return ctx.exitCode;
}
