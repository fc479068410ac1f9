// What the server needs of the operating system, one implementation per
// system: platform_posix.cpp (Linux, macOS) and platform_windows.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// Sets the process up for serving: a write to a closed socket or console
// must fail as an error, not end the process; large buffers (request bodies,
// answers) go back to the system when freed, so that memory falls back once
// big uploads end.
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
// existing file keeps its permissions; a new one gets mode 0644. A symbolic
// link at `path` is replaced by the file, never followed. Returns an
// empty string on success, else the error's text.
std::string replaceFile(const std::string& path, const std::string& bytes);

// Reads the whole file at `path` into `bytes`. Returns false on any failure
// (missing, a folder, a symbolic link, access denied): a link could lead the
// server to read any file the user may read.
bool readWholeFile(const std::string& path, std::string& bytes);

// What a connected socket's peer did: nothing yet, sent data, finished
// sending (it closed the connection, or only shut down its sending side and
// still waits for an answer: the two look alike until we send it something),
// or broke the connection (a reset). kUnknown: the system cannot tell.
enum class PeerState { kQuiet, kSentData, kFinished, kGone, kUnknown };

// Waits up to `timeoutMillis` for the peer of `socket` (a native socket
// handle) to send, finish or break. What it sent is taken from the socket
// and appended to `received`, at most `room` bytes; with no room left, data
// stays on the socket and only the end of sending or a break is reported
// (where the system can see those behind waiting data).
PeerState readFromPeer(std::uintptr_t socket, int timeoutMillis, std::string& received,
                       std::size_t room);

// Once the peer has finished sending: waits up to `timeoutMillis` for the
// connection to break, as it does when data reaches a peer that has closed
// its socket. True when it broke.
bool peerBroke(std::uintptr_t socket, int timeoutMillis);

// Sends all of `bytes` on `socket`; false when the connection is broken.
bool sendToPeer(std::uintptr_t socket, std::string_view bytes);

// Ends both directions of `socket` from another thread: a read blocked on it
// returns at once. The socket stays open for its owner to close.
void cutConnection(std::uintptr_t socket);

// Raises the process's limit of open files (sockets included) to the most
// the system allows, so that many connections cannot stop the server from
// accepting. Returns the limit now in force, or 0 where the system keeps no
// such limit on sockets (Windows).
std::uint64_t raiseOpenFileLimit();

// Removes what saves interrupted by a crash or a kill left beside `path`: the
// temporary files replaceFile() names after it, only those, and only those
// no save holds: a save keeps its temporary file locked from its creation to
// its rename, so a file whose lock can be taken belongs to no running save,
// whatever process (or container) made it. Returns how many were removed.
int removeLeftoverTemporaries(const std::string& path);

// A system message fetched with its placeholders left in ("Bad EXE format for
// %1."), made plain: %1 to %99 (with any !format! after them) become
// `subject`, %n %r %t a space, %0 ends the text, and %% %. %! their character.
std::string fillMessageInserts(std::string_view message, std::string_view subject);

// Starts a thread running `body` with a stack of `stackBytes`, detached.
// Returns an empty string on success, else the error's text.
std::string startDetachedThread(std::function<void()> body, std::size_t stackBytes);

}  // namespace velmora
