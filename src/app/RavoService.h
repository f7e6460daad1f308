// TVarnelRavoService: the service module of the "-service" mode.  It runs the
// desktop window's road without a window: the address check, the watchers,
// the update of the items stored by the desktop copy, the keep-alive.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/AddressEvents.h"
#include "engine/Hosts.h"
#include "engine/ItemIndex.h"
#include "engine/RavoGlobals.h"
#include "network/KeepAlive.h"
#include "platform/HttpClient.h"
#include "platform/NetworkChanges.h"
#include "platform/ServiceHost.h"
#include "platform/Timer.h"

namespace ravo {

class TVarnelRavoService : public ServiceModule, public TServiceHost {
 public:
  explicit TVarnelRavoService(TRavoGlobals& engine);
  ~TVarnelRavoService() override;

  // ServiceModule
  void ServiceCreate() override;
  void ServiceStart() override;
  void ServiceStop() override;
  void ServiceDestroy() override;
  void ServiceResumed() override { AddressEvents.Report(TAddressEvents::Reason::Resumed); }

  void NotifyDesktop(int first, int second);
  void CheckPublicAddress();
  void IPGrabberRequestDone(HttpClient& sender, HttpRequest kind, int error);
  void RetryGrabberTimerTimer();
  void IPWatcherTimer();
  void ExternalIPWatcherTimer();
  // A wake-up or a network change has settled: the check of the address mode.
  void AddressEventCheck(TAddressEvents::Reason reason, bool retry);
  void UpdateAllTimerTimer();
  void StayOnlineTimerTimer();

  std::string ReadStoredHosts();
  void BuildUpdateItems(const std::string& text);
  void ClearUpdateItems();
  std::vector<std::string> ReadCheckedNames();
  void ApplyCheckedItems();

  // TServiceHost
  bool Stopping() const override { return stopping_; }
  Timer& UpdateAllTimer() override { return UpdateAllTimerObject; }
  TUpdateItem* FindUpdateItem(const std::string& name, bool isGroup);
  void SetAddressMode(bool internal) override;

  bool InternalMode = false;
  HttpClient IPGrabber;
  TKeepAlive KeepAlive;
  // Wake-ups and network changes, to checks (not while a desktop copy runs).
  TAddressEvents AddressEvents;
  std::unique_ptr<NetworkChanges> NetworkWatch;
  Timer RetryGrabberTimer{60000};
  Timer IPWatcher{5000};
  Timer ExternalIPWatcher{300000};
  Timer UpdateAllTimerObject{100};
  Timer StayOnlineTimer{600000};
  std::list<std::unique_ptr<TUpdateItem>> UpdateItems;
  // Whether the desktop window runs (tests replace the window search).
  std::function<bool()> DesktopWindowRuns;

 private:
  TRavoGlobals& engine_;
  bool stopping_ = false;
  TItemIndex index_;  // of UpdateItems
};

}  // namespace ravo
