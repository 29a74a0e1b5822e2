// The line upsfw-cli writes on standard error after a run whose UPS named an area that cannot
// be its flash (one that holds no address, or one without the UPS's excluded range): the run
// did not judge the file against it, so nobody should take the area in the record for the
// UPS's word.
#pragma once

#include <string>

#include "upgrade/UpgradeProcedure.h"

// "the UPS named A-B as its area, which holds no address: the run kept the area without
// limit, C-D" for the run that `form` has just made; "" when it took the area it was given.
// Without the program's name in front.
std::string AreaSetAsideNote(const TUpgradeProcedure& form);
