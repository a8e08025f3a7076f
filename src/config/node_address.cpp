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

}  // namespace

Status ParseNodeAddress(MailerConfig& config) {
  config.zoneText.Clear();
  config.netText.Clear();
  config.nodeText.Clear();

  // A domain ("@fidonet", as newer mailers write it) names no number.
  const std::string_view text = config.addressText.View().substr(0, config.addressText.View().find('@'));
  std::string_view zone, afterZone, net, rest;
  if (!SplitBeforeLast(text, ':', zone, afterZone)) {
    return Status::Failure("Bad Address in Config File (Zone)");
  }
  config.zoneText.Assign(zone);
  if (!SplitBeforeLast(afterZone, '/', net, rest)) return Status::Failure("Bad Address in Config File (net)");
  config.netText.Assign(net);

  const std::size_t dot = rest.find('.');
  config.nodeText.Assign(rest.substr(0, dot));
  if (dot != std::string_view::npos) {
    const BoundedText<72> pointText(rest.substr(dot + 1));
    if (pointText.View() != "0") {
      if (config.privateNet.Empty()) return Status::Failure("Bad Address in Config File (privatenet)");
      config.netText.Assign(config.privateNet);
      config.nodeText.Assign(pointText);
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
