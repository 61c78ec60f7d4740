#include "win/system_library_win.h"

#include <string>

namespace velkor {

namespace {

// Whether the system knows the search flags of SetDefaultDllDirectories (also in LoadLibraryEx).
bool g_search_flags_known = false;

template <typename Fn>
Fn KernelEntry(const char* name) {
  // kernel32 is mapped into every process; asking for its handle loads nothing.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  // GetProcAddress hands out a generic function pointer; the real signature is the API's.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

std::string SystemFolder() {
  char buf[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

}  // namespace

bool RestrictLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  if (auto set_default = KernelEntry<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
    if (set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      g_search_flags_known = true;
      return true;
    }
  }
  // Older systems: at least the current folder (often the downloads folder) leaves the search.
  if (auto set_dll_directory = KernelEntry<SetDllDirectoryFn>("SetDllDirectoryA"))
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
