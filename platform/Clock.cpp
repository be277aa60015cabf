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
  // To the first instant at which the millisecond count reads ms, not ms whole
  // milliseconds from a count already part gone.
  void SleepUntil(uint32_t ms) override {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto count = duration_cast<milliseconds>(now.time_since_epoch());
    const auto ahead = static_cast<int32_t>(ms - static_cast<uint32_t>(count.count()));
    if (ahead <= 0) return;
    std::this_thread::sleep_until(steady_clock::time_point(count + milliseconds(ahead)));
  }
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
