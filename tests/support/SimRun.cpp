/*
 * Drives one whole upgrade through the window against a simulated UPS on a fresh fake line. After
 * each timer tick the virtual clock advances 10 ms, until the run ends or the tick limit is
 * reached. The UPS's flash is then compared with the bytes ListingBytes reads back from the
 * window's hex listing. SequencerState gives the run's state in one line.
 */
#include "support/SimRun.h"

#include <sstream>

#include "firmware/HexToInt.h"

std::string ExampleFile(const std::string& name) {
  return std::string(UPSFW_SOURCE_DIR) + "/examples/" + name;
}

std::map<uint32_t, uint8_t> SimRunFixture::ListingBytes() const {
  std::map<uint32_t, uint8_t> bytes;
  const TLineStore& lines = form->MM_HEX->Lines;
  // A listing line is the address in 2 × AddrBytes hex digits, one separator character, then each
  // byte as two hex digits every three characters: with AddrBytes 2, "4000 0A 1B" sets 0x4000 to
  // 0x0A and 0x4001 to 0x1B.
  const size_t address_chars = 2 * static_cast<size_t>(form->AddrBytes);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view text = lines[i];
    const auto address = static_cast<uint32_t>(HexToInt(text.substr(0, address_chars)));
    // The loop stops when fewer than two characters remain, so a trailing space or a short tail
    // adds no byte.
    for (size_t k = 0, pos = address_chars + 1; pos + 2 <= text.size(); ++k, pos += 3) {
      bytes[address + static_cast<uint32_t>(k)] =
          static_cast<uint8_t>(HexToInt(text.substr(pos, 2)));
    }
  }
  return bytes;
}

std::string SimRunFixture::SequencerState() const {
  std::ostringstream out;
  out << "burning " << form->Burning << " started " << form->Run.TickStarted << " step "
      << form->BurnStep << " fails " << form->Run.FailCount << " line " << form->Run.LineIndex
      << " sent " << form->Run.SentLine << " burned " << form->BurnedBytes << " offset "
      << form->ReadOffset;
  return out.str();
}

RunResult SimRunFixture::Upgrade(const std::string& file, const sim::UpsConfig& config,
                                 bool read_comparison, int tick_limit) {
  RunResult result;
  tick = 0;
  platform::ScopedClock use_clock(clock);
  ups.reset();  // a UPS of an earlier run detaches from its line before that line goes
  line = std::make_unique<platform::FakeLine>(clock);
  ups = std::make_unique<sim::FakeLineUps>(*line, config);
  ports.Attach("COM1", *line);
  platform::ScopedPorts use_ports(ports);

  AnswerDialogWith(file);
  form->BUT_LOAD->Click();
  if (!form->FileLoaded) return result;
  if (after_load) after_load();
  form->BUT_OPEN->Click();
  form->CB_READ->SetChecked(read_comparison);
  const uint64_t start = clock.Now_us();
  form->BUT_BURN->Click();
  if (after_upgrade_click) after_upgrade_click();
  result.started = form->Burning;
  if (!result.started) {
    result.status = Status();
    result.colour = StatusColour();
    return result;
  }
  while (result.ticks < tick_limit) {
    tick = result.ticks + 1;
    form->Timer1Timer(form->Timer1.get());
    ++result.ticks;
    if (after_tick) after_tick();
    // The timer's interval passes between ticks.
    clock.Advance_us(10'000);
    // The check comes after the clock has advanced, so virtual_us includes the 10 ms after the
    // last tick.
    if (!form->RunInProgress()) {
      result.ended = true;
      break;
    }
  }
  result.status = Status();
  result.colour = StatusColour();
  result.virtual_us = clock.Now_us() - start;

  // The UPS's memory against the listing: listed bytes as listed, the rest of the range
  // erased, the excluded range not written.
  const auto expected = ListingBytes();
  const sim::AddressRange range = config.range;
  result.memory_matches = true;
  for (uint32_t address = range.first; address <= range.last; ++address) {
    if (config.excluded && config.excluded->Contains(address)) continue;
    const auto listed = expected.find(address);
    // An address the listing does not cover must read 0xFF, as erased; only the first difference
    // is reported.
    const uint8_t want = listed != expected.end() ? listed->second : 0xFF;
    // Flash is indexed from range.first, so address 0x4010 in a range from 0x4000 reads element
    // 0x10.
    const uint8_t have = ups->Model().Flash()[address - range.first];
    if (have != want) {
      std::ostringstream where;
      where << std::hex << "at 0x" << address << ": UPS holds 0x" << int{have} << ", file 0x"
            << int{want};
      result.first_difference = where.str();
      result.memory_matches = false;
      break;
    }
  }
  return result;
}
