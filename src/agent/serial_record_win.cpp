/*
 * Keeps a serial number as decimal text in one registry value per record name. SerialRecordName
 * builds the name that the reader and the writer both take, so both must start from the same two
 * inputs to meet. The reader answers 0 for any failure, so a caller cannot tell an unreadable
 * record from an absent one.
 */
#include "agent/serial_record_win.h"

#include <windows.h>

#include "package/signature.h"
#include "win/scoped_handle_win.h"

namespace velkor {
namespace {

constexpr char kRecordKey[] = "Software\\Velkor\\UpdateSerials";
// The same record for the 32-bit and the 64-bit build of the agent.
constexpr REGSAM kView = KEY_WOW64_64KEY;

}  // namespace

std::string SerialRecordName(const std::string& info_file_name, const std::string& token_digest) {
  return info_file_name + " " + token_digest;
}

std::int64_t RecordedHighestSerial(const std::string& record_name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_QUERY_VALUE | kView, &opened) !=
      ERROR_SUCCESS)
    return 0;
  const ScopedRegKey key(opened);
  char text[32] = {};
  DWORD type = 0;
  DWORD size = sizeof text - 1;
  if (RegQueryValueExA(key.get(), record_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return 0;
  // Registry text may be stored without its terminating NUL, so one is put right behind the bytes
  // returned.
  text[size < sizeof text ? size : sizeof text - 1] = '\0';
  std::int64_t serial = 0;
  return ParseSerial(text, &serial) ? serial : 0;
}

bool RecordHighestSerial(const std::string& record_name, std::int64_t serial) {
  HKEY opened = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, KEY_SET_VALUE | kView, nullptr,
                      &opened, nullptr) != ERROR_SUCCESS)
    return false;
  const ScopedRegKey key(opened);
  const std::string text = std::to_string(serial);
  // The size includes the NUL: 42 is written as 3 bytes.
  return RegSetValueExA(key.get(), record_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace velkor
