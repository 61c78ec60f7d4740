#pragma once
// The INI manifest that describes a package for velkor-pack (format: docs/manifest.md).
// Parsed here rather than with the system's profile functions, so that it works on every host
// and can refuse what those functions would silently accept: unknown sections and keys, keys
// given twice, lines that are not "key=value".

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ini_text.h"
#include "package_writer.h"

namespace velkor::pack {

using velkor::IniDocument;
using velkor::IniEntry;
using velkor::IniSection;

// Parses INI text as the profile functions read it (base/ini_text.h), but refuses what they
// would pass over: malformed lines, keys outside a section, sections and keys given twice. A
// UTF-8 byte-order mark from an editor is skipped. "" on success, else "<source>:<line>: <reason>".
std::string ParseIni(const std::string& text, const std::string& source, IniDocument& doc);

// Applies "Section/Key=Value" (replacing the key or adding it, creating the section if needed).
std::string ApplyOverride(const std::string& assignment, IniDocument& doc);

// Turns a parsed manifest into a package description. Relative paths are taken from
// `base_dir` (the manifest's folder). `default_stub(x64)` names the stub used when the manifest
// gives none. "" on success, else one line for the user.
std::string BuildPackagePlan(const IniDocument& doc, const std::string& source,
                             const std::filesystem::path& base_dir,
                             const std::filesystem::path& default_stub_x86,
                             const std::filesystem::path& default_stub_x64, PackagePlan& plan);

// Values the command line defines (--define NAME=VALUE), used as ${NAME} in manifest values.
using Defines = std::map<std::string, std::string>;

// Adds "NAME=VALUE" to `defines`; "" or the problem (NAME: letters, digits and "_", not first a
// digit).
std::string AddDefine(const std::string& assignment, Defines& defines);

// Replaces every ${NAME} in the values of `doc` by its definition, or else by the environment
// variable NAME; "$${" stands for a plain "${". Replaced text is not looked at again. "" or
// "<source>:<line>: ..." for a name that is neither.
std::string ExpandValues(IniDocument& doc, const Defines& defines, const std::string& source);

// Loads, overrides, expands and builds in one go.
std::string LoadManifest(const std::filesystem::path& path,
                         const std::vector<std::string>& overrides,
                         const std::filesystem::path& default_stub_x86,
                         const std::filesystem::path& default_stub_x64, PackagePlan& plan,
                         const Defines& defines = {});

// Names that a language section may carry, and the keys of a language entry.
bool IsKnownLanguageName(const std::string& name);
bool IsKnownLanguageKey(const std::string& key);

// "123", "64K", "2M", "1G" (binary multiples); false for anything else or overflow.
bool ParseSize(const std::string& text, uint64_t& value);

}  // namespace velkor::pack
