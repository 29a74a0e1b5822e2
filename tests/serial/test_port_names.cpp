// Port names and the serial devices of the system: what COMn and a device path reach, what an
// open that fails says, and how the devices are listed and named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/PortNames.h"
#include "platform/SerialDevices.h"
#include "support/Pty.h"

namespace {

namespace fs = std::filesystem;

TEST(PortNames, ComNamesAndDevicePaths) {
  EXPECT_EQ(platform::ComNumber("COM1"), 1);
  EXPECT_EQ(platform::ComNumber("com12"), 12);
  EXPECT_EQ(platform::ComNumber("COM0"), std::nullopt);
  EXPECT_EQ(platform::ComNumber("COM"), std::nullopt);
  EXPECT_EQ(platform::ComNumber("COM1x"), std::nullopt);
  EXPECT_EQ(platform::ComNumber("/dev/ttyUSB0"), std::nullopt);
  EXPECT_TRUE(platform::IsDevicePath("/dev/ttyUSB0"));
  EXPECT_TRUE(platform::IsDevicePath("./tty"));
  EXPECT_FALSE(platform::IsDevicePath("COM1"));
}

// A COMn name is looked up first as the entry comN in the port folder. COM7's entry reaches the
// pseudo-terminal, so the result keeps the entry's path, is flagged folder_entry and carries its
// target. COM3 has no entry and falls back to the ttyS node one below its number, /dev/ttyS2. A
// device path resolves to itself, and a name that is neither, like LPT1, resolves to nothing.
TEST(PortNames, FolderEntryElseTtyS) {
  Pty pty;
  PortFolder folder;
  folder.Link(7, pty.SlavePath());
  folder.Link(2, folder.Path() + "/gone");

  const auto com7 = platform::ResolvePort("COM7");
  ASSERT_TRUE(com7);
  EXPECT_EQ(com7->path, folder.Path() + "/com7");
  EXPECT_TRUE(com7->folder_entry);
  EXPECT_EQ(com7->target, pty.SlavePath());
  // A dangling entry still decides: its own text is where it leads.
  const auto com2 = platform::ResolvePort("COM2");
  EXPECT_EQ(com2->path, folder.Path() + "/com2");
  EXPECT_EQ(com2->target, folder.Path() + "/gone");
  const auto com3 = platform::ResolvePort("COM3");
  EXPECT_EQ(com3->path, "/dev/ttyS2");
  EXPECT_FALSE(com3->folder_entry);
  const auto path = platform::ResolvePort(pty.SlavePath());
  EXPECT_EQ(path->path, pty.SlavePath());
  EXPECT_EQ(platform::ResolvePort("LPT1"), std::nullopt);
}

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
 public:
  // Each name that Set touched goes back to its value from before its first Set, and a name that
  // had no value is unset again.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    // Only the first Set of a name records the old value. That way a later Set, such as unsetting
    // XDG_CONFIG_HOME after setting it, cannot overwrite the value the destructor puts back.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // Maps each name to its value before the test, where nullopt means it was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The folder's precedence is UPSFW_PORTS itself, then XDG_CONFIG_HOME plus /upsfw/ports, then HOME
// plus /.config/upsfw/ports. UPSFW_PORTS is cleared first so that a value from the test machine
// cannot hide the other two cases.
TEST(PortNames, FolderFollowsTheEnvironment) {
  ScopedEnv env;
  env.Set("UPSFW_PORTS", nullptr);
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(platform::PortFolder(), "/cfg/upsfw/ports");
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", "/home/tech");
  EXPECT_EQ(platform::PortFolder(), "/home/tech/.config/upsfw/ports");
  env.Set("UPSFW_PORTS", "/p");
  EXPECT_EQ(platform::PortFolder(), "/p");
}

// A /dev and /sys of a test's own making.
class DeviceTree : public ::testing::Test {
 protected:
  DeviceTree() {
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array rather than
    // a literal.
    char pattern[] = "/tmp/upsfw-devtree-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(dev() + "/serial/by-id");
  }
  ~DeviceTree() override { fs::remove_all(root); }
  std::string dev() const { return root + "/dev"; }
  std::string sys() const { return root + "/sys"; }
  // Node leaves an empty regular file under dev, and Uart writes a tty's type file under
  // sys/class/tty followed by a newline.
  void Node(const std::string& name) { std::ofstream(dev() + "/" + name) << ""; }
  void Uart(const std::string& name, const char* type) {
    fs::create_directories(sys() + "/class/tty/" + name);
    std::ofstream(sys() + "/class/tty/" + name + "/type") << type << "\n";
  }
  void ById(const std::string& name, const std::string& target) {
    // A relative target such as ../../ttyUSB2 is resolved from serial/by-id, so it leads back to
    // dev.
    fs::create_symlink(target, dev() + "/serial/by-id/" + name);
  }
  std::string root;
};

// The listing expects the by-id entries sorted by name (A before B, whatever order they were made
// in), then ttyUSB by number (2 before 10), then ttyACM, then ttyS. ttyS1 is left out because its
// type is 0. tty0 and ttySX, which has no number, are left out as well, as is ttyS0's lack of a
// by-id entry irrelevant here. The first entry's target is the canonical path its link reaches.
TEST_F(DeviceTree, ListsByIdFirstThenUsbAcmAndTheTtySWithAPort) {
  for (const char* name : {"ttyS1", "ttyUSB10", "ttyS0", "ttyACM0", "ttyUSB2", "tty0", "ttySX"}) {
    Node(name);
  }
  Uart("ttyS0", "4");
  Uart("ttyS1", "0");  // a node without a UART behind it
  ById("usb-Maker_Adapter_B-if00-port0", "../../ttyUSB10");
  ById("usb-Maker_Adapter_A-if00-port0", "../../ttyUSB2");

  std::vector<std::string> paths;
  for (const auto& device : platform::ListSerialDevices(dev(), sys())) paths.push_back(device.path);
  const std::string d = dev();
  EXPECT_EQ(paths, (std::vector<std::string>{d + "/serial/by-id/usb-Maker_Adapter_A-if00-port0",
                                             d + "/serial/by-id/usb-Maker_Adapter_B-if00-port0",
                                             d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyACM0",
                                             d + "/ttyS0"}));
  EXPECT_EQ(platform::ListSerialDevices(dev(), sys())[0].target,
            fs::canonical(d + "/ttyUSB2").string());
}

// The stable name is the by-id entry that leads to the same device. A device with no such entry,
// or a path that does not exist, gives nothing.
TEST_F(DeviceTree, StableNameIsTheByIdEntryOfTheSameDevice) {
  Node("ttyUSB0");
  Node("ttyUSB1");
  ById("usb-Maker_Adapter_A-if00-port0", "../../ttyUSB1");
  EXPECT_EQ(platform::StableDeviceName(dev() + "/ttyUSB1", dev()),
            dev() + "/serial/by-id/usb-Maker_Adapter_A-if00-port0");
  EXPECT_EQ(platform::StableDeviceName(dev() + "/ttyUSB0", dev()), std::nullopt);
  EXPECT_EQ(platform::StableDeviceName(dev() + "/missing", dev()), std::nullopt);
}

// A pseudo-terminal's device end is present, readable, writable and a character device, while a
// folder is not a character device.
TEST(PathAccess, PresentReadableWritable) {
  Pty pty;
  const auto access = platform::AccessOf(pty.SlavePath());
  EXPECT_TRUE(access.present && access.readable && access.writable);
  EXPECT_FALSE(platform::AccessOf("/nonexistent/device").present);
  EXPECT_TRUE(platform::IsCharacterDevice(pty.SlavePath()));
  EXPECT_FALSE(platform::IsCharacterDevice("/tmp"));
}

}  // namespace
