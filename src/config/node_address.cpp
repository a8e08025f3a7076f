#include "config/node_address.h"

#include "text/text_conversions.h"

namespace {

// Splits text at the first mark that stands before its last character;
// false when there is none.
bool SplitBeforeLast(std::string_view text, char mark, std::string_view& before, std::string_view& after) {
  const std::size_t at = text.find(mark);
  if (at == std::string_view::npos || at + 1 >= text.size()) return false;
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

// Whether a part of an address is a number the address may hold: empty
// (0), or wholly decimal or "$" and hexadecimal digits, from 0 to 32767, in
// at most 5 characters. Anything else would silently become another
// number, and every message another address.
bool IsAddressNumber(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > 5) return false;
  const bool hex = text.front() == '$';
  std::uint32_t value = 0;
  return DigitsValue(hex ? text.substr(1) : text, hex ? 16 : 10, 32767, value);
}

constexpr std::string_view kZoneLine = "Bad Address in Config File (Zone)";
constexpr std::string_view kNetLine = "Bad Address in Config File (net)";
constexpr std::string_view kNodeLine = "Bad Address in Config File (node)";
constexpr std::string_view kPrivateNetLine = "Bad Address in Config File (privatenet)";

// A refused address: the configuration line and what is wrong with it.
Status Refused(std::string_view line, std::string_view keyword, std::string_view value, std::string_view why) {
  DetailText detail(keyword);
  detail.Append(' ');
  detail.Append(value);
  detail.Append(": ");
  detail.Append(why);
  return Status::Explained(line, detail);
}

// The refusal of a part that is no number.
Status NotANumber(std::string_view line, std::string_view keyword, std::string_view value, std::string_view part) {
  LongText why("the ");
  why.Append(part);
  why.Append(" is no number from 0 to 32767");
  return Refused(line, keyword, value, why);
}

// The refusal of an address without the mark that ends a part, or with
// nothing after it.
Status MissingPart(std::string_view line, std::string_view value, std::string_view text, char mark,
                   std::string_view before, std::string_view after) {
  LongText why;
  if (text.find(mark) == std::string_view::npos) {
    why.Assign("no '");
    why.Append(mark);
    why.Append("' after the ");
    why.Append(before);
  } else {
    why.Assign("no ");
    why.Append(after);
    why.Append(" after the '");
    why.Append(mark);
    why.Append('\'');
  }
  return Refused(line, "ADDRESS", value, why);
}

}  // namespace

Status ParseNodeAddress(MailerConfig& config) {
  config.zoneText.Clear();
  config.netText.Clear();
  config.nodeText.Clear();

  const std::string_view line = config.addressText;
  // A domain ("@fidonet", as newer mailers write it) names no number.
  const std::string_view text = line.substr(0, line.find('@'));
  std::string_view zone, afterZone, net, rest;
  if (!SplitBeforeLast(text, ':', zone, afterZone)) return MissingPart(kZoneLine, line, text, ':', "zone", "net");
  config.zoneText.Assign(zone);
  if (!SplitBeforeLast(afterZone, '/', net, rest)) {
    return MissingPart(kNetLine, line, afterZone, '/', "net", "node");
  }
  config.netText.Assign(net);

  if (!IsAddressNumber(zone)) return NotANumber(kZoneLine, "ADDRESS", line, "zone");
  if (!IsAddressNumber(net)) return NotANumber(kNetLine, "ADDRESS", line, "net");
  const std::size_t dot = rest.find('.');
  const std::string_view node = rest.substr(0, dot);
  if (!IsAddressNumber(node)) return NotANumber(kNodeLine, "ADDRESS", line, "node");
  config.nodeText.Assign(node);
  if (dot != std::string_view::npos) {
    const std::string_view point = rest.substr(dot + 1);
    if (point != "0") {
      if (config.privateNet.Empty()) {
        return Refused(kPrivateNetLine, "ADDRESS", line, "a point address needs PRIVATENET");
      }
      if (!config.privateNetWhole || !IsAddressNumber(config.privateNet)) {
        return NotANumber(kPrivateNetLine, "PRIVATENET", config.privateNet, "net");
      }
      if (!IsAddressNumber(point)) return NotANumber(kNodeLine, "ADDRESS", line, "point");
      config.netText.Assign(config.privateNet);
      config.nodeText.Assign(point);
    }
  }

  NodeAddress address;
  address.zone = NumberFromText(config.zoneText);
  address.net = NumberFromText(config.netText);
  address.node = NumberFromText(config.nodeText);
  config.originAddress = address;
  config.destinationAddress = address;
  return {};
}

namespace {

void TrimDirectory(const Platform& platform, PathText& directory) {
  PathText local;
  for (char c : directory.View()) local.Append(platform.IsSeparator(c) ? platform.Separator() : c);
  // "/" alone is the root, not an empty path.
  if (local.Size() > 1 && local.Last() == platform.Separator()) local.RemoveLast();
  directory.Assign(local);
}

}  // namespace

void TrimNetmailDir(const Platform& platform, MailerConfig& config) {
  TrimDirectory(platform, config.netmailDir);
  TrimDirectory(platform, config.netmailSpelt);
}
