#include "shell/Main.h"

void TTarvikUPSForm::CountedFailure(const std::string& text) {
  ShowStatus(text, clRed);
  ++Run.FailCount;
}

void TTarvikUPSForm::SilenceReport(const std::string& text) {
  if (Run.FailCount > 0) ShowStatus(text, clRed);
  ++Run.FailCount;
}
