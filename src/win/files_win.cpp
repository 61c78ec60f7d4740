#include "win/files_win.h"

#include <winioctl.h>

#include <vector>

#include "base/string_alloc.h"
#include "base/text.h"
#include "base/trace.h"
#include "win/scoped_handle_win.h"
#include "win/system_library_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

ScopedHandle OpenForAppend(const std::string& name) {
  ScopedHandle file(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid() && FileSeek64(file.get(), 0, 2) < 0) file.Close();
  return file;
}

// ReplaceFileWhole's rename over a file that a reader holds for a moment: at most 100 ms.
constexpr int kReplaceAttempts = 5;
constexpr DWORD kReplaceRetryMs = 20;

// The largest single ReadFile/WriteFile request we make; keeps the DWORD count in range.
constexpr DWORD kMaxIoStep = 64u * 1024 * 1024;

}  // namespace

std::int64_t FileSeek64(HANDLE file, std::int64_t offset, int origin) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return -1;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &position, kMethods[origin])) return -1;
  return position.QuadPart;
}

std::int64_t HandleFileSize(HANDLE file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return -1;
  return size.QuadPart;
}

namespace {

// Whether an entry is at `path` and has every attribute of `with` and none of `without`.
bool EntryExists(const std::string& path, DWORD with, DWORD without) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & with) == with &&
         (attributes & without) == 0;
}

}  // namespace

bool FileExists(const std::string& path) { return EntryExists(path, 0, FILE_ATTRIBUTE_DIRECTORY); }

bool DirExists(const std::string& path) { return EntryExists(path, FILE_ATTRIBUTE_DIRECTORY, 0); }

