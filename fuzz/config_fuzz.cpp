// The configuration reader and the address parser on any Binkley.Cfg, read
// through the in-memory MS-DOS, printing nothing: either a failure of one
// line, or values that hold no NUL, an upper-cased netmail directory beside
// its spelling, and an address whose domain changes nothing.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "config/config_reader.h"
#include "config/node_address.h"
#include "support/memory_platform.h"
#include "text/text_conversions.h"

namespace {

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  MemoryPlatform dos;
  dos.SetCurrentDirectory("C:\\BT");
  dos.AddFile("C:\\BT\\BINKLEY.CFG", content);
  std::array<std::uint8_t, 15360> buffer{};
  MailerConfig config;
  const Status status = ReadMailerConfig(dos, {}, buffer, config);
  FUZZ_CHECK(dos.OpenHandles() == 0);
  FUZZ_CHECK(dos.Output().empty());
  if (!status.Ok()) {
    FUZZ_CHECK(!status.Line().empty() && status.Line().find_first_of("\r\n") == std::string_view::npos);
    return 0;
  }
  FUZZ_CHECK(config.sysopName.Size() >= 2 && config.sysopName.Last() == '\0');
  FUZZ_CHECK(!HasNul(config.sysopName.View().substr(0, config.sysopName.Size() - 1)));
  FUZZ_CHECK(!HasNul(config.addressText) && !HasNul(config.netmailDir) && !HasNul(config.privateNet));
  FUZZ_CHECK(config.netmailDir.Size() == config.netmailSpelt.Size());
  for (std::size_t i = 0; i < config.netmailDir.Size(); ++i) {
    FUZZ_CHECK(config.netmailDir[i] == UpperAscii(config.netmailSpelt[i]));
  }
  FUZZ_CHECK(config.originAddress.node == NumberFromText(config.nodeText));

  // The same address without its domain, parsed again, gives the same numbers.
  const std::string_view address = config.addressText.View();
  MailerConfig bare;
  bare.addressText.Assign(address.substr(0, address.find('@')));
  bare.privateNet.Assign(config.privateNet);
  FUZZ_CHECK(ParseNodeAddress(bare).Ok());
  FUZZ_CHECK(bare.originAddress.zone == config.originAddress.zone && bare.originAddress.net == config.originAddress.net &&
             bare.originAddress.node == config.originAddress.node);
  return 0;
}
