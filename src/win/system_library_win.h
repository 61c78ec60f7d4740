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

// Binding a function at run time, for what the stub must not import (a missing entry would keep
// it from starting at all). `Fn` is the function's pointer type with its documented signature,
// such as BOOL(WINAPI*)(DWORD). Every binding goes through BindEntry.

// The entry `name` of `module`; nullptr when the module is null or has no such entry.
template <typename Fn>
Fn BindEntry(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // GetProcAddress hands out a generic function pointer; going through void(*)() keeps the
  // compiler from warning about the cast to the real signature.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The entry `name` of kernel32, which every process has mapped: asking loads nothing.
template <typename Fn>
Fn BindKernelEntry(const char* name) {
  return BindEntry<Fn>(GetModuleHandleA("kernel32.dll"), name);
}

// The entry `name` of the system library `library` (LoadSystemLibrary), which stays loaded for
// the life of the process; nullptr when the library or the entry is missing.
template <typename Fn>
Fn BindSystemEntry(const char* library, const char* name) {
  return BindEntry<Fn>(LoadSystemLibrary(library), name);
}

}  // namespace velkor
