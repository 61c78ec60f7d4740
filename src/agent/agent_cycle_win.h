#pragma once
// The steps a probe hands an eligible offer to: the update cycle and the announcement.
namespace velkor {

// The update cycle for the offer of the update-information file: asks before the download and
// before the installation, downloads the update's setup file into the agent folder, shuts the
// product down, runs the setup, records the new version, restarts the product and deletes the
// setup file. A stop asked for meanwhile abandons it before the product is touched; without a
// download address or update file name it does nothing. True when an update was installed (the
// agent then relaunches itself).
bool PerformAutoUpdate();

// Presents the announcement of the update-information file: downloads its inform file from the
// update's base address (a file of another package is rejected and deleted there), shows the
// text in the inform dialog or, without text, opens its web address. True when it was presented;
// the setup-state file's VersionOriginal then becomes the announced VersionNew, so the same
// announcement is not presented again. The inform file stays beside the agent. Never relaunches.
bool PerformAutoInform();

}  // namespace velkor
