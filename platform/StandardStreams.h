// The program's standard output and standard error as the command line writes them: whole
// texts, each write's failure kept as the system's error number, a reader that went away told
// apart from a file that takes no more.
#pragma once

#include <string_view>

namespace platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of `text` to the standard stream `stream`, waiting while it cannot take more: 0,
// or the system's error number of the write that failed.
int WriteAll(int stream, std::string_view text);
// Writes `text` unless the stream would make this wait (a pipe whose reader takes nothing).
void WriteIfItCanBeTaken(int stream, std::string_view text);
// Whether `error`, of a write, means that the reader went away (a closed pipe).
bool ReaderWentAway(int error);
// Whether the two streams are one file (a terminal, a pipe, a file given to both).
bool SameFile(int stream1, int stream2);
bool IsTerminal(int stream);
// A reader that goes away fails the writes, never ends the program (POSIX: SIGPIPE ignored).
void WritesFailWhenTheReaderGoes();
// The C++ streams write the bytes they are given: a line ends in LF on every system (Windows'
// C runtime would make it CR LF in text mode).
void StandardStreamsAsBytes();
// Signals are the business of the thread that runs the upgrade: the calling thread takes none.
void TakeNoSignalsInThisThread();

}  // namespace platform
