#include "config/config_reader.h"

#include "config/node_address.h"
#include "run/path_join.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kConfigName = "Binkley.Cfg";

BoundedText<80> UpperCased(std::string_view text) {
  BoundedText<80> upper;
  for (char c : text) upper.Append(UpperAscii(c));
  return upper;
}

// Opens the file in the current directory, else in the BINKLEY directory.
// A cut path could open another file and take its address: it is refused.
Flow OpenConfigFile(RunContext& ctx, ScopedFile& file) {
  ctx.config.configPath.Assign(kConfigName);
  if (ctx.platform.OpenForReading(ctx.config.configPath, file.Handle()) != DosError::kNone) {
    LongText wanted(ctx.run.binkley);
    wanted.Append(kConfigName);
    if (!ctx.run.binkleyWhole || !ctx.config.configPath.Assign(wanted)) {
      return FatalExit(ctx, QuotedText("Configuration File Path too long '", DisplayCase(wanted)), 1);
    }
    if (ctx.platform.OpenForReading(ctx.config.configPath, file.Handle()) != DosError::kNone) {
      return FatalExit(ctx, "Unable to open Configuration File.", 1);
    }
  }
  LongText absolute;
  // Shown only: a cut path still names the file well enough.
  (void)ctx.platform.ExpandPath(ctx.config.configPath, absolute);
  ctx.config.configPath.Assign(absolute);
  ctx.config.configPath.Assign(DisplayCase(ctx.config.configPath));
  return Flow::kContinue;
}

Flow ReadLines(RunContext& ctx, TextFile& text) {
  LineText line;
  bool atEnd = false;
  do {
    // A half-read file could silently give the wrong address: a read error
    // ends the run.
    if (ctx.platform.ReadLine(text, line, atEnd) != DosError::kNone) {
      return FatalExit(ctx, QuotedText("Unable to Read Configuration File '", ctx.config.configPath), 1);
    }
    TakeConfigLine(ctx, line);
  } while (!atEnd);
  return Flow::kContinue;
}

LongText MissingMessage(std::string_view what, std::string_view path) {
  LongText message("Unable to find ");
  message.Append(what);
  message.Append(" information in '");
  message.Append(path);
  message.Append("' file, aborting");
  return message;
}

}  // namespace

void TakeConfigLine(RunContext& ctx, std::string_view line) {
  MailerConfig& config = ctx.config;
  // A NUL ends the text, as it would in a C string: none may reach a name
  // or an address in a message.
  line = line.substr(0, line.find('\0'));
  if (line.empty() || line.front() == ';') return;
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  line.remove_prefix(start);

  const std::size_t blank = line.find(' ');
  const BoundedText<80> keyword = UpperCased(line.substr(0, blank));
  std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
  const std::size_t valueStart = rest.find_first_not_of(' ');
  const BoundedText<80> value(valueStart == std::string_view::npos ? std::string_view() : rest.substr(valueStart));

  if (keyword == "SYSOP") {
    // Room for the closing NUL that every message's to-name ends with.
    config.sysopName.Assign(value.View().substr(0, BoundedText<36>::kMax - 1));
    return;
  }
  if (value.Empty()) return;
  const std::string_view spelt = value.View().substr(0, value.View().find(' '));
  const BoundedText<80> word = UpperCased(spelt);
  if (keyword == "NETMAIL") {
    config.netmailDir.Assign(word);
    config.netmailSpelt.Assign(spelt);
  } else if (keyword == "PRIVATENET") {
    config.privateNet.Assign(word);
  } else if (keyword == "ADDRESS" && !config.addressTaken) {
    config.addressTaken = true;
    config.addressText.Assign(word);
  }
}

Flow ReadMailerConfig(RunContext& ctx) {
  MailerConfig& config = ctx.config;
  config.privateNet.Clear();

  // The configuration is read through the body field: no writer runs yet.
  {
    // Read whole and never written: its close is not looked at, a failed
    // one changes nothing.
    ScopedFile file(ctx.platform);
    if (OpenConfigFile(ctx, file) == Flow::kStop) return Flow::kStop;
    TextFile text;
    text.handle = file.Get();
    text.buffer = ctx.notify.body;
    if (ReadLines(ctx, text) == Flow::kStop) return Flow::kStop;
  }

  if (config.sysopName.Empty()) config.sysopName.Assign("Sysop");
  config.sysopName.Append('\0');
  if (config.addressText.Empty()) return FatalExit(ctx, MissingMessage("addressing", config.configPath), 1);
  if (config.netmailDir.Empty()) return FatalExit(ctx, MissingMessage("netmail", config.configPath), 1);
  if (ParseNodeAddress(ctx) == Flow::kStop) return Flow::kStop;
  TrimNetmailDir(ctx);
  return Flow::kContinue;
}
