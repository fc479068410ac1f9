#include "connection_watch.hpp"

#include <chrono>

#include "platform.hpp"

namespace velmora {

namespace {

// Most solves end within milliseconds: the socket is looked at only once a
// handler has run this long, so that they pay for nothing but the thread.
constexpr std::chrono::milliseconds kQuietStart{20};
// How long one look waits for the socket; a close is seen at once, this only
// bounds how late the watch notices that the handler has finished.
constexpr int kLookMillis = 25;

}  // namespace

ConnectionWatch::ConnectionWatch(std::uintptr_t socket, std::atomic<bool>& clientGone)
    : thread_([this, socket, &clientGone] { run(socket, clientGone); }) {}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
  thread_.join();
}

void ConnectionWatch::run(std::uintptr_t socket, std::atomic<bool>& clientGone) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishedChanged_.wait_for(lock, kQuietStart, [this] { return finished_; })) return;
  }
  for (;;) {
    switch (lookAtPeer(socket, kLookMillis)) {
      case PeerState::kGone:
        clientGone = true;
        return;
      case PeerState::kSentData:
        // A pipelined request: a close behind it cannot be seen without
        // reading it, so the handler runs to its end.
      case PeerState::kUnknown:
        return;
      case PeerState::kQuiet:
        break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
  }
}

}  // namespace velmora
