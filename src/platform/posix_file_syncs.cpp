// The system calls of syncing several files at once; the rest are in
// posix_platform.cpp.
#include "platform/posix_file_syncs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

// The ring is reached by its system calls alone, so that no library is
// needed; a build whose headers lack them syncs from threads.
#if __has_include(<linux/io_uring.h>)
#include <linux/io_uring.h>
#if defined(__NR_io_uring_setup) && defined(__NR_io_uring_enter) && defined(IORING_FSYNC_DATASYNC)
#define VORQUELIN_HAS_RING 1
#endif
#endif

namespace {

constexpr int kNotDone = -1;
// Enough threads that a device's queue stays full; more only wait.
constexpr std::size_t kMostThreads = 16;

// Starts every file's writeback, so that the syncs after it find their
// data on its way; what fails is the syncs' to tell. From one thread in
// one pass the device gets all of it at once: the ring's workers, which
// may start it too as they wait for it, take it a file at a time as they
// are scheduled, and a batch of 1,000 took 5-8% longer that way.
void StartWritebacks(std::span<const SyncItem> items) {
  for (const SyncItem& item : items) {
    if (!item.directory) (void)::sync_file_range(item.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

// Whether the files' writeback is waited for before their syncs (see
// SyncGain). One new file and the MSGID state, overwritten in place (a run
// of one response, a packet run), take one commit whatever ends when.
bool WritebackFirst(std::span<const SyncItem> items, SyncGain gain) {
  const auto files = std::count_if(items.begin(), items.end(), [](const SyncItem& item) { return !item.directory; });
  return gain == SyncGain::kWritebackFirst && files > 2;
}

int SyncOne(SyncItem item) {
  const int done = item.directory ? ::fsync(item.descriptor) : ::fdatasync(item.descriptor);
  return done == 0 ? 0 : errno;
}

}  // namespace

#ifdef VORQUELIN_HAS_RING

// The submission and completion queues the kernel shares with the process.
struct FileSyncs::Ring {
  int fd = -1;
  void* queues = MAP_FAILED;
  std::size_t queuesSize = 0;
  void* completions = MAP_FAILED;  // the same as queues where the kernel maps both at once
  std::size_t completionsSize = 0;
  io_uring_sqe* entries = static_cast<io_uring_sqe*>(MAP_FAILED);
  std::size_t entriesSize = 0;
  unsigned* submitHead = nullptr;
  unsigned* submitTail = nullptr;
  unsigned submitMask = 0;
  unsigned* submitArray = nullptr;
  unsigned* completeHead = nullptr;
  unsigned* completeTail = nullptr;
  unsigned completeMask = 0;
  io_uring_cqe* results = nullptr;

  ~Ring() {
    if (entries != MAP_FAILED) ::munmap(entries, entriesSize);
    if (completions != MAP_FAILED && completions != queues) ::munmap(completions, completionsSize);
    if (queues != MAP_FAILED) ::munmap(queues, queuesSize);
    if (fd >= 0) ::close(fd);
  }

  template <typename T>
  T* At(void* base, std::uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
  }

  bool SetUp() {
    io_uring_params params{};
    fd = static_cast<int>(::syscall(__NR_io_uring_setup, static_cast<unsigned>(kMostTogether), &params));
    if (fd < 0 || params.sq_entries < kMostTogether) return false;
    queuesSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    completionsSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool together = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (together) queuesSize = completionsSize = std::max(queuesSize, completionsSize);
    queues = ::mmap(nullptr, queuesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
    if (queues == MAP_FAILED) return false;
    completions = together ? queues
                           : ::mmap(nullptr, completionsSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                                    IORING_OFF_CQ_RING);
    if (completions == MAP_FAILED) return false;
    entriesSize = params.sq_entries * sizeof(io_uring_sqe);
    entries = static_cast<io_uring_sqe*>(
        ::mmap(nullptr, entriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES));
    if (entries == MAP_FAILED) return false;
    submitHead = At<unsigned>(queues, params.sq_off.head);
    submitTail = At<unsigned>(queues, params.sq_off.tail);
    submitMask = *At<unsigned>(queues, params.sq_off.ring_mask);
    submitArray = At<unsigned>(queues, params.sq_off.array);
    completeHead = At<unsigned>(completions, params.cq_off.head);
    completeTail = At<unsigned>(completions, params.cq_off.tail);
    completeMask = *At<unsigned>(completions, params.cq_off.ring_mask);
    results = At<io_uring_cqe>(completions, params.cq_off.cqes);
    return true;
  }

  // Queues for every item marked kNotDone in wanted its sync, or where
  // writebackOnly the wait for its data's writeback (none for a
  // directory); its index is its mark. The count queued.
  std::size_t Queue(std::span<const SyncItem> items, std::span<const int> wanted, bool writebackOnly) {
    unsigned tail = *submitTail;
    std::size_t queued = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (wanted[i] != kNotDone || (writebackOnly && items[i].directory)) continue;
      const unsigned slot = tail & submitMask;
      io_uring_sqe& entry = entries[slot];
      std::memset(&entry, 0, sizeof entry);
      entry.fd = items[i].descriptor;
      if (writebackOnly) {
        entry.opcode = IORING_OP_SYNC_FILE_RANGE;
        entry.sync_range_flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      } else {
        entry.opcode = IORING_OP_FSYNC;
        entry.fsync_flags = items[i].directory ? 0 : IORING_FSYNC_DATASYNC;
      }
      entry.user_data = i;
      submitArray[slot] = slot;
      ++tail;
      ++queued;
    }
    std::atomic_ref<unsigned>(*submitTail).store(tail, std::memory_order_release);
    return queued;
  }

  // Takes in what has completed; the count of it.
  std::size_t Reap(std::span<int> done) {
    std::size_t count = 0;
    unsigned head = *completeHead;
    const unsigned tail = std::atomic_ref<unsigned>(*completeTail).load(std::memory_order_acquire);
    for (; head != tail; ++head, ++count) {
      const io_uring_cqe& result = results[head & completeMask];
      if (result.user_data < done.size()) done[result.user_data] = result.res < 0 ? -result.res : 0;
    }
    std::atomic_ref<unsigned>(*completeHead).store(head, std::memory_order_release);
    return count;
  }

  // Submits what is queued and waits for every file: false when the ring
  // fails part-way, or takes nothing and finishes nothing (it would only
  // be asked again).
  bool Run(std::size_t count, std::span<int> done) {
    std::size_t finished = 0;
    while (finished < count) {
      const unsigned queued = *submitTail - std::atomic_ref<unsigned>(*submitHead).load(std::memory_order_acquire);
      const long entered = ::syscall(__NR_io_uring_enter, fd, queued, static_cast<unsigned>(count - finished),
                                     IORING_ENTER_GETEVENTS, nullptr, 0);
      const int error = errno;
      const std::size_t reaped = Reap(done);
      finished += reaped;
      if (entered < 0 && error != EINTR) return false;
      if (entered == 0 && queued > 0 && reaped == 0) return false;
    }
    return true;
  }
};

// What a file system that keeps no writeback of its own, or a kernel whose
// ring cannot wait for one, answers the wait for it: its sync does it all.
namespace {
bool IsWritebackWaitRefused(int error) {
  return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP;
}
}  // namespace

// A failed wait for a file's writeback has told its error once, to this
// descriptor only: the file is not synced, and the error is its result.
bool FileSyncs::SyncInRing(std::span<const SyncItem> items, std::span<int> results, bool writebackFirst) {
  if (ring_ == nullptr) {
    ring_.reset(new (std::nothrow) Ring);
    if (ring_ == nullptr || !ring_->SetUp()) return false;
  }
  if (!writebackFirst) return ring_->Run(ring_->Queue(items, results, false), results);
  std::array<int, kMostTogether> written;
  std::fill_n(written.begin(), items.size(), kNotDone);
  const bool waited = ring_->Run(ring_->Queue(items, results, true), std::span(written.data(), items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (written[i] != kNotDone && written[i] != 0 && !IsWritebackWaitRefused(written[i])) results[i] = written[i];
  }
  if (!waited) return false;
  return ring_->Run(ring_->Queue(items, results, false), results);
}

#else

struct FileSyncs::Ring {};

bool FileSyncs::SyncInRing(std::span<const SyncItem>, std::span<int>, bool) { return false; }

#endif

FileSyncs::FileSyncs(SyncWay first) : way_(first) {}

FileSyncs::~FileSyncs() = default;

// The calling thread takes its share; a thread that cannot be started (no
// task or no memory left) leaves its share to the others, and the run to
// the loop.
void FileSyncs::SyncInThreads(std::span<const SyncItem> items, std::span<int> results) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < items.size();) {
      results[i] = SyncOne(items[i]);
    }
  };
  std::array<std::thread, kMostThreads> threads;
  std::size_t started = 0;
  try {
    for (; started < std::min(kMostThreads, items.size() - 1); ++started) threads[started] = std::thread(work);
  } catch (const std::exception&) {
    way_ = SyncWay::kOneByOne;
  }
  work();
  for (std::size_t i = 0; i < started; ++i) threads[i].join();
}

void FileSyncs::SyncAll(std::span<const SyncItem> items, std::span<int> results, SyncGain gain) {
  std::fill(results.begin(), results.end(), kNotDone);
  if (items.size() == 1 || gain == SyncGain::kNone) {
    for (std::size_t i = 0; i < items.size(); ++i) results[i] = SyncOne(items[i]);
    return;
  }
  StartWritebacks(items);
  if (way_ == SyncWay::kRing && !SyncInRing(items, results, WritebackFirst(items, gain))) {
    ring_.reset();
    way_ = SyncWay::kThreads;
  }
  // What the ring left, in order, whichever way syncs it.
  std::array<SyncItem, kMostTogether> left;
  std::array<std::size_t, kMostTogether> where;
  std::size_t count = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (results[i] != kNotDone) continue;
    left[count] = items[i];
    where[count++] = i;
  }
  std::array<int, kMostTogether> got;
  if (way_ == SyncWay::kThreads && count > 1) {
    SyncInThreads(std::span(left.data(), count), std::span(got.data(), count));
  } else {
    for (std::size_t i = 0; i < count; ++i) got[i] = SyncOne(left[i]);
  }
  for (std::size_t i = 0; i < count; ++i) results[where[i]] = got[i];
}
