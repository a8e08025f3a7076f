#pragma once

#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_error_text.h"
#include "platform/platform.h"
#include "text/bounded_text.h"

// The result of a step that can fail: nothing, or what failed (the line
// the driver reports), the system's error, the path it concerns, as the
// system knows it, and the two as one line of explanation. Steps below the driver return it and never report
// or end the run themselves.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Failure(std::string_view line, DosError error = DosError::kGeneralFailure,
                        std::string_view path = {}) {
    LongText detail(path);
    if (!path.empty()) detail.Append(": ");
    detail.Append(DosErrorText(error));
    return Explained(line, error, path, detail);
  }
  // A failure whose explanation is more than one path and its error.
  static Status Explained(std::string_view line, DosError error, std::string_view path, std::string_view detail) {
    Status status;
    status.failed_ = true;
    status.line_.Assign(line);
    status.error_ = error;
    status.path_.Assign(path);
    status.detail_.Assign(detail);
    return status;
  }

  bool Ok() const { return !failed_; }
  std::string_view Line() const { return line_.View(); }
  DosError Error() const { return error_; }
  std::string_view Path() const { return path_.View(); }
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
  DosError error_ = DosError::kNone;
  LongText path_;
  LongText detail_;
};
