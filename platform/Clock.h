// The millisecond clock of the multimedia timer (32 bits, wrapping) and Sleep.
// Tests put a clock of their own in place so that timing is deterministic.
#pragma once
#include <atomic>
#include <cstdint>

namespace vek {

class TClock {
 public:
  virtual ~TClock() = default;
  virtual uint32_t Milliseconds() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Sleeps until Milliseconds() reaches the given value (32-bit wrap included); at once
  // when it has. The system clock wakes within a fraction of a millisecond of it.
  virtual void SleepUntil(uint32_t ms) {
    const auto ahead = static_cast<int32_t>(ms - Milliseconds());
    if (ahead > 0) Sleep(static_cast<uint32_t>(ahead));
  }
};

// A clock that moves only when told to; Sleep moves it at once.
class TManualClock : public TClock {
 public:
  explicit TManualClock(uint32_t start = 0) : now_(start) {}
  uint32_t Milliseconds() override { return now_.load(); }
  void Sleep(uint32_t ms) override { now_ += ms; }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }

 private:
  std::atomic<uint32_t> now_;
};

// The clock in use; the system's own unless SetClock gave another (null restores it).
TClock& Clock();
void SetClock(TClock* clock);

inline uint32_t TimeGetTime() {
  return Clock().Milliseconds();
}
inline void Sleep(uint32_t ms) {
  Clock().Sleep(ms);
}
inline void SleepUntil(uint32_t ms) {
  Clock().SleepUntil(ms);
}

}  // namespace vek
