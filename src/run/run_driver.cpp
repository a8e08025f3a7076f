#include "run/run_driver.h"

#include <new>
#include <vector>

#include "config/config_reader.h"
#include "platform/path_join.h"
#include "platform/status.h"
#include "run/console.h"
#include "run/conversion.h"
#include "run/inbound_listing.h"
#include "run/run_context.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"
#include "text/version.h"

namespace {

constexpr std::string_view kVersion = VORQUELIN_VERSION;
constexpr std::string_view kRightsNotice = "Copyright (c) 2026 The Vorquelin developers";
constexpr std::string_view kSubjectStart = "File Request Response Template Returned by ";
constexpr std::string_view kFrontDoorSubject = "File Request Response Template Returned by FrontDoor";
// The environment variable naming the configuration's directory.
constexpr std::string_view kConfigVariable = "BINKLEY";
// Who every message is from, its closing NUL included.
constexpr std::string_view kFromName{"Vorquelin", sizeof "Vorquelin"};

// The longest name the search returns ("BADREQ.TXT" and 8.3 names alike).
constexpr std::size_t kLongestFoundName = 12;

// The one place a failure is reported. The first is the run's fatal line,
// text + " - Exit (1)", and sets the exit code; a later one (a failure of
// the commit that follows it) goes to standard error only. Standard error
// gets what failed and why, as the system names them, each time.
void Report(RunContext& ctx, const Status& status) {
  if (status.Ok()) return;
  if (ctx.reported) {
    ctx.console.PrintError(status.Line());
  } else {
    ctx.reported = true;
    ctx.exitCode = 1;
    const std::string_view ending = status.ExitNote() ? " - Exit (1)" : "";
    // A long text is cut so that the line still says how the run ended.
    LongText line(status.Line().substr(0, LongText::kMax - ending.size()));
    line.Append(ending);
    ctx.console.PrintLine(line);
  }
  ctx.console.PrintError(status.Detail());
}

void PrintBanner(Console& console) {
  console.PrintLine("");
  LongText line("Vorquelin v");
  line.Append(kVersion);
  line.Append("; ");
  line.Append(kRightsNotice);
  console.PrintLine(line);
  console.PrintLine("");
}

void PrintUsage(Console& console) {
  console.PrintLine("Syntax/Usage: Vorquelin [Inbound Directory] </P>");
  console.PrintLine("");
  console.PrintLine("Inbound Directory is the directory where the RSP/BADREQ Files will be found.");
  console.PrintLine("/P causes an Inbound Packet to be created, instead of a .MSG format Message.");
  console.PrintLine("");
  console.PrintLine("Square brackets indicate mandatory info.  Angle brackets indicate optionals.");
}

// The longest inbound directory whose files' paths all fit.
constexpr std::size_t kLongestInbound = PathText::kMax - 1 - kLongestFoundName;

// How long a directory's full path is and how long it may be; known is
// false when it was longer than any text.
LongText TooLongReason(std::size_t size, bool known) {
  LongText why(known ? "" : "over ");
  why.Append(DecimalText(static_cast<std::int32_t>(known ? size : LongText::kMax)));
  why.Append(" characters as a full path, at most ");
  why.Append(DecimalText(static_cast<std::int32_t>(kLongestInbound)));
  why.Append(" fit");
  return why;
}

// The first argument made absolute, display-cased and without a trailing
// separator (the root alone keeps it). A directory whose response paths
// would not fit is refused: the paths shown and named in every line could
// not say which file is meant. A relative argument whose current directory
// is gone is shown as given; the scan finds no such directory.
Status PrepareInboundDirectory(RunContext& ctx) {
  const std::string_view argument = ctx.inboundPath;
  LongText expanded;
  const bool fits = argument.size() <= LongText::kMax;
  bool expandedWhole = fits && ctx.platform.ExpandPath(argument, expanded);
  if (fits && !expandedWhole && expanded.Empty()) expandedWhole = expanded.Assign(argument);
  LongText display = DisplayCase(expanded);
  if (display.Size() > 1 && ctx.platform.IsSeparator(display.Last())) display.RemoveLast();
  if (!expandedWhole || display.Size() > kLongestInbound) {
    const LongText why = TooLongReason(display.Size(), expandedWhole);
    DetailText detail;
    Status::AppendPath(detail, argument, why.Size());
    detail.Append(why);
    return Status::Explained(QuotedText("Inbound Directory too long '", expandedWhole ? display.View() : argument),
                             detail);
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

// One response as its message, under the subject of its pass.
Status ConvertResponse(RunContext& ctx, Conversion& conversion, MessageTexts& texts, const ListedResponse& listed,
                       bool responsePass) {
  texts.subject = SubjectOf(listed.name, responsePass);
  ConsoleReporter reporter(ctx.console);
  return conversion.Convert(listed, texts, reporter);
}

// One pass over the names of one pattern.
Status ConvertPass(RunContext& ctx, Conversion& conversion, MessageTexts& texts,
                   const std::vector<ListedResponse>& listed, bool responsePass) {
  if (listed.empty()) return {};
  ctx.nothingFound = false;
  if (responsePass) ctx.console.Print("\r\n\r\n");
  for (const ListedResponse& response : listed) {
    if (Status status = ConvertResponse(ctx, conversion, texts, response, responsePass); !status.Ok()) return status;
  }
  return {};
}

// Opens the inbound directory and takes the run's hold on it, waiting for
// a run that holds it. A missing directory is reported after the scan
// line, as the search would.
Status OpenInbound(RunContext& ctx, bool& missing) {
  missing = false;
  const std::string_view argument = ctx.inboundPath;
  const SystemError opened = ctx.platform.OpenDirectory(argument, ctx.inbound.Handle());
  if (opened == DosError::kPathNotFound) {
    missing = true;
    return {};
  }
  if (opened != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Read Directory '", ctx.inboundDir), opened, argument);
  }
  // A failed lock names what holds it: its file, or the directory itself.
  PathText lockFile;
  if (!ctx.platform.LockFileName().empty()) {
    lockFile = JoinPath(ctx.platform, ctx.inboundPath, ctx.platform.LockFileName());
  }
  const std::string_view lock = lockFile.Empty() ? argument : lockFile.View();
  SystemError locked = ctx.platform.TryLockDirectory(ctx.inbound.Get());
  if (locked == DosError::kLockViolation) {
    ctx.console.PrintLine(QuotedText("Waiting for another run in '", ctx.inboundDir));
    ctx.console.Flush();
    locked = ctx.platform.WaitForLockDirectory(ctx.inbound.Get(), kLockWaitSeconds);
    if (locked == DosError::kLockViolation) {
      return Status::Failure(QuotedText("Inbound Directory locked by another run '", ctx.inboundDir), locked, lock);
    }
  }
  if (locked != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Lock Directory '", ctx.inboundDir), locked, lock);
  }
  return {};
}

// Every response of the listing, each pass in order, until the first
// failure.
Status ConvertListed(RunContext& ctx, Conversion& conversion, const InboundListing& listing) {
  if (Status status = conversion.Reserve(listing.Count()); !status.Ok()) return status;
  // Taken before the first claim: a run that waits for another's serials
  // holds no response meanwhile.
  ConsoleReporter reporter(ctx.console);
  if (!listing.Empty()) ctx.serials.Take(reporter);
  MessageTexts texts;
  texts.fromName.Assign(kFromName);
  if (Status status = ConvertPass(ctx, conversion, texts, listing.responses, true); !status.Ok()) return status;
  if (Status status = ConvertPass(ctx, conversion, texts, listing.frontDoor, false); !status.Ok()) return status;
  if (ctx.nothingFound) ctx.console.PrintLine("No Files Found.");
  return {};
}

// A failure of the inbound directory as a whole.
Status InboundFailure(const RunContext& ctx, std::string_view line, SystemError error) {
  return Status::Failure(QuotedText(line, ctx.inboundDir), error, ctx.inboundPath);
}

// One listing of the inbound directory: the claims a killed run left are
// put back first, and those that could not go back are listed beside the
// responses; then the temporaries that ended runs left are removed, and
// every link or device name that looks like a response is named on
// standard error and left where it is.
Status ListInbound(RunContext& ctx, Conversion& conversion, InboundListing& listing) {
  SystemError listed = DosError::kNone;
  Status restored;
  ConsoleReporter restoring(ctx.console);
  try {
    listed = ctx.platform.ListMatches(ctx.inbound.Get(), "*.*", listing);
    if (listed == DosError::kNone) restored = conversion.RestoreClaims(listing, restoring);
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory();
  }
  if (listed != DosError::kNone) return InboundFailure(ctx, "Unable to Read Directory '", listed);
  if (!restored.Ok()) return restored;
  if (const SystemError error = ctx.platform.RemoveStaleTemporaries(ctx.inbound.Get()); error != DosError::kNone) {
    return InboundFailure(ctx, "Unable to Remove Temporary Files in '", error);
  }
  listing.Sort();
  ConsoleReporter reporter(ctx.console);
  for (const LeftAloneName& left : listing.leftAlone) {
    reporter.LeftAlone(JoinPath(ctx.platform, ctx.inboundPath, left.name), left.why);
  }
  // A response that could be converted but not deleted would come again
  // with every run.
  if (listing.Empty()) return {};
  if (const SystemError error = ctx.platform.CheckDeletable(ctx.inbound.Get()); error != DosError::kNone) {
    return InboundFailure(ctx, "Unable to Delete Files in '", error);
  }
  return {};
}

// The scan line, then the inbound directory held for the run.
Status StartScan(RunContext& ctx) {
  bool missing = false;
  if (Status status = OpenInbound(ctx, missing); !status.Ok()) return status;
  LongText scanLine("Scanning Directory: ");
  scanLine.Append(ctx.inboundDir);
  scanLine.Append("..... ");
  ctx.console.Print(scanLine);
  if (!missing) return {};
  return Status::Failure("Invalid Directory.", DosError::kPathNotFound, ctx.inboundPath).WithoutExitNote();
}

// The whole conversion: the inbound directory is held, what a killed run
// left is restored, every response of one listing is converted, and
// however that ends, what was written is committed and settled. Every
// failure on the way is reported.
void ConvertInbound(RunContext& ctx) {
  if (Status status = StartScan(ctx); !status.Ok()) return Report(ctx, status);
  Conversion conversion(ctx.platform, ctx.config, ctx.output, ctx.serials, ctx.inbound.Get(), ctx.inboundPath,
                        ctx.inboundDir, ctx.packetMode);
  InboundListing listing;
  if (Status status = ListInbound(ctx, conversion, listing); !status.Ok()) return Report(ctx, status);

  Status converted;
  try {
    converted = ConvertListed(ctx, conversion, listing);
  } catch (const std::bad_alloc&) {
    converted = Status::OutOfMemory();
  }
  // The messages whole before a failure are announced as they go into
  // place, before the failure's line.
  ConsoleReporter reporter(ctx.console);
  const Status committed = conversion.CommitAndSettle(reporter);
  Report(ctx, converted);
  Report(ctx, committed);
  ctx.serials.Release();
  if (!ctx.serials.Trouble().Ok()) ctx.console.PrintError(ctx.serials.Trouble().Detail());
}

void Run(RunContext& ctx) {
  PrintBanner(ctx.console);
  const int count = ctx.platform.ArgumentCount();
  if (count < 1 || count > 2) return PrintUsage(ctx.console);

  ctx.packetMode = count == 2;
  ctx.inboundPath = ctx.platform.Argument(1);
  ctx.nothingFound = true;

  BoundedText<127> binkley;
  const bool binkleyWhole = binkley.Assign(ctx.platform.Environment(kConfigVariable));
  const ConfigLocation location{binkley.View(), binkleyWhole};

  if (Status status = PrepareInboundDirectory(ctx); !status.Ok()) return Report(ctx, status);
  if (Status status = ReadMailerConfig(ctx.platform, location, ctx.configReadBuffer, ctx.config); !status.Ok()) {
    return Report(ctx, status);
  }
  ConvertInbound(ctx);
}

}  // namespace

int RunVorquelin(Platform& platform) {
  RunContext ctx(platform);
  Run(ctx);
  ctx.console.Flush();
  return ctx.exitCode;
}
