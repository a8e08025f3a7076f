#pragma once

#include "platform/platform.h"

// A directory whose entries a commit makes durable with its files, so that
// its sync costs no wait of its own, and how that went. done stays false
// where the commit synced nothing: the directory's owner then syncs it
// alone.
struct DirectorySync {
  DirectoryHandle directory;  // none: nothing to sync
  bool done = false;
  SystemError error;
};
