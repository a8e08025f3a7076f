#include "run/run_driver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/config_reader.h"
#include "output/packet_message.h"
#include "output/stored_message.h"
#include "platform/dos_wildcard.h"
#include "platform/path_join.h"
#include "platform/status.h"
#include "run/console.h"
#include "run/held_responses.h"
#include "run/response_claim.h"
#include "run/run_context.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"
#include "text/version.h"

namespace {

constexpr std::string_view kVersion = VORQUELIN_VERSION;
constexpr std::string_view kVersionSuffix = "";
constexpr std::string_view kRightsNotice = "Copyright (c) 2026 The Vorquelin developers";
constexpr std::string_view kSubjectStart = "File Request Response Template Returned by ";
constexpr std::string_view kFrontDoorSubject = "File Request Response Template Returned by FrontDoor";
constexpr std::string_view kResponsePattern = "*.RS?";
constexpr std::string_view kFrontDoorPattern = "BADREQ.TX?";
constexpr std::string_view kProgramName = "vorquelin";
// How long a run waits for another one on the same inbound directory.
constexpr int kLockWaitSeconds = 300;

// The longest name the search returns ("BADREQ.TXT" and 8.3 names alike).
constexpr std::size_t kLongestFoundName = 12;

Status OutOfMemory() { return Status::Failure("Out of Memory", DosError::kNotEnoughMemory); }

// "vorquelin: " + text, a line of standard error.
void PrintError(Platform& platform, std::string_view text) {
  LongText line(kProgramName);
  line.Append(": ");
  line.Append(text.substr(0, LongText::kMax - kProgramName.size() - 3));
  line.Append('\n');
  platform.WriteErrorOutput(line);
}

// The one place a failure is reported. The first is the run's fatal line,
// text + " - Exit (1)", and sets the exit code; a later one (a failure of
// the commit that follows it) goes to standard error only. Standard error
// gets what failed and why, as the system names them, each time.
void Report(RunContext& ctx, const Status& status) {
  if (status.Ok()) return;
  if (ctx.reported) {
    PrintError(ctx.platform, status.Line());
  } else {
    ctx.reported = true;
    ctx.exitCode = 1;
    constexpr std::string_view kEnding = " - Exit (1)";
    // A long text is cut so that the line still says how the run ended.
    LongText line(status.Line().substr(0, LongText::kMax - kEnding.size()));
    line.Append(kEnding);
    PrintLine(ctx.platform, line);
  }
  PrintError(ctx.platform, status.Detail());
}

// A file of the inbound directory as the system knows it.
PathText InboundFile(const RunContext& ctx, std::string_view name) {
  PathText path;
  JoinPath(ctx.platform, ctx.platform.Argument(1), name, path);
  return path;
}

void PrintBanner(Platform& platform) {
  PrintLine(platform, "");
  LongText line("Vorquelin v");
  line.Append(kVersion);
  line.Append(kVersionSuffix);
  line.Append("; ");
  line.Append(kRightsNotice);
  PrintLine(platform, line);
  PrintLine(platform, "");
}

void PrintUsage(Platform& platform) {
  PrintLine(platform, "Syntax/Usage: Vorquelin [Inbound Directory] </P>");
  PrintLine(platform, "");
  PrintLine(platform, "Inbound Directory is the directory where the RSP/BADREQ Files will be found.");
  PrintLine(platform, "/P causes an Inbound Packet to be created, instead of a .MSG format Message.");
  PrintLine(platform, "");
  PrintLine(platform, "Square brackets indicate mandatory info.  Angle brackets indicate optionals.");
}

// The first argument made absolute, display-cased and without a trailing
// separator (the root alone keeps it). A directory whose response paths
// would not fit is refused: the paths shown and named in every line could
// not say which file is meant. A relative argument whose current directory
// is gone is shown as given; the scan finds no such directory.
Status PrepareInboundDirectory(RunContext& ctx) {
  const std::string_view argument = ctx.platform.Argument(1);
  LongText expanded;
  const bool fits = argument.size() <= LongText::kMax;
  bool expandedWhole = fits && ctx.platform.ExpandPath(argument, expanded);
  if (fits && !expandedWhole && expanded.Empty()) expandedWhole = expanded.Assign(argument);
  LongText display = DisplayCase(expanded);
  if (display.Size() > 1 && ctx.platform.IsSeparator(display.Last())) display.RemoveLast();
  if (!expandedWhole || display.Size() + 1 + kLongestFoundName > PathText::kMax) {
    return Status::Failure(QuotedText("Inbound Directory too long '", expandedWhole ? display.View() : argument),
                           DosError::kPathNotFound, argument);
  }
  ctx.inboundDir.Assign(display);
  return {};
}

// Net and node of a requester, from the first eight characters of a
// response file's name, as decimal texts.
BoundedText<5> RequesterText(std::string_view digits) {
  BoundedText<5> hex("$");
  hex.Append(digits);
  return BoundedText<5>(DecimalText(NumberFromText(hex)));
}

BoundedText<72> SubjectOf(std::string_view name, bool responsePass) {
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
  return BoundedText<72>(subject);
}

// Deletes a claimed response whose message is in place.
Status DeleteClaim(RunContext& ctx, std::string_view name, std::string_view claim) {
  if (const DosError deleted = ctx.platform.Delete(ctx.inbound.Get(), claim); deleted != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Delete Response file '", ShownPath(ctx.platform, ctx.inboundDir, name)),
                           deleted, InboundFile(ctx, claim));
  }
  ctx.inboundChanged = true;
  return {};
}

