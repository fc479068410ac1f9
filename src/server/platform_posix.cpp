// The operating system on Linux and macOS.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform.hpp"

extern char** environ;

namespace velmora {

namespace {

std::string errnoText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + std::strerror(err);
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allOf(const std::string& text, bool (*test)(char)) {
  for (char c : text) {
    if (!test(c)) return false;
  }
  return !text.empty();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The temporary files of a save of "config.json" are ".config.json.PID.XXXXXX"
// (the saving process and mkstemp's six letters); builds before the process
// number was added named them ".config.json.XXXXXX".
std::string temporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}

// Whether `fd` and the directory entry at `path` are the same file: the entry
// was neither removed nor replaced since `fd` was opened.
bool isStillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Takes the exclusive lock of `fd` without waiting. False when someone else
// holds it, or when the file system cannot lock (then nobody can judge).
bool lockAtOnce(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

void prepareProcess() {
  ::signal(SIGPIPE, SIG_IGN);
#ifdef __GLIBC__
  // glibc raises its threshold for giving memory straight from the system
  // after each large block is freed, up to 32 MiB; from then on request bodies
  // of a few MiB would stay in the heap of their connection's thread after it
  // ended. A fixed threshold keeps every block from 256 KiB up in its own
  // mapping, returned to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

std::uint64_t raiseOpenFileLimit() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
#ifdef __APPLE__
    // macOS reports an unlimited hard limit but refuses more than OPEN_MAX.
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, OPEN_MAX);
#else
    raised.rlim_cur = limit.rlim_max;
#endif
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string executablePath() {
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return "";
  path.resize(std::strlen(path.c_str()));
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
#else
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : path.string();
#endif
}

void consoleWrite(const std::string& text) {
  writeAll(STDOUT_FILENO, text.data(), text.size());
}

std::string locateChrome() {
  // Chrome and Edge are looked for in Windows install places only.
  return "";
}

std::string openBrowser(const std::string& url) {
#ifdef __APPLE__
  const char* program = "open";
#else
  const char* program = "xdg-open";
#endif
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The browser's own output stays off our console.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::string("exec: \"") + program + "\": " + std::strerror(err);
  // Not waited for by the caller; reaped in the background so it leaves no zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return "";
}

std::string replaceFile(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string base =
      (folder / (temporaryPrefix(target) + std::to_string(::getpid()) + ".XXXXXX")).string();
  // The temporary file is locked from its creation to its rename, which tells
  // a copy of the program starting in this folder that it is no leftover. A
  // start-up cleanup may take the fresh file in the instant before our lock:
  // then it has removed it (or is about to), and another name is tried.
  std::string tmpl;
  int fd = -1;
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    tmpl = base;
    fd = ::mkstemp(tmpl.data());
    if (fd < 0) return errnoText("open", path, errno);
    if (lockAtOnce(fd) ? isStillNamed(fd, tmpl) : errno != EWOULDBLOCK) break;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return errnoText("lock", path, EWOULDBLOCK);

  mode_t mode = 0644;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  auto fail = [&](const std::string& op) {
    int err = errno;
    ::unlink(tmpl.c_str());
    ::close(fd);
    return errnoText(op, path, err);
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod");
  if (!writeAll(fd, bytes.data(), bytes.size())) return fail("write");
  if (::fsync(fd) != 0) return fail("sync");
  // Renamed while still locked; a symbolic link at `path` is replaced, not
  // followed.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename");
  if (::close(fd) != 0) return errnoText("close", path, errno);
  return "";
}

int removeLeftoverTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string prefix = temporaryPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const std::string pid = dot == std::string::npos ? "" : rest.substr(0, dot);
    const std::string letters = dot == std::string::npos ? rest : rest.substr(dot + 1);
    if (letters.size() != 6 || !allOf(letters, isAlnum)) continue;
    if (dot != std::string::npos && (pid.size() > 9 || !allOf(pid, isDigit))) continue;
    const std::string full = (folder / name).string();
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // A save under way holds the lock; a file we could lock belongs to none.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lockAtOnce(fd) &&
        isStillNamed(fd, full) && ::unlink(full.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

PeerState readFromPeer(std::uintptr_t socket, int timeoutMillis, std::string& received,
                       std::size_t room) {
  const int fd = static_cast<int>(socket);
  pollfd watched{fd, static_cast<short>(room > 0 ? POLLIN : 0), 0};
#ifdef POLLRDHUP
  // The end of the peer's sending, seen even behind data we leave unread.
  watched.events |= POLLRDHUP;
#endif
  const int ready = ::poll(&watched, 1, timeoutMillis);
  if (ready < 0) return errno == EINTR ? PeerState::kQuiet : PeerState::kUnknown;
  if (ready == 0) return PeerState::kQuiet;
  if (watched.revents & POLLNVAL) return PeerState::kUnknown;
  if (watched.revents & POLLERR) return PeerState::kGone;
  if (room > 0) {
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
      return PeerState::kSentData;
    }
    if (n == 0) return PeerState::kFinished;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PeerState::kQuiet;
    return PeerState::kGone;  // reset or broken
  }
  if (watched.revents & POLLHUP) return PeerState::kGone;
#ifdef POLLRDHUP
  if (watched.revents & POLLRDHUP) return PeerState::kFinished;
#endif
  return PeerState::kQuiet;
}

bool peerBroke(std::uintptr_t socket, int timeoutMillis) {
  // Asked for nothing, poll reports only a hang-up or an error: the peer's
  // end of sending alone is neither.
  pollfd watched{static_cast<int>(socket), 0, 0};
  const int ready = ::poll(&watched, 1, timeoutMillis);
  return ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool sendToPeer(std::uintptr_t socket, std::string_view bytes) {
  const int fd = static_cast<int>(socket);
#ifdef MSG_NOSIGNAL
  constexpr int kFlags = MSG_NOSIGNAL;
#else
  constexpr int kFlags = 0;
#endif
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), kFlags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void cutConnection(std::uintptr_t socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

bool readWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string startDetachedThread(std::function<void()> body, std::size_t stackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto task = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread;
  int err = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
        (*run)();
        return nullptr;
      },
      task.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return std::strerror(err);
  task.release();
  return "";
}

}  // namespace velmora
