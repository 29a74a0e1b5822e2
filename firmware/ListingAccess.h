// Listing access for the upgrade: reading a listing line back into its address and data
// bytes, the limits of a line and of the target image, and the test whether a listing can be
// sent at all.
//
// A listing line is the address characters (2 × AddrBytes of them), a blank, and each data
// byte as two characters and a blank. A line is "readable" when it holds its whole address
// field, its address has a sound reading for the run's address mode, and it carries at most
// kMaxLineDataBytes data bytes. ParseLine, LinesContiguous and BuildImage pass every other
// line over; ListingSendable names the first such line so that a run can be refused before
// anything is erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LineStore.h"

// The most data bytes one listing line carries (the record data array of the file reader).
inline constexpr int32_t kMaxLineDataBytes = 64;
// A line is read through a buffer of this many characters: at most one less are looked at.
inline constexpr size_t kLineBufferChars = 256;
// The largest target image: the whole range a 3-byte address spans (16 MiB). Anything
// larger, such as the 0xFFFF0000 of a range without an upper bound, is refused like an
// allocation failure.
inline constexpr uint32_t kMaxImageBytes = 0x1000000;

// An address range, both ends included.
struct TAddressRange {
  uint32_t first;
  uint32_t last;
  bool operator==(const TAddressRange&) const = default;
};

// One listing line as read back.
struct TListingLine {
  uint32_t Address;   // start address
  size_t FirstData;   // position of data byte 0's first character
  int32_t DataBytes;  // number of data bytes, 0 to kMaxLineDataBytes
};

// The listing as the upgrade reads it, the target area and mode of the run, and the target
// image built from the listing. The window provides the listing and the default empty value
// of the image.
class TListingAccess {
 public:
  virtual ~TListingAccess() = default;

  // Line `index` of the listing into `out` (room for 3 + 64 entries): the address bytes in
  // the layout of the program packets, then the data bytes (also kept in LineBytes). Returns
  // the number of data bytes, or -1 (index past the listing, line below StartAddr, or a line
  // that is not readable), -2 (line at or past StartAddr + RomSize), -3 (line starts in the
  // excluded range). `out` and LineBytes are written for every readable line, whatever its
  // class, and for no other.
  int32_t ParseLine(int32_t index, int32_t* out);
  // 1 when line b starts exactly where line a's data end and below StartAddr + RomSize, else
  // 0; -1 when a is past the listing.
  int32_t LinesContiguous(int32_t a, int32_t b);
  // A fresh target image of RomSize bytes, filled with the default empty value and then with
  // the listing. Fails, with no image and ReadOffset 0, for a size above kMaxImageBytes or
  // when the memory cannot be had; the old image is gone either way.
  bool PrepareImage();
  // Copies the listing into the image and sums it into ImageSum.
  void BuildImage();
  // The excluded range, or none when nothing is excluded.
  std::optional<TAddressRange> ExcludedRange() const;
  // Nothing is excluded from now on.
  void ExcludeNothing();

  // The listing: one line per file record that carries data.
  virtual const TLineStore& ListingLines() const = 0;
  // The value of image bytes that no line writes ("Default Empty Value").
  virtual uint8_t DefaultEmptyValue() const = 0;

  int32_t WideAddress = 0;  // 1: the run sends 3-byte addresses
  uint32_t StartAddr = 0;
  int32_t AddrBytes = 0;  // address width of the listing's lines
  uint32_t ImageSum = 0;
  uint32_t RomSize = 0;
  uint32_t ReadOffset = 0;
  std::unique_ptr<uint8_t[]> ImageBuf;  // RomSize bytes, or none
  // The excluded range, two three-byte addresses in wire order. A start above the end
  // excludes nothing: so it is until a UPS of 3-byte addresses names a range.
  uint8_t ExcludeStart[3] = {0xFF, 0xFF, 0xFF};
  uint8_t ExcludeEnd[3] = {0, 0, 0};
  // The data bytes of the line that ParseLine parsed last, in order; a shorter line
  // overwrites only its own count of entries.
  uint8_t LineBytes[kMaxLineDataBytes] = {};
};

