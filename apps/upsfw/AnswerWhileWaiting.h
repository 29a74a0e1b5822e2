// While a serial read waits long on the line (the UPS erasing, a silent UPS), the window keeps
// painting and answering the window system, so that the desktop does not take it for hung:
// the pending events other than user input are handled between the read's platform reads.
// User input stays queued, no other handler or tick starts and a close request is held until
// the waiting handler has returned (controls/Handlers.h); the exchange on the line is the
// same as without it.
#pragma once

// Installs that as the serial port object's wait hook (TRIComm::SetWaitHook).
void AnswerWhileWaiting();
