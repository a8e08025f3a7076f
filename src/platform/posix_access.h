#pragma once

#include <cstdint>
#include <span>

// Whether a user may read a file, decided as the kernel decides it for a
// process of that user with no capability: by the file's owner, group and
// mode, and by its access ACL where it has one.
struct FileReader {
  std::uint32_t uid = 0;
  // The user's primary and supplementary groups.
  std::span<const std::uint32_t> groups;
};

struct FilePermissions {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
  // The access ACL as its extended attribute holds it (little-endian
  // version 2); empty when the file has none. One the kernel would not
  // take grants nothing.
  std::span<const std::uint8_t> acl;
};

bool MayRead(const FileReader& reader, const FilePermissions& file);
