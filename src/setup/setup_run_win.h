#pragma once
// The setup run: choosing where to unpack, asking when space is short, unpacking, starting the
// setup engine with the run token, waiting for it and its dialog, handing its exit code back and
// cleaning up. Runs on the user-interface thread; every wait dispatches messages.
#include <windows.h>

#include <cstdint>
#include <string>

#include "package/file_info.h"
#include "setup/setup_display_win.h"

namespace velkor {

// What a setup run is asked to do, and the facts about the running stub that it needs.
struct SetupRunRequest {
  std::string folder;        // where to unpack; an alternative temporary folder may take its place
  std::string package_file;  // the package, or the first volume of a multi-volume set
  std::string agent_name;    // file name of the agent copy to write beside the files; "" for none
  std::string switches;      // the caller's switches, passed on to the engine
  bool foreground = true;    // shown, and asks about space; false: hidden, asks nothing
  std::string own_exe;       // path of the running stub; the engine is told it
  bool is_agent = false;     // the running stub is the auto-update agent
  // The agent's update cycle runs this package. Only then does a completed run remove the
  // shortcuts named by the agent's state and info files below; a setup file that a user started
  // never deletes files named by INI files that happen to lie beside it.
  bool agent_update = false;
  // The agent's state and info files (beside it, named by its own descriptor). "" for none.
  std::string state_file;
  std::string info_file;
};

// How a setup run ended.
struct SetupOutcome {
  // The engine took the run token back: the installation went through.
  bool completed = false;
  // The engine's exit code; the system's error code when the engine could not be started; 0
  // when no engine was started (unpacking failed or the user declined).
  std::uint32_t exit_code = 0;
  // The run token the engine received ("" when none was started).
  std::string token;
};

// Unpacks the package into the request's folder (or an alternative temporary folder when space
// is short), then starts the engine through LaunchEngine. The display shows the status line and
// the unpacking's progress; the run shows it for a foreground run and hides it once the engine
// starts.
SetupOutcome RunSetup(SetupDisplay& display, const SetupRunRequest& request);

// Starts the engine `main_entry` unpacked in `folder` with the run token, waits for it and its
// dialog, and removes the shortcuts a completed update asks to remove. When the engine cannot
// be started the user is told why (in the error box of `package`) and the outcome carries the
// system's error code.
SetupOutcome LaunchEngine(SetupDisplay& display, const TGFileInfo& package,
                          const SetupRunRequest& request, const std::string& folder,
                          const std::string& main_entry);

// The setup folder, made new on first use (NewSetupFolder), then kept for the process; "" when
// none could be made.
std::string GetSetupFolder();
// Deletes the setup folder with everything in it, but only a folder that this process created
// (never the folder a span copy runs from, nor one it did not make), and forgets it, so the next
// GetSetupFolder makes a new one. The agent calls it after each update's setup run.
void RemoveOwnSetupFolder();
// Lets go of the setup folder (it is held from its making so that nobody can rename it away) and
// deletes it with everything in it, whoever made it: the end of a setup run.
void DeleteSetupFolder();
// Whether the running program's own package spans several disks: only then may a span copy at
// level 2 take the folder it runs from as its setup folder. Set before the first GetSetupFolder.
void SetOwnPackageSpans(bool spans);

// Measures the fixed drives C, D and E and picks the one with most room when that is not the
// temporary folder's drive; true when an alternative base was chosen (now or before).
bool ChooseTempDrive();
// "<alt base>_<random>", emptied and created on first use; "" without an alternative base.
std::string GetAltTempFolder();
void RemoveAltTempFolder();

bool CheckDestinationSpace(const std::string& folder, const TGFileInfo& package);
// Asks whether to go on when space is short or the package always asks; true to go on.
bool ConfirmTempSpace(const std::string& folder, const TGFileInfo& package);
// The registry asks for the disk prompt at every further volume.
bool IsForcePrompt();

// Tells the user that `program` could not be started and why, in the error box of `package`.
void ProgramStartErrorBox(const TGFileInfo& package, const std::string& program, DWORD error);

}  // namespace velkor
