/*
 * Gives typed access to two ini files: the state file, which is read and written, and the info
 * file, which is only read here. Every getter goes back to its file through ReadText, ReadInt or
 * ReadFlag and keeps no copy, so a getter called after a download or a write sees the new
 * contents. Setters go through WriteInt or WriteTime, always into the state file's OriginalSetup
 * section. Some info-file flags first consult the override table, which can decide them without
 * the file.
 */
#include "agent/agent_settings.h"

#include "package/signed_info.h"
#include "package/update_info_keys.h"

#include <utility>

#include "base/dates.h"
#include "base/text.h"

namespace velkor {

namespace {

constexpr char kOriginalSetup[] = "OriginalSetup";

// Keeps the low 32 bits and reads them as signed: 4294967297 becomes 1 and 4294967295 becomes -1.
// Out-of-range numbers wrap instead of falling back to a default.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

AgentFilePaths AgentFilePathsFor(const std::string& program_path,
                                 const std::string& original_file_name,
                                 const std::string& info_file_name) {
  // The names are appended without a separator, so this relies on FolderPart keeping the trailing
  // one.
  const std::string folder = FolderPart(program_path);
  return AgentFilePaths{folder + original_file_name, folder + info_file_name};
}

std::string ReadableTime(std::int64_t seconds, const std::string& time_separator) {
  // The date helper takes days with the time of day as the fraction, so 129600 seconds are passed
  // as 1.5.
  return DateTimeText(static_cast<double>(seconds) / 86400.0, time_separator);
}

AgentSettings::AgentSettings(IniFiles& ini, AgentFilePaths paths, const AgentOverrides& overrides,
                             std::string time_separator)
    : ini_(ini),
      paths_(std::move(paths)),
      overrides_(overrides),
      time_separator_(std::move(time_separator)) {}

std::string AgentSettings::ReadText(const std::string& file, const std::string& section,
                                    const std::string& key, const std::string& def) const {
  return ini_.ReadString(file, section, key, def);
}

// Reading with an empty default lets one conversion cover both cases: a missing entry and text
// that is not a number each give `def`.
std::int64_t AgentSettings::ReadInt(const std::string& file, const std::string& section,
                                    const std::string& key, std::int64_t def) const {
  return StrToInt64Def(ini_.ReadString(file, section, key, ""), def);
}

// Only the exact text 1 is on; a missing entry, 0 or a word such as true is off.
bool AgentSettings::ReadFlag(const std::string& file, const std::string& section,
                             const std::string& key) const {
  return ini_.ReadString(file, section, key, "0") == "1";
}

void AgentSettings::WriteInt(const std::string& key, std::int64_t value) const {
  ini_.WriteString(paths_.state_file, kOriginalSetup, key, std::to_string(value));
}

// Stores the number the agent reads back and beside it a readable twin, such as __ProbeSecondsLast
// next to ProbeSecondsLast. No getter here reads the twin, so editing it by hand changes nothing.
void AgentSettings::WriteTime(const std::string& key, std::int64_t seconds) const {
  WriteInt(key, seconds);
  ini_.WriteString(paths_.state_file, kOriginalSetup, "__" + key,
                   ReadableTime(seconds, time_separator_));
}

// A missing or unreadable interval comes back as 0, the same as one stored as 0, so callers cannot
// tell them apart.
std::int64_t AgentSettings::ProbeSecondsInterval() const {
  return ReadInt(paths_.state_file, kOriginalSetup, "ProbeSecondsInterval", 0);
}
// Uses WriteInt because an interval is a length of time; WriteTime would add a twin showing it as
// a date.
void AgentSettings::SetProbeSecondsInterval(std::int64_t value) const {
  WriteInt("ProbeSecondsInterval", value);
}
std::int64_t AgentSettings::ProbeSecondsLast() const {
  return ReadInt(paths_.state_file, kOriginalSetup, "ProbeSecondsLast", 0);
}
void AgentSettings::SetProbeSecondsLast(std::int64_t seconds) const {
  WriteTime("ProbeSecondsLast", seconds);
}
std::int64_t AgentSettings::ReAskSecondsInterval() const {
  return ReadInt(paths_.state_file, kOriginalSetup, "ReAskSecondsInterval", 0);
}
void AgentSettings::SetReAskSecondsInterval(std::int64_t value) const {
  WriteInt("ReAskSecondsInterval", value);
}
std::int64_t AgentSettings::ReAskSecondsLast() const {
  return ReadInt(paths_.state_file, kOriginalSetup, "ReAskSecondsLast", 0);
}
void AgentSettings::SetReAskSecondsLast(std::int64_t seconds) const {
  WriteTime("ReAskSecondsLast", seconds);
}
std::int32_t AgentSettings::VersionOriginal() const {
  return Low32(ReadInt(paths_.state_file, kOriginalSetup, "VersionOriginal", 0));
}
void AgentSettings::SetVersionOriginal(std::int32_t version) const {
  WriteInt("VersionOriginal", version);
}
// Cut to 32 bits exactly as NewStamp is, so a stamp copied from the info file with SetStamp reads
// back equal, negative values included.
std::int32_t AgentSettings::Stamp() const {
  return Low32(ReadInt(paths_.state_file, kOriginalSetup, "Stamp", 0));
}
void AgentSettings::SetStamp(std::int32_t stamp) const { WriteInt("Stamp", stamp); }

// Stays 64 bits wide, unlike the versions and stamps, so serials above 2147483647 keep their
// order.
std::int64_t AgentSettings::HighestSerial() const {
  return ReadInt(paths_.state_file, kOriginalSetup, kHighestSerialKey, 0);
}
// Stores whatever it is given, lower numbers included; a caller that wants the highest must
// compare first.
void AgentSettings::SetHighestSerial(std::int64_t serial) const {
  WriteInt(kHighestSerialKey, serial);
}
std::string AgentSettings::ProgramName() const {
  return ReadText(paths_.state_file, kOriginalSetup, "ProgramName", "");
}

// The directory and link getters return empty text when nothing was recorded, so callers must test
// for that before building a path from the result.
std::string AgentSettings::TargetDir() const {
  return ReadText(paths_.state_file, "Directories", "TargetDir", "");
}
std::string AgentSettings::SharedDir() const {
  return ReadText(paths_.state_file, "Directories", "SharedDir", "");
}
std::string AgentSettings::AuxiliaryDir() const {
  return ReadText(paths_.state_file, "Directories", "AuxiliaryDir", "");
}
std::string AgentSettings::StartUpLink() const {
  return ReadText(paths_.state_file, "UnInstall", "StartUpLink", "");
}
std::string AgentSettings::CheckforNewUpdateLink() const {
  return ReadText(paths_.state_file, "UnInstall", "CheckforNewUpdateLink", "");
}

// Each entry falls back on its own, so a file that translates only some captions still gives a
// complete style.
AgentMsgBoxStyle AgentSettings::MsgBox() const {
  const std::string& f = paths_.state_file;
  AgentMsgBoxStyle style;
  style.buttons = ReadText(f, "MsgBox", "BtnText", kDefaultButtons);
  style.error_caption = ReadText(f, "MsgBox", "Error", "Error");
  style.confirm_caption = ReadText(f, "MsgBox", "Confirm", "Confirm");
  style.attention_caption = ReadText(f, "MsgBox", "Attention", "Attention");
  style.charset = Low32(ReadInt(f, "MsgBox", "CharSet", 0));
  style.font_name = ReadText(f, "MsgBox", "FontName", "Tahoma");
  style.font_size = Low32(ReadInt(f, "MsgBox", "FontSize", 8));
  return style;
}

// Reads three entries where MsgBox reads seven, which suits the timer tick that calls it again and
// again. Buttons and captions keep their initial values, so the result serves for choosing the
// font and not for showing a box. The defaults must match those in MsgBox, or the two would
// disagree on the font.
AgentMsgBoxStyle AgentSettings::MsgBoxFont() const {
  const std::string& f = paths_.state_file;
  AgentMsgBoxStyle style;
  style.charset = Low32(ReadInt(f, "MsgBox", "CharSet", 0));
  style.font_name = ReadText(f, "MsgBox", "FontName", "Tahoma");
  style.font_size = Low32(ReadInt(f, "MsgBox", "FontSize", 8));
  return style;
}

// The caller's default is the only sign of a missing text; the probe code passes empty text for
// its question and report strings.
std::string AgentSettings::AgentText(const std::string& key, const std::string& def) const {
  return ReadText(paths_.state_file, "AutoUpdate", key, def);
}

// From here on the values come from the info file and describe the offer, not the installed
// program. A missing entry reads as empty text or 0.
std::string AgentSettings::DownloadURL_UPDATE() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyDownloadUrlUpdate, "");
}
std::string AgentSettings::NameOfUpdateFile() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyNameOfUpdateFile, "");
}
// Signed 32-bit, so the largest size it can express is 2147483647.
std::int32_t AgentSettings::SizeOfUpdateFile() const {
  return Low32(ReadInt(paths_.info_file, kNewSetupSection, kKeySizeOfUpdateFile, 0));
}
std::string AgentSettings::ShutDownMethod() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyShutDownMethod, "");
}
std::string AgentSettings::RunningProcess() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyRunningProcess, "");
}
std::string AgentSettings::NewProgramName() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyProgramName, "");
}
std::int32_t AgentSettings::VersionNew() const {
  return Low32(ReadInt(paths_.info_file, kNewSetupSection, kKeyVersionNew, 0));
}
std::int32_t AgentSettings::NewStamp() const {
  return Low32(ReadInt(paths_.info_file, kNewSetupSection, kKeyStamp, 0));
}
std::string AgentSettings::ValidVersions() const {
  return ReadText(paths_.info_file, kNewSetupSection, kKeyValidVersions, "");
}
// This flag and the next have no entry in the override table, so the file alone decides them.
bool AgentSettings::RemoveStartUpShortcut() const {
  return ReadFlag(paths_.info_file, kNewSetupSection, kKeyRemoveStartUpShortcut);
}
bool AgentSettings::RemoveCheckForNewUpdateShortcut() const {
  return ReadFlag(paths_.info_file, kNewSetupSection, kKeyRemoveCheckShortcut);
}

