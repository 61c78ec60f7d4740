#pragma once
// The steps a probe hands an eligible offer to: the update cycle and the announcement.
namespace velkor {

// True when an update was installed (the agent then relaunches itself). Not carried by this
// build yet: writes its trace line and reports that nothing was done.
bool PerformAutoUpdate();

// Presents the announcement of the update-information file: downloads its inform file from the
// update's base address (a file of another package is rejected and deleted there), shows the
// text in the inform dialog or, without text, opens its web address. True when it was presented;
// the setup-state file's VersionOriginal then becomes the announced VersionNew, so the same
// announcement is not presented again. The inform file stays beside the agent. Never relaunches.
bool PerformAutoInform();

}  // namespace velkor
