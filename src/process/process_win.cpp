#include "process/process_win.h"

#include <tlhelp32.h>

#include <cstring>
#include <memory>

#include "base/text.h"
#include "process/main_window_scoring.h"
#include "process/name_match.h"
#include "win/scoped_handle_win.h"
#include "win/system_info_win.h"
#include "win/system_library_win.h"
#include "win/ui_thread_win.h"

namespace velkor {
namespace {

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleTextFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessWalkFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using ModuleWalkFn = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);
using QueryImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, DWORD*);

// Rights enough for asking a process its image name (systems from 2007 on); a program running
// under another account or with a higher integrity level grants it where it refuses reading
// its memory.
constexpr DWORD kQueryLimitedInformation = 0x1000;

// Entry points bound once and kept for the life of the process; the library stays loaded.
struct Bindings {
  bool psapi_tried = false;
  EnumProcessesFn enum_processes = nullptr;
  EnumProcessModulesFn enum_process_modules = nullptr;
  GetModuleTextFn get_module_base_name = nullptr;
  GetModuleTextFn get_module_file_name_ex = nullptr;
  QueryImageNameFn query_image_name = nullptr;

  bool toolhelp_tried = false;
  CreateSnapshotFn create_snapshot = nullptr;
  ProcessWalkFn process_first = nullptr;
  ProcessWalkFn process_next = nullptr;
  ModuleWalkFn module_first = nullptr;
};

struct State {
  Bindings bindings;
  ProcessBackend backend = ProcessBackend::kAuto;
};

State& state() {
  static State s;
  return s;
}

const Bindings& Psapi() {
  Bindings& b = state().bindings;
  if (!b.psapi_tried) {
    b.psapi_tried = true;
    HMODULE lib = LoadSystemLibrary("PSAPI.dll");
    // Old systems report failure as a value below 32 rather than null.
    if (reinterpret_cast<UINT_PTR>(lib) >= 32) {
      b.enum_processes = BindEntry<EnumProcessesFn>(lib, "EnumProcesses");
      b.enum_process_modules = BindEntry<EnumProcessModulesFn>(lib, "EnumProcessModules");
      b.get_module_base_name = BindEntry<GetModuleTextFn>(lib, "GetModuleBaseNameA");
      b.get_module_file_name_ex = BindEntry<GetModuleTextFn>(lib, "GetModuleFileNameExA");
    }
    b.query_image_name = BindKernelEntry<QueryImageNameFn>("QueryFullProcessImageNameA");
  }
  return b;
}

const Bindings& Toolhelp() {
  Bindings& b = state().bindings;
  if (!b.toolhelp_tried) {
    b.toolhelp_tried = true;
    b.create_snapshot = BindKernelEntry<CreateSnapshotFn>("CreateToolhelp32Snapshot");
    b.process_first = BindKernelEntry<ProcessWalkFn>("Process32First");
    b.process_next = BindKernelEntry<ProcessWalkFn>("Process32Next");
    b.module_first = BindKernelEntry<ModuleWalkFn>("Module32First");
  }
  return b;
}

bool UsePsapi() {
  switch (state().backend) {
    case ProcessBackend::kPsapi:
      return true;
    case ProcessBackend::kToolhelp:
      return false;
    case ProcessBackend::kAuto:
      break;
  }
  return IsWinNT();
}

// Short (8.3) form of a path, "" when the system has none (for example, no such file).
std::string ShortPathOf(const std::string& path) {
  if (path.empty()) return "";
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  if (n > 0 && n < sizeof buf) return std::string(buf, n);
  if (n >= sizeof buf) {
    std::string big(n, '\0');
    DWORD m = GetShortPathNameA(path.c_str(), big.data(), n);
    if (m > 0 && m < n) return big.substr(0, m);
  }
  return "";
}

ProcessQuery MakeQuery(const std::string& name, bool full_path_only) {
  ProcessQuery q;
  q.name = name;
  q.short_name = ShortPathOf(name);
  if (q.short_name.empty()) q.short_name = std::string(kNoShortName);
  q.full_path_only = full_path_only;
  return q;
}

ProcessCandidate CandidateFromPath(std::string full_path) {
  ProcessCandidate c;
  c.file_name = FileNamePart(full_path);
  c.short_path = ShortPathOf(full_path);
  c.full_path = std::move(full_path);
  return c;
}

// Executable path of a process as the system keeps it, without reading the process's memory: the
// resolved path, through a junction, a symbolic link, a substituted or a mapped drive. Reading
// the module list fails for a 64-bit program seen from a 32-bit one and, under emulation, even
// between programs of the same width, and a path that cannot be read would make a running
// product look gone.
std::string ImagePathOf(const Bindings& b, DWORD pid) {
  if (!b.query_image_name) return "";
  ScopedHandle process(OpenProcess(kQueryLimitedInformation, FALSE, pid));
  if (!process.valid()) return "";
  // MAX_PATH rather than a shorter buffer: a path of 256..259 characters must still match.
  char buf[MAX_PATH];
  DWORD n = sizeof buf;
  if (!b.query_image_name(process.get(), 0, buf, &n) || n == 0 || n >= sizeof buf) return "";
  return std::string(buf, n);
}

