#include "shell/Main.h"

void TTarvikUPSForm::CountedFailure(const std::string& text) {
  ShowStatus(text, clRed);
  ++Run.FailCount;
}
