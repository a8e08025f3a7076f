#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

// The platform on Linux. Paths are matched without regard to letter case,
// one component at a time: the exact spelling, then all lower case, then
// all upper case, then the first entry in byte order that equals it
// ignoring case. New files get a lower-case name.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform(int argc, const char* const* argv);

  int ArgumentCount() const override;
  std::string_view Argument(int number) const override;
  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override { return c == '/' || c == '\\'; }
  bool ExpandPath(std::string_view path, LongText& absolute) const override;

  DosError SearchFirst(std::string_view pattern, SearchState& search, FoundName& found) override;
  DosError SearchNext(SearchState& search, FoundName& found) override;

  DosError Open(std::string_view path, FileHandle& file) override;
  DosError OpenForReading(std::string_view path, FileHandle& file) override;
  DosError CreateNew(std::string_view path, FileHandle& file) override;
  DosError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) override;
  DosError Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  DosError Size(FileHandle file, std::uint32_t& size) override;
  DosError Seek(FileHandle file, std::uint32_t offset) override;
  DosError Truncate(FileHandle file, std::uint32_t size) override;
  DosError Close(FileHandle file) override;
  DosError Delete(std::string_view path) override;

  CalendarDate ReadDate() override;
  TimeOfDay ReadTime() override;

  void WriteOutput(std::string_view text) override;

 private:
  // The real spelling of a path. lastExists tells whether its final
  // component names an existing entry; when it does not, that component is
  // given as written. kPathNotFound when a directory on the way is missing.
  DosError Resolve(std::string_view path, std::string& real, bool& lastExists);
  DosError ResolveDirectory(std::string_view directory, std::string& real);
  DosError OpenExisting(std::string_view path, int flags, FileHandle& file);
  // The real name in a real directory for a name spelt in any case; empty
  // when there is none.
  std::string FindEntry(const std::string& directory, std::string_view name);
  void Remember(const std::string& directory, const std::vector<std::string>& names);
  void Added(const std::string& directory, const std::string& name);
  void Removed(const std::string& directory, const std::string& name);

  int argc_;
  const char* const* argv_;
  // Directories resolved so far: the inbound and netmail directories are
  // resolved once per run, not once per file.
  std::map<std::string, std::string, std::less<>> resolvedDirectories_;
  // Entries of real directories by their upper-case spelling, each list in
  // byte order.
  using Listing = std::map<std::string, std::vector<std::string>, std::less<>>;
  std::map<std::string, Listing, std::less<>> listings_;
};
