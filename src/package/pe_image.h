#pragma once
// Just enough of the executable image header to drop an Authenticode signature's traces from a
// copy that leaves the signature behind (the agent copy is the setup file cut after its
// descriptor strings; the signature sits at the file's end).
#include <string>

namespace velkor {

// Zeroes the certificate-table entry and the image checksum in the header of `image` (a file's
// leading bytes) when it holds a PE header whose certificate-table entry is set (a signed image);
// anything else, an unsigned image among it, is left alone. True when the entry was cleared.
bool ClearCertificateTable(std::string& image);

}  // namespace velkor
