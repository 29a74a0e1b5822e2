// The upgrade window started as the utility starts it; reports its first paint (see
// FirstPaint.h).
#include "FirstPaint.h"
#include "apps/upsfw/ProgramEntry.h"
#include "controls/Forms.h"

int main() {
  return ProgramEntry(*Application, [](TApplication& app) {
    bench::ReportFirstPaint();
    CreateUpsfwForms(app);
  });
}
