// The line upsfw-cli writes on standard error after a run that passed bytes of the file over
// (records below or beyond the UPS's area, or inside its excluded range), so that nobody takes
// a blue run for one that sent the whole file.
#pragma once

#include <string>

#include "upgrade/UpgradeProcedure.h"

// "N bytes of the file lie outside the UPS's area A-B [or in its excluded range C-D] and were
// not sent: R1, R2, ..." for the run that `form` has just made; "" when it passed nothing
// over. Without the program's name in front.
std::string NotSentNote(const TUpgradeProcedure& form);
