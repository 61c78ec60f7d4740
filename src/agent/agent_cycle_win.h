#pragma once
// The steps a probe hands an eligible offer to: the update cycle and the announcement. This
// build does not carry them yet; each writes its trace line and reports that nothing was done.
namespace velkor {

// True when an update was installed (the agent then relaunches itself).
bool PerformAutoUpdate();
// Shows an announcement.
void PerformAutoInform();

}  // namespace velkor
