#pragma once

#include "platform/platform.h"

// Owns an open file or directory until it is closed. Close reports the
// result, for the files whose close must be checked; one still owned when
// the scope ends (an error path) is closed without looking at the result.
template <typename HandleType, SystemError (Platform::*CloseOperation)(HandleType)>
class ScopedOwner {
 public:
  explicit ScopedOwner(Platform& platform) : platform_(platform) {}
  ScopedOwner(const ScopedOwner&) = delete;
  ScopedOwner& operator=(const ScopedOwner&) = delete;
  ~ScopedOwner() {
    if (handle_.IsOpen()) (void)(platform_.*CloseOperation)(handle_);
  }

  HandleType& Handle() { return handle_; }
  HandleType Get() const { return handle_; }
  bool IsOpen() const { return handle_.IsOpen(); }

  // Hands the open file over to another owner.
  HandleType Release() {
    const HandleType handle = handle_;
    handle_ = {};
    return handle;
  }

  SystemError Close() {
    const HandleType handle = handle_;
    handle_ = {};
    return (platform_.*CloseOperation)(handle);
  }

 private:
  Platform& platform_;
  HandleType handle_ = {};
};

using ScopedFile = ScopedOwner<FileHandle, &Platform::Close>;
using ScopedDirectory = ScopedOwner<DirectoryHandle, &Platform::CloseDirectory>;
