/*
 * Runs a watcher thread that sleeps until the nearest bound and raises stop flags when it passes.
 * All searches share one flag, which startSearch resets, so they must run one after another.
 */
#include "deadline_watch.hpp"

#include <algorithm>

namespace velmora {

namespace {
// How often the caller's flag is looked at while no bound is near.
constexpr auto kOuterPoll = std::chrono::milliseconds(5);
}  // namespace

DeadlineWatch::DeadlineWatch(const std::atomic<bool>* outer, Clock::duration total)
    : outer_(outer), runEnd_(Clock::now() + total), searchEnd_(runEnd_) {
  watcher_ = std::thread([this] { watch(); });
}

DeadlineWatch::~DeadlineWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the watcher cannot miss it between testing closing_ and going to
    // sleep.
    closing_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

const std::atomic<bool>* DeadlineWatch::startSearch(Clock::duration limit) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    searchEnd_ = std::min(runEnd_, Clock::now() + limit);
    // Copies the run's flag instead of clearing: once the run is over the watcher no longer raises
    // anything.
    searchStop_.store(runStop_.load(), std::memory_order_relaxed);
  }
  wake_.notify_all();
  return &searchStop_;
}

bool DeadlineWatch::runOver() const {
  return runStop_.load() || Clock::now() >= runEnd_ ||
         (outer_ != nullptr && outer_->load(std::memory_order_relaxed));
}

void DeadlineWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    const Clock::time_point now = Clock::now();
    if (now >= runEnd_ || (outer_ != nullptr && outer_->load(std::memory_order_relaxed))) {
      runStop_.store(true);
      searchStop_.store(true);
    }
    if (now >= searchEnd_) searchStop_.store(true);
    if (runStop_.load()) {
      wake_.wait(lock);  // nothing left to watch but the end
      continue;
    }
    Clock::time_point next = runEnd_;
    // A search bound already passed is left out, or the wait would return at once, again and
    // again.
    if (!searchStop_.load()) next = std::min(next, searchEnd_);
    if (outer_ != nullptr) next = std::min(next, now + kOuterPoll);
    wake_.wait_until(lock, next);
  }
}

}  // namespace velmora
