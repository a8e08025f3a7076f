#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// An in-memory MS-DOS for tests: drives with a current directory each,
// upper-case 8.3 names matched without regard to case, file attributes,
// DOS error codes, a settable clock, captured standard output, and
// failures injected into the Nth call of any operation.
class MemoryPlatform final : public Platform {
 public:
  static constexpr std::uint8_t kReadOnly = 0x01;
  static constexpr std::uint8_t kHidden = 0x02;
  static constexpr std::uint8_t kSystem = 0x04;
  static constexpr std::uint8_t kDirectory = 0x10;
  static constexpr std::uint8_t kArchive = 0x20;

  enum class Op { kOpen, kCreate, kRead, kWrite, kSeek, kSize, kTruncate, kClose, kDelete, kSearch, kLineRead };

  MemoryPlatform();

  // Set-up and inspection. Paths are DOS paths; directories on the way are
  // made as needed.
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  void SetEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }
  void SetCurrentDirectory(std::string_view path);  // "C:\BT": drive C, its directory BT
  void AddDirectory(std::string_view path, std::uint8_t attributes = kDirectory);
  void AddFile(std::string_view path, std::string_view content, std::uint8_t attributes = kArchive);
  bool Exists(std::string_view path) const;
  std::optional<std::string> FileContent(std::string_view path) const;
  // Names in a directory, in order.
  std::vector<std::string> Names(std::string_view directory) const;
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  // Seconds the clock moves on after every reading (0: frozen).
  void SetClockStep(int seconds) { clockStep_ = seconds; }
  // The nth call of op from now fails with error.
  void FailCall(Op op, int nth, DosError error);
  int Calls(Op op) const;
  const std::string& Output() const { return output_; }
  int OpenHandles() const;

  int ArgumentCount() const override { return static_cast<int>(arguments_.size()); }
  std::string_view Argument(int number) const override;
  std::string_view Environment(std::string_view name) const override;

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override { return c == '\\'; }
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
  DosError ReadLine(TextFile& text, LineText& line, bool& atEnd) override;

  CalendarDate ReadDate() override;
  TimeOfDay ReadTime() override;

  void WriteOutput(std::string_view text) override { output_ += text; }

 private:
  struct Node {
    std::uint8_t attributes = kArchive;
    std::string data;
    std::map<std::string, Node> children;  // by upper-case name
  };
  struct Handle {
    Node* node = nullptr;
    std::uint32_t position = 0;
    bool writable = false;
  };
  struct Failure {
    Op op;
    int call;
    DosError error;
  };

  // The parent directory and upper-case last name of a path; null parent
  // when a directory on the way is missing.
  Node* ParentOf(std::string_view path, std::string& name, bool create = false);
  const Node* Find(std::string_view path) const;
  DosError Injected(Op op);
  DosError OpenNode(std::string_view path, bool writable, FileHandle& file);
  Handle* HandleOf(FileHandle file);
  std::tm Now();

  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;
  std::map<char, Node> drives_;
  char currentDrive_ = 'C';
  std::map<char, std::string> currentDirectories_;
  std::map<int, Handle> handles_;
  int nextHandle_ = 5;  // after the DOS standard handles
  std::time_t clock_ = 0;
  int clockStep_ = 0;
  std::map<Op, int> calls_;
  std::vector<Failure> failures_;
  std::string output_;
};
