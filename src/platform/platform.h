#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "text/bounded_text.h"

using FileHandle = int;

// A running wildcard search. The matches are taken as a snapshot at the
// first request, so files deleted during a pass disturb nothing, and two
// searches never share state.
struct SearchState {
  std::vector<std::string> names;
  std::size_t next = 0;
};

// An 8.3 file name as the search returns it.
using FoundName = BoundedText<12>;

// A text file read line by line through a caller-supplied buffer.
struct TextFile {
  FileHandle handle = -1;
  std::span<std::uint8_t> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool physicalEnd = false;
};

using LineText = BoundedText<127>;

struct CalendarDate {
  std::uint16_t year = 0, month = 0, day = 0;
};
struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0;
};

// Everything the program needs from the operating system. The logic calls
// nothing else; tests run it against an in-memory MS-DOS.
class Platform {
 public:
  virtual ~Platform() = default;

  // Command line: the words after the program's name, numbered from 1.
  virtual int ArgumentCount() const = 0;
  virtual std::string_view Argument(int number) const = 0;
  // The value of an environment variable whose name matches exactly; empty
  // when it is not set.
  virtual std::string_view Environment(std::string_view name) const = 0;

  // The separator the platform's paths use, and whether a character counts
  // as one (paths from DOS configuration files may carry the other kind).
  virtual char Separator() const = 0;
  virtual bool IsSeparator(char c) const = 0;
  // Makes a path absolute and upper case; false when the result would not
  // fit.
  virtual bool ExpandPath(std::string_view path, LongText& absolute) const = 0;

  // Wildcard search for ordinary files: kNone with a name, kPathNotFound for
  // a missing directory, kNoMoreFiles when nothing (more) matches.
  virtual DosError SearchFirst(std::string_view pattern, SearchState& search, FoundName& found) = 0;
  virtual DosError SearchNext(SearchState& search, FoundName& found) = 0;

  // Files, in bytes. Open takes an existing file for reading and writing;
  // CreateNew makes a file that must not exist yet.
  virtual DosError Open(std::string_view path, FileHandle& file) = 0;
  virtual DosError OpenForReading(std::string_view path, FileHandle& file) = 0;
  virtual DosError CreateNew(std::string_view path, FileHandle& file) = 0;
  virtual DosError Read(FileHandle file, std::span<std::uint8_t> into, std::size_t& got) = 0;
  virtual DosError Write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  virtual DosError Size(FileHandle file, std::uint32_t& size) = 0;
  virtual DosError Seek(FileHandle file, std::uint32_t offset) = 0;
  virtual DosError Truncate(FileHandle file, std::uint32_t size) = 0;
  virtual DosError Close(FileHandle file) = 0;
  virtual DosError Delete(std::string_view path) = 0;

  // One line of a text file: it ends at CR, optionally followed by one LF;
  // Ctrl-Z or the physical end ends the text; only 127 characters count.
  // atEnd tells whether the text has ended after this line.
  virtual DosError ReadLine(TextFile& text, LineText& line, bool& atEnd);

  // The local calendar date and time of day, read separately.
  virtual CalendarDate ReadDate() = 0;
  virtual TimeOfDay ReadTime() = 0;

  // Standard output, written out at once.
  virtual void WriteOutput(std::string_view text) = 0;
};
