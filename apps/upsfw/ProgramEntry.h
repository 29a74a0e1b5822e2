#pragma once

#include <functional>

#include "controls/Forms.h"

// The program entry: initializes the application object, sets its title, creates the
// windows with `create_forms`, runs the message loop and returns 0. An Exception that
// escapes is shown in the application's error box, captioned with the title.
int ProgramEntry(TApplication& app, const std::function<void(TApplication&)>& create_forms);

// Creates the main window and the hidden waiting window, in that order, and lets the window
// answer while a serial read waits long (apps/upsfw/AnswerWhileWaiting.h).
void CreateUpsfwForms(TApplication& app);
