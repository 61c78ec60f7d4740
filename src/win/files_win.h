#pragma once
// File, folder and drive operations shared by the whole stub. Paths are ANSI; file contents are
// byte strings. Nothing here reports failure by exception: every operation returns its outcome.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/files.h"

namespace velkor {

// Moves the file pointer; origin 0 = start, 1 = current, 2 = end. Returns the new position, or
// -1 when the system refuses.
std::int64_t FileSeek64(HANDLE file, std::int64_t offset, int origin);

// Size of an open file; -1 when it cannot be asked.
std::int64_t HandleFileSize(HANDLE file);

// True when `path` names an existing file; false for a folder and for anything missing.
bool FileExists(const std::string& path);
// True when `path` names an existing folder; false for a file and for anything missing.
bool DirExists(const std::string& path);
// DirExists, and the folder is no junction or symbolic link (which could lead anywhere).
bool PlainDirExists(const std::string& path);
// True when `path` exists and is a junction or symbolic link (looked at without following it).
bool IsLinkPath(const std::string& path);

// Creates `folder` with every missing parent ("\" and "/" both separate; a drive root is never
// created); true when it exists as a folder afterwards. On false the system's error is left in
// place (ERROR_ALREADY_EXISTS when a file holds the name).
bool CreateFolderWithParents(const std::string& folder);

// The system's temporary folder with its trailing backslash; "" when the system cannot say.
std::string TempFolder();
// The system folder ("C:\Windows\system32") and the Windows folder, without a trailing
// backslash; "" when the system cannot say.
std::string SystemFolder();
std::string WindowsFolder();
// The system's own Windows folder, the same for every user (WindowsFolder may be a private copy
// of a terminal server's user); without a trailing backslash, "" when the system cannot say.
std::string SystemWindowsFolder();

// The packed file-system date and time (local) of the file's last write; 0 when it cannot be read.
std::uint32_t LastWriteDosDate(const std::string& path);
// A file time (UTC) as that packed local date and time; 0 when it cannot be converted.
std::uint32_t FileTimeToDosDate(const FILETIME& utc);

// Size of the first file that `name` (wildcards allowed) matches; 0 when nothing matches.
std::int64_t FileSizeOf(const std::string& name);

// The first `max_length` bytes of the file (0: all of it). Empty for a missing file, an empty
// file, a file that cannot be read completely, and a file too large to hold in memory.
std::string ReadFileToString(const std::string& name, std::uint64_t max_length = 0);

// Writes `data` to the file, replacing it, or appending with `append` (creating it when
// missing). Large data go in steps (see WriteChunkSize). When every byte was written and
// `dos_date` (a packed file-system date and time) is not 0, the file gets that date. True when
// every byte was written.
bool WriteStringToFile(const std::string& name, const std::string& data, std::uint32_t dos_date = 0,
                       bool append = false);

// Writes `data` to the file `name` + kReplacingSuffix beside it, flushes it to the disk and puts
// it in the place of `name` by one rename, so that a process killed at any moment leaves either
// the old file or the new one whole, never a part of either. A file of that name that a killed
// writer left is overwritten; while another writer holds it the write fails. A reader that holds
// `name` for a moment delays the rename by at most 100 ms. True when the new file is in place;
// on false `name` is unchanged.
inline constexpr const char kReplacingSuffix[] = ".new";
bool ReplaceFileWhole(const std::string& name, const std::string& data);

// Opens (creating when missing), writes `data` at the end in one call, closes. True when every
// byte was written.
bool AppendStringToFile(const std::string& name, const std::string& data);

// Free bytes available to the caller on the disk holding `path` ("" = the current drive); -1
// when it cannot be determined.
double DiskFreeBytes(const std::string& path);

// Deletes every file (not folder) that `mask` matches, hidden and system ones included; with
// `clear_attributes` each file's attributes are reset first so read-only files go too. Files
// that cannot be deleted are left.
void DeleteFilesByMask(const std::string& mask, bool clear_attributes);

// Deletes the folder with everything in it that can be deleted. Hidden and system subfolders
// are left, and a linked folder (junction or symbolic link) is unlinked without touching what
// it points to. True when the folder existed before and does not exist after.
bool DeleteFolderTree(const std::string& folder, bool clear_attributes);
// Tests only: called with the folder once DeleteFolderTree has checked it on its handle and
// before it walks it, where another process could try to swap the folder for a link.
using FolderWalkHook = void (*)(const std::string& folder);
void SetFolderWalkHookForTest(FolderWalkHook hook);

// Asks the CD-ROM drive holding `path` to eject its medium; false for any other drive.
bool EjectCD(const std::string& path);

}  // namespace velkor
