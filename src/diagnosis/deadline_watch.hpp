// Time bounds for a run of several searches: one deadline for the whole run,
// a shorter one for each search in it, and a flag of the caller's (the client
// went away) that ends both. The searches read a stop flag every few thousand
// nodes; a watcher thread raises that flag when a bound passes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora {

class DeadlineWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // `outer` may be null. The run ends `total` from now.
  DeadlineWatch(const std::atomic<bool>* outer, Clock::duration total);
  ~DeadlineWatch();
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // Starts one search bounded by `limit` (and by the run's end): returns the
  // flag to hand it, lowered now and raised when either bound passes.
  const std::atomic<bool>* startSearch(Clock::duration limit);
  // The run's end has passed, or the caller's flag is raised.
  bool runOver() const;

 private:
  void watch();

  const std::atomic<bool>* outer_;
  const Clock::time_point runEnd_;
  std::atomic<bool> searchStop_{false};
  std::atomic<bool> runStop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point searchEnd_;
  bool closing_ = false;
  std::thread watcher_;
};

}  // namespace velmora
