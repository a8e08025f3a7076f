#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "text/bounded_text.h"

// The open response a writer converts.
struct ResponseFile {
  FileHandle handle;
  FileIdentity identity;  // as it was when it was opened
  FoundName name;         // its real name in the inbound directory
  PathText path;       // as the system knows it
  PathText shownPath;
};

// What the driver gives every message besides the response: who it is
// from and its subject, each with its closing NUL.
struct MessageTexts {
  BoundedText<36> fromName;
  BoundedText<72> subject;
};

// What a writer did with a response.
struct ConvertedResponse {
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;  // the body without its NULs
  bool readWhole = false;          // all the bytes it had when it was opened
};
