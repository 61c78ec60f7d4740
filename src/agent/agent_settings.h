#pragma once
// The agent's settings: the setup-state file that the installation wrote beside the agent and
// the update-information file that every probe downloads. Nothing is kept in memory: every read
// goes to the file through IniFiles, so a value changed between two reads is seen by the second.
//
// Encodings: integers are decimal text read as signed 64 bits ("32" keys use the low 32 bits);
// a flag is on only for the exact text "1"; times are whole seconds since 30 December 1899 and
// are written together with a readable "__" companion; ValidVersions is a comma list.
#include <cstdint>
#include <string>

#include "agent/agent_overrides.h"

namespace velkor {

// The INI access the settings go through: the profile functions on Windows, a map in tests.
class IniFiles {
 public:
  virtual ~IniFiles() = default;
  // The value, or `def` when the file, section or key is missing.
  virtual std::string ReadString(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& def) = 0;
  // Creates file, section and key as needed; false when the write failed (not reported further).
  virtual bool WriteString(const std::string& file, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
};

// Full paths of the agent's two settings files.
struct AgentFilePaths {
  std::string state_file;  // agent folder + OriginalFileName ("Tool.original")
  std::string info_file;   // agent folder + InfoFileName ("Tool.beta.info")
};

// The two settings files of an agent running from `program_path` with the descriptor's names.
AgentFilePaths AgentFilePathsFor(const std::string& program_path,
                                 const std::string& original_file_name,
                                 const std::string& info_file_name);

inline constexpr const char kDefaultButtons[] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";

// Section "MsgBox" of the setup-state file: the style of every message the agent shows.
struct AgentMsgBoxStyle {
  std::string buttons;
  std::string error_caption;
  std::string confirm_caption;
  std::string attention_caption;
  int charset = 0;
  std::string font_name;
  int font_size = 8;
};

class AgentSettings {
 public:
  // `time_separator` is put between the fields of the readable "__" companions.
  AgentSettings(IniFiles& ini, AgentFilePaths paths, const AgentOverrides& overrides,
                std::string time_separator);

  const AgentFilePaths& paths() const { return paths_; }

  // --- setup-state file, section "OriginalSetup" ---
  std::int64_t ProbeSecondsInterval() const;
  void SetProbeSecondsInterval(std::int64_t value) const;
  std::int64_t ProbeSecondsLast() const;
  // Writes the time and its "__" companion in one call.
  void SetProbeSecondsLast(std::int64_t seconds) const;
  std::int64_t ReAskSecondsInterval() const;
  void SetReAskSecondsInterval(std::int64_t value) const;
  std::int64_t ReAskSecondsLast() const;
  void SetReAskSecondsLast(std::int64_t seconds) const;
  std::int32_t VersionOriginal() const;
  void SetVersionOriginal(std::int32_t version) const;
  std::int32_t Stamp() const;
  void SetStamp(std::int32_t stamp) const;
  std::string ProgramName() const;
  // The highest Serial of a signed update-information file accepted so far (0 for none); only
  // an agent whose package carries a key reads and writes it.
  std::int64_t HighestSerial() const;
  void SetHighestSerial(std::int64_t serial) const;

  // --- setup-state file, sections "Directories" and "UnInstall" (never written) ---
  std::string TargetDir() const;
  std::string SharedDir() const;
  std::string AuxiliaryDir() const;
  std::string StartUpLink() const;
  std::string CheckforNewUpdateLink() const;

  // --- setup-state file, sections "MsgBox" and "AutoUpdate" ---
  AgentMsgBoxStyle MsgBox() const;
  // Only the font fields (charset, face, size): what every timer tick needs.
  AgentMsgBoxStyle MsgBoxFont() const;
  // A text the agent shows, from section "AutoUpdate"; `def` when missing.
  std::string AgentText(const std::string& key, const std::string& def) const;

  // --- update-information file, section "NewSetup" ---
  std::string DownloadURL_UPDATE() const;
  std::string NameOfUpdateFile() const;
  std::int32_t SizeOfUpdateFile() const;
  std::string ShutDownMethod() const;
  std::string RunningProcess() const;
  std::string NewProgramName() const;
  std::int32_t VersionNew() const;
  std::int32_t NewStamp() const;
  std::string ValidVersions() const;
  bool RemoveStartUpShortcut() const;
  bool RemoveCheckForNewUpdateShortcut() const;
  // The six overridable flags: the override entry decides when set, else the file.
  bool RequestConfirmationBeforeDownload() const;
  bool RequestConfirmationBeforeDownloadForce() const;
  bool RequestConfirmationBeforeInstall() const;
  bool RequestConfirmationBeforeInstallForce() const;
  bool BackgroundUpdate() const;
  bool RestartProcess() const;
  bool InformFinish() const;

  // --- update-information file, sections "General" and "AutoInform" ---
  // On only when the 64-bit value equals 1 ("01" counts, "1.0" does not convert).
  bool AutoInform() const;
  std::string DownloadURL_INFORM() const;
  std::string NameOfInformFile() const;
  std::int32_t SizeOfInformFile() const;
  std::int32_t AutoInformW() const;
  std::int32_t AutoInformH() const;

  // Raw access, for the keys above and tests.
  std::string ReadText(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) const;
  std::int64_t ReadInt(const std::string& file, const std::string& section, const std::string& key,
                       std::int64_t def) const;
  bool ReadFlag(const std::string& file, const std::string& section, const std::string& key) const;

 private:
  void WriteInt(const std::string& key, std::int64_t value) const;
  void WriteTime(const std::string& key, std::int64_t seconds) const;
  bool NewSetupFlag(OverrideIndex index, const char* key) const;

  IniFiles& ini_;
  AgentFilePaths paths_;
  const AgentOverrides& overrides_;
  std::string time_separator_;
};

// The readable companion of a time in seconds: '01-JAN-2024  00:00:00' for 3913228800 with ":".
std::string ReadableTime(std::int64_t seconds, const std::string& time_separator);

}  // namespace velkor