// The two writers; only the one of the run's mode writes.
struct Writers {
  StoredMessageWriter stored;
  PacketWriter packet;
  HeldResponses held;
};

// Claims a response whose message is in place and deletes it, then lets
// the response go; a response that cannot go is put back at once (failing
// that, the next run does it).
Status ReleaseResponse(RunContext& ctx, const ResponseFile& response, bool leased, bool readWhole) {
  ClaimOutcome outcome = ClaimOutcome::kKept;
  int number = 0;
  Status released = ClaimResponse(ctx.platform, ctx.inbound.Get(), response, leased, readWhole, outcome, number);
  if (outcome != ClaimOutcome::kKept) ctx.inboundChanged = true;
  if (const DosError closed = ctx.platform.Close(response.handle); released.Ok() && closed != DosError::kNone) {
    released =
        Status::Failure(QuotedText("Unable to Close Response file '", response.shownPath), closed, response.path);
  }
  if (outcome != ClaimOutcome::kClaimed) return released;
  const TemporaryName claim = ClaimName(response.name, number);
  if (released.Ok()) released = DeleteClaim(ctx, response.name, claim);
  if (!released.Ok()) (void)ReturnClaim(ctx.platform, ctx.inbound.Get(), claim, response.name);
  return released;
}

// The batch of stored messages goes into place; then the responses of
// those in place go, every one even when one fails, and the deletes are
// made durable together. The first failure is the batch's.
Status CommitStoredBatch(RunContext& ctx, Writers& writers) {
  ConsoleReporter reporter(ctx.platform);
  Status first = writers.stored.Commit(reporter);
  for (std::size_t i = 0; i < writers.held.Count(); ++i) {
    const HeldResponse& held = writers.held[i];
    if (!writers.stored.Placed(i)) {
      (void)ctx.platform.Close(held.response.handle);
      continue;
    }
    const Status released = ReleaseResponse(ctx, held.response, held.leased, held.done.readWhole);
    if (first.Ok()) first = released;
  }
  writers.held.Forget();
  if (ctx.inboundChanged) {
    ctx.inboundChanged = false;
    if (const DosError error = ctx.platform.SyncDirectory(ctx.inbound.Get()); error != DosError::kNone && first.Ok()) {
      first = Status::Failure(QuotedText("Unable to Write Directory '", ctx.inboundDir), error,
                              ctx.platform.Argument(1));
    }
  }
  return first;
}

