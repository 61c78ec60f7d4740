#pragma once
// The stub's own file, opened once when the program starts and read only through that handle.
//
// A running program's file can be renamed, and another file put under its name: a by-name read
// made after the administrator prompt could then read someone else's package. The one handle
// denies write and delete sharing, so while the program runs its file cannot be renamed,
// replaced, changed or deleted, and the descriptor, the checksum, the payload and every copy
// made of the program come from the bytes that were there when it started. Other programs may
// still read the file. Single-threaded, like the rest of the stub.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "package/file_info.h"
#include "package/positioned_reader.h"
#include "win/scoped_handle_win.h"

namespace velkor {

// Opens `path` as the own file (replacing one opened before). False when the file cannot be
// opened with write and delete sharing denied (another program holds it open for writing, or
// it is gone): the path still counts as the own file, and reads of it then find no package,
// never the file by name.
bool OpenOwnFile(const std::string& path);
// Closes the own file; the path no longer counts as the own file.
void CloseOwnFile();

// Holds the own file open for the life of the object.
class ScopedOwnFile {
 public:
  explicit ScopedOwnFile(const std::string& path) : opened_(OpenOwnFile(path)) {}
  ~ScopedOwnFile() { CloseOwnFile(); }
  ScopedOwnFile(const ScopedOwnFile&) = delete;
  ScopedOwnFile& operator=(const ScopedOwnFile&) = delete;
  bool opened() const { return opened_; }

 private:
  bool opened_;
};

// True when `path` is the path the own file was opened by (letter case aside).
bool IsOwnFilePath(const std::string& path);

// A reader of the package file `path`: the own file's handle when `path` names it (null when
// that could not be opened), otherwise the file opened by name for this reader alone with
// sharing allowed (null when it cannot be opened).
std::unique_ptr<PositionedReader> OpenPackageReader(const std::string& path);

// The descriptor of the package file `path`, read through OpenPackageReader: empty when the file
// cannot be read.
TGFileInfo ReadPackageDescriptor(const std::string& path);

// The own file's last-write time; false when it is not open.
bool OwnFileWriteTime(FILETIME* time);
// The same as a packed date and time (local time, date in the high 16 bits); 0 when unknown.
std::uint32_t OwnFileDosDate();

// The whole own file; "" when it is not open or does not fit in memory.
std::string ReadOwnFile();

// Writes a copy of the own file to `target` (created or replaced) with the own file's date.
// Other programs may go on reading a `target` they hold open, as long as they let it be written.
// False with *error set to the system's error code when the own file is not open or the copy
// could not be written completely; a partly written copy is removed again.
bool CopyOwnFileTo(const std::string& target, DWORD* error);

// `path` opened for reading with writing denied to everyone, when its bytes are exactly those of
// the own file; none otherwise. While the handle is held, the file can be started as a copy of
// this program although another program keeps it from being rewritten.
ScopedHandle HoldIfSameAsOwnFile(const std::string& path);

}  // namespace velkor
