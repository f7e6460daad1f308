// The desktop application's main window (class TRavo): renders the
// controller's model and hands user input and window messages to it: the
// account line and its edit button, the bug-report link, the host rows with
// their check boxes and state images, the splitter bar with the address, the
// help and options buttons, and the console below it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "desktop/WindowLayout.h"
#include "network/Ravo.h"
#include "ui/ConsoleView.h"
#include "ui/HostListView.h"
#include "ui/IconHandle.h"
#include "ui/ImageList.h"
#include "ui/MemberCountLink.h"
#include "ui/Pictures.h"
#include "ui/PixelDialog.h"
#include "ui/TrayIcon.h"
#include "ui/Window.h"

namespace ravo {

// The application's own window: the owner of the main window and the holder
// of the program's taskbar button, which SetTaskbarButton switches.  What the
// taskbar asks of it (activate, minimise, close) goes to the main window.
class ApplicationWindow : public Window {
 public:
  bool Create(const std::wstring& title);
  void SetMainWindow(HWND main) { main_ = main; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND main_ = nullptr;
};

class MainWindow : public Window, public TRavoView {
 public:
  MainWindow(TGlobals& globals, TRavoGlobals& engine);
  ~MainWindow() override;

  // Creates the window and runs the controller's creation; false when the
  // application ends instead.
  bool Create();
  TRavo& Controller() { return *controller_; }
  // What the Windows tests read back.
  HWND ListHandle() const { return hostList_.Handle(); }
  ConsoleView& Console() { return console_; }
  const TrayIcon* Tray() const { return tray_.get(); }
  const MemberCountLink& MemberCount() const { return hostList_.MemberCount(); }
  const HostListView& HostList() const { return hostList_; }
  // The window that carries the taskbar button.
  HWND TaskbarWindow() const { return application_.Handle(); }
  HWND BugReportLink() const { return label6_; }
  static constexpr UINT kTrayMessage = WM_APP + 2;  // the tray icon's mouse reports

  // TRavoView
  void ConsoleAdd(const std::string& message) override;
  void RowsChanged() override;
  // The busy state: the account and options buttons wait for the requests.
  void SetEditButtonsEnabled(bool enabled) override {
    EnableWindow(button1_, enabled);
    EnableWindow(button2_, enabled);
  }
  void CloseWindow() override;
  void ShowRetirementMessage(const std::string& text) override;
  void SetSmoothScrolling(bool on) override { console_.SetSmoothScrolling(on); }
  void SetAccountLabel(const std::string& text) override;
  void SetAddressLabel(const std::string& text) override;
  void SetAddressHint(const std::string& text) override;
  void SetTrayHint(const std::string& text) override;
  void SetTrayIcon(int image) override;
  bool MainWindowVisible() override;
  bool BringDialogToFront() override;
  void BringToFront() override;
  void RestoreApplication() override;
  bool AskTrayPassword(std::string& password) override;
  void ShowWrongPassword() override;
  void ShowSplash() override;
  bool AskAccount(std::string& username, std::string& password) override;
  bool ConfirmAccountCancel() override;
  bool ShowOptions(TOptions& options) override;
  void CloseDialogs() override;
  void ShowAtStart(bool hidden, const TWindowGeometry* geometry) override;
  TWindowGeometry Geometry() override;
  void MinimizeApplication() override;
  void SetTaskbarButton(bool shown) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateFonts();
  void CreateControls();
  void ChangeDpi(int dpi, const RECT& suggested);
  void Layout();
  SIZE TextSize(HWND control) const;
  void PlaceAfter(HWND label, HWND previous);
  static constexpr UINT kCreateHintsMessage = WM_APP + 3;
  struct Hint {
    HWND control;
    std::wstring text;
  };
  void AddHint(HWND control, const std::wstring& text);
  void GiveHint(Hint& hint);
  void CreateHints();
  bool OverBar(POINT client) const;
  void RouteWheel(WPARAM wParam, LPARAM lParam);
  void ShowTrayMenu();

  TGlobals& globals_;
  TRavoGlobals& engine_;
  ApplicationWindow application_;  // the owner of this one, with the taskbar button
  // The controls, named as on the form.
  HWND label4_ = nullptr, label1_ = nullptr, button1_ = nullptr;  // account line
  HWND label5_ = nullptr, label6_ = nullptr, label7_ = nullptr;   // bug-report line
  HWND bevel1_ = nullptr;
  HWND label8_ = nullptr, label9_ = nullptr, label10_ = nullptr;  // "check the hosts" line
  HWND label2_ = nullptr, label3_ = nullptr;                      // on the bar: the address
  HWND speedButton3_ = nullptr, button2_ = nullptr;               // on the bar: help, options
  HWND tooltip_ = nullptr;
  HFONT linkFont_ = nullptr;  // the window font, underlined (the link under the pointer)
  DialogLinks links_;  // Label6
  TWindowLayout layout_;
  ImageList stateImages_;  // shared by the list, the console and the tray
  IconHandle helpPicture_;  // on SpeedButton3
  int dpi_ = 96;
  int dragOffset_ = -1;       // while the bar is dragged: the pointer's distance from its top
  std::vector<Hint> hints_;
  HostListView hostList_;
  ConsoleView console_;
  HFONT font_ = nullptr;
  HWND accountDialog_ = nullptr;
  HWND passwordDialog_ = nullptr;
  HWND optionsDialog_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
  std::array<IconHandle, kStateImageCount> trayImages_;  // the faces the tray flashes, made when first needed
  bool hidden_ = false;
  std::unique_ptr<TRavo> controller_;

};

// Creates the main window and runs the message loop until the application ends.
void RunDesktop(TGlobals& globals, TRavoGlobals& engine);

}  // namespace ravo