// Executable path of a process through its first module: the path it was started with (systems
// before 2007 have nothing else); "" when it cannot be opened or queried.
std::string ModulePathOf(const Bindings& b, DWORD pid) {
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process.valid()) return "";
  HMODULE first = nullptr;
  DWORD needed = 0;
  if (!b.enum_process_modules(process.get(), &first, sizeof first, &needed) || !first) return "";
  char buf[MAX_PATH];
  DWORD n = b.get_module_file_name_ex(process.get(), first, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return "";
  return std::string(buf, n);
}

std::string SystemProcessPath(DWORD pid, ProcessPathKind kind) {
  const Bindings& b = Psapi();
  return kind == ProcessPathKind::kImage ? ImagePathOf(b, pid) : ModulePathOf(b, pid);
}

ProcessPathReader& PathReader() {
  static ProcessPathReader reader = SystemProcessPath;
  return reader;
}

bool PathMatches(const ProcessQuery& query, std::string path) {
  return !path.empty() && ProcessMatches(query, CandidateFromPath(std::move(path)));
}

// A product installed under a linked folder is known by two paths, and the caller may name it by
// either: the image name is tried first, the module path (read only when needed) after it.
bool PsapiProcessMatches(const ProcessQuery& query, DWORD pid) {
  const std::string image = PathReader()(pid, ProcessPathKind::kImage);
  if (PathMatches(query, image)) return true;
  const std::string module = PathReader()(pid, ProcessPathKind::kModule);
  return !SameProcessName(module, image) && PathMatches(query, module);
}

DWORD FindWithPsapi(const ProcessQuery& query) {
  const Bindings& b = Psapi();
  if (!b.enum_processes || !b.enum_process_modules || !b.get_module_file_name_ex) return 0;
  std::vector<DWORD> ids = ListProcessIds();
  // From the last to the first: the first match found is the last one in list order.
  for (size_t i = ids.size(); i-- > 0;)
    if (PsapiProcessMatches(query, ids[i])) return ids[i];
  return 0;
}

// Path of the first module in a module snapshot of the process: the executable as it was started.
// Some systems' process snapshots name only the executable's file, not its folder; this gives the
// full path then, so full-path matching still works. "" when it cannot be read.
std::string ToolhelpModulePath(const Bindings& b, DWORD pid) {
  if (!b.module_first) return "";
  ScopedHandle modules(b.create_snapshot(TH32CS_SNAPMODULE, pid));
  if (!modules.valid()) return "";
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  if (!b.module_first(modules.get(), &module)) return "";
  return std::string(module.szExePath, strnlen(module.szExePath, sizeof module.szExePath));
}

// The snapshot's own name is tried first, then the first module's path when it differs.
bool ToolhelpProcessMatches(const Bindings& b, const ProcessQuery& query,
                            const PROCESSENTRY32& entry) {
  const std::string exe(entry.szExeFile, strnlen(entry.szExeFile, sizeof entry.szExeFile));
  const bool has_folder = !FolderPart(exe).empty();
  if (has_folder && PathMatches(query, exe)) return true;
  const std::string module = ToolhelpModulePath(b, entry.th32ProcessID);
  // A bare name only lends its match to a module of the same file (the first module is the
  // executable; anything else means the snapshot could not be read properly).
  if (!has_folder && !SameProcessName(FileNamePart(module), exe)) return PathMatches(query, exe);
  return !SameProcessName(module, exe) && PathMatches(query, module);
}

DWORD FindWithToolhelp(const ProcessQuery& query) {
  const Bindings& b = Toolhelp();
  if (!b.create_snapshot || !b.process_first || !b.process_next) return 0;
  ScopedHandle snapshot(b.create_snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return 0;
  DWORD found = 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = b.process_first(snapshot.get(), &entry); more;
       more = b.process_next(snapshot.get(), &entry)) {
    if (ToolhelpProcessMatches(b, query, entry)) found = entry.th32ProcessID;
  }
  return found;
}

class SystemWindowFacts : public WindowFacts {
 public:
  WindowId TopOwner(WindowId window) const override {
    return reinterpret_cast<WindowId>(TopOwnerWindow(reinterpret_cast<HWND>(window)));
  }
  bool HasTitle(WindowId window) const override {
    char buf[1024];
    return GetWindowTextA(reinterpret_cast<HWND>(window), buf, sizeof buf) > 0;
  }
  bool IsVisible(WindowId window) const override {
    return IsWindowVisible(reinterpret_cast<HWND>(window)) != FALSE;
  }
};

