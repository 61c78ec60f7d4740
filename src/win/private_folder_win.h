#pragma once
// Folders that this process creates for its own work (the setup folder, the folder of the
// self-deletion script): new, with a name nobody can predict, and, when the process runs with
// administrator rights, with an access list of their own so that programs of the unelevated user
// cannot change what is in them.
#include <windows.h>

#include <cstdint>
#include <string>

#include "win/scoped_handle_win.h"

namespace velkor {

// True when the process token is elevated (administrator rights granted).
bool IsProcessElevated();

// Creates a new folder `parent` + `prefix` + decimal random number (`parent` ends in a
// backslash). A name that already exists (folder, file or link) is never reused, deleted or
// entered: another number is drawn. When the process is elevated the folder gets an explicit,
// non-inherited access list: SYSTEM and Administrators full control, the process's user read
// and execute. Returns the folder without trailing backslash, or "" (error in *error when given).
std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                                DWORD* error = nullptr);

// Creates a new file `parent` + `prefix` + decimal random number + `suffix` for writing, with the
// same rules as CreatePrivateFolder (never an existing name; an elevated process's file gets the
// explicit access list, so only administrators can change it). Returns the open handle (the
// caller closes it) and the path in *path, or INVALID_HANDLE_VALUE.
HANDLE CreatePrivateFile(const std::string& parent, const std::string& prefix,
                         const std::string& suffix, std::string* path);

// Opens `folder` so that nobody, this process included, can rename or delete it while the handle
// is open (the handle reads it and does not share deletion; an open with a handle below it also
// keeps its parents from being renamed). Files can still be made and written in it. An invalid
// handle when the folder cannot be opened so, or is a link.
ScopedHandle HoldFolder(const std::string& folder);

// The full path of what an open handle refers to, as the system resolves it now (no "\\?\"
// prefix; "\\server\share\..." for a network path); "" when the system cannot say.
std::string HeldPath(HANDLE handle);

// True when `folder` names the folder `held` refers to: compared with its long names, without
// regard to case or a trailing backslash.
bool IsHeldFolder(HANDLE held, const std::string& folder);

}  // namespace velkor
