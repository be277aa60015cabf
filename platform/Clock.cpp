#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace vek {
namespace {

class TSystemClock : public TClock {
 public:
  uint32_t Milliseconds() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TSystemClock systemClock;
std::atomic<TClock*> current{nullptr};

}  // namespace

TClock& Clock() {
  TClock* c = current.load();
  return c ? *c : systemClock;
}

void SetClock(TClock* clock) {
  current.store(clock);
}

}  // namespace vek
