#pragma once
// Download and run of an internet package's real setup file.
#include <string>

#include "package/file_info.h"
#include "setup/setup_display_win.h"
#include "setup/setup_run_win.h"

namespace velkor {

// Asks, downloads `url` + "/" + `file_name` (or takes the copy that lies at `url` when that is a
// folder), checks that it belongs to the package `own` describes and runs it through the setup
// run. `run` is the setup run's request without its package file (filled in here); a hidden run
// (not `run.foreground`) asks nothing and shows no window. Returns the setup run's outcome; the
// default outcome when no setup ran.
SetupOutcome DownloadInternetSetup(SetupDisplay& display, const TGFileInfo& own,
                                   const SetupRunRequest& run, const std::string& url,
                                   const std::string& file_name);

}  // namespace velkor
