// The Windows system layer on real files, in a folder named with accents
// ("...\Hélène\Bureau"), as on a French teacher's laptop. Some tests start a
// copy of this very program in that folder: given one of the child arguments
// below, it plays the started process instead of running the tests.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config_store.hpp"
#include "json_read.hpp"
#include "platform.hpp"
#include "wide_text.hpp"

namespace fs = std::filesystem;

using velmora::narrow;
using velmora::widen;

namespace {

constexpr char kSaveConfigChild[] = "--child-save-config";
constexpr char kExitChild[] = "--child-exit";
constexpr char kSaveManyChild[] = "--child-save-many";

std::string utf8(const fs::path& path) { return narrow(path.wstring()); }

std::wstring ownExecutable() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// Every entry of `folder`, by name.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a copy of this program placed at `exe` with `argument`, up to its end.
DWORD runChild(const fs::path& exe, const std::wstring& argument) {
  std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return 1000 + GetLastError();
  }
  DWORD code = 999;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The number of a process of ours that has ended.
DWORD endedProcessId() {
  std::wstring commandLine = L"\"" + ownExecutable() + L"\" " + widen(kExitChild);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(ownExecutable().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return 0;
  }
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

// Holds `path` open with no sharing at all, as another program might, for
// `millis`, on a thread of its own.
std::thread holdFile(const std::string& path, int millis) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return std::thread([file, millis] {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    CloseHandle(file);
  });
}

// Child: saves a request whose one teacher is named after the path the
// system gives for this executable, so the parent sees both where
// config.json landed and what executablePath() answered.
int saveConfigChild() {
  velmora::InputData input;
  input.Teachers = std::vector<velmora::TeacherConfig>{{}};
  (*input.Teachers)[0].Name = velmora::executablePath();
  velmora::saveConfig(input);
  return 0;
}

// Child: saves config.json beside itself 100 times; answers how many failed.
int saveManyChild() {
  const std::string config = utf8(fs::path(ownExecutable()).parent_path() / L"config.json");
  const std::string bytes(64 * 1024, 'x');
  int failed = 0;
  for (int i = 0; i < 100; ++i) {
    if (!velmora::replaceFile(config, bytes).empty()) ++failed;
  }
  return failed;
}

// Child started as a browser: writes its arguments, one a line, to
// "arguments.txt" beside itself.
int browserChild() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string lines;
  for (int i = 1; i < argc; ++i) lines += narrow(argv[i]) + "\n";
  LocalFree(argv);
  const fs::path exe = fs::path(ownExecutable());
  return velmora::replaceFile(utf8(exe.parent_path() / L"arguments.txt"), lines).empty() ? 0 : 1;
}

