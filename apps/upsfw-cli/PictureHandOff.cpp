/*
 * Hands a --screenshot run to the window program by replacing this process with `upsfw --headless`
 * and the caller's arguments. Control comes back here only when that replacement fails; the
 * failure is then reported and kExitNotStarted is returned.
 */
#include "apps/upsfw-cli/PictureHandOff.h"

#include <ostream>
#include <string>
#include <vector>

#include "apps/upsfw-cli/ProgramPlace.h"
#include "commands/CliOptions.h"
#include "platform/SystemErrorText.h"
#include "platform/ThisProcess.h"

namespace {
constexpr const char* kWindowProgram = "upsfw";
}  // namespace

int HandToWindowProgram(const std::vector<std::string>& arguments, std::ostream& err) {
  // The new program's own name comes first, then the flag that makes upsfw run the command
  // offscreen; the caller's arguments follow unchanged.
  std::vector<std::string> args{kWindowProgram, "--headless"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // Beside this program (in the build tree, in the installation's programs), else on the PATH.
  const std::string beside = ProgramBeside(kWindowProgram, {""});
  // An empty result means no runnable upsfw sits beside this program, so the bare name is run with
  // `true` and is looked up on the PATH; a found path is run as it stands.
  const int error = beside.empty() ? platform::RunInstead(kWindowProgram, args, true)
                                   : platform::RunInstead(beside, args, false);
  err << "upsfw-cli: --screenshot needs the window program upsfw (package upsfw) to draw the "
         "window: "
      << platform::SystemErrorText(error) << "; nothing was done\n";
  return kExitNotStarted;
}
