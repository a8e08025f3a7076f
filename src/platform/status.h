#pragma once

#include <string_view>

#include "platform/dos_error.h"
#include "platform/platform.h"
#include "text/bounded_text.h"

// The result of a step that can fail: nothing, or what failed (the line
// the driver reports), the system's error and the path it concerns, as
// the system knows it. Steps below the driver return it and never report
// or end the run themselves.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Failure(std::string_view line, DosError error = DosError::kGeneralFailure,
                        std::string_view path = {}) {
    Status status;
    status.failed_ = true;
    status.line_.Assign(line);
    status.error_ = error;
    status.path_.Assign(path);
    return status;
  }

  bool Ok() const { return !failed_; }
  std::string_view Line() const { return line_.View(); }
  DosError Error() const { return error_; }
  std::string_view Path() const { return path_.View(); }
  // Adds to the line what else went wrong on the way out.
  void AppendToLine(std::string_view text) { line_.Append(text); }

 private:
  bool failed_ = false;
  LongText line_;
  DosError error_ = DosError::kNone;
  LongText path_;
};