Status HandleResponseFile(RunContext& ctx, Writers& writers, const FoundName& found, bool responsePass) {
  ctx.texts.subject = SubjectOf(found, responsePass);
  ResponseFile response;
  response.name = found;
  response.shownPath = ShownPath(ctx.platform, ctx.inboundDir, found);
  response.path = InboundFile(ctx, found);

  ScopedFile file(ctx.platform);
  if (const DosError error = ctx.platform.OpenResponse(ctx.inbound.Get(), found, file.Handle(), response.identity);
      error != DosError::kNone) {
    return Status::Failure("Fatal Error", error, response.path);
  }
  response.handle = file.Get();
  // A response another process has open may still be growing: it is as
  // locked as one that cannot be opened.
  const DosError lease = ctx.platform.TakeLease(file.Get());
  if (lease == DosError::kLockViolation) {
    LongText detail(response.path);
    detail.Append(": in use by another process");
    return Status::Explained("Fatal Error", lease, response.path, detail);
  }
  const bool leased = lease == DosError::kNone;

  ConsoleReporter reporter(ctx.platform);
  ConvertedResponse done;
  if (!ctx.packetMode) {
    if (Status written = writers.stored.Write(response, ctx.texts, reporter, done); !written.Ok()) return written;
    writers.held.Hold({response, leased, done});
    (void)file.Release();
    return writers.stored.BatchFull() ? CommitStoredBatch(ctx, writers) : Status();
  }
  if (Status written = writers.packet.Append(response, ctx.texts, reporter, done); !written.Ok()) return written;
  ClaimOutcome outcome = ClaimOutcome::kKept;
  int number = 0;
  Status claimed = ClaimResponse(ctx.platform, ctx.inbound.Get(), response, leased, done.readWhole, outcome, number);
  if (outcome != ClaimOutcome::kKept) ctx.inboundChanged = true;
  if (const DosError closed = file.Close(); claimed.Ok() && closed != DosError::kNone) {
    claimed = Status::Failure(QuotedText("Unable to Close Response file '", response.shownPath), closed, response.path);
  }
  // A packed message is only on disk once the packet is in place at the
  // end of the run; its response waits, claimed, until then.
  if (outcome == ClaimOutcome::kClaimed && claimed.Ok()) {
    writers.packet.AwaitCommit({found, static_cast<std::uint8_t>(number), done.messageEnd});
  } else if (outcome == ClaimOutcome::kClaimed) {
    (void)ReturnClaim(ctx.platform, ctx.inbound.Get(), ClaimName(found, number), found);
  }
  return claimed;
}

// Both passes' names from one listing of the inbound directory, each pass
// in byte order.
class ResponseSnapshot final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    if (MatchesWildcard(name, kResponsePattern)) responses.emplace_back(name);
    if (MatchesWildcard(name, kFrontDoorPattern)) frontDoor.emplace_back(name);
  }
  // A link is never read through: it could lead to a file that whoever
  // planted it may not read.
  void FoundLink(std::string_view name) override {
    if (MatchesWildcard(name, kResponsePattern) || MatchesWildcard(name, kFrontDoorPattern)) links.emplace_back(name);
  }
  void Sort() {
    const auto byBytes = [](const FoundName& a, const FoundName& b) { return a.View() < b.View(); };
    std::sort(responses.begin(), responses.end(), byBytes);
    std::sort(frontDoor.begin(), frontDoor.end(), byBytes);
  }

  std::vector<FoundName> responses;
  std::vector<FoundName> frontDoor;
  std::vector<FoundName> links;
};

// One pass over the names of one pattern.
Status ScanPass(RunContext& ctx, Writers& writers, const std::vector<FoundName>& names, bool responsePass) {
  if (names.empty()) return {};
  ctx.nothingFound = false;
  if (responsePass) Print(ctx.platform, "\r\n\r\n");
  for (const FoundName& found : names) {
    if (Status status = HandleResponseFile(ctx, writers, found, responsePass); !status.Ok()) return status;
  }
  return {};
}

