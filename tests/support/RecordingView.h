// A test double of the main window: records what the controller told it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "network/Ravo.h"

namespace ravo::test {

class RecordingView : public TRavoView {
 public:
  void ConsoleAdd(const std::string& message) override { console.push_back(message); }
  void RowsChanged() override { ++rowDrawings; }
  void SetEditButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
  void CloseWindow() override { ++closeRequests; }
  void ShowRetirementMessage(const std::string& text) override { retirementShown = text; }
  void SetSmoothScrolling(bool on) override { smoothScrolling = on; }
  void SetAccountLabel(const std::string& text) override { accountLabel = text; }
  void SetAddressLabel(const std::string& text) override { addressLabel = text; }
  void SetAddressHint(const std::string& text) override { addressHint = text; }
  void SetTrayHint(const std::string& text) override { trayHint = text; }
  void ShowSplash() override { ++splashes; }
  bool AskAccount(std::string& username, std::string& password) override {
    ++accountPrompts;
    if (duringAccountPrompt) duringAccountPrompt();  // what the prompt's own loop runs
    if (accountAnswers.empty()) return false;
    const auto answer = accountAnswers.front();
    accountAnswers.erase(accountAnswers.begin());
    if (!answer.ok) return false;
    username = answer.username;
    password = answer.password;
    return true;
  }
  bool ConfirmAccountCancel() override {
    ++cancelQuestions;
    return cancelAnswer;
  }
  void CloseDialogs() override { ++dialogsClosed; }
  // The options dialog: the page it opened on is noted, and the test's user
  // edits the model and answers (Cancel when there is none).
  bool ShowOptions(TOptions& options) override {
    optionsPages.push_back(options.ActivePage);
    return optionsUser ? optionsUser(options) : false;
  }
  void ShowAtStart(bool hidden, const TWindowGeometry* geometry) override {
    shownHidden = hidden;
    if (geometry) restored = *geometry;
    ++starts;
  }
  TWindowGeometry Geometry() override { return geometry; }
  void MinimizeApplication() override { ++minimized; }
  void SetTaskbarButton(bool shown) override { taskbarButton = shown; }

  struct AccountAnswer {
    bool ok;
    std::string username, password;
  };

  std::vector<std::string> console;
  int rowDrawings = 0;
  bool buttonsEnabled = true;
  int closeRequests = 0;
  std::string retirementShown;
  bool smoothScrolling = true;
  std::string accountLabel, addressLabel, addressHint, trayHint;
  int splashes = 0;
  std::vector<AccountAnswer> accountAnswers;  // answers of the account dialog, in turn
  int accountPrompts = 0;
  bool cancelAnswer = true;
  int cancelQuestions = 0;
  int dialogsClosed = 0;
  std::vector<int> optionsPages;
  std::function<bool(TOptions&)> optionsUser;
  std::function<void()> duringAccountPrompt;
  bool shownHidden = false;
  TWindowGeometry restored{-1, -1, -1, -1, -1};
  int starts = 0;
  TWindowGeometry geometry{10, 20, 300, 200, 90};
  int minimized = 0;
  bool taskbarButton = true;
};

// Adds a host or group row to the controller, checked or not.
inline TUpdateItem& AddItem(TRavo& ravo, const std::string& name, bool isGroup, bool checked) {
  auto item = std::make_unique<TUpdateItem>();
  item->Name = name;
  item->IsGroup = isGroup;
  item->Members.push_back(name);
  THostRow& row = ravo.AddItemRow(std::move(item));
  ravo.SetRowChecked(row, checked);
  return *row.Item;
}

}  // namespace ravo::test