// Follows the same rule as OverriddenFlag: with entry 255 the file decides, 1 gives true, and any
// other value such as 0 or 7 gives false even where the file says 1.
bool AgentSettings::NewSetupFlag(OverrideIndex index, const char* key) const {
  // The file is not read at all while the entry decides.
  if (overrides_.Get(index) != kOverrideNotSet) return overrides_.Get(index) == 1;
  return ReadFlag(paths_.info_file, kNewSetupSection, key);
}
bool AgentSettings::RequestConfirmationBeforeDownload() const {
  return NewSetupFlag(OverrideIndex::kRequestConfirmationBeforeDownload,
                      kKeyConfirmDownload);
}
// Has its own entry and its own key, so overriding the plain download flag leaves this one
// untouched; weighing the two against each other is left to the caller.
bool AgentSettings::RequestConfirmationBeforeDownloadForce() const {
  return NewSetupFlag(OverrideIndex::kRequestConfirmationBeforeDownloadForce,
                      kKeyConfirmDownloadForce);
}
bool AgentSettings::RequestConfirmationBeforeInstall() const {
  return NewSetupFlag(OverrideIndex::kRequestConfirmationBeforeInstall,
                      kKeyConfirmInstall);
}
bool AgentSettings::RequestConfirmationBeforeInstallForce() const {
  return NewSetupFlag(OverrideIndex::kRequestConfirmationBeforeInstallForce,
                      kKeyConfirmInstallForce);
}
bool AgentSettings::BackgroundUpdate() const {
  return NewSetupFlag(OverrideIndex::kBackgroundUpdate, kKeyBackgroundUpdate);
}
bool AgentSettings::RestartProcess() const {
  return NewSetupFlag(OverrideIndex::kRestartProcess, kKeyRestartProcess);
}
bool AgentSettings::InformFinish() const {
  return NewSetupFlag(OverrideIndex::kInformFinish, kKeyInformFinish);
}

