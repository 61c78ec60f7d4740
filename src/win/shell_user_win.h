#pragma once
// Starting what the signed-in user works with (the product after an update, the address of an
// announcement) as that user: a process with administrator rights passes them on to everything
// it starts, so these are started with the token of the user's shell instead.
#include <windows.h>

#include <string>

#include "win/scoped_handle_win.h"

namespace velkor {

// A primary token of the process that owns the shell's desktop window (the signed-in user's
// shell); invalid when there is none or it cannot be opened.
ScopedHandle ShellUserToken();

// Starts `program` (named to the system explicitly) with the command line `command_line` and the
// primary token `token`. Returns the owned process handle; invalid when the start failed (the
// system's error left in place).
ScopedHandle RunProgramWithToken(HANDLE token, const std::string& program,
                                 const std::string& command_line, int show);

// Opens the web address `url` (http or https, checked by the caller) in the user's browser. An
// elevated process opens it through the system's URL handler started with the shell's token;
// without a shell window, or without administrator rights, through the shell as OpenDocument
// does. False when it could not be opened, or when `url` holds a quote or a line break.
bool OpenWebAddressAsShellUser(const std::string& url, int show);

}  // namespace velkor
