#pragma once

#include <array>
#include <cstddef>

#include "output/response_file.h"
#include "output/stored_message.h"
#include "platform/platform.h"

// A response whose stored message waits in the writer's batch: open, and
// under its lease where it has one, until the message is in place.
struct HeldResponse {
  ResponseFile response;
  bool leased = false;
  ConvertedResponse done;
};

// The responses of the batch, in the order of its messages; whatever is
// still held when the run ends is let go, and stays for the next run.
class HeldResponses {
 public:
  explicit HeldResponses(Platform& platform) : platform_(platform) {}
  HeldResponses(const HeldResponses&) = delete;
  HeldResponses& operator=(const HeldResponses&) = delete;
  ~HeldResponses() {
    for (std::size_t i = 0; i < count_; ++i) (void)platform_.Close(held_[i].response.handle);
  }

  // Takes the open response of the batch's next message.
  void Hold(const HeldResponse& held) { held_[count_++] = held; }
  std::size_t Count() const { return count_; }
  const HeldResponse& operator[](std::size_t index) const { return held_[index]; }
  // Every one has been closed.
  void Forget() { count_ = 0; }

 private:
  Platform& platform_;
  std::array<HeldResponse, StoredMessageWriter::kBatchSize> held_{};
  std::size_t count_ = 0;
};
