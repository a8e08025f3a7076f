/*
 * Checks how ParseNodeAddress turns the address text and the private net of a MailerConfig into
 * zone, net and node, as text and as 16-bit numbers, and how TrimNetmailDir cuts the final
 * separator from the netmail directory. Both work in place on the config, so a test assigns the
 * input fields before the call and reads the results from the same object. A refused address comes
 * back as a status with a short line and a longer detail, and no config field is compared after
 * that.
 */
#include "config/node_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "support/memory_platform.h"
#ifndef _WIN32
#include "platform/posix_platform.h"
#endif

namespace {

// Rows of refused addresses stop at failure and leave the rest at its defaults, since the test
// returns before it would compare them.
struct AddressCase {
  const char* name;
  const char* addressText;
  const char* privateNet;
  const char* failure;  // the console line of a refused address, or null
  const char* zoneText = "";
  const char* netText = "";
  const char* nodeText = "";
  // As the 16-bit patterns the headers get.
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class NodeAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(NodeAddressParse, SplitsTheAddress) {
  const AddressCase& c = GetParam();
  MailerConfig config;
  config.addressText.Assign(c.addressText);
  config.privateNet.Assign(c.privateNet);
  const Status status = ParseNodeAddress(config);
  if (c.failure != nullptr) {
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.Line(), c.failure);
    return;
  }
  EXPECT_TRUE(status.Ok());
  EXPECT_EQ(config.zoneText.View(), c.zoneText);
  EXPECT_EQ(config.netText.View(), c.netText);
  EXPECT_EQ(config.nodeText.View(), c.nodeText);
  // The one parsed address is stored as origin and as destination, so both are compared with the
  // same numbers.
  for (const NodeAddress& address : {config.originAddress, config.destinationAddress}) {
    EXPECT_EQ(static_cast<std::uint16_t>(address.zone), c.zone);
    EXPECT_EQ(static_cast<std::uint16_t>(address.net), c.net);
    EXPECT_EQ(static_cast<std::uint16_t>(address.node), c.node);
  }
}

// These have no "- Exit (1)" and no line end, unlike the lines in the reader's tests: Line() gives
// the bare text and FatalLineOf supplies the rest.
constexpr const char* kZone = "Bad Address in Config File (Zone)";
constexpr const char* kNet = "Bad Address in Config File (net)";
constexpr const char* kPrivateNet = "Bad Address in Config File (privatenet)";
constexpr const char* kNode = "Bad Address in Config File (node)";

// A point takes its net from PRIVATENET and its node from the point number: 2:250/104.3 with 31000
// gives 31000 and 3. Just ".0" means the node itself; ".00" and a bare dot are points numbered 0.
// The domain is cut off at '@' before the marks are looked for, so 2:250@FIDONET/104 is left with
// no '/'. An empty zone, net or node counts as 0 if more text follows it, but '$' without digits
// is refused. Numbers end at 32767: 65536 is refused instead of wrapping to 0, while $C1B is 12 *
// 256 + 16 + 11 = 3099.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NodeAddressParse,
    testing::Values(
        AddressCase{"Node", "1:234/56", "", nullptr, "1", "234", "56", 1, 234, 56},
        AddressCase{"PointZeroIsTheNode", "1:234/56.0", "", nullptr, "1", "234", "56", 1, 234, 56},
        AddressCase{"NodeIgnoresPrivateNet", "1:234/56", "31000", nullptr, "1", "234", "56", 1, 234, 56},
        AddressCase{"Point", "2:250/104.3", "31000", nullptr, "2", "31000", "3", 2, 31000, 3},
        AddressCase{"PointWithoutPrivateNet", "2:250/104.3", "", kPrivateNet},
        AddressCase{"PointDoubleZero", "2:250/104.00", "31000", nullptr, "2", "31000", "00", 2, 31000, 0},
        AddressCase{"FinalDot", "2:250/104.", "31000", nullptr, "2", "31000", "", 2, 31000, 0},
        AddressCase{"FinalDotWithoutPrivateNet", "2:250/104.", "", kPrivateNet},
        AddressCase{"SecondDotStaysInThePoint", "2:250/104.3.4", "31000", kNode},
        AddressCase{"PointLongerThanFive", "2:250/104.1234567", "31000", kNode},
        AddressCase{"PointAbove32767", "2:250/104.40000", "31000", kNode},
        AddressCase{"PrivateNetNoNumber", "2:250/104.3", "31O00", kPrivateNet},
        AddressCase{"NoZone", "250/104", "", kZone}, AddressCase{"ColonLast", "2:", "", kZone},
        AddressCase{"ColonAlone", ":", "", kZone}, AddressCase{"NoNet", "2:250", "", kNet},
        AddressCase{"SlashLast", "2:250/", "", kNet},
        AddressCase{"SlashBeforeTheColonDoesNotCount", "2/250:104", "", kNet},
        AddressCase{"EmptyZone", ":250/104", "", nullptr, "", "250", "104", 0, 250, 104},
        AddressCase{"EmptyNet", "2:/104", "", nullptr, "2", "", "104", 2, 0, 104},
        AddressCase{"EmptyNode", "2:250/.0", "", nullptr, "2", "250", "", 2, 250, 0},
        AddressCase{"DomainIsDropped", "2:250/104@FIDONET", "", nullptr, "2", "250", "104", 2, 250, 104},
        AddressCase{"PointWithDomain", "2:250/104.3@FIDONET", "31000", nullptr, "2", "31000", "3", 2, 31000, 3},
        AddressCase{"PointZeroWithDomain", "2:250/104.0@FIDONET", "", nullptr, "2", "250", "104", 2, 250, 104},
        AddressCase{"PointWithDomainWithoutPrivateNet", "2:250/104.3@FIDONET", "", kPrivateNet},
        AddressCase{"DomainHoldingMarks", "2:250/104@A:B/C.D", "", nullptr, "2", "250", "104", 2, 250, 104},
        AddressCase{"EmptyDomain", "2:250/104@", "", nullptr, "2", "250", "104", 2, 250, 104},
        AddressCase{"DomainBeforeTheNode", "2:250@FIDONET/104", "", kNet},
        AddressCase{"DomainBeforeTheZone", "@FIDONET:250/104", "", kZone},
        AddressCase{"NetLongerThanFive", "2:2500000/1", "", kNet},
        AddressCase{"NetAbove32767", "2:99999/1", "", kNet},
        AddressCase{"NodeAbove32767", "2:250/65535", "", kNode},
        AddressCase{"ZoneWrapsIn16Bits", "65536:250/104", "", kZone},
        AddressCase{"HexadecimalAbove32767", "$8000:250/104", "", kZone},
        AddressCase{"DollarAlone", "2:$/104", "", kNet},
        AddressCase{"SignedZone", "-2:250/104", "", kZone},
        AddressCase{"LetterOInTheNode", "2:250/1O4", "", kNode},
        AddressCase{"TrailingTab", "2:250/104\t", "", kNode},
        AddressCase{"HighestOfEach", "32767:32767/32767", "", nullptr, "32767", "32767", "32767", 32767, 32767, 32767},
        AddressCase{"HexadecimalParts", "2:$FA/$C1B", "", nullptr, "2", "$FA", "$C1B", 2, 250, 3099},
        AddressCase{"NotANumber", "Z:NET/NODE", "", kZone}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// A refused address is explained by its line and what is wrong with it.
TEST(NodeAddressRefusal, SaysWhatIsWrong) {
  // The detail quotes the address as it was written, domain included, and then a colon, which is
  // why the address ':' shows as '::'. Missing marks are reported before the numbers are tried: in
  // 2/250:104 the zone would be 2/250, yet the complaint is about the '/'. The point case relies
  // on the new config having no private net.
  const struct {
    const char* address;
    const char* detail;
  } cases[] = {
      {"2-250-104", "ADDRESS 2-250-104: no ':' after the zone"},
      {":", "ADDRESS :: no net after the ':'"},
      {"2/250:104", "ADDRESS 2/250:104: no '/' after the net"},
      {"2:250@FIDONET/104", "ADDRESS 2:250@FIDONET/104: no '/' after the net"},
      {"2:250/", "ADDRESS 2:250/: no node after the '/'"},
      {"2:250/104.7", "ADDRESS 2:250/104.7: a point address needs PRIVATENET"},
      {"2:250/1O4", "ADDRESS 2:250/1O4: the node is no number from 0 to 32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    MailerConfig config;
    config.addressText.Assign(c.address);
    const Status status = ParseNodeAddress(config);
    EXPECT_EQ(status.Detail(), c.detail);
  }
}

// The root alone keeps its separator.
TEST(TrimNetmailDir, RemovesOneTrailingBackslashFromBothSpellings) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"C:\\MAIL\\", "C:\\MAIL"},     {"C:\\", "C:"},           {"\\", "\\"},
      {"C:\\MAIL\\\\", "C:\\MAIL\\"}, {"C:\\MAIL", "C:\\MAIL"}, {"MAIL\\NET\\", "MAIL\\NET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    MemoryPlatform dos;
    MailerConfig config;
    config.netmailDir.Assign(c.before);
    config.netmailSpelt.Assign(c.before);
    TrimNetmailDir(dos, config);
    EXPECT_EQ(config.netmailDir.View(), c.after);
    EXPECT_EQ(config.netmailSpelt.View(), c.after);
  }
}

#ifndef _WIN32
// The separator depends on the platform passed in: the backslash that stays as it is with
// MemoryPlatform becomes a slash here, and is still kept as the root.
TEST(TrimNetmailDir, TheLinuxRootStaysTheRoot) {
  const char* const argv[] = {"vorquelin"};
  const PosixPlatform posix(1, argv);
  for (const char* netmail : {"/", "\\"}) {
    SCOPED_TRACE(netmail);
    MailerConfig config;
    config.netmailDir.Assign(netmail);
    config.netmailSpelt.Assign(netmail);
    TrimNetmailDir(posix, config);
    EXPECT_EQ(config.netmailDir.View(), "/");
    EXPECT_EQ(config.netmailSpelt.View(), "/");
  }
}
#endif

}  // namespace
