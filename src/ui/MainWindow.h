// The desktop application's main window (class TRavo): renders the
// controller's model and hands user input and window messages to it.  This
// is the plain face: the account and address labels, the host rows with
// their check boxes and state images, and the console's entries as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "network/Ravo.h"
#include "ui/ConsoleView.h"
#include "ui/Window.h"

namespace ravo {

class MainWindow : public Window, public TRavoView {
 public:
  MainWindow(TGlobals& globals, TRavoGlobals& engine);
  ~MainWindow() override;

  // Creates the window and runs the controller's creation; false when the
  // application ends instead.
  bool Create();
  TRavo& Controller() { return *controller_; }

  // TRavoView
  void ConsoleAdd(const std::string& message) override;
  void RowsChanged() override;
  void SetEditButtonsEnabled(bool) override {}
  void CloseWindow() override;
  void ShowRetirementMessage(const std::string& text) override;
  void SetSmoothScrolling(bool on) override { console_.SetSmoothScrolling(on); }
  void SetAccountLabel(const std::string& text) override;
  void SetAddressLabel(const std::string& text) override;
  void SetAddressHint(const std::string& text) override;
  void SetTrayHint(const std::string& text) override { trayHint_ = text; }
  void ShowSplash() override;
  bool AskAccount(std::string& username, std::string& password) override;
  bool ConfirmAccountCancel() override;
  void CloseDialogs() override;
  void ShowAtStart(bool hidden, const TWindowGeometry* geometry) override;
  TWindowGeometry Geometry() override;
  void MinimizeApplication() override;
  void SetTaskbarButton(bool shown) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void RefreshRows();
  const THostRow* RowAt(int index);
  void ToggleRow(int index);
  LRESULT OnNotify(const NMHDR& header);
  void ShowListMenu(int x, int y);

  TGlobals& globals_;
  TRavoGlobals& engine_;
  HWND application_ = nullptr;  // the application's own window, owner of this one
  HWND label1_ = nullptr;       // account
  HWND label3_ = nullptr;       // address mode and address
  HWND tooltip_ = nullptr;
  HWND list_ = nullptr;         // the host rows (a virtual list view)
  ConsoleView console_;
  HFONT font_ = nullptr;
  HWND accountDialog_ = nullptr;
  std::wstring addressHint_;
  std::string trayHint_;
  bool hidden_ = false;
  // The rows as the list view shows them, rebuilt when the model changed.
  std::vector<const THostRow*> shownRows_;
  bool rowsDirty_ = true;
  bool refreshPosted_ = false;
  std::unique_ptr<TRavo> controller_;

  friend INT_PTR CALLBACK AccountDialogProcedure(HWND, UINT, WPARAM, LPARAM);
};

// Creates the main window and runs the message loop until the application ends.
void RunDesktop(TGlobals& globals, TRavoGlobals& engine);

}  // namespace ravo