BOOL CALLBACK AddWindowProc(HWND window, LPARAM param) {
  auto* analizer = reinterpret_cast<TAnalizer*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char class_name[64];
  int n = GetClassNameA(window, class_name, sizeof class_name);
  if (n > 0 && IsImeWindowClass(std::string_view(class_name, n))) return TRUE;
  return analizer->AddWindow(reinterpret_cast<WindowId>(window), owner) ? TRUE : FALSE;
}

}  // namespace

void SetProcessBackendForTesting(ProcessBackend backend) { state().backend = backend; }

void SetProcessPathReaderForTesting(ProcessPathReader reader) {
  PathReader() = reader != nullptr ? reader : SystemProcessPath;
}

DWORD FindProcessId(const std::string& name, bool FullPathOnly) {
  if (name.empty()) return 0;
  ProcessQuery query = MakeQuery(name, FullPathOnly);
  return UsePsapi() ? FindWithPsapi(query) : FindWithToolhelp(query);
}

bool ProcessRunsProgram(DWORD process_id, const std::string& path) {
  if (!UsePsapi()) return true;
  return !path.empty() && PsapiProcessMatches(MakeQuery(path, true), process_id);
}

bool IsProcessRunning(const std::string& path) {
  return FindProcessId(StripPathQuotes(path), false) != 0;
}

std::vector<DWORD> ListProcessIds() {
  const Bindings& b = Psapi();
  if (!b.enum_processes) return {};
  // Grow until the list no longer fills the buffer; the cap only guards against a broken
  // library that always reports a full buffer.
  constexpr DWORD kStep = 1024;
  constexpr DWORD kMaxBytes = 1u << 22;
  std::vector<DWORD> ids;
  for (DWORD bytes = kStep; bytes <= kMaxBytes; bytes += kStep) {
    ids.assign(bytes / sizeof(DWORD), 0);
    DWORD returned = 0;
    if (!b.enum_processes(ids.data(), bytes, &returned)) return {};
    if (returned > bytes) returned = bytes;
    ids.resize(returned / sizeof(DWORD));
    if (returned != bytes) break;
  }
  return ids;
}

bool ProcessIdExists(DWORD process_id) {
  for (DWORD id : ListProcessIds())
    if (id == process_id) return true;
  return false;
}

void WaitForProcessEnd(const std::string& path, DWORD limit_ms) {
  const std::string name = StripPathQuotes(path);
  const DWORD start = GetTickCount();
  auto limit_passed = [&] { return limit_ms >= 1 && GetTickCount() - start > limit_ms; };
  WaitPumping(1000);
  if (UsePsapi()) {
    DWORD pid = FindProcessId(name, false);
    if (pid == 0) return;
    // We follow the process by its id, so a new instance started meanwhile does not prolong the
    // wait. Holding a handle to it keeps the system from giving that id to another process
    // after it ends, which would otherwise keep us waiting (without limit) on a stranger.
    ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    for (;;) {
      WaitPumping(1000);
      if (limit_passed() || !ProcessIdExists(pid)) return;
      if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return;
    }
  }
  for (;;) {
    WaitPumping(1000);
    if (limit_passed() || !IsProcessRunning(name)) return;
  }
}

HWND TopOwnerWindow(HWND window) {
  HWND owner = GetWindow(window, GW_OWNER);
  if (!owner) return nullptr;
  // The chain is short in practice; the bound only keeps a corrupt chain from holding us forever.
  for (int i = 0; i < 10000; ++i) {
    HWND next = GetWindow(owner, GW_OWNER);
    if (!next) break;
    owner = next;
  }
  return owner;
}

HWND FindProcessMainWindow(const std::string& name, bool FullPathOnly) {
  DWORD pid = FindProcessId(name, FullPathOnly);
  if (pid == 0) return nullptr;
  auto analizer = std::make_unique<TAnalizer>();
  analizer->Clear();
  analizer->ProcessId = pid;
  EnumWindows(AddWindowProc, reinterpret_cast<LPARAM>(analizer.get()));
  SystemWindowFacts facts;
  return reinterpret_cast<HWND>(analizer->BestWindow(facts));
}

bool PostProcessMessage(const std::string& name, bool FullPathOnly, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  HWND window = FindProcessMainWindow(name, FullPathOnly);
  if (!window) return false;
  PostMessageA(window, message, wparam, lparam);
  return true;
}

bool PostCloseToProcess(const std::string& name, bool FullPathOnly) {
  return PostProcessMessage(name, FullPathOnly, WM_CLOSE, 15, 255);
}

bool PostQuitToProcess(const std::string& name, bool FullPathOnly) {
  return PostProcessMessage(name, FullPathOnly, WM_QUIT, 15, 255);
}

bool TerminateProcessByName(const std::string& name, bool FullPathOnly) {
  DWORD pid = FindProcessId(name, FullPathOnly);
  if (pid == 0) return false;
  ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!process.valid()) return false;
  return TerminateProcess(process.get(), 0) != FALSE;
}

void WaitWhileWindowExists(const char* class_name, const char* title) {
  while (FindWindowA(class_name, title)) PumpAndSleep(100);
}

}  // namespace velkor
