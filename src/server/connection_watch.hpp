// While a long handler runs (a solve), a second thread watches the request's
// connection: when the client closes it, `clientGone` is raised, the handler
// stops its search, and no answer is written. Whatever the client sends
// meanwhile (a pipelined request, stray bytes) is read and kept for after the
// answer, so that a close behind it is still seen.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

class ConnectionWatch {
 public:
  // Watches the socket `socket` (its native handle) from now on; the first
  // look is taken before the constructor returns, so that a client already
  // gone is known before any work starts. `interimAllowed`: the client speaks
  // HTTP/1.1 and may be sent an interim answer (see run()). Bytes the client
  // sends are appended to `received`.
  ConnectionWatch(std::uintptr_t socket, bool interimAllowed, std::string& received,
                  std::atomic<bool>& clientGone);
  // Stops watching; returns once the watching thread has ended.
  ~ConnectionWatch();

  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

 private:
  // One look at the socket, waiting up to `timeoutMillis`; false once the
  // client is known to be gone.
  bool look(int timeoutMillis);
  void run();

  std::uintptr_t socket_;
  bool interimAllowed_;
  std::string& received_;
  std::atomic<bool>& clientGone_;
  bool finishedSending_ = false;
  std::chrono::steady_clock::time_point nextInterim_;

  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace velmora
