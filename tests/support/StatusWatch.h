// Watching a line of text of a form as the window shows it: the tests that keep every text
// the status line took. With the window's views the watch is on the widget; where the forms
// have no views (the Windows test program) it is on the control itself.
#pragma once

#include <functional>
#include <string>

#include "controls/StdCtrls.h"

// Calls `on_change` with the text shown each time the text of `edit` changes to another text,
// after the change; every watch on one control is called, in the order they were made.
void WatchText(TEdit& edit, std::function<void(const std::string& shown)> on_change);
