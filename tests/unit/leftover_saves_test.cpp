// What saves cut short leave beside config.json is removed at start: only
// temporary files of our own naming, and only those no save holds locked,
// whatever process made them and whether it still runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended (and been reaped).
pid_t endedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path freshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The exit status of `child`, or -1 when it did not exit normally.
int exitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(LeftoverSaves, RemovesOnlyOurTemporariesThatNoSaveHolds) {
  const fs::path folder = freshFolder("velmora-leftovers");
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(getppid());
  const std::string held = ".config.json." + running + ".h0LdIn";
  const std::vector<std::string> removed = {
      ".config.json." + ended + ".a1B2c3",
      // The process number says nothing: a live process's unlocked file goes.
      ".config.json." + running + ".a1B2c3",
      ".config.json.Zz9y8X",  // named by builds without the process number
  };
  const std::vector<std::string> kept = {
      "config.json",
      held,  // a save under way in another process
      ".config.json." + ended + ".a1B2c",
      ".config.json." + ended + ".a1B2c3d",
      ".config.json.a1B2c-",
      ".config.json." + ended + ".a1B2c3.bak",
      ".config.json.x" + ended + ".a1B2c3",
      "config.json." + ended + ".a1B2c3",
      ".other.json." + ended + ".a1B2c3",
      "notes.txt",
  };
  for (const auto& name : removed) std::ofstream(folder / name) << "{}";
  for (const auto& name : kept) std::ofstream(folder / name) << "{}";
  fs::create_directory(folder / ".config.json.Dir123");
  fs::create_symlink(folder / "notes.txt", folder / ".config.json.L1nk00");

  // Another process holds the lock of `held` until told to stop.
  int toSaver[2];
  int fromSaver[2];
  ASSERT_EQ(pipe(toSaver), 0);
  ASSERT_EQ(pipe(fromSaver), 0);
  const pid_t saver = fork();
  if (saver == 0) {
    close(toSaver[1]);
    const int fd = open((folder / held).c_str(), O_RDWR);
    char byte = flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
    if (write(fromSaver[1], &byte, 1) != 1 || read(toSaver[0], &byte, 1) < 0) _exit(1);
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(fromSaver[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'L');

  EXPECT_EQ(removeLeftoverTemporaries((folder / "config.json").string()), 3);
  std::vector<std::string> expected = kept;
  expected.push_back(".config.json.Dir123");
  expected.push_back(".config.json.L1nk00");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(folder), expected);

  // Once its saver has ended, the file is a leftover like any other.
  close(toSaver[1]);
  EXPECT_EQ(exitStatus(saver), 0);
  EXPECT_EQ(removeLeftoverTemporaries((folder / "config.json").string()), 1);
  for (int fd : {toSaver[0], fromSaver[0], fromSaver[1]}) close(fd);
  fs::remove_all(folder);
}

// Another copy of the program starts, and cleans, while this one saves over
// and over: in the same process-number space, and in another one (a sandbox,
// a container), where the saver's number means nothing. No save is lost.
TEST(LeftoverSaves, ASaveInAnotherProcessIsNeverRemoved) {
  for (const bool ownNumbers : {false, true}) {
    SCOPED_TRACE(ownNumbers ? "cleaner in another process-number space" : "side by side");
    const fs::path folder = freshFolder("velmora-racing-saves");
    const std::string config = (folder / "config.json").string();
    const fs::path stop = folder / "stop";

    // The cleaner: one pass after another until told to stop. It may take a
    // save's file in the instant between its creation and its lock; the save
    // then starts over under another name, and loses nothing.
    const pid_t cleaner = fork();
    if (cleaner == 0) {
      if (ownNumbers) {
        if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) _exit(200);
        const pid_t inside = fork();  // the first process of the new space
        if (inside != 0) _exit(inside < 0 ? 201 : exitStatus(inside));
      }
      while (!fs::exists(stop)) removeLeftoverTemporaries(config);
      _exit(0);
    }
    const std::string bytes(64 * 1024, 'x');
    int failed = 0;
    for (int save = 0; save < 100; ++save) {
      if (!replaceFile(config, bytes).empty()) ++failed;
    }
    std::ofstream(stop) << "";
    const int status = exitStatus(cleaner);
    if (status == 200) {
      fs::remove_all(folder);
      GTEST_SKIP() << "this machine allows no new process-number space";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(fs::file_size(config), bytes.size());
    fs::remove_all(folder);
  }
}

TEST(LeftoverSaves, AFailedSaveRemovesItsTemporaryAtOnce) {
  // The rename fails: the target is a folder.
  const fs::path folder = fs::temp_directory_path() / ("velmora-tempname-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "config.json" / "inside");
  EXPECT_NE(replaceFile((folder / "config.json").string(), "{}"), "");
  EXPECT_EQ(listing(folder), std::vector<std::string>{"config.json"});
  EXPECT_EQ(replaceFile((folder / "other.json").string(), "{}"), "");
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"config.json", "other.json"}));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora
