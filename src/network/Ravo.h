// TRavo: the desktop window's controller.  It holds the window's state, timers,
// HTTP clients and host list rows as a model; the Win32 window (ui/) renders it
// through TRavoView and forwards user input and window messages to it.
//
// The rules live in one file each: the address check (AddressCheck.cpp), the
// address mode and its watcher (AddressMode.cpp), the host list request and
// answer (HostList.cpp), the rows and check marks (HostRows.cpp), the tray
// icon and password (Tray.cpp), the account button and the console's links
// (ConsoleLinks.cpp), the options button and the apply step of the options
// dialog (OptionsApply.cpp), creation, timers and messages (Ravo.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "desktop/OptionsModel.h"
#include "engine/AddressEvents.h"
#include "engine/Hosts.h"
#include "engine/ItemIndex.h"
#include "engine/RavoGlobals.h"
#include "network/HostRows.h"
#include "network/KeepAlive.h"
#include "platform/HttpClient.h"
#include "platform/NetworkChanges.h"
#include "platform/Timer.h"

namespace ravo {

// The window's outer bounds and the console panel's height, in pixels.
// The tray icon's own picture, as opposed to a state image.
inline constexpr int kTrayProgramIcon = -1000;

struct TWindowGeometry {
  int top = 0, left = 0, width = 0, height = 0;
  int splitter = 0;
};

// What the controller asks of the window on screen.  Every request does
// nothing unless the window overrides it (a benchmark needs no window).
class TRavoView {
 public:
  virtual ~TRavoView() = default;
  virtual void ConsoleAdd(const std::string& /*message*/) {}
  // The rows (captions, check marks, images) changed; draw them again.
  virtual void RowsChanged() {}
  // The account and options buttons and the list menu's update entries.
  virtual void SetEditButtonsEnabled(bool /*enabled*/) {}
  // Closes the main window; the application ends with it.
  virtual void CloseWindow() {}
  virtual void ShowRetirementMessage(const std::string& /*text*/) {}
  virtual void SetSmoothScrolling(bool /*on*/) {}
  virtual void SetAccountLabel(const std::string& /*text*/) {}
  virtual void SetAddressLabel(const std::string& /*text*/) {}
  virtual void SetAddressHint(const std::string& /*text*/) {}
  virtual void SetTrayHint(const std::string& /*text*/) {}
  // The modal splash screen.
  virtual void ShowSplash() {}
  // The modal account dialog showing the given fields; false on Cancel.
  virtual bool AskAccount(std::string& /*username*/, std::string& /*password*/) { return false; }
  // The modal options dialog, showing and editing the model (opened on its
  // ActivePage); true on OK.
  virtual bool ShowOptions(TOptions& /*options*/) { return false; }
  // The question after a cancelled first account entry; true for Yes.
  virtual bool ConfirmAccountCancel() { return true; }
  // Closes the account and tray password dialogs when open.
  virtual void CloseDialogs() {}
  // The first showing, after creation: hidden means minimised to the tray,
  // never on screen.  `geometry` is set when a stored one exists.
  virtual void ShowAtStart(bool /*hidden*/, const TWindowGeometry* /*geometry*/) {}
  virtual TWindowGeometry Geometry() { return {}; }
  virtual void MinimizeApplication() {}
  // The application's taskbar button (shown while not hidden).
  virtual void SetTaskbarButton(bool /*shown*/) {}
  // --- The tray
  // The tray icon's picture: kTrayProgramIcon, a state image, or -1 (empty).
  virtual void SetTrayIcon(int /*image*/) {}
  // Whether the main window shows on screen (minimised to the tray: no).
  virtual bool MainWindowVisible() { return true; }
  // Brings an open account dialog or tray password prompt to the front;
  // false when none is open.
  virtual bool BringDialogToFront() { return false; }
  virtual void BringToFront() {}
  // Restores the application from the tray and brings the window forward.
  virtual void RestoreApplication() {}
  // The modal tray password prompt; false on Cancel.
  virtual bool AskTrayPassword(std::string& /*password*/) { return false; }
  virtual void ShowWrongPassword() {}
};

class TRavo : public TDesktopHost {
 public:
  TRavo(TRavoGlobals& engine, TRavoView& view);
  ~TRavo() override;
  TRavo(const TRavo&) = delete;
  TRavo& operator=(const TRavo&) = delete;

  // --- Creation and the start (Ravo.cpp)
  // The window's creation steps; false when the application ends instead
  // (retired version, cancelled account entry, remote quit).
  bool FormCreate();
  void StartupTimer();
  bool StartsHidden();
  void SetHiddenState(bool hidden);
  // A close request: true when the window may close; otherwise it minimises.
  bool FormCloseQuery();
  void LogExit1Click() override;
  bool EndSessionQuery();
  // WM_ENDSESSION with "ending": what closing does, before it returns.
  void EndSession();
  bool HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  // --- The update of all checked items
  void StartUpdateAll() { UpdateAll.Start(); }
  void UpdateNow1Click();
  void UpdateAllTimer();
  void RetryUpdateTimerTimer();
  // The engine's round has ended: the rounds put off meanwhile start.
  void UpdateRoundEnded();

  // --- Address check (AddressCheck.cpp)
  void CheckPublicAddress();
  void IPGrabberRequestDone(HttpClient& sender, HttpRequest kind, int error);
  void ExternalIPWatcherTimer();
  void RetryGrabberTimerTimer();
  // A wake-up or a network change has settled: the check of the address mode,
  // with a log line that says why.
  void AddressEventCheck(TAddressEvents::Reason reason, bool retry);

  // --- Address mode (AddressMode.cpp)
  void SetAddressMode(bool internal) override;
  void IPWatcherTimer();

  // --- Host list (HostList.cpp)
  void RequestHostList();
  void HostLookupRequestDone(HttpClient& sender, HttpRequest kind, int error);
  void LoadHostList(const std::string& text);
  void ApplyCheckedItems();
  std::string ReadStoredHosts();
  void RefreshHostList1Click();
  void RetryHostLookupTimerTimer();

  // --- Rows and check marks (HostRows.cpp)
  void ResetHostList();
  // Adds a row for a new item (unchecked, image 1) at the end, or before the
  // hosts' header row for a group, and returns it.
  THostRow& AddItemRow(std::unique_ptr<TUpdateItem> item);
  std::list<THostRow>& Rows() { return rows_; }
  THostRow* GroupHeaderRow() { return &rows_.front(); }
  THostRow* HostHeaderRow() { return &*hostHeader_; }
  bool NoHostsLoaded() const { return rows_.size() <= 2; }
  // The user (or the program) sets a row's box; the check-mark rule follows.
  void SetRowChecked(THostRow& row, bool checked);
  void ListView1Change(THostRow& row);
  void CheckAllItems1Click();
  void UncheckAllItems1Click();
  std::vector<std::string> ReadCheckedNames();
  void StartTrayFlash(int image);
  // The list menu's entries as PopupMenu1 shows them when it opens.
  struct TListMenu {
    bool updateNow, refreshHosts, checkAll, uncheckAll;
  };
  TListMenu PopupMenu1Popup() const;
  // Whether a point on a group row is over its member count (N or the
  // parenthesis after it): x from the list's left, the label's left edge, and
  // the widths of caption + " (" and of caption + " (" + N + ")".
  static bool OverMemberCount(int x, int labelLeft, int widthBefore, int widthThrough);

  // --- The account button and the console's links (ConsoleLinks.cpp)
  void Button1Click();
  void ConsoleLink(const std::string& name);

  // --- The options button (OptionsApply.cpp)
  // Opens the options dialog on the page of Button2Tag and applies it on OK;
  // the tag is 0 again afterwards.
  void Button2Click();
  void ApplyOptions(const TOptions& options);

  // --- Tray icon and tray password (Tray.cpp)
  std::string GetTrayPassword();
  void SetTrayPassword(const std::string& password);
  void Show1Click();
  void FlashTrayTimerTimer();
  int FlashShownIndex = -1;  // the image in the tray, -1 while the program's icon shows

  // --- Keep-alive
  void StayOnlineTimerTimer() { KeepAlive.Send(); }
  void StayOnlineClientRequestDone() { EnableEditTimerObject.Start(); }

  // State.
  bool InternalMode = false;
  bool MayClose = false;
  bool CheckTriggersUpdate = false;  // the list view's tag
  int HostLookupTag = 1;             // schedule flag of the next host list request
  int Button2Tag = 0;                // the options dialog's page to open
  std::string RetirementMessage;

  // Opens a web page or a mail in the system's handler (tests record it).
  std::function<void(const std::string& address)> OpenUrl;

  // Components.
  HttpClient IPGrabber;
  HttpClient HostLookup;
  TKeepAlive KeepAlive;
  // Wake-ups (WM_POWERBROADCAST) and network changes, to checks.
  TAddressEvents AddressEvents;
  std::unique_ptr<NetworkChanges> NetworkWatch;
  Timer Startup{1};
  Timer IPWatcher{5000};
  Timer ExternalIPWatcher{300000};
  Timer RetryGrabberTimer{60000};
  Timer RetryHostLookupTimer{30000};
  Timer RetryUpdateTimerObject;
  Timer UpdateAll{1};  // its tag: ScheduledRun
  Timer EnableEditTimerObject{500};
  Timer FlashTrayTimer{650};  // its tag: the image to flash, -1 the program's icon
  Timer StayOnlineTimer{600000};

  // TDesktopHost
  void SetItemImage(THostRow* row, int image) override;
  bool RowChecked(const THostRow* row) const override { return row && row->Checked; }
  TUpdateItem* FindUpdateItem(const std::string& name, bool isGroup);
  Timer& RetryUpdateTimer() override { return RetryUpdateTimerObject; }
  Timer& EnableEditTimer() override { return EnableEditTimerObject; }
  void SetEditButtonsEnabled(bool enabled) override {
    EditButtonsEnabled = enabled;
    view_.SetEditButtonsEnabled(enabled);
  }
  bool EditButtonsEnabled = true;  // the busy state: false while a request starts
  void ReleaseItemClient(THostRow* row) override;
  void ShowRetirementMessage() override { view_.ShowRetirementMessage(RetirementMessage); }
  void AddConsoleMessage(const std::string& message) override { view_.ConsoleAdd(message); }
  void ExternalUpdateChanged(int interval) override;
  void SetSmoothScrolling(bool on) override { view_.SetSmoothScrolling(on); }
  void SetTrayHint(const std::string& hint) override { view_.SetTrayHint(hint); }

 private:
  bool IsItemRow(const THostRow* row) const;
  void RowsChanged();
  void WriteChecked();
  void SaveGeometry();
  void HostListRefused(int image, const std::string& message);
  void HostListFailed(int error);

  TRavoGlobals& engine_;
  TRavoView& view_;
  std::list<THostRow> rows_;
  std::list<THostRow>::iterator hostHeader_;
  // The first item of each name, by kind: the lookup of groups and check
  // marks stays fast for long host lists.
  TItemIndex items_;
  // While the rows are rebuilt or many boxes change at once: drawing and the
  // rewrite of "Checked" wait for the end.
  bool flashShowsImage_ = false;
  // Rounds whose timer fired while a round ran.
  bool updateAllPutOff_ = false;
  bool retryPutOff_ = false;
  // Counts the host list refusals: a request begun before the latest one
  // neither asks again nor restarts the timers that the refusal stopped.
  unsigned refusals_ = 0;
  unsigned grabberRefusals_ = 0;  // refusals_ when the address check in flight began
  // The server refused the account and the user has not acted since (a new
  // account, a new host list request, a check of their own): a wake-up or a
  // network change starts nothing that the refusal stopped.
  bool accountRefused_ = false;
  // FormCreate runs: a wake-up during the first start's account prompt does
  // not check before the start's own check, with an account not yet given.
  bool creating_ = false;
  int batchDepth_ = 0;
  bool rowsDirty_ = false;
  bool checkedDirty_ = false;
  friend class RowBatch;
};

// Holds drawing and the rewrite of "Checked" until the outermost batch ends,
// then does each once.
class RowBatch {
 public:
  explicit RowBatch(TRavo& ravo);
  ~RowBatch();
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

 private:
  TRavo& ravo_;
};

}  // namespace ravo
