// The pseudo-terminal transport's link: made where asked, to a terminal, and removed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/PtyUps.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder() {
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw-sim-test-" + std::to_string(getpid()));
  fs::remove_all(folder);
  return folder;
}

TEST(PtyUpsLink, LinksATerminalIntoAFolderItMakesAndRemovesTheLinkAtClose) {
  const fs::path folder = ScratchFolder();
  const fs::path link = folder / "ports" / "com1";
  {
    sim::PtyUps ups({});
    std::string error;
    ASSERT_TRUE(ups.Open(link.string(), sim::ExistingLink::kRefuse, &error)) << error;
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), ups.SlavePath());
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(isatty(fd), 1);
    ::close(fd);
    // A second UPS asked to replace the link of the first one does.
    sim::PtyUps second({});
    ASSERT_TRUE(second.Open(link.string(), sim::ExistingLink::kReplace, &error)) << error;
    EXPECT_EQ(fs::read_symlink(link).string(), second.SlavePath());
    // The first one's Close leaves the link that is no longer its own.
    ups.Close();
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  fs::remove_all(folder);
}

// A port folder entry that leads somewhere is someone's: a link to an adapter, or another
// simulated UPS. It stays unless replacing is asked for; a link that leads nowhere (left
// by a UPS that was killed) is replaced.
TEST(PtyUpsLink, LeavesAnEntryThatLeadsSomewhereUnlessToldToReplaceIt) {
  const fs::path folder = ScratchFolder();
  fs::create_directories(folder);
  const fs::path link = folder / "com1";
  const struct {
    const char* name;
    const char* target;
    sim::ExistingLink existing;
    bool replaced;
  } cases[] = {
      {"a device, kept", "/dev/null", sim::ExistingLink::kRefuse, false},
      {"a device, replaced as asked", "/dev/null", sim::ExistingLink::kReplace, true},
      {"nowhere, replaced", "/dev/pts/upsfw-gone", sim::ExistingLink::kRefuse, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(link);
    fs::create_symlink(c.target, link);
    sim::PtyUps ups({});
    std::string error;
    EXPECT_EQ(ups.Open(link.string(), c.existing, &error), c.replaced) << error;
    if (c.replaced) {
      EXPECT_EQ(fs::read_symlink(link).string(), ups.SlavePath());
      ups.Close();
      EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    } else {
      EXPECT_NE(error.find(link.string() + " already leads to /dev/null"), std::string::npos)
          << error;
      EXPECT_EQ(fs::read_symlink(link).string(), c.target);
      ups.Close();
      EXPECT_EQ(fs::read_symlink(link).string(), c.target);
    }
  }
  // Nothing of the replacing is left beside the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
  fs::remove_all(folder);
}

TEST(PtyUpsLink, NeverReplacesAnythingButALink) {
  const fs::path folder = ScratchFolder();
  fs::create_directories(folder);
  const fs::path file = folder / "com1";
  std::ofstream(file) << "keep";
  sim::PtyUps ups({});
  std::string error;
  EXPECT_FALSE(ups.Open(file.string(), sim::ExistingLink::kReplace, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_regular_file(file));
  fs::remove_all(folder);
}

}  // namespace
