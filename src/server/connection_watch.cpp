#include "connection_watch.hpp"

#include <string_view>

#include "platform.hpp"

namespace velmora {

namespace {

// Most solves end within milliseconds: after its first look, the watch looks
// again only once a handler has run this long.
constexpr std::chrono::milliseconds kQuietStart{20};
// How long one look waits for the socket; a close is seen at once, this only
// bounds how late the watch notices that the handler has finished.
constexpr int kLookMillis = 25;
// How long a look waits for a reset after an interim answer; on loopback it
// comes back at once.
constexpr int kResetMillis = 10;
// What the watch keeps of bytes sent during a request; beyond it data stays
// on the socket, and a close behind it is seen where the system reports the
// end of sending behind unread data (Linux).
constexpr std::size_t kMaxKeptBytes = 1024 * 1024;
// A client that has finished sending has either closed its socket or only
// shut down its sending side to wait for the answer (nc -N, some libraries);
// the two look alike until data reaches them: a closed socket answers it
// with a reset. So such a client is sent an interim answer, which HTTP/1.1
// clients read past, now and then while the handler runs.
constexpr std::string_view kInterimAnswer = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::chrono::seconds kInterimEvery{1};

}  // namespace

ConnectionWatch::ConnectionWatch(std::uintptr_t socket, bool interimAllowed,
                                 std::string& received, std::atomic<bool>& clientGone)
    : socket_(socket),
      interimAllowed_(interimAllowed),
      received_(received),
      clientGone_(clientGone) {
  if (!look(0)) return;
  thread_ = std::thread([this] { run(); });
}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ConnectionWatch::look(int timeoutMillis) {
  if (!finishedSending_) {
    const std::size_t room =
        received_.size() < kMaxKeptBytes ? kMaxKeptBytes - received_.size() : 0;
    switch (readFromPeer(socket_, timeoutMillis, received_, room)) {
      case PeerState::kQuiet:
      case PeerState::kSentData:
        return true;
      case PeerState::kUnknown:
        return false;  // the system cannot watch this socket: the handler runs on
      case PeerState::kGone:
        clientGone_ = true;
        return false;
      case PeerState::kFinished:
        if (!interimAllowed_) {
          // An HTTP/1.0 client may not be sent an interim answer: its end of
          // sending is taken for leaving.
          clientGone_ = true;
          return false;
        }
        finishedSending_ = true;
        nextInterim_ = std::chrono::steady_clock::now();
        break;
    }
  }
  if (std::chrono::steady_clock::now() >= nextInterim_) {
    // In two writes: a reset provoked by the first makes the second fail,
    // which every system reports, even where the reset itself is not seen.
    const std::size_t split = kInterimAnswer.size() - 2;
    if (!sendToPeer(socket_, kInterimAnswer.substr(0, split)) ||
        peerBroke(socket_, kResetMillis) || !sendToPeer(socket_, kInterimAnswer.substr(split))) {
      clientGone_ = true;
      return false;
    }
    nextInterim_ = std::chrono::steady_clock::now() + kInterimEvery;
  }
  if (peerBroke(socket_, timeoutMillis)) {
    clientGone_ = true;
    return false;
  }
  return true;
}

void ConnectionWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finishedChanged_.wait_for(lock, kQuietStart, [this] { return finished_; })) return;
  while (!finished_) {
    lock.unlock();
    const bool watching = look(kLookMillis);
    lock.lock();
    if (!watching) return;
  }
}

}  // namespace velmora
