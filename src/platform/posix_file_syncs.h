#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/platform.h"

// The ways of making the data of several files (and the entries of a
// directory with them) durable at once, fastest first: their syncs
// submitted together through io_uring, issued from threads, or one after
// another. A journaled file system then commits them in one or a few
// commits instead of one each.
enum class SyncWay { kRing, kThreads, kOneByOne };

// What syncing files together gains on their file system, asked once a
// run. On ext4 the ring first waits for all the files' writeback: ext4
// records a file's new blocks as written only when their writeback ends,
// in the journal transaction open then, and a sync that commits while
// other files' writebacks are still ending leaves those to a commit of
// their own; with all of them ended first, one commit takes them all.
// Elsewhere that gains nothing (XFS) or costs (btrfs). Where a sync waits
// for nothing (tmpfs, ramfs) the files are synced one by one: a ring's
// entries, each handed to a kernel worker, cost more than the calls.
enum class SyncGain { kTogether, kWritebackFirst, kNone };

// One descriptor to make durable: a file's data (fdatasync) or, for a
// directory, its entries (fsync).
struct SyncItem {
  int descriptor = -1;
  bool directory = false;
};

// The syncs of a run. A way the system refuses (io_uring is often off, by
// a sysctl or a container's seccomp; threads may be out) gives way to the
// next for the rest of the run, and the files it left are synced that way.
class FileSyncs {
 public:
  // The most items one call syncs.
  static constexpr std::size_t kMostTogether = 128;

  explicit FileSyncs(SyncWay first);
  FileSyncs(const FileSyncs&) = delete;
  FileSyncs& operator=(const FileSyncs&) = delete;
  ~FileSyncs();

  // The sync of every item, at most kMostTogether: results[i] is 0 or
  // the errno of items[i].
  void SyncAll(std::span<const SyncItem> items, std::span<int> results, SyncGain gain);
  SyncWay Way() const { return way_; }

 private:
  struct Ring;
  // False when the ring failed or there is none; those it did not finish
  // are left at kNotDone.
  bool SyncInRing(std::span<const SyncItem> items, std::span<int> results, bool writebackFirst);
  void SyncInThreads(std::span<const SyncItem> items, std::span<int> results);

  SyncWay way_;
  std::unique_ptr<Ring> ring_;  // set up at the first sync of several files
};
