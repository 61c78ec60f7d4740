#pragma once
// An interrupted velkor-pack (Ctrl-C, a CI job cancelled) removes its temporary files before it
// ends, so a stopped pack leaves neither a half-written package nor a large *.tmpN beside it.

namespace velkor::pack {

// Call first in main, before any thread starts. On SIGINT, SIGTERM or SIGHUP (Ctrl-C and
// Ctrl-Break on Windows) every temporary file of the process is removed and the process ends as
// the signal would have ended it.
void RemoveTemporaryFilesOnInterrupt();

}  // namespace velkor::pack
