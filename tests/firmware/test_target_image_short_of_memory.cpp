// The target image when memory is short: the image is not made and the run is not started,
// in a child process whose address space is limited (POSIX).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ListingFixture.h"
#include "firmware/ListingAccess.h"

namespace {

class TargetImageShortOfMemory : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    form->AddrBytes = 2;
    form->WideAddress = 0;
  }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's address space now, in bytes.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(TargetImageShortOfMemory, FailsCleanly) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer aborts on a failed allocation";
  GTEST_FLAG_SET(death_test_style, "fast");
  form->StartAddr = 0;
  form->RomSize = 0x10;
  ASSERT_TRUE(form->PrepareImage());
  form->ReadOffset = 0x10;
  form->RomSize = kMaxImageBytes;
  // In a child process whose address space leaves no room for the image.
  const auto prepare_short_of_memory = [this] {
    const rlimit limit{AddressSpaceInUse() + 0x100000, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    const bool prepared = form->PrepareImage();
    std::_Exit(!prepared && form->ImageBuf == nullptr && form->ReadOffset == 0 ? 0 : 1);
  };
  EXPECT_EXIT(prepare_short_of_memory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
