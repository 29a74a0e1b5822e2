// What the window shows, as the tests watch it: every text the status line took, and whether
// a form is on the screen. With the window's views the watch is on the widgets; where the forms
// have no views (the Windows test program) it is on the controls themselves.
#pragma once

#include <functional>
#include <string>

#include "controls/Forms.h"
#include "controls/StdCtrls.h"

// Calls `on_change` with the text shown each time the text of `edit` changes to another text,
// after the change; every watch on one control is called, in the order they were made.
void WatchText(TEdit& edit, std::function<void(const std::string& shown)> on_change);

// Whether `form` is on the screen: visible, and where there is a window system, its window
// exposed (under a real X server: mapped and painted).
bool OnScreen(const TForm& form);
