// What the server needs of the operating system, one implementation per
// system: platform_posix.cpp (Linux, macOS) and platform_windows.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// Sets the process up for serving: a write to a closed socket or console
// must fail as an error, not end the process.
void prepareProcess();

// Full path of the running executable, or an empty string when the system
// cannot give it.
std::string executablePath();

// Writes `text` to standard output in one write, so that lines from
// concurrent threads never interleave.
void consoleWrite(const std::string& text);

// The browser candidates, probed in order; the first that exists wins.
// `getenv` returns "" for an unset variable; `exists` answers whether the file
// system has anything at that path. Injected so tests can fake both.
std::string locateChrome(const std::function<std::string(const std::string&)>& getenv,
                         const std::function<bool(const std::string&)>& exists);
// The same with the real environment and file system; always "" off Windows.
std::string locateChrome();

// Starts a browser on `url` without waiting for it. Returns an empty string
// when the process was started, else the error's text.
std::string openBrowser(const std::string& url);

// Replaces the file at `path` with `bytes` as a whole: the bytes go to a
// temporary file in the same folder, are flushed to disk, then renamed over
// `path`, so a crash or a full disk mid-save leaves the old file intact. An
// existing file keeps its permissions; a new one gets mode 0644. Returns an
// empty string on success, else the error's text.
std::string replaceFile(const std::string& path, const std::string& bytes);

// Reads the whole file at `path` into `bytes`. Returns false on any failure
// (missing, a folder, access denied).
bool readWholeFile(const std::string& path, std::string& bytes);

// What a connected socket's peer did, as seen without taking anything from
// the socket: nothing yet, closed the connection (or it broke), or sent more
// data (a pipelined request). kUnknown: the system cannot tell.
enum class PeerState { kQuiet, kGone, kSentData, kUnknown };

// Waits up to `timeoutMillis` for the peer of `socket` (a native socket
// handle) to close or send, then says which. Data is only peeked at.
PeerState lookAtPeer(std::uintptr_t socket, int timeoutMillis);

// Removes what saves interrupted by a crash or a kill left beside `path`: the
// temporary files replaceFile() names after it, only those, and only those of
// processes that no longer run. Returns how many were removed.
int removeLeftoverTemporaries(const std::string& path);

// A system message fetched with its placeholders left in ("Bad EXE format for
// %1."), made plain: %1 to %99 (with any !format! after them) become
// `subject`, %n %r %t a space, %0 ends the text, and %% %. %! their character.
std::string fillMessageInserts(std::string_view message, std::string_view subject);

// Starts a thread running `body` with a stack of `stackBytes`, detached.
// Returns an empty string on success, else the error's text.
std::string startDetachedThread(std::function<void()> body, std::size_t stackBytes);

}  // namespace velmora