// Opens the inbound directory and takes the run's hold on it, waiting for
// a run that holds it. A missing directory is reported after the scan
// line, as the search would.
Status OpenInbound(RunContext& ctx, bool& missing) {
  missing = false;
  const std::string_view argument = ctx.platform.Argument(1);
  const DosError opened = ctx.platform.OpenDirectory(argument, ctx.inbound.Handle());
  if (opened == DosError::kPathNotFound) {
    missing = true;
    return {};
  }
  if (opened != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Read Directory '", ctx.inboundDir), opened, argument);
  }
  DosError locked = ctx.platform.TryLockDirectory(ctx.inbound.Get());
  if (locked == DosError::kLockViolation) {
    PrintLine(ctx.platform, QuotedText("Waiting for another run in '", ctx.inboundDir));
    locked = ctx.platform.WaitForLockDirectory(ctx.inbound.Get(), kLockWaitSeconds);
    if (locked == DosError::kLockViolation) {
      return Status::Failure(QuotedText("Inbound Directory locked by another run '", ctx.inboundDir), locked,
                             argument);
    }
  }
  if (locked != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Lock Directory '", ctx.inboundDir), locked, argument);
  }
  return {};
}

// The responses of the listing, each pass in order, until the first
// failure.
Status ConvertResponses(RunContext& ctx, Writers& writers, const ResponseSnapshot& snapshot) {
  if (ctx.packetMode) {
    if (Status status = writers.packet.Reserve(snapshot.responses.size() + snapshot.frontDoor.size()); !status.Ok()) {
      return status;
    }
  }
  if (Status status = ScanPass(ctx, writers, snapshot.responses, true); !status.Ok()) return status;
  if (Status status = ScanPass(ctx, writers, snapshot.frontDoor, false); !status.Ok()) return status;
  if (ctx.nothingFound) PrintLine(ctx.platform, "No Files Found.");
  return {};
}

// However the conversion ended: the packet's whole messages go into place
// and every one of their responses goes (a failed delete stops no other),
// the responses of the others go back, and it all is made durable.
void FinishRun(RunContext& ctx, Writers& writers) {
  if (!ctx.packetMode) Report(ctx, CommitStoredBatch(ctx, writers));
  if (ctx.packetMode) {
    Report(ctx, writers.packet.Commit());
    Status firstFailure;
    for (const PendingResponse& response : writers.packet.Committed()) {
      const Status deleted = DeleteClaim(ctx, response.name, ClaimName(response.name, response.claimNumber));
      if (firstFailure.Ok()) firstFailure = deleted;
    }
    for (const PendingResponse& response : writers.packet.Uncommitted()) {
      const TemporaryName claim = ClaimName(response.name, response.claimNumber);
      if (const DosError back = ReturnClaim(ctx.platform, ctx.inbound.Get(), claim, response.name);
          back != DosError::kNone && firstFailure.Ok()) {
        firstFailure = Status::Failure(
            QuotedText("Unable to Restore Response file '", ShownPath(ctx.platform, ctx.inboundDir, response.name)),
            back, InboundFile(ctx, claim));
      }
    }
    Report(ctx, firstFailure);
  }
  if (ctx.inboundChanged) {
    if (const DosError error = ctx.platform.SyncDirectory(ctx.inbound.Get()); error != DosError::kNone) {
      Report(ctx, Status::Failure(QuotedText("Unable to Write Directory '", ctx.inboundDir), error,
                                  ctx.platform.Argument(1)));
    }
  }
}

