// upsfw-sim: a UPS bootloader on a pseudo-terminal, for the utility to upgrade.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/CommandLineSpelling.h"
#include "platform/PortNames.h"
#include "sim/PtyUps.h"

namespace {

// Set by the SIGINT, SIGTERM and SIGHUP handler and read by the callback handed to ups.Serve. It
// is a volatile sig_atomic_t so that a handler may write it while the serving loop reads it.
volatile sig_atomic_t g_stop = 0;
// Set by SIGUSR1. The callback clears it before writing the outputs, so one signal gives one
// write. A SIGUSR1 that comes during that write sets it again, and the next callback writes once
// more.
volatile sig_atomic_t g_dump = 0;

// Each handler only raises its flag. Writing files and printing are not async-signal-safe, so that
// work is done in the serving callback instead.
void OnStop(int) { g_stop = 1; }
void OnDump(int) { g_dump = 1; }

// Exit statuses.
constexpr int kExitOk = 0;
// Returned by Serve when PtyUps::Open fails, including when an existing entry at the link is left
// alone.
constexpr int kExitCannotServe = 1;  // the pseudo-terminal or its link could not be made
constexpr int kExitUsage = 2;

// The help, options and all, as the program has always printed it.
constexpr const char* kHelp = R"help(Usage: upsfw-sim [OPTION]... [LINK]
A simulated UPS bootloader on a pseudo-terminal. It links the pseudo-terminal's slave at
LINK (default: the port folder's com1, so that the utility's COM1 reaches it), answers
the utility's requests until SIGINT, SIGTERM or SIGHUP, then removes the link if it still
leads to its own pseudo-terminal. SIGUSR1 writes the memory image and the transcript at
once.

Options:
  -h, --help                      this text
  -V, --version                   the version of upsfw-sim
  --port <N>                      link the port folder's comN (COMN in the
                                  utility); default 1
  --replace                       replace an entry of the port folder that
                                  leads elsewhere
  --firmware-version <TEXT>       first text of the version reply ("UPS FW
                                  1.00")
  --programmer-version <TEXT>     second text of the version reply ("BOOT
                                  2.10")
  --initial-baud <BAUD>           speed before the negotiation (2400)
  --silent-at-2400                same as --initial-baud 9600: the utility must
                                  fall back
  --speed-exponent <N>            negotiated speed 2400*2^N, 0 to 10 (4: 38400)
  --idle-revert <MS>              back to the first speed after MS without a
                                  request (60000; 0: never); also after every
                                  checksum comparison
  --address-mode <2|4|6>          address inquiry reply bytes (4); 6 also makes
                                  the negotiation ask for 3-byte addresses (mode
                                  byte 0x10)
  --mode-byte <0xNN>              the negotiation's mode byte, whatever the
                                  address mode
  --range <FIRST-LAST>            the flash, both ends inclusive
                                  (0x4000-0xEFFF)
  --exclude <FIRST-LAST>          a range that must not be programmed and that
                                  the erase keeps
  --erase-time <MS>               time the erase takes before its reply (2000)
  --reply-latency <US>            time before every reply (1000)
  --program-time <US>             programming time per data byte (20)
  --file-id <XXXXXXXX>            accept only this FileID (4 bytes in hex, in
                                  their order); another one gets the erase
                                  refused with status 0x30
  --initial-fill <0xNN>           the flash before the first erase (0x00)
  --held-bytes <N>                first bytes of the range held back until a
                                  matching checksum comparison (2)
  --no-verify                     do not fail programming over unerased bytes
                                  (status 0x10)
  --wide-sum <accept|programmed>  the checksum comparison in sessions with
                                  3-byte addresses: accept any expected sum
                                  (default), or require the 16-bit sum of the
                                  programmed bytes
  --bad-frames <nak|silent>       answer to a request with a wrong sum (nak)
  --fault <RULE>                  inject a fault (repeatable; RULE below)
  --late-margin <MS>              how much later than the utility's wait a late
                                  reply comes (300)
  --vanish-after <N>              the UPS vanishes (pseudo-terminal closed)
                                  when bytes come after N whole requests
  --seed <N>                      seed of the fault rates (1)
  --memory <PATH>                 at exit write the flash: byte i of the file
                                  is address FIRST+i
  --transcript <PATH>             at exit write every frame in and out with its
                                  time
  --quiet                         do not print the transcript as it grows

Arguments:
  LINK                            where to link the pseudo-terminal (default:
                                  com1 of the port folder)

Options take their value as '--option VALUE' or '--option=VALUE'.

The port folder is $UPSFW_PORTS, else ${XDG_CONFIG_HOME:-~/.config}/upsfw/ports. An entry
already there is left alone (exit status 1) unless it is a link that leads nowhere (left by
a simulated UPS that was killed) or --replace is given; anything but a symbolic link is
never replaced.

Defaults: 2-byte addresses, flash 0x4000-0xEFFF (erased to 0xFF, programmed as flash is:
new = old AND data), 38400 baud after the negotiation, erase 2 s. In sessions with 3-byte
addresses the UPS accepts any expected sum at the checksum comparison, as the utility's sum
of such runs counts nothing of what it sent; --wide-sum programmed makes it require the sum
of the programmed bytes.

Faults: --fault RULE, repeatable; RULE is KIND[:COMMAND][@N[,N...]|%RATE[/MAX]]
  KIND     silence, nak, bad-sum, stray, cut (only the start byte), late (after the
           utility stopped waiting), status=0xNN, busy (0x80), vpp (0x20), failed (0x10),
           wrong-file (0x30), unknown-status (0x50)
  COMMAND  version, negotiation, inquiry, excluded, erase, program, wide-program,
           read-back, checksum, any (default), or a code such as 0x01
  @N,...   hit these matching requests (counted from 1); %RATE: each with this
           probability, /MAX at most MAX times; neither: every matching request
  e.g. --fault nak:program@3  --fault busy:erase@1  --fault bad-sum:read-back%0.05/4

Exit status: 0 after SIGINT, SIGTERM or SIGHUP, or when the UPS has vanished; 1 when the
pseudo-terminal or its link cannot be made; 2 on a bad command line.
)help";

// What the command line yields: the model's configuration plus what only this program uses, namely
// the link path, the two output paths, the quiet flag and what to do with an entry already at the
// link.
struct SimOptions {
  sim::UpsConfig config;
  std::string link;
  std::string memory_path;
  std::string transcript_path;
  bool quiet = false;
  sim::ExistingLink existing = sim::ExistingLink::kRefuse;
};

// Parses "FIRST-LAST" at the first dash, so "0x4000-0xEFFF" gives first 0x4000 and last 0xEFFF. It
// is false when there is no dash, either half does not parse, first is above last, or last needs
// more than 24 bits. On false, `range.first` may already be written; every caller then returns an
// error.
bool Range(std::string_view text, sim::AddressRange& range) {
  const size_t dash = text.find('-');
  return dash != std::string_view::npos && sim::ParseNumber(text.substr(0, dash), range.first) &&
         sim::ParseNumber(text.substr(dash + 1), range.last) && range.first <= range.last &&
         range.last <= 0xFFFFFF;
}

// The port folder's comN; empty when there is no port folder.
std::string DefaultLink(int port) {
  // An empty folder gives an empty link, which TakeOptions reports unless a LINK was given. With
  // port 3 the link is the folder plus "/com3".
  const std::string folder = platform::PortFolder();
  return folder.empty() ? std::string() : folder + "/com" + std::to_string(port);
}

// Returns the usage exit status so that main can return this call directly.
int Usage(const std::string& why) {
  std::fprintf(stderr, "upsfw-sim: %s\nTry 'upsfw-sim --help'.\n", why.c_str());
  return kExitUsage;
}

// The options, which kHelp describes: an option added here is described there.
void DefineOptions(CLI::App& app) {
  // Without arguments this removes the library's own help flag, so -h and --help become a plain
  // flag and main prints kHelp instead.
  app.set_help_flag();
  // A repeated option counts as given last; --fault keeps every rule.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-h,--help");
  app.add_flag("-V,--version");
  // These take no value; only their count is read, through IsSet.
  for (const char* name : {"--replace", "--silent-at-2400", "--no-verify", "--quiet"}) {
    app.add_flag(name);
  }
  for (const char* name :
       {"--port",           "--firmware-version", "--programmer-version", "--initial-baud",
        "--speed-exponent", "--idle-revert",      "--address-mode",       "--mode-byte",
        "--range",          "--exclude",          "--erase-time",         "--reply-latency",
        "--program-time",   "--file-id",          "--initial-fill",       "--held-bytes",
        "--wide-sum",       "--bad-frames",       "--late-margin",        "--vanish-after",
        "--seed",           "--memory",           "--transcript"}) {
    // Bound to no variable: the values stay as text and TakeOptions converts them with
    // sim::ParseNumber or string comparisons, so CLI11 checks no types.
    app.add_option(name);
  }
  // Overrides the default TakeLast, so every --fault rule is kept in the order given.
  app.add_option("--fault")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Whether option `name` was given.
bool IsSet(const CLI::App& app, const char* name) {
  // get_option throws for a name that was never added, so every name passed here must appear in
  // DefineOptions.
  return app.get_option(std::string("--") + name)->count() > 0;
}

// Reads the options into `options`; an empty result, or why they are wrong.
std::optional<std::string> TakeOptions(const CLI::App& app,
                                       const std::vector<std::string>& positional,
                                       SimOptions& options) {
  sim::UpsConfig& config = options.config;
  // Gives "" for an option not given, so outputs not asked for end up as empty paths.
  const auto text = [&](const char* name) {
    return IsSet(app, name) ? app.get_option(std::string("--") + name)->as<std::string>()
                            : std::string();
  };
  const auto bad = [&](const char* name) {
    return std::optional<std::string>("bad value \"" + text(name) + "\" for --" + name);
  };
  // A number option, when given, into `value`; false when it does not parse.
  const auto number = [&](const char* name, auto& value) {
    // An option not given leaves `value` at its default and counts as good.
    return !IsSet(app, name) || sim::ParseNumber(text(name), value);
  };

  // Joins every positional argument into the message, for example "more than one LINK: a b".
  if (positional.size() > 1) {
    std::string links;
    for (const std::string& link : positional) links += (links.empty() ? "" : " ") + link;
    return "more than one LINK: " + links;
  }
  // The port only builds the default link, yet it is checked even when a LINK is given.
  int port = 1;
  if (!number("port", port) || port < 1) return bad("port");
  options.link = positional.empty() ? DefaultLink(port) : positional.front();
  // Reached only when no LINK was given and PortFolder returned empty.
  if (options.link.empty()) return "no port folder: set UPSFW_PORTS or HOME, or give a LINK";
  if (IsSet(app, "replace")) options.existing = sim::ExistingLink::kReplace;

  if (IsSet(app, "firmware-version")) config.firmware_version = text("firmware-version");
  if (IsSet(app, "programmer-version")) config.programmer_version = text("programmer-version");
  // Sets 9600 only when --initial-baud is absent. The number check below then leaves that 9600
  // alone, since the option is not set.
  if (IsSet(app, "silent-at-2400")) {
    if (IsSet(app, "initial-baud")) return "--silent-at-2400 and --initial-baud: choose one";
    config.initial_baud = 9600;
  }
  if (!number("initial-baud", config.initial_baud) || config.initial_baud <= 0) {
    return bad("initial-baud");
  }
  // Caps the exponent at 10, so the negotiated speed is at most 2400 * 2^10 = 2457600 baud.
  if (!number("speed-exponent", config.speed_exponent) || config.speed_exponent > 10) {
    return bad("speed-exponent");
  }
  // Zero is accepted and means the UPS never returns to its first speed through idleness.
  if (!number("idle-revert", config.idle_revert_ms)) return bad("idle-revert");

  if (!number("address-mode", config.inquiry_bytes) ||
      (config.inquiry_bytes != 2 && config.inquiry_bytes != 4 && config.inquiry_bytes != 6)) {
    return bad("address-mode");
  }
  // The default mode byte follows the address mode and is set before --mode-byte is read, so an
  // explicit --mode-byte wins. For example, --address-mode 6 gives 0x10, but adding --mode-byte
  // 0x00 gives 0x00.
  config.mode_byte = config.inquiry_bytes == 6 ? 0x10 : 0x00;
  if (!number("mode-byte", config.mode_byte)) return bad("mode-byte");
  // Parses straight into config.range, replacing the default 0x4000-0xEFFF.
  if (IsSet(app, "range") && !Range(text("range"), config.range)) return bad("range");
  if (IsSet(app, "exclude")) {
    sim::AddressRange excluded;
    if (!Range(text("exclude"), excluded)) return bad("exclude");
    config.excluded = excluded;
  }
  if (!number("erase-time", config.erase_time_ms)) return bad("erase-time");
  if (!number("reply-latency", config.reply_latency_us)) return bad("reply-latency");
  if (!number("program-time", config.program_us_per_byte)) return bad("program-time");
  // The FileID needs exactly 8 characters, read as a hex number by prefixing "0x".
  if (IsSet(app, "file-id")) {
    uint32_t id = 0;
    if (text("file-id").size() != 8 || !sim::ParseNumber("0x" + text("file-id"), id)) {
      return bad("file-id");
    }
    // The most significant byte comes first, so "12345678" gives the bytes 0x12 0x34 0x56 0x78 in
    // the order they were written.
    config.file_id = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                      static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  }
  if (!number("initial-fill", config.initial_fill)) return bad("initial-fill");
  if (!number("held-bytes", config.held_bytes)) return bad("held-bytes");
  if (IsSet(app, "no-verify")) config.verify_writes = false;
  // Only "accept" and "programmed" are known; a wide sum not given keeps the configuration's
  // default of accepting any sum.
  if (IsSet(app, "wide-sum")) {
    if (text("wide-sum") == "accept") {
      config.wide_sum = sim::WideSum::kAcceptAny;
    } else if (text("wide-sum") == "programmed") {
      config.wide_sum = sim::WideSum::kProgrammed;
    } else {
      return bad("wide-sum");
    }
  }

  if (IsSet(app, "bad-frames")) {
    if (text("bad-frames") != "nak" && text("bad-frames") != "silent") return bad("bad-frames");
    // Only "nak" and "silent" pass the check above; "silent" makes a frame with a wrong sum get no
    // answer.
    config.nak_bad_sum = text("bad-frames") == "nak";
  }
  const std::vector<std::string> faults =
      IsSet(app, "fault") ? app.get_option("--fault")->as<std::vector<std::string>>()
                          : std::vector<std::string>();
  // The first rule that fails to parse ends option reading, with the rule's text and the parser's
  // reason in the message.
  for (const std::string& value : faults) {
    std::string error;
    const auto rule = sim::ParseFaultRule(value, &error);
    if (!rule) return "--fault " + value + ": " + error;
    config.faults.push_back(*rule);
  }
  if (!number("late-margin", config.late_margin_ms)) return bad("late-margin");
  if (!number("vanish-after", config.vanish_after_frames)) return bad("vanish-after");
  if (!number("seed", config.seed)) return bad("seed");

  // An empty path means that file is not written, because write_outputs skips empty paths.
  options.memory_path = text("memory");
  options.transcript_path = text("transcript");
  options.quiet = IsSet(app, "quiet");
  // No message: every option was good.
  return std::nullopt;
}

int Serve(const SimOptions& options) {
  // The note at time 0 goes in before the pseudo-terminal opens, so it comes ahead of every byte
  // in the transcript.
  sim::PtyUps ups(options.config);
  // The transcript says at what speed every byte in it went, from the first one on.
  ups.Model().Log().Note(0, "listens at " + std::to_string(options.config.initial_baud) + " baud");
  std::string error;
  if (!ups.Open(options.link, options.existing, &error)) {
    std::fprintf(stderr, "upsfw-sim: %s\n", error.c_str());
    std::error_code ec;
    // Uses the error_code overload so that a missing path reports no link instead of throwing. The
    // hint is printed only when something already at LINK is a symbolic link, the case --replace
    // can change.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(options.link, ec))) {
      std::fprintf(stderr,
                   "upsfw-sim: --replace replaces it; --port N or a LINK puts the UPS elsewhere\n");
    }
    return kExitCannotServe;
  }
  // The handlers are installed only once Open has succeeded; before that the signals keep their
  // default action.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
  struct sigaction dump {};
  dump.sa_handler = OnDump;
  sigaction(SIGUSR1, &dump, nullptr);

  const sim::UpsConfig& config = options.config;
  // Shows the link, the slave it leads to, the flash range and the first speed. The flush makes
  // the line reach a reader on a pipe before any request is served.
  std::printf("upsfw-sim: %s -> %s, range 0x%06X-0x%06X, listening at %d baud\n",
              options.link.c_str(), ups.SlavePath().c_str(), config.range.first, config.range.last,
              config.initial_baud);
  std::fflush(stdout);

  // Used both on SIGUSR1 and at exit. A file that cannot be written is reported on stderr but does
  // not change the exit status.
  const auto write_outputs = [&] {
    if (!options.memory_path.empty() && !ups.Model().WriteMemoryImage(options.memory_path)) {
      std::fprintf(stderr, "upsfw-sim: cannot write %s\n", options.memory_path.c_str());
    }
    if (!options.transcript_path.empty() && !ups.Model().Log().WriteTo(options.transcript_path)) {
      std::fprintf(stderr, "upsfw-sim: cannot write %s\n", options.transcript_path.c_str());
    }
  };
  // The number of transcript entries already printed, so each entry is printed exactly once. New
  // entries are copied into a fresh Transcript only to reuse its Text() format.
  size_t printed = 0;
  const auto print_new = [&] {
    if (options.quiet) return;
    const auto& entries = ups.Model().Log().Entries();
    if (printed == entries.size()) return;
    sim::Transcript fresh;
    for (; printed < entries.size(); ++printed) {
      const auto& e = entries[printed];
      fresh.Add(e.time_us, e.kind, e.bytes, e.note);
    }
    std::fputs(fresh.Text().c_str(), stdout);
    std::fflush(stdout);
  };
  // The callback prints new entries, writes the outputs if a dump is pending, and returns false
  // once a stop signal has come.
  ups.Serve([&] {
    print_new();
    if (g_dump != 0) {
      g_dump = 0;
      write_outputs();
    }
    return g_stop == 0;
  });
  // Prints entries added after the last callback ran.
  print_new();
  // A vanished UPS still ends with exit status 0, as the help says.
  if (ups.Model().Vanished()) std::printf("upsfw-sim: the UPS has vanished\n");
  ups.Close();
  // The outputs are written after Close, so the memory image and the transcript reflect the final
  // state.
  write_outputs();
  return kExitOk;
}

}  // namespace

// Parsing errors come first; --help and --version are then honoured before any option value is
// checked, so a bad value does not block them.
int main(int argc, char** argv) {
  CLI::App app;
  DefineOptions(app);
  const cmdline::ParsedArguments parsed =
      cmdline::ParseArguments(app, std::vector<std::string>(argv + 1, argv + argc),
                              cmdline::SingleDashWords::kShortOptions);
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (IsSet(app, "help")) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (IsSet(app, "version")) {
    std::printf("upsfw-sim %s\n", UPSFW_VERSION);
    return kExitOk;
  }
  SimOptions options;
  // A message from TakeOptions becomes a usage error with exit status 2; otherwise serving decides
  // the exit status.
  if (const auto why = TakeOptions(app, parsed.positional, options)) return Usage(*why);
  return Serve(options);
}
