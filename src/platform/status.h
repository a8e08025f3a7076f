#pragma once

#include <string_view>
#include <utility>

#include "platform/system_error.h"
#include "text/bounded_text.h"

// What a failure is explained by on standard error: long enough for every
// path the program handles and every reason, never cut.
using DetailText = BoundedText<1023>;

// The result of a step that can fail: nothing, or what failed (the line
// the driver reports) and why, as one line of explanation: the path it
// concerns, as the system knows it, and the system's reason. Steps below
// the driver return it and never report or end the run themselves.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Failure(std::string_view line, SystemError error = DosError::kGeneralFailure,
                        std::string_view path = {}) {
    const ReasonText reason = SystemErrorText(error);
    DetailText detail;
    AppendPath(detail, path, reason.Size());
    detail.Append(reason);
    return Explained(line, detail);
  }
  // No memory left for the run's storage.
  static Status OutOfMemory() { return Failure("Out of Memory", DosError::kNotEnoughMemory); }
  // A failure whose explanation is more than one path and its error.
  static Status Explained(std::string_view line, std::string_view detail) {
    Status status;
    status.failed_ = true;
    status.line_.Assign(line);
    status.detail_.Assign(detail);
    return status;
  }
  // path + ": ", leaving room for a reason of the given length after it: a
  // path too long for that (only a command line's can be) is shown as its
  // start and "...", so that the reason is never lost.
  static void AppendPath(DetailText& detail, std::string_view path, std::size_t reasonSize) {
    if (path.empty()) return;
    constexpr std::string_view kCut = "...";
    const std::size_t taken = detail.Size() + reasonSize + 2 + kCut.size();
    const std::size_t room = taken < DetailText::kMax ? DetailText::kMax - taken : 0;
    if (path.size() > room + kCut.size()) {
      detail.Append(path.substr(0, room));
      detail.Append(kCut);
    } else {
      detail.Append(path);
    }
    detail.Append(": ");
  }

  bool Ok() const { return !failed_; }
  std::string_view Line() const { return line_.View(); }
  // What failed and why, for standard error: "path: reason" as a rule.
  std::string_view Detail() const { return detail_.View(); }
  // Adds to the line what else went wrong on the way out.
  void AppendToLine(std::string_view text) { line_.Append(text); }
  // The line is the run's whole fatal line, without " - Exit (1)".
  Status WithoutExitNote() && {
    exitNote_ = false;
    return std::move(*this);
  }
  bool ExitNote() const { return exitNote_; }

 private:
  bool failed_ = false;
  bool exitNote_ = true;
  LongText line_;
  DetailText detail_;
};
