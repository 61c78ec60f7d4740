/*
 * Turns the command tail into an options record, finds the first reason to refuse it, and builds
 * the msiexec line from it. The functions work on text alone and share no state.
 * MsiexecCommandLine checks nothing itself, so MsiEngineOptionsProblem must have returned "" for
 * the same options first.
 */
#include "engines/msi/msi_engine.h"

#include "base/switches.h"

namespace velkor {

MsiEngineOptions ReadMsiEngineOptions(const std::string& tail) {
  MsiEngineOptions o;
  o.msi = GetSwitchValue(tail, "/msi=");
  o.msi_sha256 = GetSwitchValue(tail, "/msisha256=");
  o.properties = GetSwitchValue(tail, "/properties=");
  o.target = GetSwitchValue(tail, "/target=");
  o.agent = GetSwitchValue(tail, "/agent=");
  o.state = GetSwitchValue(tail, "/state=");
  o.product = GetSwitchValue(tail, "/product=");
  o.version = GetSwitchValue(tail, "/version=");
  o.token = GetSwitchValue(tail, "/TH_ID=");
  o.hidden = HasSwitch(tail, "/hide");
  o.update = HasSwitch(tail, "/AutoUpdateProg");
  return o;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The quote is barred as well because the MSI's name is later placed between quotes on the
  // msiexec line, where one would end the path early.
  return name.find_first_of("\\/:\"") == std::string::npos;
}

namespace {

bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

std::string MsiEngineOptionsProblem(const MsiEngineOptions& o) {
  if (!IsPlainFileName(o.msi)) return "/msi= names no file of the setup folder";
  if (!o.msi_sha256.empty() && !IsSha256Hex(o.msi_sha256))
    return "/msisha256= is not 64 hexadecimal digits";
  if (!o.agent.empty() && !IsPlainFileName(o.agent)) return "/agent= is not a plain file name";
  if (!o.state.empty() && !IsPlainFileName(o.state)) return "/state= is not a plain file name";
  // Both files are written to target + "\" + name, so an empty target would leave a path starting
  // at the drive's root.
  if ((!o.agent.empty() || !o.state.empty()) && o.target.empty())
    return "the agent and its setup-state file need /target=";
  if (!o.agent.empty() && o.product.empty()) return "the agent's logon start needs /product=";
  if (o.properties.find('"') != std::string::npos) return "/properties= may not hold quotes";
  return "";
}

std::string MsiexecCommandLine(const std::string& msiexec, const std::string& setup_folder,
                               const MsiEngineOptions& o, const std::string& log_path) {
  // With setup folder C:\S and a.msi, the part after /i is "C:\S\a.msi", quoted so that blanks in
  // the folder don't split it.
  std::string line = "\"" + msiexec + "\" /i \"" + setup_folder + "\\" + o.msi + "\"";
  line += o.hidden ? " /qn" : " /qb";
  line += " /l*v \"" + log_path + "\" REBOOT=ReallySuppress";
  if (!o.target.empty()) line += " INSTALLDIR=\"" + o.target + "\"";
  // Appended without quotes, so A=1 B=2 reaches msiexec as two properties.
  if (!o.properties.empty()) line += " " + o.properties;
  return line;
}

bool MsiInstallCompleted(std::uint32_t exit_code) { return exit_code == 0 || exit_code == 3010; }

}  // namespace velkor
