#pragma once
// Reads a package back the way the stub does (trailer from the end or from the end offset,
// descriptor strings, block walk across volumes) and reports what it finds. Every length and
// offset is checked against the file before it is used; nothing here trusts the file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package_format.h"

namespace velkor::pack {

struct DescriptorRead {
  // As stored (DescriptorCount 0 stays 0, DataOffset not advanced); TrailerSize is the number of
  // bytes taken into account, as the stub reads it.
  velkor::Trailer trailer;
  uint64_t file_size = 0;
  uint64_t end = 0;  // end of the package: end offset, or the file size
  bool has_end_offset = false;
  uint64_t trailer_pos = 0;
  uint64_t payload_offset = 0;  // just past the descriptor strings
  // language table, package info, internet info, security info (key and setup digest)
  std::array<std::string, 4> strings;
  int strings_read = 0;
};

// Trailer and descriptor strings of one file; nullopt with `error` set when the file is not a
// package (missing, too short, wrong magic, lengths outside the file). Further volumes of a set
// carry no descriptor strings: `with_strings` false reads the trailer only.
std::optional<DescriptorRead> ReadDescriptor(const std::filesystem::path& path, std::string* error,
                                             bool with_strings = true);

// The code page the names of a package are stored in (code_page.h): the one its descriptor
// string 4 records, else 1252.
int NamesCodePage(const DescriptorRead& d);

struct BlockInfo {
  uint64_t offset = 0;
  int32_t length = 0;      // as stored: > 0 deflated, <= 0 stored
  uint64_t data_size = 0;  // bytes in the package
  uint64_t content_size = 0;
  std::string header;
  // Converted to UTF-8 from the package's code page (PackageReport::code_page).
  std::string name;        // item 0 up to "*"
  std::string main_entry;  // item 0 when it carries "*"
  uint32_t date = 0;
};

struct VolumeReport {
  std::filesystem::path path;
  std::optional<DescriptorRead> descriptor;
  std::optional<uint32_t> computed_checksum;
  bool checksum_pass = false;
  bool is_launcher = false;  // span launcher: carries descriptors only
  std::vector<BlockInfo> blocks;
};

struct PackageReport {
  std::vector<VolumeReport> volumes;
  std::vector<std::string> problems;  // anything that makes the package unusable
  std::vector<std::string> notes;     // oddities the stub tolerates
  int file_blocks = 0;
  std::string main_entry;
  int code_page = 1252;  // of the names, as the first file's descriptor strings record it
  bool valid() const { return problems.empty() && !volumes.empty(); }
};

// Receives the content of every file block, piece by piece, in package order.
using ContentSink = std::function<void(const BlockInfo& block, std::string_view content)>;

PackageReport InspectPackage(const std::filesystem::path& path, const ContentSink& sink = nullptr);
// The report as text; `with_problems` false leaves out the "Problem:" lines (for a caller that
// prints them apart).
std::string FormatReport(const PackageReport& report, bool with_problems = true);

// The report as one JSON object (fields: docs/manifest.md, "list --json"); `tool_version` is
// velkor-pack's own.
std::string FormatReportJson(const PackageReport& report, const std::string& tool_version);

}  // namespace velkor::pack
