// What saves cut short leave beside config.json is removed at start: only
// temporary files of our own naming, and only those of processes that ended.
#include <gtest/gtest.h>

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

TEST(LeftoverSaves, RemovesOnlyOurTemporariesOfEndedProcesses) {
  const fs::path folder = fs::temp_directory_path() / ("velmora-leftovers-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(getppid());
  const std::vector<std::string> removed = {
      ".config.json." + ended + ".a1B2c3",
      ".config.json.Zz9y8X",  // named by builds without the process number
  };
  const std::vector<std::string> kept = {
      "config.json",
      ".config.json." + running + ".a1B2c3",  // a save under way elsewhere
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

  EXPECT_EQ(removeLeftoverTemporaries((folder / "config.json").string()), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(".config.json.Dir123");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(folder), expected);
  fs::remove_all(folder);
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