bool PlainDirExists(const std::string& path) {
  return EntryExists(path, FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsLinkPath(const std::string& path) {
  return EntryExists(path, FILE_ATTRIBUTE_REPARSE_POINT, 0);
}

bool CreateFolderWithParents(const std::string& folder) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  // A drive ("C:", "C:\"), a root ("\") or a bare name has no parent to create first.
  const std::string above = FolderPart(path);
  const std::size_t n = above.size();
  if (n >= 2 && above[n - 1] != ':' && above[n - 2] != ':' && !CreateFolderWithParents(above))
    return false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string TempFolder() {
  char buf[MAX_PATH * 2];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return "";
  std::string folder(buf, n);
  if (folder.back() != '\\') folder.push_back('\\');
  return folder;
}

namespace {

// The text a folder query (GetSystemDirectoryA and the like) gives; "" when it fails or the
// answer does not fit.
std::string FolderQuery(UINT(WINAPI* query)(LPSTR, UINT)) {
  char buf[MAX_PATH + 1];
  const UINT n = query(buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

}  // namespace

std::string SystemFolder() { return FolderQuery(&GetSystemDirectoryA); }

std::string WindowsFolder() { return FolderQuery(&GetWindowsDirectoryA); }

std::string SystemWindowsFolder() { return FolderQuery(&GetSystemWindowsDirectoryA); }

std::uint32_t LastWriteDosDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return FileTimeToDosDate(data.ftLastWriteTime);
}

std::uint32_t FileTimeToDosDate(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

std::int64_t FileSizeOf(const std::string& name) {
  WIN32_FIND_DATAA data;
  const ScopedFindHandle find(FindFirstFileA(name.c_str(), &data));
  if (!find.valid()) return 0;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

std::string ReadFileToString(const std::string& name, std::uint64_t max_length) {
  ScopedHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return "";
  std::int64_t size = HandleFileSize(file.get());
  if (size <= 0) return "";
  std::uint64_t n = static_cast<std::uint64_t>(size);
  if (max_length > 0 && max_length < n) n = max_length;
  std::string result;
  // A file larger than this process can hold gives the empty result like any unreadable file.
  if (n > result.max_size()) return "";
  if (!TryResize(result, static_cast<std::size_t>(n))) return "";
  std::uint64_t done = 0;
  while (done < n) {
    DWORD step = n - done < kMaxIoStep ? static_cast<DWORD>(n - done) : kMaxIoStep;
    DWORD got = 0;
    if (!ReadFile(file.get(), result.data() + done, step, &got, nullptr) || got == 0) break;
    done += got;
  }
  if (done < n) return "";
  return result;
}

bool WriteStringToFile(const std::string& name, const std::string& data, std::uint32_t dos_date,
                       bool append) {
  ScopedHandle file =
      append ? OpenForAppend(name)
             : ScopedHandle(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  std::uint64_t written = WriteInChunks(data.size(), [&](std::uint64_t offset, std::uint64_t size) {
    DWORD step = size < kMaxIoStep ? static_cast<DWORD>(size) : kMaxIoStep;
    DWORD put = 0;
    if (!WriteFile(file.get(), data.data() + offset, step, &put, nullptr)) return std::uint64_t{0};
    return std::uint64_t{put};
  });
  const bool complete = written == data.size();
  if (complete && dos_date != 0) {
    FILETIME local, utc;
    if (DosDateTimeToFileTime(HIWORD(dos_date), LOWORD(dos_date), &local) &&
        LocalFileTimeToFileTime(&local, &utc))
      SetFileTime(file.get(), nullptr, nullptr, &utc);
  }
  return complete;
}

bool ReplaceFileWhole(const std::string& name, const std::string& data) {
  const std::string fresh = name + kReplacingSuffix;
  {
    // No sharing: two writers never fill the same file.
    ScopedHandle file(CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD put = 0;
    const bool whole =
        data.size() <= MAXDWORD &&
        WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &put, nullptr) &&
        put == data.size() && FlushFileBuffers(file.get());
    if (!whole) {
      file.Close();
      DeleteFileA(fresh.c_str());
      return false;
    }
  }
  // A reader that has the file open for a moment (the profile functions of another process, a
  // virus scanner) refuses the rename over it; it is tried again a few times, briefly.
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (attempt > 0) Sleep(kReplaceRetryMs);
    if (MoveFileExA(fresh.c_str(), name.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
  }
  DeleteFileA(fresh.c_str());
  return false;
}

bool AppendStringToFile(const std::string& name, const std::string& data) {
  if (data.size() > MAXDWORD) return false;
  ScopedHandle file = OpenForAppend(name);
  if (!file.valid()) return false;
  DWORD put = 0;
  if (!WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &put, nullptr))
    return false;
  return put == data.size();
}

double DiskFreeBytes(const std::string& path) {
  using GetDiskFreeSpaceExFn =
      BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  // Bound once: systems before the extended call know only the 32-bit cluster arithmetic.
  static const auto extended = BindKernelEntry<GetDiskFreeSpaceExFn>("GetDiskFreeSpaceExA");

  const std::string root = DiskFreeRootForm(path);
  const char* root_arg = root.empty() ? nullptr : root.c_str();
  if (extended) {
    ULARGE_INTEGER available, total, free;
    const std::string folder = DiskFreeFolderForm(path);
    if (!folder.empty() && extended(folder.c_str(), &available, &total, &free))
      return static_cast<double>(available.QuadPart);
    if (extended(root_arg, &available, &total, &free))
      return static_cast<double>(available.QuadPart);
    return -1;
  }
  DWORD sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters;
  if (!GetDiskFreeSpaceA(root_arg, &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &total_clusters))
    return -1;
  return static_cast<double>(sectors_per_cluster) * bytes_per_sector * free_clusters;
}

void DeleteFilesByMask(const std::string& mask, bool clear_attributes) {
  const std::string folder = FolderPart(mask);
  std::vector<std::string> files;
  {
    WIN32_FIND_DATAA data;
    const ScopedFindHandle find(FindFirstFileA(mask.c_str(), &data));
    if (!find.valid()) return;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(data.cFileName);
    } while (FindNextFileA(find.get(), &data));
  }
  for (const std::string& name : files) {
    const std::string full = folder + name;
    if (clear_attributes) SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(full.c_str());
  }
}

namespace {

// Opens the folder entry itself: a junction or link is opened as the link, never followed, so
// what the handle says is what the entry is, and deleting through it removes that entry only.
ScopedHandle OpenFolderItself(const std::string& path, DWORD access) {
  return ScopedHandle(
      CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// What the open handle is: a plain folder, or a link (or anything that cannot be told apart from
// one), whose target must not be touched.
bool HandleIsPlainFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes the (empty) folder or the link the handle was opened on, through that handle; the
// entry goes when the handle is closed.
bool DeleteThroughHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != FALSE;
}

}  // namespace

// Set only by tests.
static FolderWalkHook g_folder_walk_hook = nullptr;

// Removes the entry the handle is open on (then an empty folder, or a link) through that handle;
// falls back to removing it by name where the system cannot delete through a handle.
static void RemoveFolderEntry(const std::string& folder) {
  ScopedHandle entry = OpenFolderItself(folder, DELETE);
  if (entry.valid() && DeleteThroughHandle(entry.get())) return;
  entry.Close();
  RemoveDirectoryA(folder.c_str());
}

void SetFolderWalkHookForTest(FolderWalkHook hook) { g_folder_walk_hook = hook; }

bool DeleteFolderTree(const std::string& folder, bool clear_attributes) {
  if (folder.empty()) return false;
  if (!DirExists(folder)) return false;
  // Decided on the entry itself, not on an attribute read earlier through the path, and the
  // handle it was decided on stays open, denying delete sharing, for the whole walk: nobody can
  // rename the checked folder away and put a link at its name while we list and delete in it.
  // (Listing access, not attributes alone: a handle without read, write or delete access
  // enforces no sharing at all.)
  ScopedHandle top(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!top.valid()) return false;
  // A junction or link (also at the top) is removed as the link; what it points to is never
  // touched.
  if (HandleIsPlainFolder(top.get())) {
    if (g_folder_walk_hook != nullptr) g_folder_walk_hook(folder);
    DeleteFilesByMask(folder + "\\*.*", clear_attributes);
    std::vector<std::string> subfolders;
    {
      WIN32_FIND_DATAA data;
      const ScopedFindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &data));
      if (find.valid()) {
        do {
          const std::string name = data.cFileName;
          const DWORD a = data.dwFileAttributes;
          if (!(a & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
          if (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
          subfolders.push_back(folder + "\\" + name);
        } while (FindNextFileA(find.get(), &data));
      }
    }
    // Each subfolder is checked again on its own handle: the listing may be out of date.
    for (const std::string& sub : subfolders) DeleteFolderTree(sub, clear_attributes);
  }
  // The entry itself is removed through a handle of its own (an empty folder, or the link).
  top.Close();
  RemoveFolderEntry(folder);
  return !EntryExists(folder, 0, 0);
}

bool EjectCD(const std::string& path) {
  if (path.empty()) return false;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  const std::string root = std::string(1, letter) + ":\\";
  if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) return false;

  const std::string device = std::string("\\\\.\\") + letter + ":";
  auto handle_text = [](HANDLE h) {
    // Written as the unsigned 32-bit value, so a failed open shows as 4294967295.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
  };
  ScopedHandle drive(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  ViewerWriteLine("EjectCD-2: ", device, " ",
                  handle_text(drive.valid() ? drive.get() : INVALID_HANDLE_VALUE));
  if (!drive.valid()) {
    drive =
        ScopedHandle(CreateFileA(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ViewerWriteLine("EjectCD-3: ", device, " ",
                    handle_text(drive.valid() ? drive.get() : INVALID_HANDLE_VALUE));
  }
  if (!drive.valid()) return false;
  DWORD returned = 0;
  return DeviceIoControl(drive.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned,
                         nullptr) != FALSE;
}

}  // namespace velkor
