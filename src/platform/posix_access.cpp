#include "platform/posix_access.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::uint32_t kRead = 4;

// The tags of an ACL's entries, and the layout of the attribute: a 4-byte
// version, then 8 bytes an entry (tag, permissions, id), in tag order.
enum Tag : std::uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20 };
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

struct AclEntry {
  std::uint16_t tag;
  std::uint32_t permissions;
  std::uint32_t id;
};

AclEntry EntryAt(std::span<const std::uint8_t> acl, std::size_t index) {
  const std::size_t at = kHeaderSize + index * kEntrySize;
  return {static_cast<std::uint16_t>(Little(acl, at, 2)), Little(acl, at + 2, 2), Little(acl, at + 4, 4)};
}

bool InGroups(const FileReader& reader, std::uint32_t group) {
  return std::find(reader.groups.begin(), reader.groups.end(), group) != reader.groups.end();
}

// The mask's limit on a named user's or a group's entry: the mask entry
// follows them all.
bool MaskedRead(std::span<const std::uint8_t> acl, std::size_t count, std::size_t from, std::uint32_t permissions) {
  for (std::size_t i = from + 1; i < count; ++i) {
    const AclEntry entry = EntryAt(acl, i);
    if (entry.tag == kMask) return (permissions & entry.permissions & kRead) != 0;
  }
  return (permissions & kRead) != 0;
}

// The kernel's walk of an access ACL: the owner's entry, a named user's, the
// groups' (any one of the reader's that grants), else the others'.
bool AclMayRead(const FileReader& reader, const FilePermissions& file) {
  const std::span<const std::uint8_t> acl = file.acl;
  if (acl.size() < kHeaderSize || (acl.size() - kHeaderSize) % kEntrySize != 0) return false;
  if (Little(acl, 0, 4) != kAclVersion) return false;
  const std::size_t count = (acl.size() - kHeaderSize) / kEntrySize;
  bool groupFound = false;
  for (std::size_t i = 0; i < count; ++i) {
    const AclEntry entry = EntryAt(acl, i);
    switch (entry.tag) {
      case kUserObj:
        if (file.owner == reader.uid) return (entry.permissions & kRead) != 0;
        break;
      case kUser:
        if (entry.id == reader.uid) return MaskedRead(acl, count, i, entry.permissions);
        break;
      case kGroupObj:
      case kGroup:
        if (InGroups(reader, entry.tag == kGroupObj ? file.group : entry.id)) {
          groupFound = true;
          if ((entry.permissions & kRead) != 0) return MaskedRead(acl, count, i, entry.permissions);
        }
        break;
      case kMask:
        break;
      case kOther:
        return !groupFound && (entry.permissions & kRead) != 0;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

bool MayRead(const FileReader& reader, const FilePermissions& file) {
  if (!file.acl.empty()) return AclMayRead(reader, file);
  if (file.owner == reader.uid) return (file.mode & (kRead << 6)) != 0;
  if (InGroups(reader, file.group)) return (file.mode & (kRead << 3)) != 0;
  return (file.mode & kRead) != 0;
}
