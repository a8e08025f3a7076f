#include "config/config_reader.h"

#include "config/node_address.h"
#include "text/quoted_text.h"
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
Status OpenConfigFile(Platform& platform, const ConfigLocation& location, ScopedFile& file, PathText& opened,
                      PathText& shown) {
  opened.Assign(kConfigName);
  if (const SystemError here = platform.OpenForReading(opened, file.Handle()); here != DosError::kNone) {
    // Each path tried, with why it could not be read.
    DetailText tried(kConfigName);
    tried.Append(": ");
    tried.Append(SystemErrorText(here));
    LongText wanted(location.binkley);
    wanted.Append(kConfigName);
    if (!location.binkleyWhole || !opened.Assign(wanted)) {
      tried.Append("; ");
      tried.Append(wanted);
      tried.Append(": the path is too long");
      return Status::Explained(QuotedText("Configuration File Path too long '", DisplayCase(wanted)), tried);
    }
    if (const SystemError error = platform.OpenForReading(opened, file.Handle()); error != DosError::kNone) {
      if (!location.binkley.empty()) {
        tried.Append("; ");
        tried.Append(opened);
        tried.Append(": ");
        tried.Append(SystemErrorText(error));
      } else {
        tried.Append(" (BINKLEY is not set)");
      }
      return Status::Explained("Unable to open Configuration File.", tried);
    }
  }
  LongText absolute;
  // Shown only: a cut path still names the file well enough.
  (void)platform.ExpandPath(opened, absolute);
  shown.Assign(absolute);
  shown.Assign(DisplayCase(shown));
  return {};
}

Status ReadLines(Platform& platform, TextFile& text, std::string_view opened, MailerConfig& config) {
  // What an editor saving UTF-8 may put first; it would hide the first
  // keyword.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  LineText line;
  bool atEnd = false;
  bool first = true;
  do {
    // A half-read file could silently give the wrong address: a read error
    // ends the run.
    if (const SystemError error = platform.ReadLine(text, line, atEnd); error != DosError::kNone) {
      return Status::Failure(QuotedText("Unable to Read Configuration File '", config.configPath), error, opened);
    }
    std::string_view taken = line;
    if (first && taken.starts_with(kByteOrderMark)) taken.remove_prefix(kByteOrderMark.size());
    first = false;
    TakeConfigLine(taken, config);
  } while (!atEnd);
  return {};
}

// Why a keyword counts as missing: the file and the keyword.
LongText Missing(std::string_view path, std::string_view keyword) {
  LongText detail(path);
  detail.Append(": no ");
  detail.Append(keyword);
  detail.Append(" line with a value");
  return detail;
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

void TakeConfigLine(std::string_view line, MailerConfig& config) {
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
    config.privateNetWhole = config.privateNet.Assign(word);
  } else if (keyword == "ADDRESS" && !config.addressTaken) {
    config.addressTaken = true;
    config.addressText.Assign(word);
  }
}

Status ReadMailerConfig(Platform& platform, const ConfigLocation& location, std::span<std::uint8_t> readBuffer,
                        MailerConfig& config) {
  config = MailerConfig{};
  PathText opened;
  {
    // Read whole and never written: its close is not looked at, a failed
    // one changes nothing.
    ScopedFile file(platform);
    if (Status status = OpenConfigFile(platform, location, file, opened, config.configPath); !status.Ok()) {
      return status;
    }
    TextFile text;
    text.handle = file.Get();
    text.buffer = readBuffer;
    if (Status status = ReadLines(platform, text, opened, config); !status.Ok()) return status;
  }

  if (config.sysopName.Empty()) config.sysopName.Assign("Sysop");
  config.sysopName.Append('\0');
  if (config.addressText.Empty()) {
    return Status::Explained(MissingMessage("addressing", config.configPath), Missing(opened, "ADDRESS"));
  }
  if (config.netmailDir.Empty()) {
    return Status::Explained(MissingMessage("netmail", config.configPath), Missing(opened, "NETMAIL"));
  }
  if (Status status = ParseNodeAddress(config); !status.Ok()) return status;
  TrimNetmailDir(platform, config);
  return {};
}
