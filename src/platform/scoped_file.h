#pragma once

#include "platform/platform.h"

// Owns an open file until it is closed. Close reports the result, for the
// files whose close must be checked; a file still owned when the scope ends
// (an error path) is closed without looking at the result.
class ScopedFile {
 public:
  explicit ScopedFile(Platform& platform) : platform_(platform) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() {
    if (handle_ >= 0) (void)platform_.Close(handle_);
  }

  FileHandle& Handle() { return handle_; }
  FileHandle Get() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }

  DosError Close() {
    const FileHandle handle = handle_;
    handle_ = -1;
    return platform_.Close(handle);
  }

 private:
  Platform& platform_;
  FileHandle handle_ = -1;
};

// The same for an open directory.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(Platform& platform) : platform_(platform) {}
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;
  ~ScopedDirectory() {
    if (handle_ >= 0) (void)platform_.CloseDirectory(handle_);
  }

  DirectoryHandle& Handle() { return handle_; }
  DirectoryHandle Get() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }

 private:
  Platform& platform_;
  DirectoryHandle handle_ = -1;
};