// Why a line is not readable.
enum class TLineFault {
  kNone,
  kShortAddress,    // the line ends inside its address field
  kNoAddressWidth,  // AddrBytes is not 2, 3 or 4
  kNarrowWide,      // 4-byte addresses outside a run with 3-byte addresses
  kBeyond24Bits,    // a 4-byte address above 0xFFFFFF
  kTooManyBytes,    // more than kMaxLineDataBytes data bytes
};

// Reads `line` (as the listing holds it) with the address width `addr_bytes`; `wide` is set
// when the run sends 3-byte addresses (WideAddress 1). 4-byte addresses are read only then,
// and only when they fit 24 bits. Returns nothing for a line that is not readable, with the
// reason in `fault` when given.
std::optional<TListingLine> ReadListingLine(std::string_view line, int32_t addr_bytes, bool wide,
                                            TLineFault* fault = nullptr);

// The byte whose two characters begin at `pos` of `line`; a character past the line's end
// counts as a digit 0.
uint8_t ListingByte(std::string_view line, size_t pos);

// Where a line's start address lies in the run's target area, as ParseLine classifies it:
// inside, below StartAddr, at or beyond StartAddr + RomSize (32-bit sum), or inside the
// excluded range (both ends included).
enum class TAreaClass { kInside, kBelow, kBeyond, kExcluded };
TAreaClass ClassifyAddress(const TListingAccess& listing, uint32_t address);

// Whether programming sends every byte of the listing that lies in the target area, and
// writes no address twice. A line that the UPS would take only in part (across the start or
// the end of the area, into or across the excluded range, or wrapping past the top of its
// address space while the UPS takes some of it) is refused, naming the line and its
// addresses. Programming sends the lines in listing order and stops at the
// first line at or beyond the end of the area, so an in-area line after such a line would
// never be sent; and flash programming ANDs what two lines write to the same address, so the
// UPS would hold neither. When the listing is unsound, `why` (if given) names the first line
// that would never be sent, or the two lines that write the lowest address written twice.
// Lines below the area or in the excluded range are never sent and do not count.
bool ListingSendsWhole(const TListingAccess& listing, std::string* why);

// Whether the UPS takes any byte of the listing. When it takes none, an erase would leave it
// without firmware and nothing would be programmed in its place; `why` (if given) then says
// so and names the UPS's area, and its excluded range when there is one.
bool ListingSendsAnything(const TListingAccess& listing, std::string* why);

// What the UPS takes of one line: the bytes inside the target area and outside the excluded
// range (`taken`), the bytes inside the excluded range, and whether the line runs past the top
// of the address space of its addresses (AddressSpaceOf). A line is sent only when the UPS
// takes all of its bytes and it does not wrap, passed over when the UPS takes none of them,
// and refused before the erase otherwise (ListingSendsWhole). A line that wraps is judged by
// its bytes past the top as standing for address 0 onwards.
struct TLineBytes {
  int32_t taken = 0;
  int32_t excluded = 0;
  bool wraps = false;
};
TLineBytes BytesOfLine(const TListingAccess& listing, const TListingLine& line);
// The addresses a listing line can reach: 0x10000 for 2-byte addresses, else 0x1000000 (the
// 24 bits of a 3-byte address on the wire).
uint32_t AddressSpaceOf(const TListingAccess& listing);

// The addresses of the listing's bytes that a run passes over (every readable line of which
// the UPS takes no byte: below or beyond the target area, or inside the excluded range), in
// address order, overlapping and adjacent ranges merged.
std::vector<TAddressRange> ListingPassedOver(const TListingAccess& listing);
// The number of addresses in `ranges` (which do not overlap).
uint64_t BytesIn(const std::vector<TAddressRange>& ranges);

// Whether every line of the listing is readable with its AddrBytes and WideAddress,
// so that the whole listing can be programmed. When not, `why` (if given) receives a short
// text naming the first line that cannot be sent and the reason. Lines of 2- and 3-byte
// addresses are sendable in either address mode; 4-byte addresses only with WideAddress 1
// and when every address fits 24 bits; a listing without an address width (AddrBytes 0, or
// any width other than 2, 3 or 4) never, not even an empty one. An empty listing of a sound
// width is sendable: there is nothing to send.
bool ListingSendable(const TListingAccess& listing, std::string* why);
