#pragma once
// Starts the hidden script that deletes this program's file once the process has ended (see
// base/self_delete.h).
namespace velkor {

// Starts the deletion of the running program's file (and, with `remove_folder`, of its folder,
// which must then be empty) after the process has ended. The script is written as a new file
// with a random name (CreatePrivateFile): in the system's temporary folder when elevated, else in
// the user's. The command processor is named to the system by its full path in the
// system folder and runs without a window. The caller ends the process next. Failures are
// silent: the program then simply stays.
void DeleteMySelf(bool remove_folder);

}  // namespace velkor
