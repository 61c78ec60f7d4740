#include "win/system_library_win.h"

#include <string>

#include "win/files_win.h"

namespace velkor {

namespace {

// Whether the system knows the search flags of SetDefaultDllDirectories (also in LoadLibraryEx).
bool g_search_flags_known = false;

}  // namespace

bool RestrictLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (auto set_default = BindKernelEntry<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
    if (set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      g_search_flags_known = true;
      return true;
    }
  }
  // Older systems: at least the current folder (often the downloads folder) leaves the search.
  if (auto set_dll_directory = BindKernelEntry<SetDllDirectoryFn>("SetDllDirectoryA"))
    set_dll_directory("");
  return false;
}

HMODULE LoadSystemLibrary(const char* name) {
  const std::string folder = SystemFolder();
  if (folder.empty() || name == nullptr || *name == '\0') return nullptr;
  const std::string path = folder + "\\" + name;
  // With the default directories restricted, a full path loads that file and its imports come
  // from the system folder. Without them, the altered search order looks for its imports in the
  // library's own folder, the system folder, first.
  const DWORD flags = g_search_flags_known ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
  return LoadLibraryExA(path.c_str(), nullptr, flags);
}

}  // namespace velkor
