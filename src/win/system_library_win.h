#pragma once
// Libraries come from the system folder only. The stub runs with administrator rights, usually
// from a downloads folder that other programs can write to: a DLL planted there under the name
// of a library the stub (or a library it loads) asks for must never be loaded.
#include <windows.h>

namespace velkor {

// Restricts the library search of the whole process to the system folder. Called as the first
// statement of the program, before anything could load a library. Uses SetDefaultDllDirectories
// where the system has it (bound at run time); elsewhere it at least takes the current folder
// out of the search. True when the search is restricted to the system folder.
bool RestrictLibrarySearch();

// Loads `name` (a bare file name such as "WinINet.dll") from the system folder by its full path,
// with the libraries it needs in turn also searched there first. The caller owns the reference
// (FreeLibrary). nullptr when the library is not there.
HMODULE LoadSystemLibrary(const char* name);

}  // namespace velkor
