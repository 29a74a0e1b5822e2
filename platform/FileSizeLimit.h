// A file size limit (`ulimit -f`, a service's LimitFSIZE) met while writing.
#pragma once

namespace platform {

// A write that would make a file larger than the limit fails with EFBIG, to be reported by its
// writer as any failed write, instead of ending the whole program with SIGXFSZ (after an
// upgrade's verdict, say, while its record is written). Programs started from this one
// inherit it.
void WritesFailAtFileSizeLimit();

}  // namespace platform