// A fresh folder "...\velmora-<pid>\Hélène\Bureau" under the temporary folder,
// removed with everything in it at the end of each test.
class AccentedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    DWORD size = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(size, 0u);
    root_ = fs::path(std::wstring(temp, size)) /
            (L"velmora-" + std::to_wstring(GetCurrentProcessId()));
    folder_ = root_ / L"H\u00e9l\u00e8ne" / L"Bureau";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string path(const wchar_t* name) const { return utf8(folder_ / name); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(AccentedFolder, ConfigLandsBesideTheExecutable) {
  const fs::path exe = folder_ / L"velmora.exe";
  ASSERT_TRUE(CopyFileW(ownExecutable().c_str(), exe.wstring().c_str(), FALSE));
  ASSERT_EQ(runChild(exe, widen(kSaveConfigChild)), 0u);

  std::string bytes;
  ASSERT_TRUE(velmora::readWholeFile(path(L"config.json"), bytes))
      << "no config.json in " << utf8(folder_);
  velmora::InputData saved;
  std::string fault;
  ASSERT_TRUE(velmora::readInputData(bytes, saved, fault)) << fault;
  ASSERT_TRUE(saved.Teachers && saved.Teachers->size() == 1);
  EXPECT_EQ((*saved.Teachers)[0].Name, utf8(exe));
  // The save leaves no temporary file behind.
  EXPECT_EQ(listing(folder_), (std::vector<std::string>{"config.json", "velmora.exe"}));
}

TEST_F(AccentedFolder, ReplaceFileWritesWholeFilesAndKeepsTheOldOneOnFailure) {
  const std::string config = path(L"config.json");
  std::string bytes;

  EXPECT_EQ(velmora::replaceFile(config, "first, a longer content"), "");
  ASSERT_TRUE(velmora::readWholeFile(config, bytes));
  EXPECT_EQ(bytes, "first, a longer content");
  EXPECT_EQ(GetFileAttributesW(widen(config).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

  EXPECT_EQ(velmora::replaceFile(config, "second"), "");
  ASSERT_TRUE(velmora::readWholeFile(config, bytes));
  EXPECT_EQ(bytes, "second");

  // A read-only file is the user's choice: the save is refused, the file kept.
  ASSERT_TRUE(SetFileAttributesW(widen(config).c_str(), FILE_ATTRIBUTE_READONLY));
  std::string err = velmora::replaceFile(config, "third");
  SetFileAttributesW(widen(config).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(err.rfind("open " + config + ": ", 0), 0u) << err;
  ASSERT_TRUE(velmora::readWholeFile(config, bytes));
  EXPECT_EQ(bytes, "second");

  // A folder where the file should be.
  const std::string folderInTheWay = path(L"dossier.json");
  fs::create_directory(folder_ / L"dossier.json");
  err = velmora::replaceFile(folderInTheWay, "x");
  EXPECT_EQ(err.rfind("rename " + folderInTheWay + ": ", 0), 0u) << err;
  EXPECT_TRUE(fs::is_directory(folder_ / L"dossier.json"));

  EXPECT_EQ(listing(folder_), (std::vector<std::string>{"config.json", "dossier.json"}));

  // A missing folder fails at the first step, with the system's own words
  // and no line break at the end.
  const std::string nowhere = path(L"absent\\config.json");
  err = velmora::replaceFile(nowhere, "x");
  EXPECT_EQ(err.rfind("open " + nowhere + ": ", 0), 0u) << err;
  EXPECT_GT(err.size(), ("open " + nowhere + ": ").size());
  EXPECT_NE(err.back(), '\n');
  EXPECT_NE(err.back(), '\r');
}

TEST_F(AccentedFolder, SavesAndReadsWaitForAFileHeldForAMoment) {
  const std::string config = path(L"config.json");
  ASSERT_EQ(velmora::replaceFile(config, "old"), "");
  std::string bytes;

  std::thread held = holdFile(config, 300);
  EXPECT_EQ(velmora::replaceFile(config, "new"), "");
  held.join();
  ASSERT_TRUE(velmora::readWholeFile(config, bytes));
  EXPECT_EQ(bytes, "new");

  held = holdFile(config, 300);
  bytes.clear();
  EXPECT_TRUE(velmora::readWholeFile(config, bytes));
  EXPECT_EQ(bytes, "new");
  held.join();

  // Held for longer than the retries last: reported, in plain words, and
  // the temporary file is gone.
  held = holdFile(config, 3000);
  const std::string err = velmora::replaceFile(config, "newer");
  held.join();
  EXPECT_EQ(err.rfind("rename " + config + ": ", 0), 0u) << err;
  EXPECT_EQ(err.find('%'), std::string::npos) << err;
  EXPECT_EQ(listing(folder_), std::vector<std::string>{"config.json"});
}

TEST_F(AccentedFolder, LeftoverTemporariesThatNoSaveHoldsAreRemoved) {
  const std::string ended = std::to_string(endedProcessId());
  ASSERT_NE(ended, "0");
  const std::string own = std::to_string(GetCurrentProcessId());
  const std::vector<std::string> removed = {".config.json." + ended + "-0.tmp",
                                            ".config.json." + ended + "-17.tmp",
                                            // the process number says nothing
                                            ".config.json." + own + "-0.tmp"};
  const std::string held = ".config.json." + own + "-1.tmp";
  std::vector<std::string> kept = {
      "config.json",
      ".config.json." + ended + "-x.tmp",
      ".config.json." + ended + ".tmp",
      ".config.json." + ended + "-0.tmp.bak",
      "config.json." + ended + "-0.tmp",
      ".autre.json." + ended + "-0.tmp",
  };
  for (const auto& name : removed) ASSERT_EQ(velmora::replaceFile(utf8(folder_ / widen(name)), "{}"), "");
  for (const auto& name : kept) ASSERT_EQ(velmora::replaceFile(utf8(folder_ / widen(name)), "{}"), "");
  fs::create_directory(folder_ / widen(".config.json." + ended + "-1.tmp"));
  kept.push_back(".config.json." + ended + "-1.tmp");
  // A save under way: its file open as a save opens it, and locked.
  HANDLE saving = CreateFileW((folder_ / widen(held)).wstring().c_str(), GENERIC_WRITE,
                              FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(saving, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(saving, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  kept.push_back(held);

  EXPECT_EQ(velmora::removeLeftoverTemporaries(path(L"config.json")), 3);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listing(folder_), kept);
  CloseHandle(saving);
  EXPECT_EQ(velmora::removeLeftoverTemporaries(path(L"config.json")), 1);
}

// Another copy of the program starts, and cleans, while a process saves
// over and over: no save is lost.
TEST_F(AccentedFolder, ASaveInAnotherProcessIsNeverRemoved) {
  const fs::path exe = folder_ / L"copie.exe";
  ASSERT_TRUE(fs::copy_file(ownExecutable(), exe));
  std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + widen(kSaveManyChild);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(exe.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &process));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < end) {
    velmora::removeLeftoverTemporaries(path(L"config.json"));
  }
  DWORD failed = 999;
  WaitForSingleObject(process.hProcess, 60000);
  GetExitCodeProcess(process.hProcess, &failed);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(fs::file_size(folder_ / L"config.json"), 64u * 1024);
}

TEST_F(AccentedFolder, ReadWholeFile) {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(velmora::replaceFile(path(L"gros.bin"), big), "");
  fs::create_directory(folder_ / L"dossier");

  std::string bytes = "stale";
  EXPECT_TRUE(velmora::readWholeFile(path(L"gros.bin"), bytes));
  EXPECT_EQ(bytes, big);
  EXPECT_FALSE(velmora::readWholeFile(path(L"absent.json"), bytes));
  EXPECT_FALSE(velmora::readWholeFile(path(L"dossier"), bytes));
}

// Sets the three variables the browser search reads for the test's length,
// then puts the old values back.
class BrowserPlaces : public AccentedFolder {
 protected:
  void SetUp() override {
    AccentedFolder::SetUp();
    for (const wchar_t* name : kNames) {
      wchar_t value[32768];
      DWORD size = GetEnvironmentVariableW(name, value, 32768);
      saved_.push_back({name, size > 0 ? std::wstring(value, size) : std::wstring(), size > 0});
    }
    set(L"ProgramFiles", folder_ / L"Programmes");
    set(L"ProgramFiles(x86)", folder_ / L"Programmes (x86)");
    set(L"LocalAppData", folder_ / L"Local");
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      SetEnvironmentVariableW(s.name.c_str(), s.present ? s.value.c_str() : nullptr);
    }
    AccentedFolder::TearDown();
  }

  static void set(const wchar_t* name, const fs::path& value) {
    SetEnvironmentVariableW(name, value.wstring().c_str());
  }
  // Puts `what` (a copy of this program, or a folder) at `base` + `suffix`.
  static fs::path install(const fs::path& base, const wchar_t* suffix, bool asFolder) {
    fs::path place(base.wstring() + suffix);
    fs::create_directories(asFolder ? place : place.parent_path());
    if (!asFolder) CopyFileW(ownExecutable().c_str(), place.wstring().c_str(), FALSE);
    return place;
  }

  static constexpr const wchar_t* kNames[] = {L"ProgramFiles", L"ProgramFiles(x86)",
                                              L"LocalAppData"};
  static constexpr const wchar_t* kChrome = L"\\Google\\Chrome\\Application\\chrome.exe";
  static constexpr const wchar_t* kEdge = L"\\Microsoft\\Edge\\Application\\msedge.exe";
  struct Saved {
    std::wstring name;
    std::wstring value;
    bool present;
  };
  std::vector<Saved> saved_;
};

TEST_F(BrowserPlaces, LocateChromeReadsTheRealEnvironmentAndFileSystem) {
  EXPECT_EQ(velmora::locateChrome(), "");

  // A folder counts as found, like a file.
  const fs::path edge = install(folder_ / L"Programmes", kEdge, true);
  EXPECT_EQ(velmora::locateChrome(), utf8(edge));

  const fs::path chrome = install(folder_ / L"Local", kChrome, false);
  EXPECT_EQ(velmora::locateChrome(), utf8(chrome));

  // Variable names are matched without regard to case.
  set(L"LOCALAPPDATA", folder_ / L"ailleurs");
  EXPECT_EQ(velmora::locateChrome(), utf8(edge));
}

TEST_F(BrowserPlaces, OpenBrowserStartsChromeInApplicationMode) {
  const fs::path chrome = install(folder_ / L"Programmes", kChrome, false);
  EXPECT_EQ(velmora::openBrowser("http://127.0.0.1:4321"), "");

  // The browser is not waited for: look for what it wrote.
  const std::string written = utf8(chrome.parent_path() / L"arguments.txt");
  std::string arguments;
  for (int i = 0; i < 600 && !velmora::readWholeFile(written, arguments); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(arguments, "--app=http://127.0.0.1:4321\n");
}

TEST_F(BrowserPlaces, OpenBrowserReportsAProgramThatCannotStart) {
  const fs::path chrome = install(folder_ / L"Programmes", kChrome, true);
  const std::string err = velmora::openBrowser("http://127.0.0.1:4321");
  EXPECT_EQ(err.rfind("exec: \"" + utf8(chrome) + "\": ", 0), 0u) << err;

  // A file that is no program: the system's text ("Bad EXE format for %1")
  // names it instead of keeping its placeholder.
  fs::remove(chrome);
  ASSERT_EQ(velmora::replaceFile(utf8(chrome), "not a program"), "");
  const std::string bad = velmora::openBrowser("http://127.0.0.1:4321");
  EXPECT_EQ(bad.rfind("exec: \"" + utf8(chrome) + "\": ", 0), 0u) << bad;
  EXPECT_EQ(bad.find('%'), std::string::npos) << bad;
}

TEST(StartDetachedThread, GivesTheRequestedStack) {
  // 24 MiB of locals would overflow the system's default 1 MiB thread stack.
  std::promise<int> done;
  std::string err = velmora::startDetachedThread(
      [&done] {
        volatile char deep[24 * 1024 * 1024];
        deep[0] = 1;
        deep[sizeof deep - 1] = 2;
        done.set_value(deep[0] + deep[sizeof deep - 1]);
      },
      64 * 1024 * 1024);
  ASSERT_EQ(err, "");
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == kSaveConfigChild) return saveConfigChild();
  if (argc >= 2 && std::string(argv[1]) == kExitChild) return 0;
  if (argc >= 2 && std::string(argv[1]) == kSaveManyChild) return saveManyChild();
  if (argc >= 2 && std::string(argv[1]).rfind("--app=", 0) == 0) return browserChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
