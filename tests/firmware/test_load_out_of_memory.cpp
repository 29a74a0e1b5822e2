// An allocation that fails while a file loads ends the load with a box, never the program.
// This test program's operator new can be told to fail every allocation from a size on; all
// its forms allocate with malloc, so that every delete matches (also under the sanitizers).
#include <atomic>
#include <cstdlib>
#include <new>

#include "test_file_reader_fixture.h"

namespace {
std::atomic<size_t> fail_from_bytes{SIZE_MAX};

// Allocations of `bytes` and more fail while this lives.
class FailingAllocations {
 public:
  explicit FailingAllocations(size_t bytes) { fail_from_bytes = bytes; }
  ~FailingAllocations() { fail_from_bytes = SIZE_MAX; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};
}  // namespace

void* operator new(size_t size) {
  if (size >= fail_from_bytes.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

using namespace firmware_files;

using LoadOutOfMemory = ReaderFixture;

TEST_F(LoadOutOfMemory, EndsTheLoadWithABoxAndTheNextLoadWorks) {
  // A file of 4 MB: its listing is reserved in one allocation of about 6 MB.
  std::vector<std::string> records;
  for (unsigned i = 0; i < 4096 * 16; ++i) records.push_back(IntelRecord(0, i & 0xFFF0, {0x41}));
  const std::string path = Write("big.hex", Lines(records));
  {
    FailingAllocations no_memory(1 << 20);
    Load(path);
  }
  EXPECT_FALSE(form->FileLoaded);
  EXPECT_TRUE(Listing().empty());
  EXPECT_EQ(
      boxes,
      (std::vector<RecordedBox>{{"Load",
                                 "There is not enough memory to load the file. The file was not "
                                 "loaded."}}));

  boxes.clear();
  LoadFile("small.hex", Lines({IntelRecord(0, 0x0010, {0x41, 0x42}), IntelRecord(1, 0, {})}));
  EXPECT_TRUE(form->FileLoaded);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"0010 41 42 "}));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
