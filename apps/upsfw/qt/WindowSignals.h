// SIGINT, SIGTERM and SIGHUP in the window program (a logout, a shutdown, a kill): as in
// upsfw-cli (platform/StopSignals.h), the first one makes every wait on the line give up; then,
// once the handler that runs has returned, a run in progress ends where it stands with the
// red line that says where it stopped and what that leaves in the UPS (also on standard
// error, as the window goes), the record is written, the port is closed and so gets its
// settings back, and the message loop ends. A run that already had its verdict keeps it.
// The program then exits with 128 + the signal, in a run or not.
#pragma once

class TTarvikUPSForm;

// Installs the handlers for `form`, the main window, acted on from the program's event loop;
// false when that cannot be prepared.
bool InstallWindowSignals(TTarvikUPSForm& form);

// Ends what the window does because of the caught signal, as described above, and asks the
// message loop (and any modal loop within it) to end with 128 + the signal.
void EndWindowOnSignal(TTarvikUPSForm& form);
