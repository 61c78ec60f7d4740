#pragma once
// The highest Serial of signed update information an agent accepted, kept in the machine's part of
// the registry (HKLM\Software\Velkor\UpdateSerials, one value per product and channel): only
// administrators write there, and a reinstall that rewrites the setup-state file leaves it alone.
#include <cstdint>
#include <string>

namespace velkor {

// The name of the record of the agent whose package has `info_file_name` and the package token
// digest `token_digest`.
std::string SerialRecordName(const std::string& info_file_name, const std::string& token_digest);

// The recorded Serial; 0 when there is none or it cannot be read as one.
std::int64_t RecordedHighestSerial(const std::string& record_name);

// Records `serial`; false when the registry refused it.
bool RecordHighestSerial(const std::string& record_name, std::int64_t serial);

}  // namespace velkor
