#pragma once
// Folders that this process creates for its own work (the setup folder, the folder of the
// self-deletion script): new, with a name nobody can predict, and, when the process runs with
// administrator rights, with an access list of their own so that programs of the unelevated user
// cannot change what is in them.
#include <windows.h>

#include <cstdint>
#include <string>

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

}  // namespace velkor
