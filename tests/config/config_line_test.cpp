/*
 * Checks how TakeConfigLine changes a MailerConfig, one configuration line at a time. Each table
 * case feeds its lines in order to one fresh config and then compares the resulting fields, so a
 * case can show which of several lines wins as well as how a single value is cut or cased. A
 * separate test covers the spelling kept for the netmail directory.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/config_reader.h"

namespace {

using namespace std::string_literals;

// The lines go in as listed; the other texts are the fields expected after the last one, where
// empty means that nothing was stored or that it was emptied again.
struct LineCase {
  const char* name;
  std::vector<std::string> lines;
  std::string sysopName;
  std::string netmailDir;
  std::string privateNet;
  std::string addressText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. It makes a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ConfigLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConfigLine, TakesWhatTheKeywordsSay) {
  const LineCase& c = GetParam();
  MailerConfig config;
  // The same config takes every line, since the rules on repeated keywords depend on what earlier
  // lines left in it.
  for (const std::string& line : c.lines) TakeConfigLine(line, config);
  EXPECT_EQ(config.sysopName.View(), c.sysopName);
  EXPECT_EQ(config.netmailDir.View(), c.netmailDir);
  EXPECT_EQ(config.privateNet.View(), c.privateNet);
  EXPECT_EQ(config.addressText.View(), c.addressText);
  // An expected address also stands for the flag: a case without one requires that ADDRESS lines
  // with no value, if there are any, leave addressTaken false.
  EXPECT_EQ(config.addressTaken, !c.addressText.empty());
}

// One character over the sysop limit, so that k35 is the longest name kept whole and k36 the
// shortest one cut. k35 is built from k36 and must stay after it.
const std::string k36 = "Abcdefghij Klmnopqrst Uvwxyzabcd 123";  // 36 characters
const std::string k35 = k36.substr(0, 35);

// Repeated keywords differ: the last SYSOP wins even when empty, the last NETMAIL or PRIVATENET
// wins only if it has a value, and the first ADDRESS with a value stays. SYSOP keeps its blanks
// and case, while the other values end at the first blank and are upper-cased. Texts holding a NUL
// need the s suffix, or the string would end there, and "31\0" is split from "000" because the
// digits would otherwise join the octal escape. The case names become test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLine,
    testing::Values(
        LineCase{"KeywordsInAnyCase",
                 {"sysop John Doe", "Netmail c:\\bt\\netmail", "privateNET 31000", "aDdReSs 2:250/104"},
                 "John Doe",
                 "C:\\BT\\NETMAIL",
                 "31000",
                 "2:250/104"},
        LineCase{"SysopKeepsInnerAndTrailingBlanks", {"SYSOP  John  Doe "}, "John  Doe ", "", "", ""},
        LineCase{"SysopKeepsItsCase", {"SYSOP jOHN dOE"}, "jOHN dOE", "", "", ""},
        LineCase{"SysopAloneEmptiesTheName", {"SYSOP John", "SYSOP"}, "", "", "", ""},
        LineCase{"SysopWithBlanksOnlyEmptiesTheName", {"SYSOP John", "SYSOP   "}, "", "", "", ""},
        LineCase{"LastSysopWins", {"SYSOP John Doe", "SYSOP Jane Roe"}, "Jane Roe", "", "", ""},
        LineCase{"LastNetmailWithAValueWins",
                 {"NETMAIL C:\\ONE", "NETMAIL C:\\TWO", "NETMAIL", "NETMAIL   "},
                 "",
                 "C:\\TWO",
                 "",
                 ""},
        LineCase{"LastPrivateNetWithAValueWins",
                 {"PRIVATENET 31000", "PRIVATENET 31001", "PRIVATENET"},
                 "",
                 "",
                 "31001",
                 ""},
        LineCase{"FirstAddressWithAValueWins",
                 {"ADDRESS", "ADDRESS   ", "ADDRESS 2:250/104", "ADDRESS 1:234/56"},
                 "",
                 "",
                 "",
                 "2:250/104"},
        LineCase{
            "ValueCutAtItsFirstBlankAndUpperCased", {"NETMAIL c:\\mail\\net and more"}, "", "C:\\MAIL\\NET", "", ""},
        LineCase{"AddressCutAtItsFirstBlank", {"ADDRESS 2:250/104@fidonet ; main"}, "", "", "", "2:250/104@FIDONET"},
        LineCase{"SeveralBlanksBeforeTheValue", {"NETMAIL     c:\\mail"}, "", "C:\\MAIL", "", ""},
        LineCase{"LeadingBlanksAllowed", {"   ADDRESS 2:250/104", "  SYSOP John"}, "John", "", "", "2:250/104"},
        LineCase{"CommentSkipped", {";ADDRESS 2:250/104", "; SYSOP John"}, "", "", "", ""},
        LineCase{"SemicolonAfterBlanksIsAnotherKeyword", {"  ;ADDRESS 2:250/104"}, "", "", "", ""},
        LineCase{"TabAfterKeywordMakesAnotherKeyword",
                 {"ADDRESS\t2:250/104", "SYSOP\tJohn", "NETMAIL\tC:\\M"},
                 "",
                 "",
                 "",
                 ""},
        LineCase{"TabIndentedLineIgnored", {"\tADDRESS 2:250/104"}, "", "", "", ""},
        LineCase{"TabInsideTheValueKept", {"NETMAIL c:\\a\tb c"}, "", "C:\\A\tB", "", ""},
        LineCase{
            "KeywordMustMatchWhole", {"ADDRESSES 2:250/104", "SYSOPNAME John", "NETMAILDIR C:\\M"}, "", "", "", ""},
        LineCase{"OtherKeywordsIgnored", {"BAUD 2400", "DOMAIN fidonet.org fidonet"}, "", "", "", ""},
        LineCase{"EmptyAndBlankLinesIgnored", {"", "     "}, "", "", "", ""},
        LineCase{"OnlyAsciiLettersUpperCased", {"NETMAIL c:\\m\xe4il\xb5"}, "", "C:\\M\xe4IL\xb5", "", ""},
        LineCase{"NetmailCutTo79", {"NETMAIL " + std::string(100, 'n')}, "", std::string(79, 'N'), "", ""},
        LineCase{"AddressCutTo80", {"ADDRESS " + std::string(100, '9')}, "", "", "", std::string(80, '9')},
        LineCase{"PrivateNetCutToFive", {"PRIVATENET 1234567"}, "", "", "12345", ""},
        LineCase{"SysopOf35Kept", {"SYSOP " + k35}, k35, "", "", ""},
        LineCase{"SysopOf36CutTo35", {"SYSOP " + k36}, k35, "", "", ""},
        LineCase{"LongSysopCutTo35", {"SYSOP " + k36 + k36}, k35, "", "", ""},
        LineCase{"NulEndsTheSysop", {"SYSOP Jo\0hn Doe"s}, "Jo", "", "", ""},
        LineCase{"NulEndsTheAddress", {"ADDRESS 2:250/104\0 9:9/9"s}, "", "", "", "2:250/104"},
        LineCase{"NulEndsNetmailAndPrivateNet",
                 {"NETMAIL c:\\m\0ail"s, "PRIVATENET 31\0" "000"s},
                 "",
                 "C:\\M",
                 "31",
                 ""},
        LineCase{"NulInTheKeywordEndsTheLine", {"SYS\0OP John"s}, "", "", "", ""}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The directory is opened as the file spells it, and shown upper-cased.
TEST(ConfigLine, NetmailKeptAsSpeltToo) {
  // Both fields come from one line and are cut at the same blank, with the trailing slash kept;
  // only the case differs.
  MailerConfig config;
  TakeConfigLine("NETMAIL /srv/Fido/NetMail/ more", config);
  EXPECT_EQ(config.netmailDir.View(), "/SRV/FIDO/NETMAIL/");
  EXPECT_EQ(config.netmailSpelt.View(), "/srv/Fido/NetMail/");
  // A second NETMAIL line replaces the spelt form too, and a NUL ends it just as it ends the
  // upper-cased one.
  TakeConfigLine("NETMAIL Nm\0x"s, config);
  EXPECT_EQ(config.netmailSpelt.View(), "Nm");
}

}  // namespace
