/*
 * Checks the decision whether a user may read a file, made from the file's owner, group, mode and
 * access ACL as plain values, so no real file or account is needed. One reader serves all tests,
 * and AclBytes turns entry lists into the raw attribute that MayRead parses. The first test leaves
 * the ACL empty so that the mode decides, the second lets an ACL decide instead, and the third
 * passes malformed ACLs, which must not fall back to the mode.
 */
#include "platform/posix_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Takes 2 + 2 + 4 = 8 bytes in the attribute. AclBytes writes it field by field, so the host's
// byte order does not matter.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

constexpr std::uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNone = 0xFFFFFFFF;  // the id an entry without one holds

// The extended attribute of an access ACL: version, then each entry, all
// little-endian.
std::vector<std::uint8_t> AclBytes(std::uint32_t version, const std::vector<AclEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    // Lowest byte first: the tag 0x10 in two bytes becomes 10 00.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(version, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// The reader: the inbound's owner, uid 1000 in groups 1000 and 100.
constexpr std::uint32_t kReader = 1000;
// Files of group 100 test that the whole list is searched, not just its first group.
const std::vector<std::uint32_t> kGroups = {1000, 100};

TEST(PosixAccess, ModeBitsAsTheKernelChecksThem) {
  // Only one octal digit of the mode counts, that of the first class the reader falls into. With
  // group 100 and mode 0604 that is the group's 0, so the others' 4 does not help.
  const struct {
    std::string what;
    std::uint32_t owner, group, mode;
    bool readable;
  } rows[] = {
      {"the reader's own, 0600", kReader, 1000, 0600, true},
      {"the reader's own, 0066: the owner's bits alone count", kReader, 100, 0066, false},
      {"a third user's, in a group of the reader's, 0640", 2000, 100, 0640, true},
      {"a third user's, in a group of the reader's, 0604: the group's bits alone count", 2000, 100, 0604, false},
      {"a third user's, in another group, 0640", 2000, 2000, 0640, false},
      {"a third user's, readable by all", 2000, 2000, 0644, true},
      {"root's, 0600", 0, 0, 0600, false},
      {"root's, 0400 in the reader's group 0040", 0, 1000, 0040, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(MayRead({kReader, kGroups}, {row.owner, row.group, row.mode, {}}), row.readable);
  }
}

TEST(PosixAccess, AccessAclsAsTheKernelWalksThem) {
  constexpr std::uint16_t r = 4, rw = 6, none = 0;
  // The mask limits named users and all groups: r under an empty mask is 4 & 0 = 0, a refusal.
  // Among groups one grant is enough, so group 100 with nothing and group 1000 with r under mask r
  // still lets the reader in.
  const struct {
    std::string what;
    std::uint32_t owner, group;
    std::vector<AclEntry> entries;
    bool readable;
  } rows[] = {
      {"a named entry for the reader",
       2000,
       2000,
       {{kUserObj, rw, kNone}, {kUser, r, kReader}, {kGroupObj, none, kNone}, {kMask, r, kNone}, {kOther, none, kNone}},
       true},
      {"a named entry for the reader, the mask taking it away",
       2000,
       2000,
       {{kUserObj, rw, kNone},
        {kUser, r, kReader},
        {kGroupObj, none, kNone},
        {kMask, none, kNone},
        {kOther, none, kNone}},
       false},
      {"a named entry denying the reader what the others get",
       2000,
       2000,
       {{kUserObj, rw, kNone}, {kUser, none, kReader}, {kGroupObj, none, kNone}, {kMask, r, kNone}, {kOther, r, kNone}},
       false},
      {"the owner's entry first, whatever a named entry of the owner says",
       kReader,
       2000,
       {{kUserObj, none, kNone}, {kUser, r, kReader}, {kGroupObj, none, kNone}, {kMask, r, kNone}, {kOther, r, kNone}},
       false},
      {"one of the reader's groups granting, another not",
       2000,
       100,
       {{kUserObj, rw, kNone}, {kGroupObj, none, kNone}, {kGroup, r, 1000}, {kMask, r, kNone}, {kOther, none, kNone}},
       true},
      {"the reader's groups found, none granting: the others' entry does not count",
       2000,
       100,
       {{kUserObj, rw, kNone}, {kGroupObj, none, kNone}, {kGroup, none, 1000}, {kMask, r, kNone}, {kOther, r, kNone}},
       false},
      {"a group granting, the mask taking it away",
       2000,
       2000,
       {{kUserObj, rw, kNone}, {kGroupObj, none, kNone}, {kGroup, r, 100}, {kMask, none, kNone}, {kOther, none, kNone}},
       false},
      {"no entry of the reader's: the others'",
       2000,
       2000,
       {{kUserObj, rw, kNone}, {kUser, rw, 3000}, {kGroupObj, none, kNone}, {kMask, rw, kNone}, {kOther, r, kNone}},
       true},
      {"without a mask, the group's entry as it is",
       2000,
       100,
       {{kUserObj, rw, kNone}, {kGroupObj, r, kNone}, {kOther, none, kNone}},
       true},
      {"an entry of an unknown kind", 2000, 2000, {{kUserObj, rw, kNone}, {0x40, r, kNone}, {kOther, r, kNone}}, false},
      {"no others' entry", 2000, 2000, {{kUserObj, rw, kNone}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::uint8_t> acl = AclBytes(2, row.entries);
    // Mode 0600 gives a reader who is not the owner nothing, so a grant there can come only from
    // the ACL. Where the reader is the owner it would allow reading, so the expected refusal shows
    // that the ACL replaces it.
    EXPECT_EQ(MayRead({kReader, kGroups}, {row.owner, row.group, 0600, acl}), row.readable);
  }
}

TEST(PosixAccess, AnAclTheKernelWouldNotTakeGrantsNothing) {
  const std::vector<AclEntry> everyone = {{kUserObj, 6, kNone}, {kGroupObj, 4, kNone}, {kOther, 4, kNone}};
  std::vector<std::uint8_t> truncated = AclBytes(2, everyone);
  truncated.pop_back();
  // A version other than 2, a last entry one byte short (27 bytes instead of 28), and two bytes
  // that cannot hold even the version.
  const std::vector<std::vector<std::uint8_t>> refused = {AclBytes(1, everyone), truncated, {2, 0}};
  for (const std::vector<std::uint8_t>& acl : refused) {
    SCOPED_TRACE(acl.size());
    // Mode 0644 and every entry would let the reader in, so only the malformed attribute can cause
    // the refusal.
    EXPECT_FALSE(MayRead({kReader, kGroups}, {2000, 2000, 0644, acl}));
  }
}

}  // namespace
