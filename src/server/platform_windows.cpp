// The operating system on Windows. Every text we hold is UTF-8; every call to
// the system goes through its wide-character (W) API, so that a folder such as
// "C:\Users\Hélène\Bureau" works whatever the machine's code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform.hpp"
#include "wide_text.hpp"

namespace velmora {

namespace {

// The system's own wording of `err` ("Access is denied"), in the user's
// language, without the line break and the full stop the system ends it with:
// the console lines add their own punctuation after it. Some texts hold
// placeholders ("Bad EXE format for %1"): they are fetched unfilled and
// `subject`, the file or program concerned, is put in their place.
std::string errorText(DWORD err, const std::string& subject = std::string()) {
  wchar_t* buffer = nullptr;
  DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                  FORMAT_MESSAGE_IGNORE_INSERTS,
                              nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide;
  if (size > 0 && buffer != nullptr) wide.assign(buffer, size);
  if (buffer != nullptr) LocalFree(buffer);
  std::string text = fillMessageInserts(narrow(wide), subject);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(err);
  return text;
}

std::string errorText(const std::string& op, const std::string& path, DWORD err) {
  return op + " " + path + ": " + errorText(err, path);
}

// Another process holding the file for a moment: a second copy of the
// program saving or reading in the same folder, an indexer, an antivirus.
bool isPassingConflict(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

// Runs `attempt` until it succeeds, fails otherwise than by a passing
// conflict, or about a second has gone; returns its last error (0: success).
template <typename Attempt>
DWORD retryWhileHeld(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const DWORD err = attempt();
    if (err == 0 || !isPassingConflict(err) || std::chrono::steady_clock::now() >= deadline) {
      return err;
    }
    Sleep(15);
  }
}

std::wstring temporaryPrefix(const std::filesystem::path& target) {
  return L"." + target.filename().wstring() + L".";
}

bool isDigits(const std::wstring& text) {
  if (text.empty() || text.size() > 10) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Takes the exclusive lock of the whole file `file` without waiting; false
// when another handle holds it.
bool lockAtOnce(HANDLE file) {
  OVERLAPPED whole{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole) != 0;
}

bool writeAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// One argument of a command line, quoted so that the started program's
// CommandLineToArgvW-style parsing gives it back unchanged.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless they precede a quote.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// Starts `program` with `args`, not waited for. An empty `program` path means
// "look args[0] up the way the system finds commands". The child gets no
// console and none of our handles, so our console stays ours alone.
std::string startProcess(const std::wstring& program, const std::wstring& name,
                         const std::wstring args[], std::size_t count) {
  std::wstring commandLine;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) commandLine.push_back(L' ');
    commandLine += quoteArgument(args[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), commandLine.data(), nullptr,
                      nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
    return "exec: \"" + narrow(name) + "\": " + errorText(GetLastError(), narrow(name));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return "";
}

}  // namespace

void prepareProcess() {
  // Writes to a closed socket or console already fail as errors on Windows.
  // Probing a browser path on an empty drive (an unset ProgramFiles gives a
  // path on the current drive) must fail quietly, not open a system dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::string executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) {
      path.resize(size);
      return narrow(path);
    }
    // Truncated: long paths reach 32,767 characters.
    if (path.size() >= 65536) return "";
    path.resize(path.size() * 2);
  }
}

void consoleWrite(const std::string& text) {
  static std::mutex consoleMutex;
  std::lock_guard<std::mutex> lock(consoleMutex);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    // A real console shows UTF-16 text correctly whatever its code page.
    const std::wstring wide = widen(text);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // A pipe or a file gets our UTF-8 bytes as they are.
  writeAll(out, text.data(), text.size());
}

std::string locateChrome() {
  auto getenv = [](const std::string& name) {
    const std::wstring wideName = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
      DWORD size = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                           static_cast<DWORD>(value.size()));
      if (size == 0) return std::string();  // unset, or set to nothing
      if (size < value.size()) {
        value.resize(size);
        return narrow(value);
      }
      value.resize(size);  // too small: `size` counts the terminating null
    }
  };
  auto exists = [](const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  return locateChrome(getenv, exists);
}

std::string openBrowser(const std::string& url) {
  const std::string chrome = locateChrome();
  if (!chrome.empty()) {
    const std::wstring program = widen(chrome);
    const std::wstring args[] = {program, L"--app=" + widen(url)};
    return startProcess(program, program, args, 2);
  }
  // rundll32 is taken from the system folder by its full path: a search by
  // name would look in velmora.exe's own folder first (often Downloads), where
  // any file named rundll32.exe would run instead.
  std::wstring systemDir(MAX_PATH, L'\0');
  UINT size = GetSystemDirectoryW(systemDir.data(), static_cast<UINT>(systemDir.size()));
  if (size == 0 || size >= systemDir.size()) {
    return "exec: \"rundll32\": " + errorText(GetLastError());
  }
  systemDir.resize(size);
  const std::wstring program = systemDir + L"\\rundll32.exe";
  const std::wstring args[] = {L"rundll32", L"url.dll,FileProtocolHandler", widen(url)};
  return startProcess(program, L"rundll32", args, 3);
}