// Lists the inbound directory, converts what it holds and finishes the
// run, reporting every failure on the way.
void Scan(RunContext& ctx) {
  bool missing = false;
  if (Status status = OpenInbound(ctx, missing); !status.Ok()) return Report(ctx, status);

  LongText scanLine("Scanning Directory: ");
  scanLine.Append(ctx.inboundDir);
  scanLine.Append("..... ");
  Print(ctx.platform, scanLine);
  if (missing) {
    PrintLine(ctx.platform, "Invalid Directory.");
    ctx.reported = true;
    ctx.exitCode = 1;
    return;
  }

  // What an earlier run claimed and did not finish is a response again.
  FoundName unrestored;
  if (const DosError error = RestoreClaims(ctx.platform, ctx.inbound.Get(), unrestored); error != DosError::kNone) {
    return Report(ctx, unrestored.Empty()
                           ? Status::Failure(QuotedText("Unable to Read Directory '", ctx.inboundDir), error,
                                             ctx.platform.Argument(1))
                           : Status::Failure(QuotedText("Unable to Restore Response file '",
                                                        ShownPath(ctx.platform, ctx.inboundDir, unrestored)),
                                             error, InboundFile(ctx, unrestored)));
  }

  ResponseSnapshot snapshot;
  DosError listed = DosError::kNone;
  try {
    listed = ctx.platform.ListMatches(ctx.inbound.Get(), "*.*", snapshot);
  } catch (const std::bad_alloc&) {
    return Report(ctx, OutOfMemory());
  }
  if (listed != DosError::kNone) {
    return Report(ctx, Status::Failure(QuotedText("Unable to Read Directory '", ctx.inboundDir), listed,
                                       ctx.platform.Argument(1)));
  }
  if (const DosError error = ctx.platform.RemoveStaleTemporaries(ctx.inbound.Get()); error != DosError::kNone) {
    return Report(ctx, Status::Failure(QuotedText("Unable to Remove Temporary Files in '", ctx.inboundDir), error,
                                       ctx.platform.Argument(1)));
  }
  snapshot.Sort();
  for (const FoundName& link : snapshot.links) {
    PathText path;
    JoinPath(ctx.platform, ctx.platform.Argument(1), link, path);
    LongText line(kProgramName);
    line.Append(": ");
    line.Append(path);
    line.Append(": a symbolic link, left where it is\n");
    ctx.platform.WriteErrorOutput(line);
  }
  // A response that could be converted but not deleted would come again
  // with every run.
  if (!snapshot.responses.empty() || !snapshot.frontDoor.empty()) {
    if (const DosError error = ctx.platform.CheckDeletable(ctx.inbound.Get()); error != DosError::kNone) {
      return Report(ctx, Status::Failure(QuotedText("Unable to Delete Files in '", ctx.inboundDir), error,
                                         ctx.platform.Argument(1)));
    }
  }

  Writers writers{StoredMessageWriter(ctx.platform, ctx.config, ctx.output, ctx.serials),
                  PacketWriter(ctx.platform, ctx.config, ctx.output, ctx.serials, ctx.inbound.Get(),
                               ctx.platform.Argument(1), ctx.inboundDir),
                  HeldResponses(ctx.platform)};
  Status converted;
  try {
    converted = ConvertResponses(ctx, writers, snapshot);
  } catch (const std::bad_alloc&) {
    converted = OutOfMemory();
  }
  Report(ctx, converted);
  FinishRun(ctx, writers);
  if (!ctx.serials.Trouble().Ok()) PrintError(ctx.platform, ctx.serials.Trouble().Detail());
}

void Run(RunContext& ctx) {
  PrintBanner(ctx.platform);
  const int count = ctx.platform.ArgumentCount();
  if (count < 1 || count > 2) return PrintUsage(ctx.platform);

  ctx.packetMode = count == 2;
  ctx.nothingFound = true;

  BoundedText<16> variable;
  for (char c : std::string_view("Binkley")) variable.Append(UpperAscii(c));
  BoundedText<127> binkley;
  const bool binkleyWhole = binkley.Assign(ctx.platform.Environment(variable));
  const ConfigLocation location{binkley.View(), binkleyWhole};
  ctx.texts.fromName.Assign(std::string_view("Vorquelin\0", 10));

  if (Status status = PrepareInboundDirectory(ctx); !status.Ok()) return Report(ctx, status);
  if (Status status = ReadMailerConfig(ctx.platform, location, ctx.configReadBuffer, ctx.config); !status.Ok()) {
    return Report(ctx, status);
  }
  Scan(ctx);
}

}  // namespace

int RunVorquelin(Platform& platform) {
  RunContext ctx(platform);
  Run(ctx);
  return ctx.exitCode;
}
