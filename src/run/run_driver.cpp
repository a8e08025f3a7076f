#include "run/run_driver.h"

#include "config/config_reader.h"
#include "output/packet_message.h"
#include "output/stored_message.h"
#include "run/console.h"
#include "run/fatal_exit.h"
#include "run/io_status.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kVersion = VORQUELIN_VERSION;
constexpr std::string_view kVersionSuffix = "";
constexpr std::string_view kRightsNotice = "Copyright (c) 2026 The Vorquelin developers";
constexpr std::string_view kSubjectStart = "File Request Response Template Returned by ";
constexpr std::string_view kFrontDoorSubject = "File Request Response Template Returned by FrontDoor";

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
// separator. A directory whose response paths would not fit is refused:
// a cut path could open, and then delete, another file.
Flow PrepareInboundDirectory(RunContext& ctx) {
  const std::string_view argument = ctx.platform.Argument(1);
  LongText expanded;
  const bool expandedWhole = argument.size() <= LongText::kMax && ctx.platform.ExpandPath(argument, expanded);
  LongText display = DisplayCase(expanded);
  if (!display.Empty() && ctx.platform.IsSeparator(display.Last())) display.RemoveLast();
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

Flow HandleResponseFile(RunContext& ctx, const FoundName& found, bool responsePass) {
  SetSubject(ctx, found, responsePass);
  PathText path;
  JoinPath(ctx, ctx.run.inboundDir, found, path);
  ctx.run.responsePath.Assign(DisplayCase(path));

  Track(ctx, ctx.platform.Open(ctx.run.responsePath, ctx.run.responseFile));
  if (TakePendingIo(ctx) != DosError::kNone) return FatalExit(ctx, "Fatal Error", 1);

  const Flow written = ctx.run.packetMode ? WritePacketMessage(ctx) : WriteStoredMessage(ctx);
  if (written == Flow::kStop) return Flow::kStop;

  // The message is written: a response that stays behind would only be
  // converted again, but a failure must not pass for success.
  if (Track(ctx, ctx.platform.Close(ctx.run.responseFile)) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Close Response file '", ctx.run.responsePath), 1);
  }
  if (Track(ctx, ctx.platform.Delete(ctx.run.responsePath)) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Delete Response file '", ctx.run.responsePath), 1);
  }
  return Flow::kContinue;
}

// One pass over the inbound directory for one pattern.
Flow ScanPass(RunContext& ctx, std::string_view wildcard, bool responsePass) {
  PathText pattern;
  JoinPath(ctx, ctx.run.inboundDir, wildcard, pattern);
  SearchState search;
  FoundName found;
  DosError result = ctx.platform.SearchFirst(pattern, search, found);
  if (result == DosError::kPathNotFound) {
    PrintLine(ctx, "Invalid Directory.");
    return EndRun(ctx, 1);
  }
  if (result != DosError::kNone) return Flow::kContinue;

  ctx.run.nothingFound = false;
  if (responsePass) Print(ctx, "\r\n\r\n");
  while (result == DosError::kNone) {
    if (HandleResponseFile(ctx, found, responsePass) == Flow::kStop) return Flow::kStop;
    result = ctx.platform.SearchNext(search, found);
  }
  return Flow::kContinue;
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
  ctx.config.addressText.Clear();
  ctx.config.addressTaken = false;

  BoundedText<16> variable;
  for (char c : std::string_view("Binkley")) variable.Append(UpperAscii(c));
  ctx.run.binkley.Assign(ctx.platform.Environment(variable));
  ctx.run.fromName.Assign(std::string_view("Vorquelin\0", 10));

  if (PrepareInboundDirectory(ctx) == Flow::kStop) return Flow::kStop;
  if (ReadMailerConfig(ctx) == Flow::kStop) return Flow::kStop;

  LongText scanLine("Scanning Directory: ");
  scanLine.Append(ctx.run.inboundDir);
  scanLine.Append("..... ");
  Print(ctx, scanLine);

  if (ScanPass(ctx, "*.RS?", true) == Flow::kStop) return Flow::kStop;
  if (ScanPass(ctx, "BADREQ.TX?", false) == Flow::kStop) return Flow::kStop;

  if (ctx.run.nothingFound) PrintLine(ctx, "No Files Found.");
  return EndRun(ctx, 0);
}

}  // namespace

int RunVorquelin(RunContext& ctx) {
  (void)Run(ctx);
  return ctx.exitCode;
}