std::string replaceFile(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  const std::wstring target = widen(path);
  // A read-only file stays as the user set it: the save is refused before
  // anything is written, on every file system (some would let the rename
  // below replace a read-only file).
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return errorText("open", path, ERROR_ACCESS_DENIED);
  }
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = L".";
  // Named after the saving process, so that names never clash; the file is
  // locked from its creation to its rename, which tells a copy of the program
  // starting in this folder that it is no leftover. It is shared for deleting
  // only, so that the rename below works while it is open, and nobody else can
  // open it to read or lock it meanwhile.
  const std::wstring prefix = temporaryPrefix(fs::path(target));

  // A fresh name in the same folder, so the rename below stays on one volume.
  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (folder / (prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter++) + L".tmp"))
               .wstring();
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return errorText("open", path, GetLastError());

  auto fail = [&](const std::string& op, DWORD err) {
    DeleteFileW(temp.c_str());
    CloseHandle(file);
    return errorText(op, path, err);
  };
  if (!lockAtOnce(file)) return fail("lock", GetLastError());
  if (!writeAll(file, bytes.data(), bytes.size())) return fail("write", GetLastError());
  if (!FlushFileBuffers(file)) return fail("sync", GetLastError());
  // config.json may be held for an instant by another process (another copy
  // of the program reading or replacing it): the rename is tried again.
  const DWORD renameErr = retryWhileHeld([&]() -> DWORD {
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    return GetLastError();
  });
  if (renameErr != 0) return fail("rename", renameErr);
  if (!CloseHandle(file)) return errorText("close", path, GetLastError());
  return "";
}

int removeLeftoverTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(widen(path));
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = L".";
  const std::wstring prefix = temporaryPrefix(target);
  const std::wstring suffix = L".tmp";
  int removed = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder / (prefix + L"*" + suffix)).wstring().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    // ".config.json.PID-COUNTER.tmp", a plain file.
    const std::wstring name = found.cFileName;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::wstring middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = middle.find(L'-');
    if (dash == std::wstring::npos || !isDigits(middle.substr(0, dash)) ||
        !isDigits(middle.substr(dash + 1))) {
      continue;
    }
    // A save under way keeps its file open, unshared for reading, and locked;
    // a file we can open and lock belongs to none. It is deleted through our
    // handle, while locked.
    HANDLE file = CreateFileW((folder / name).wstring().c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    if (lockAtOnce(file) &&
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) {
      ++removed;
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

PeerState readFromPeer(std::uintptr_t socket, int timeoutMillis, std::string& received,
                       std::size_t room) {
  const SOCKET handle = static_cast<SOCKET>(socket);
  if (room == 0) {
    // Data waits unread: its end cannot be seen behind it, a reset can.
    return peerBroke(socket, timeoutMillis) ? PeerState::kGone : PeerState::kQuiet;
  }
  WSAPOLLFD watched{};
  watched.fd = handle;
  watched.events = POLLRDNORM;
  const int ready = WSAPoll(&watched, 1, timeoutMillis);
  if (ready == SOCKET_ERROR) return PeerState::kUnknown;
  if (ready == 0) return PeerState::kQuiet;
  if (watched.revents & POLLNVAL) return PeerState::kUnknown;
  char buffer[65536];
  const int n = recv(handle, buffer, static_cast<int>(std::min(room, sizeof buffer)), 0);
  if (n > 0) {
    received.append(buffer, static_cast<std::size_t>(n));
    return PeerState::kSentData;
  }
  if (n == 0) return PeerState::kFinished;
  const int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK || err == WSAEINTR) return PeerState::kQuiet;
  return PeerState::kGone;  // reset or broken
}

bool peerBroke(std::uintptr_t socket, int timeoutMillis) {
  // After the end of the peer's sending the socket reads as ended (0) until
  // a reset arrives, then as an error; SO_ERROR holds the reset too.
  const SOCKET handle = static_cast<SOCKET>(socket);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    int error = 0;
    int size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
        error != 0) {
      return true;
    }
    char byte;
    if (recv(handle, &byte, 1, MSG_PEEK) < 0 && WSAGetLastError() != WSAEWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(5);
  }
}

bool sendToPeer(std::uintptr_t socket, std::string_view bytes) {
  const SOCKET handle = static_cast<SOCKET>(socket);
  while (!bytes.empty()) {
    const int n = send(handle, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n == SOCKET_ERROR) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void cutConnection(std::uintptr_t socket) {
  const SOCKET handle = static_cast<SOCKET>(socket);
  shutdown(handle, SD_BOTH);
  // A receive already waiting is not always woken by the shutdown: cancel it.
  CancelIoEx(reinterpret_cast<HANDLE>(handle), nullptr);
}

std::uint64_t raiseOpenFileLimit() {
  // Sockets are handles, bounded only by memory: there is no limit to raise.
  return 0;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // A folder, or a symbolic link (a reparse point), which is never followed.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return false;
  }
  // Shared for writing and deleting too, so that a reader never blocks the
  // rename of a save; a save replacing the file at this instant may still
  // hold it for a moment, and the open is then tried again.
  HANDLE file = INVALID_HANDLE_VALUE;
  retryWhileHeld([&]() -> DWORD {
    file = CreateFileW(wide.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  });
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(file);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      CloseHandle(file);
      return false;
    }
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  CloseHandle(file);
  return true;
}

std::string startDetachedThread(std::function<void()> body, std::size_t stackBytes) {
  auto task = std::make_unique<std::function<void()>>(std::move(body));
  // The stack size is reserved address space, committed only as it is used,
  // so many connections with a deep stack each cost little memory.
  HANDLE thread = CreateThread(
      nullptr, stackBytes,
      [](void* arg) -> DWORD {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
        (*run)();
        return 0;
      },
      task.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return errorText(GetLastError());
  task.release();
  CloseHandle(thread);
  return "";
}

}  // namespace velmora
