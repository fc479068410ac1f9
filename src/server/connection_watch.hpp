// While a long handler runs (a solve), a second thread watches the request's
// connection: when the client closes it, `clientGone` is raised, the handler
// stops its search, and no answer is written.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velmora {

class ConnectionWatch {
 public:
  // Watches the socket `socket` (its native handle) from now on.
  ConnectionWatch(std::uintptr_t socket, std::atomic<bool>& clientGone);
  // Stops watching; returns once the watching thread has ended.
  ~ConnectionWatch();

  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

 private:
  void run(std::uintptr_t socket, std::atomic<bool>& clientGone);

  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace velmora
