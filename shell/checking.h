// The small waiting window shown while the line speed is negotiated.
#pragma once

#include "controls/Forms.h"

class TFormChecking : public TForm {
 public:
  TFormChecking();
};

extern TFormChecking* FormChecking;
