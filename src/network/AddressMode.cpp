// Internal or NAT mode, and the watcher of the local addresses.
#include "core/Constants.h"
#include "core/Texts.h"
#include "network/Ravo.h"

namespace ravo {

// Exactly one watcher runs: the local one in internal mode, the periodic
// public check in NAT mode.  Starting a running timer keeps its countdown.
void TRavo::SetAddressMode(bool internal) {
  InternalMode = internal;
  if (internal) {
    view_.SetAddressLabel(text::kModeInternal + engine_.ShownAddress());
    IPWatcher.Start();
    ExternalIPWatcher.Stop();
  } else {
    view_.SetAddressLabel("NAT/Router/Proxy " + engine_.ShownAddress());
    ExternalIPWatcher.Start();
    IPWatcher.Stop();
  }
}

void TRavo::IPWatcherTimer() {
  if (engine_.IsLocalAddress(engine_.CurrentAddress)) return;
  engine_.LogMessage(text::kAddressChanged);
  for (auto& row : rows_) {
    if (row.Item && row.Item->WasChecked) SetItemImage(&row, kImageWaiting);
  }
  IPWatcher.Stop();
  CheckPublicAddress();
}

}  // namespace ravo