// Compared as a number and not through ReadFlag, and no override applies. PerformShot uses the
// result to choose between announcing and updating.
bool AgentSettings::AutoInform() const {
  return ReadInt(paths_.info_file, kGeneralSection, kKeyAutoInform, 0) == 1;
}
std::string AgentSettings::DownloadURL_INFORM() const {
  return ReadText(paths_.info_file, kAutoInformSection, kKeyDownloadUrlInform, "");
}
std::string AgentSettings::NameOfInformFile() const {
  return ReadText(paths_.info_file, kAutoInformSection, kKeyNameOfInformFile, "");
}
std::int32_t AgentSettings::SizeOfInformFile() const {
  return Low32(ReadInt(paths_.info_file, kAutoInformSection, kKeySizeOfInformFile, 0));
}
// 360 replaces only a missing or non-numeric entry; a stored 0 or negative number is returned as
// it is, here and in AutoInformH.
std::int32_t AgentSettings::AutoInformW() const {
  return Low32(ReadInt(paths_.info_file, kAutoInformSection, kKeyAutoInformW, 360));
}
std::int32_t AgentSettings::AutoInformH() const {
  return Low32(ReadInt(paths_.info_file, kAutoInformSection, kKeyAutoInformH, 360));
}

}  // namespace velkor
