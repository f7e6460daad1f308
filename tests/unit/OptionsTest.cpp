// The options dialog's model: what it shows when it opens, the rules between
// its controls, the task list's edits, and the apply step of the options
// button.  (tests/win32/OptionsDialogTest.cpp drives the real dialog.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Identity.h"
#include "platform/Loop.h"
#include "support/ControllerFixture.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

namespace fs = std::filesystem;

void WriteTask(TGlobals& globals, int number, const std::string& name, bool checked, bool asService) {
  auto& registry = globals.Registry;
  registry.OpenKey(globals.KeyPath + "\\Tasks\\" + std::to_string(number), true);
  registry.WriteString("Name", name);
  registry.WriteString("Command", "cmd-" + name);
  registry.WriteString("RunHow", "verb-" + name);
  registry.WriteBool("Checked", checked);
  registry.WriteBool("RunAsService", asService);
  globals.OpenMainKey();
}

struct StoredTask {
  std::string name, command, runHow;
  bool checked, asService;
  bool operator==(const StoredTask&) const = default;
};

std::vector<StoredTask> ReadTasks(TGlobals& globals) {
  std::vector<StoredTask> tasks;
  auto& registry = globals.Registry;
  for (int n = 0; registry.OpenKey(globals.KeyPath + "\\Tasks\\" + std::to_string(n), false); ++n) {
    tasks.push_back({registry.ReadString("Name").value_or("?"), registry.ReadString("Command").value_or("?"),
                     registry.ReadString("RunHow").value_or("?"), registry.ReadBool("Checked").value_or(false),
                     registry.ReadBool("RunAsService").value_or(false)});
  }
  globals.OpenMainKey();
  return tasks;
}

class OptionsTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The desktop start has always stored a tray password before the
    // dialog can open.
    ravo->SetTrayPassword("");
    // The address check that ends every OK fails at once, so the next OK
    // finds its client free.
    script["/ip.php"] = {10061, ""};
  }
  std::unique_ptr<TOptions> Open(bool adapterApi = true) {
    auto options = std::make_unique<TOptions>(*engine, [this] { return ravo->GetTrayPassword(); });
    options->AdapterApiAvailable = adapterApi;
    options->FormCreate();
    return options;
  }
};

TEST_F(OptionsTest, SliderShowsTheIntervalInStepsOfFiveMinutes) {
  const struct {
    const char* stored;
    int position;
    const char* minutes;
  } cases[] = {
      {"1800000", 6, "30"}, {"900000", 3, "15"}, {"100000", 1, "5"}, {"43200000", 144, "720"},
      {"99999999", 144, "720"}, {"not a number", 6, "30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    engine->SetExternalUpdate(c.stored);
    const auto options = Open();
    EXPECT_EQ(options->TrackBar1, c.position);
    EXPECT_EQ(options->Label7, Utf8ToCp950("當只經由 NAT/Router/Proxy 位址更新時, 每") + std::string(36, ' ') +
                                   c.minutes + Utf8ToCp950("分鐘更會檢查 IP 變化. 您可用下方調整鈕來更改檢查 IP 時間."));
  }
  auto options = Open();
  options->TrackBar1Change(7);
  EXPECT_NE(options->Label7.find(std::string(36, ' ') + "35"), std::string::npos);
}

TEST_F(OptionsTest, ProxyFieldsShowTheStoredProxyOnlyWithTheBoxOn) {
  globals->SetProxyAddress("proxy.lan");
  globals->SetProxyPort("3128");
  globals->SetProxyAuth(true);
  globals->SetProxyUsername("pu");
  globals->SetProxyPassword("pp");

  globals->SetUseProxy(false);
  auto off = Open();
  EXPECT_FALSE(off->CheckBox5.Checked);
  for (const TOptionField* field : {&off->Edit4, &off->Edit1, &off->Edit5, &off->Edit6}) {
    EXPECT_FALSE(field->Enabled);
  }
  EXPECT_EQ(off->Edit4.Text, "");
  EXPECT_EQ(off->Edit1.Text, "8080");
  EXPECT_FALSE(off->UpDown1.Enabled);
  EXPECT_FALSE(off->CheckBox6.Checked);
  EXPECT_FALSE(off->CheckBox6.Enabled);
  EXPECT_EQ(off->Edit5.Text, "");
  EXPECT_EQ(off->Edit6.Text, "");
  EXPECT_TRUE(off->OkEnabled);

  globals->SetUseProxy(true);
  auto on = Open();
  EXPECT_TRUE(on->CheckBox5.Checked);
  EXPECT_EQ(on->Edit4.Text, "proxy.lan");
  EXPECT_EQ(on->Edit1.Text, "3128");
  EXPECT_EQ(on->PositionOf(on->UpDown1), 3128);
  EXPECT_TRUE(on->Edit4.Enabled && on->Edit1.Enabled && on->UpDown1.Enabled && on->CheckBox6.Enabled);
  EXPECT_TRUE(on->Label12.Enabled && on->Label4.Enabled && on->Label13.Enabled && on->Label14.Enabled);
  EXPECT_TRUE(on->CheckBox6.Checked);
  EXPECT_EQ(on->Edit5.Text, "pu");
  EXPECT_EQ(on->Edit6.Text, "pp");
  EXPECT_TRUE(on->OkEnabled);

  // Turned off by the user: the fields show what OK will store.
  on->SetChecked(on->CheckBox5, false);
  EXPECT_EQ(on->Edit4.Text, "");
  EXPECT_EQ(on->Edit1.Text, "8080");
  EXPECT_FALSE(on->Edit1.Enabled || on->UpDown1.Enabled || on->CheckBox6.Checked || on->Label13.Enabled);
  EXPECT_EQ(on->Edit5.Text, "");

  // The proxy on with no stored address: OK waits for one.
  globals->SetProxyAddress("");
  auto empty = Open();
  EXPECT_FALSE(empty->OkEnabled);
  empty->SetText(empty->Edit4, "p");
  EXPECT_TRUE(empty->OkEnabled);
}

TEST_F(OptionsTest, TrayPasswordBoxes) {
  auto none = Open();
  EXPECT_FALSE(none->CheckBox7.Checked);
  EXPECT_FALSE(none->Edit2.Enabled || none->Edit3.Enabled || none->Label5.Enabled || none->Label11.Enabled);
  EXPECT_EQ(none->Edit3.Text, "");

  ravo->SetTrayPassword("Secret");
  auto set = Open();
  EXPECT_TRUE(set->CheckBox7.Checked);
  EXPECT_TRUE(set->Edit2.Enabled && set->Edit3.Enabled && set->Label5.Enabled && set->Label11.Enabled);
  EXPECT_EQ(set->Edit2.Text, "Secret");
  EXPECT_EQ(set->Edit3.Text, "Secret");
  EXPECT_TRUE(set->OkEnabled);
  set->SetText(set->Edit3, "secret");  // letter case counts
  EXPECT_FALSE(set->OkEnabled);
  set->SetChecked(set->CheckBox7, false);
  EXPECT_EQ(set->Edit2.Text, "");
  EXPECT_EQ(set->Edit3.Text, "");
  EXPECT_FALSE(set->Edit2.Enabled);
  EXPECT_TRUE(set->OkEnabled);
}

TEST_F(OptionsTest, AdapterBoxesFollowTheAdapterQuery) {
  const auto unavailable = Open(false);
  for (bool enabled : {unavailable->CheckBox10.Enabled, unavailable->Label18.Enabled,
                       unavailable->CheckBox2.Enabled, unavailable->Label2.Enabled}) {
    EXPECT_FALSE(enabled);
  }
  const auto available = Open(true);
  EXPECT_TRUE(available->CheckBox10.Enabled && available->Label18.Enabled && available->CheckBox2.Enabled &&
              available->Label2.Enabled);
  EXPECT_FALSE(available->CheckBox2.Checked || available->ComboBox1.Enabled || available->Label17.Enabled);
  EXPECT_EQ(available->ComboBox1.Items, engine->AdapterList(true));
  EXPECT_EQ(available->ComboBox2.Items, available->ComboBox1.Items);

  // A stored position checks the box, which enables the list on that entry.
  const int last = static_cast<int>(engine->AdapterList(false).size()) - 1;
  ASSERT_GE(last, 0);
  engine->SetAdapter(last);
  engine->SetConAdapter(0);
  const auto chosen = Open();
  EXPECT_TRUE(chosen->CheckBox2.Checked && chosen->ComboBox1.Enabled && chosen->Label17.Enabled);
  EXPECT_EQ(chosen->ComboBox1.ItemIndex, last);
  EXPECT_TRUE(chosen->CheckBox10.Checked && chosen->ComboBox2.Enabled && chosen->Label1.Enabled);
  EXPECT_EQ(chosen->ComboBox2.ItemIndex, 0);
}

TEST_F(OptionsTest, OtherSettingsAtOpening) {
  auto fresh = Open();
  EXPECT_FALSE(fresh->CheckBox4.Checked || fresh->CheckBox8.Checked || fresh->GridEnabled ||
               fresh->CheckBox9.Checked || fresh->CheckBox12.Checked || fresh->CheckBox3.Checked);
  EXPECT_TRUE(fresh->CheckBox11.Checked);  // smooth scrolling is on when absent
  EXPECT_EQ(fresh->Edit7.Text, "100");
  EXPECT_EQ(fresh->Grid.Save(), std::string(200, '\1'));
  EXPECT_EQ(fresh->ActiveConnectionPage, 0);
  EXPECT_FALSE(fresh->Button4Enabled || fresh->Button5Enabled);

  globals->SetAltPort(true);
  engine->SetUseSchedule(true);
  std::string schedule(200, '\1');
  schedule[26] = '\0';
  engine->WriteSchedule(schedule);
  engine->SetAllowAutodial(true);
  engine->SetStayOnline(true);
  engine->SetSmoothScrolling(false);
  engine->SetLogSizeLimit(250);
  auto set = Open();
  EXPECT_TRUE(set->CheckBox4.Checked && set->CheckBox8.Checked && set->GridEnabled && set->CheckBox9.Checked &&
              set->CheckBox12.Checked);
  EXPECT_FALSE(set->CheckBox11.Checked);
  EXPECT_EQ(set->Edit7.Text, "250");
  EXPECT_EQ(set->Grid.Save(), schedule);
}

// Field rules: digits only; a field that is left is corrected; each arrow
// writes into its own field.
TEST_F(OptionsTest, PortAndLogSizeFields) {
  for (char key : std::string("0123456789")) EXPECT_TRUE(TOptions::Edit1KeyPress(key));
  for (char key : std::string("a- .\b\x16")) EXPECT_FALSE(TOptions::Edit1KeyPress(key)) << int(key);

  // Every port from 1 to 65535; ten digits (a pasted text) never overflow,
  // though a long has 32 bits on Windows: 4294967297 is not 1.
  const struct {
    const char* typed;
    const char* port;  // Edit1 after Edit1Exit
    const char* log;   // Edit7 after Edit7Exit
  } cases[] = {
      {"0", "8080", "100"},         {"", "8080", "100"},           {"abc", "8080", "100"},
      {"00", "8080", "100"},        {"1a", "8080", "100"},         {"123", "123", "123"},
      {"32767", "32767", "32767"},  {"32768", "32768", "32767"},   {"40000", "40000", "32767"},
      {"65535", "65535", "32767"},  {"65536", "65535", "32767"},   {"99999", "65535", "32767"},
      {"4294967297", "65535", "32767"}, {"4294967296", "65535", "32767"}, {"9999999999", "65535", "32767"},
      {"2147483648", "65535", "32767"}, {"1", "1", "1"},
  };
  auto options = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    options->SetText(options->Edit1, c.typed);
    options->Edit1Exit();
    EXPECT_EQ(options->Edit1.Text, c.port);
    EXPECT_EQ(std::to_string(options->PositionOf(options->UpDown1)), c.port);
    options->SetText(options->Edit7, c.typed);
    options->Edit7Exit();
    EXPECT_EQ(options->Edit7.Text, c.log);
    EXPECT_EQ(std::to_string(options->PositionOf(options->UpDown2)), c.log);
  }

  options->SetText(options->Edit1, "3128");
  options->SetText(options->Edit7, "100");
  options->UpDown1ChangingEx(options->UpDown2, 101);
  EXPECT_EQ(options->Edit7.Text, "101");
  EXPECT_EQ(options->Edit1.Text, "3128");
  options->UpDown1ChangingEx(options->UpDown1, 3129);
  EXPECT_EQ(options->Edit1.Text, "3129");
  EXPECT_EQ(options->Edit7.Text, "101");
  // A field whose text is out of range is read as the last position.
  options->SetText(options->Edit1, "0");
  EXPECT_EQ(options->PositionOf(options->UpDown1), 3129);
}

// OK needs both rules at once: the proxy address when the proxy is on, and a
// confirmation equal to the tray password, whichever field changed last.
TEST_F(OptionsTest, OkNeedsTheProxyAddressAndMatchingPasswords) {
  globals->SetUseProxy(true);
  globals->SetProxyAddress("proxy");
  auto options = Open();
  options->SetChecked(options->CheckBox7, true);
  const struct {
    TOptionField* field;
    const char* text;
    bool ok;
  } steps[] = {
      {&options->Edit2, "a", false},   // passwords differ
      {&options->Edit4, "", false},    // proxy address emptied
      {&options->Edit3, "a", false},   // passwords agree, but the address is empty
      {&options->Edit4, "p", true},
      {&options->Edit2, "ab", false},
      {&options->Edit4, "pr", false},  // an address does not make differing passwords right
      {&options->Edit3, "ab", true},
      {&options->Edit3, "AB", false},  // letter case counts
  };
  for (const auto& step : steps) {
    options->SetText(*step.field, step.text);
    EXPECT_EQ(options->OkEnabled, step.ok) << step.text;
  }
  // Turning the proxy off or the password off lifts that rule only.
  options->SetChecked(options->CheckBox5, false);
  EXPECT_FALSE(options->OkEnabled);
  options->SetChecked(options->CheckBox7, false);
  EXPECT_TRUE(options->OkEnabled);
}

// A stored port of any value from 1 to 65535 opens in the field; numbers
// too long for an int are shown at the field's top; OK without a change keeps
// every one as stored.
TEST_F(OptionsTest, StoredPortsSurviveOpeningAndOk) {
  globals->SetUseProxy(true);
  globals->SetProxyAddress("proxy");
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"1", "1"}, {"8080", "8080"}, {"32768", "32768"}, {"40000", "40000"}, {"65535", "65535"},
               {"65536", "65535"}, {"4294967297", "65535"}, {"99999999999999999999", "65535"}, {"-5", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    globals->SetProxyPort(c.stored);
    auto options = Open();
    EXPECT_EQ(options->Edit1.Text, c.shown);
    view.optionsUser = [](TOptions&) { return true; };
    ravo->Button2Click();
    EXPECT_EQ(globals->GetProxyPort(), c.stored);
    Pump();
  }
}

class TaskListTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    WriteTask(*globals, 0, "a", true, false);
    WriteTask(*globals, 1, "b", false, true);
    WriteTask(*globals, 2, "c", true, false);
    WriteTask(*globals, 4, "after a gap", true, false);
    options = Open();
    options->EditTask = [this](TTaskEditorValues& values) {
      offered.push_back(values);
      if (!answer) return false;
      values = *answer;
      return true;
    };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& row : options->Tasks) names.push_back(row.Name);
    return names;
  }
  std::unique_ptr<TOptions> options;
  std::optional<TTaskEditorValues> answer;
  std::vector<TTaskEditorValues> offered;
};

TEST_F(TaskListTest, LoadsTheTasksUpToTheFirstGap) {
  ASSERT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  const TTaskRow& b = options->Tasks[1];
  EXPECT_EQ(b.Command, "cmd-b");
  EXPECT_EQ(b.RunHow, "verb-b");
  EXPECT_FALSE(b.Checked);
  EXPECT_TRUE(b.RunAsService);
  EXPECT_EQ(globals->Registry.CurrentPath(), globals->KeyPath);
}

TEST_F(TaskListTest, ButtonsFollowTheSelection) {
  const struct {
    std::vector<int> selected;
    bool remove, edit;
  } cases[] = {{{}, false, false}, {{1}, true, true}, {{0, 2}, true, false}};
  for (const auto& c : cases) {
    options->SelectTasks(c.selected);
    EXPECT_EQ(options->Button4Enabled, c.remove);
    EXPECT_EQ(options->Button5Enabled, c.edit);
  }
}

TEST_F(TaskListTest, AddProposesTheNextNumberAndAppendsACheckedRow) {
  options->Button3Click();  // cancelled
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].name, "Task_4");
  EXPECT_EQ(offered[0].runHow, TTaskEditorValues::DefaultRunHow());
  EXPECT_EQ(offered[0].command, "");
  EXPECT_FALSE(offered[0].runAsService);
  EXPECT_EQ(options->Tasks.size(), 3u);

  answer = TTaskEditorValues{"new", "\"x.exe\" %IP", "open", true};
  options->Button3Click();
  ASSERT_EQ(options->Tasks.size(), 4u);
  const TTaskRow& added = options->Tasks.back();
  EXPECT_EQ(added.Name, "new");
  EXPECT_EQ(added.Command, "\"x.exe\" %IP");
  EXPECT_EQ(added.RunHow, "open");
  EXPECT_TRUE(added.Checked);
  EXPECT_TRUE(added.RunAsService);

  // After a removal the proposal can repeat a name in the list.
  options->SelectTasks({0});
  options->Button4Click();
  answer.reset();
  options->Button3Click();
  EXPECT_EQ(offered.back().name, "Task_4");
}

TEST_F(TaskListTest, RemoveDeletesEverySelectedRow) {
  options->SelectTasks({0, 2});
  options->Button4Click();
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
  EXPECT_FALSE(options->Button4Enabled || options->Button5Enabled);
  options->ListView1KeyUp(46 + 1);  // not the Delete key
  options->SelectTasks({0});
  options->ListView1KeyUp(65);
  EXPECT_EQ(Names().size(), 1u);
  options->ListView1KeyUp(46);
  EXPECT_TRUE(options->Tasks.empty());
  options->Button4Click();  // nothing selected, nothing left: nothing happens
  EXPECT_TRUE(options->Tasks.empty());
}

TEST_F(TaskListTest, EditPresetsTheRowAndKeepsItsCheckBox) {
  options->SelectTasks({1});
  answer = TTaskEditorValues{"b2", "cmd2", "print", false};
  options->Button5Click();
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].name, "b");
  EXPECT_EQ(offered[0].command, "cmd-b");
  EXPECT_EQ(offered[0].runHow, "verb-b");
  EXPECT_TRUE(offered[0].runAsService);
  const TTaskRow& b = options->Tasks[1];
  EXPECT_EQ(b.Name, "b2");
  EXPECT_EQ(b.Command, "cmd2");
  EXPECT_EQ(b.RunHow, "print");
  EXPECT_FALSE(b.RunAsService);
  EXPECT_FALSE(b.Checked);  // as it was

  // A double click edits the selected row; with none selected nothing opens.
  options->SelectTasks({2});
  answer.reset();
  options->ListView1DblClick();
  EXPECT_EQ(offered.back().name, "c");
  options->SelectTasks({});
  options->ListView1DblClick();
  EXPECT_EQ(offered.size(), 2u);
}

class ApplyTest : public TaskListTest {
 protected:
  // The user's changes on every page, then OK.
  void ChangeEverything(TOptions& o) {
    o.TrackBar1Change(2);
    o.SetChecked(o.CheckBox7, true);
    o.SetText(o.Edit2, "tray");
    o.SetText(o.Edit3, "tray");
    o.SetChecked(o.CheckBox4, true);
    o.SetChecked(o.CheckBox5, true);
    o.SetText(o.Edit4, "proxy.lan");
    o.SetText(o.Edit1, "3128");
    o.SetChecked(o.CheckBox6, true);
    o.SetText(o.Edit5, "user");
    o.SetText(o.Edit6, "pw");
    o.UpDown1ChangingEx(o.UpDown2, 77);
    o.SetChecked(o.CheckBox12, true);
    o.Grid.LeftClick({7, 24});  // Sunday 23:00
    o.SetChecked(o.CheckBox8, true);
    o.SetChecked(o.CheckBox11, false);
    o.SetChecked(o.CheckBox9, true);
    o.SetChecked(o.CheckBox2, true);
    o.SelectTasks({0});
    o.Button4Click();
    o.SetTaskChecked(1, false);
  }
};

TEST_F(ApplyTest, OkStoresEveryPageAndEndsWithAnAddressCheck) {
  engine->SetExternalUpdate("100000");
  engine->RefusalHour = 5;
  ravo->UpdateAll.Tag = 0;
  ravo->RetryUpdateTimer().Tag = 0;
  // Nothing may be missing when the address check starts: it is the last step.
  std::vector<StoredTask> tasksAtCheck;
  std::string proxyAtCheck;
  onRequest = [&](const std::string& path) {
    if (path != "/ip.php") return;
    tasksAtCheck = ReadTasks(*globals);
    proxyAtCheck = globals->GetProxyAddress();
  };
  view.optionsUser = [this](TOptions& o) {
    ChangeEverything(o);
    return true;
  };
  ravo->Button2Click();

  EXPECT_EQ(engine->RefusalHour, -1);
  EXPECT_EQ(ravo->UpdateAll.Tag, 1);
  EXPECT_EQ(ravo->RetryUpdateTimer().Tag, 1);
  EXPECT_EQ(engine->GetExternalUpdate(), "600000");
  EXPECT_EQ(ravo->ExternalIPWatcher.Interval(), 600000u);
  EXPECT_EQ(ravo->GetTrayPassword(), "tray");
  EXPECT_TRUE(globals->GetAltPort());
  EXPECT_TRUE(globals->GetUseProxy());
  EXPECT_EQ(globals->GetProxyAddress(), "proxy.lan");
  EXPECT_EQ(globals->GetProxyPort(), "3128");
  EXPECT_TRUE(globals->GetProxyAuth());
  EXPECT_EQ(globals->GetProxyUsername(), "user");
  EXPECT_EQ(globals->GetProxyPassword(), "pw");
  EXPECT_EQ(globals->Registry.ReadString("ProxyPassword"), "cHc=");  // stored encoded
  EXPECT_EQ(engine->GetLogSizeLimit(), 77);
  EXPECT_TRUE(engine->GetStayOnline());
  EXPECT_TRUE(ravo->StayOnlineTimer.Enabled());
  EXPECT_TRUE(engine->GetUseSchedule());
  EXPECT_EQ(engine->ReadSchedule()[199], '\0');
  EXPECT_EQ(engine->ReadSchedule()[198], '\1');
  EXPECT_FALSE(engine->GetSmoothScrolling());
  EXPECT_FALSE(view.smoothScrolling);  // the console at once
  EXPECT_TRUE(engine->GetAllowAutodial());
  EXPECT_EQ(engine->GetAdapter(), 0);
  EXPECT_EQ(engine->GetConAdapter(), -1);
  const std::vector<StoredTask> expected{{"b", "cmd-b", "verb-b", false, true},
                                         {"c", "cmd-c", "verb-c", false, false}};
  EXPECT_EQ(ReadTasks(*globals), expected);
  EXPECT_FALSE(globals->Registry.KeyExists(globals->KeyPath + "\\Tasks\\2"));
  EXPECT_FALSE(globals->Registry.KeyExists(globals->KeyPath + "\\Tasks\\4"));  // the old one after the gap
  EXPECT_EQ(globals->Registry.CurrentPath(), globals->KeyPath);
  EXPECT_EQ(Count("/ip.php"), 1u);
  EXPECT_EQ(tasksAtCheck, expected);
  EXPECT_EQ(proxyAtCheck, "proxy.lan");
}

TEST_F(ApplyTest, BoxesOffStoreEmptyProxyTrayPasswordAndNoAdapters) {
  globals->SetUseProxy(true);
  globals->SetProxyAddress("proxy.lan");
  globals->SetProxyPort("3128");
  globals->SetProxyAuth(true);
  globals->SetProxyUsername("user");
  globals->SetProxyPassword("pw");
  ravo->SetTrayPassword("tray");
  engine->SetAdapter(0);
  engine->SetConAdapter(0);
  engine->SetStayOnline(true);
  ravo->StayOnlineTimer.Start();
  view.optionsUser = [](TOptions& o) {
    o.SetChecked(o.CheckBox5, false);
    o.SetChecked(o.CheckBox7, false);
    o.SetChecked(o.CheckBox2, false);
    o.SetChecked(o.CheckBox10, false);
    o.SetChecked(o.CheckBox12, false);
    return true;
  };
  ravo->Button2Click();
  EXPECT_FALSE(globals->GetUseProxy());
  EXPECT_EQ(globals->GetProxyAddress(), "");
  EXPECT_EQ(globals->GetProxyPort(), "8080");
  EXPECT_FALSE(globals->GetProxyAuth());
  EXPECT_EQ(globals->GetProxyUsername(), "");
  EXPECT_EQ(globals->GetProxyPassword(), "");
  EXPECT_EQ(globals->Registry.ReadString("TrayPassword"), "AA==");
  EXPECT_EQ(engine->GetAdapter(), -1);
  EXPECT_EQ(engine->GetConAdapter(), -1);
  EXPECT_FALSE(ravo->StayOnlineTimer.Enabled());
  // 100000 shows as a slider position of 1, and stays as stored while the
  // slider is not moved.  The lists store the chosen entry.
  engine->SetExternalUpdate("100000");
  const int last = static_cast<int>(engine->AdapterList(false).size()) - 1;
  view.optionsUser = [last](TOptions& o) {
    o.SetChecked(o.CheckBox10, true);
    o.SelectItem(o.ComboBox2, last);
    return true;
  };
  ravo->Button2Click();
  EXPECT_EQ(engine->GetExternalUpdate(), "100000");  // the slider was not moved
  EXPECT_EQ(engine->GetConAdapter(), last);
}

// OK without a change writes nothing back: values the dialog cannot show
// (out of its ranges, off the slider's steps, of another type, absent) stay
// exactly as stored.  A control the user changes stores what it shows.
TEST_F(ApplyTest, OkWithoutAChangeKeepsValuesTheDialogCannotShow) {
  auto& registry = globals->Registry;
  const struct {
    const char* name;
    std::function<void()> store;
  } values[] = {
      {"LogSizeLimit 40000", [&] { registry.WriteInteger("LogSizeLimit", 40000); }},
      {"LogSizeLimit 0xFFFFFFFF", [&] { registry.WriteInteger("LogSizeLimit", -1); }},
      {"ExternalUpdate off the steps", [&] { registry.WriteString("ExternalUpdate", "100000"); }},
      {"ExternalUpdate beyond 32 bits", [&] { registry.WriteString("ExternalUpdate", "4294967296"); }},
      {"ProxyPort not a number", [&] { registry.WriteString("ProxyPort", "http"); }},
      {"a short ScheduleList", [&] { registry.WriteBinary("ScheduleList", std::string(150, '\1')); }},
      {"SecureConnection absent", [&] { registry.DeleteValue("SecureConnection"); }},
      {"SecureConnection on", [&] { registry.WriteBool("SecureConnection", true); }},
      {"a task's flag as text", [&] {
         registry.OpenKey(globals->KeyPath + "\\Tasks\\0", true);
         registry.WriteString("Checked", "yes");
         globals->OpenMainKey();
       }},
  };
  const std::vector<std::string> names = {"LogSizeLimit", "ExternalUpdate", "ProxyPort",  "UseProxy",
                                          "ProxyAddress", "ProxyUsername",  "Adapter",    "ConAdapter",
                                          "ScheduleList", "SecureConnection", "AltPort", "TrayPassword"};
  auto snapshot = [&] {
    std::vector<std::string> seen;
    for (const std::string& name : names) {
      seen.push_back(name + ":" + std::to_string(static_cast<int>(registry.ValueType(name))) + ":" +
                     registry.ReadString(name).value_or("") + ":" +
                     std::to_string(registry.ReadInteger(name).value_or(-7)) + ":" +
                     registry.ReadBinary(name).value_or(""));
    }
    registry.OpenKey(globals->KeyPath + "\\Tasks\\0", false);
    seen.push_back("task:" + registry.ReadString("Checked").value_or("") + ":" +
                   std::to_string(registry.ReadBool("Checked").value_or(false)));
    globals->OpenMainKey();
    return seen;
  };
  // The address check after OK reads the proxy settings, which creates the
  // absent ones with their defaults: that is the reading's doing, not OK's.
  view.optionsUser = [](TOptions&) { return true; };
  ravo->Button2Click();
  Pump();
  for (const auto& value : values) {
    SCOPED_TRACE(value.name);
    value.store();
    const auto before = snapshot();
    view.optionsUser = [](TOptions&) { return true; };
    ravo->Button2Click();
    EXPECT_EQ(snapshot(), before);
    Pump();
  }
  // A proxy or credentials stored while their boxes are off would still be
  // used by every request: OK clears them as the dialog shows them.
  registry.WriteBool("UseProxy", false);
  registry.WriteBool("ProxyAuth", false);
  registry.WriteString("ProxyAddress", "proxy.lan");
  registry.WriteString("ProxyUsername", "user");
  view.optionsUser = [](TOptions&) { return true; };
  ravo->Button2Click();
  EXPECT_EQ(registry.ReadString("ProxyAddress"), "");
  EXPECT_EQ(registry.ReadString("ProxyUsername"), "");
  Pump();
  // Changed, each stores what its control shows.
  view.optionsUser = [](TOptions& o) {
    o.UpDown1ChangingEx(o.UpDown2, 500);
    o.TrackBar1Change(3);
    o.SetChecked(o.CheckBox13, false);
    return true;
  };
  ravo->Button2Click();
  EXPECT_EQ(engine->GetLogSizeLimit(), 500);
  EXPECT_EQ(engine->GetExternalUpdate(), "900000");
  EXPECT_EQ(registry.ValueType("SecureConnection"), RegistryType::Integer);
  EXPECT_FALSE(globals->GetSecureConnection());
}

// A change to one task leaves the others that keep their place as stored:
// written again from what the dialog shows, a flag stored as text would
// become a number (and under Windows a command outside code page 950 "?").
// A task that moves is written again; no key is left behind.
TEST_F(ApplyTest, ChangingOneTaskKeepsTheOthersAsStored) {
  auto& registry = globals->Registry;
  auto flagOf = [&](int task) {
    registry.OpenKey(globals->KeyPath + "\\Tasks\\" + std::to_string(task), false);
    const std::string flag = std::to_string(static_cast<int>(registry.ValueType("Checked"))) + ":" +
                             registry.ReadString("Checked").value_or("") + ":" + registry.ReadString("Name").value_or("");
    globals->OpenMainKey();
    return flag;
  };
  for (int task : {0, 2}) {
    registry.OpenKey(globals->KeyPath + "\\Tasks\\" + std::to_string(task), true);
    registry.WriteString("Checked", "yes");
    globals->OpenMainKey();
  }
  const std::string first = flagOf(0), third = flagOf(2);
  view.optionsUser = [](TOptions& o) {
    o.SetTaskChecked(1, true);
    return true;
  };
  ravo->Button2Click();
  EXPECT_EQ(flagOf(0), first);
  EXPECT_EQ(flagOf(2), third);
  EXPECT_TRUE(ReadTasks(*globals)[1].checked);
  EXPECT_FALSE(registry.KeyExists(globals->KeyPath + "\\Tasks\\4"));  // the old one after the gap
  Pump();
  // The first removed: the others move up and are written in their new places.
  view.optionsUser = [](TOptions& o) {
    o.SelectTasks({0});
    o.Button4Click();
    return true;
  };
  ravo->Button2Click();
  const std::vector<std::string> names{ReadTasks(*globals)[0].name, ReadTasks(*globals)[1].name};
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(registry.KeyExists(globals->KeyPath + "\\Tasks\\2"));
  Pump();
  // All removed: the key goes.
  view.optionsUser = [](TOptions& o) {
    o.SelectTasks({0, 1});
    o.Button4Click();
    return true;
  };
  ravo->Button2Click();
  EXPECT_FALSE(registry.KeyExists(globals->KeyPath + "\\Tasks"));
}

// The secure connection box shows the stored value (off when absent, which
// opening does not create), takes the port choice's place while on, and OK
// stores it.
TEST_F(ApplyTest, SecureConnectionBoxDisablesThePortChoiceAndIsStored) {
  auto& registry = globals->Registry;
  registry.DeleteValue("SecureConnection");
  globals->SetAltPort(true);
  auto options = Open();
  EXPECT_FALSE(options->CheckBox13.Checked);
  EXPECT_FALSE(registry.ValueExists("SecureConnection"));
  EXPECT_TRUE(options->CheckBox4.Enabled);
  EXPECT_TRUE(options->Label9.Enabled);
  options->SetChecked(options->CheckBox13, true);
  EXPECT_FALSE(options->CheckBox4.Enabled);
  EXPECT_FALSE(options->Label9.Enabled);
  EXPECT_TRUE(options->CheckBox4.Checked);  // kept, without effect
  options->SetChecked(options->CheckBox13, false);
  EXPECT_TRUE(options->CheckBox4.Enabled);

  view.optionsUser = [](TOptions& o) {
    o.SetChecked(o.CheckBox13, true);
    return true;
  };
  ravo->Button2Click();
  EXPECT_TRUE(globals->GetSecureConnection());
  EXPECT_TRUE(globals->GetAltPort());
  Pump();
  options = Open();
  EXPECT_TRUE(options->CheckBox13.Checked);
  EXPECT_FALSE(options->CheckBox4.Enabled);
}

// A confirmation that differs from the password is never stored, whatever
// closed the dialog with OK: the stored password stays.
TEST_F(ApplyTest, AMismatchedTrayPasswordIsNeverStored) {
  ravo->SetTrayPassword("old");
  view.optionsUser = [](TOptions& o) {
    o.SetText(o.Edit2, "new");
    o.SetText(o.Edit3, "neu");
    return true;  // as if OK were pressed anyway
  };
  ravo->Button2Click();
  EXPECT_EQ(ravo->GetTrayPassword(), "old");
  view.optionsUser = [](TOptions& o) {
    o.SetText(o.Edit2, "new");
    o.SetText(o.Edit3, "new");
    return o.OkEnabled;
  };
  Pump();
  ravo->Button2Click();
  EXPECT_EQ(ravo->GetTrayPassword(), "new");
}

TEST_F(ApplyTest, CancelOrARemoteQuitStoresNothing) {
  engine->SetExternalUpdate("100000");
  view.optionsUser = [this](TOptions& o) {
    ChangeEverything(o);
    return false;
  };
  ravo->Button2Click();
  view.optionsUser = [this](TOptions& o) {
    ChangeEverything(o);
    ravo->HandleMessage(kWmRemoteQuit, 0, 0);  // while the dialog is open
    return true;
  };
  ravo->Button2Click();
  EXPECT_EQ(view.dialogsClosed, 1);
  EXPECT_EQ(engine->GetExternalUpdate(), "100000");
  EXPECT_FALSE(globals->GetAltPort());
  EXPECT_EQ(ReadTasks(*globals).size(), 3u);
  EXPECT_EQ(Count("/ip.php"), 0u);
  EXPECT_EQ(ravo->Button2Tag, 0);
}

#ifndef _WIN32

// The service box and the start-up box against the platform's recording
// stand-ins.
class ServiceBoxTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    ResetSystemRecord();
    TheSystemRecord().winNT = true;
    TheSystemRecord().admin = true;
  }
  void TearDown() override {
    ResetSystemRecord();
    ApplyTest::TearDown();
  }
  static void Have(bool running) {
    TheSystemRecord().services["VarnelRavoService"].state =
        running ? SystemRecord::State::Running : SystemRecord::State::Stopped;
  }
};

TEST_F(ServiceBoxTest, ShowsTheRunningServiceToAdministratorsOnNT) {
  const struct {
    bool winNT, admin, installed, running;
    bool checked, enabled;
  } cases[] = {
      {true, true, true, true, true, true},    {true, true, true, false, false, true},
      {true, true, false, false, false, true}, {true, false, true, true, false, false},
      {false, true, true, true, false, false},
  };
  for (const auto& c : cases) {
    ResetSystemRecord();
    TheSystemRecord().winNT = c.winNT;
    TheSystemRecord().admin = c.admin;
    if (c.installed) Have(c.running);
    const auto options = Open();
    EXPECT_EQ(options->CheckBox1.Checked, c.checked);
    EXPECT_EQ(options->CheckBox1.Enabled, c.enabled);
    EXPECT_EQ(options->Label10.Enabled, c.enabled);
  }
}

TEST_F(ServiceBoxTest, OkTurnsServiceModeOnAndOff) {
  const std::string install = "InstallService VarnelRavoService \"" + ExecutablePath() + "\" -service";
  view.optionsUser = [](TOptions& o) {
    o.SetChecked(o.CheckBox1, true);
    return true;
  };
  ravo->Button2Click();
  EXPECT_EQ(TheSystemRecord().calls, (std::vector<std::string>{install, "SetServiceFailureActions VarnelRavoService",
                                                                "LaunchService VarnelRavoService"}));

  // Opened again, the box shows the running service; unchecked, OK removes it.
  TheSystemRecord().calls.clear();
  bool shownChecked = false;
  view.optionsUser = [&](TOptions& o) {
    shownChecked = o.CheckBox1.Checked;
    o.SetChecked(o.CheckBox1, false);
    return true;
  };
  ravo->Button2Click();
  EXPECT_TRUE(shownChecked);
  EXPECT_EQ(TheSystemRecord().calls, (std::vector<std::string>{"StopService VarnelRavoService",
                                                                "UninstallService VarnelRavoService"}));
  EXPECT_TRUE(TheSystemRecord().services.empty());

  // An installed, stopped service shows unchecked, and OK leaves it installed.
  Have(false);
  TheSystemRecord().calls.clear();
  view.optionsUser = [](TOptions&) { return true; };
  ravo->Button2Click();
  EXPECT_TRUE(TheSystemRecord().calls.empty());
  EXPECT_EQ(TheSystemRecord().services.count("VarnelRavoService"), 1u);

  // A user who is not an administrator changes nothing, whatever the box says.
  TheSystemRecord().admin = false;
  view.optionsUser = [](TOptions& o) {
    o.CheckBox1.Checked = true;
    return true;
  };
  ravo->Button2Click();
  EXPECT_TRUE(TheSystemRecord().calls.empty());
}

TEST_F(ServiceBoxTest, StartupBoxShowsAndWritesTheShortcut) {
  test::ScratchFolder startup("options-startup");
  {
    Registry shellFolders;
    shellFolders.SetRoot(RegistryRoot::CurrentUser);
    ASSERT_TRUE(shellFolders.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
    shellFolders.WriteString("Startup", startup.Path().string());
  }
  const fs::path link = startup.Path() / "Varnel Ravo.lnk";
  bool shown = true;
  view.optionsUser = [&](TOptions& o) {
    shown = o.CheckBox3.Checked;
    o.SetChecked(o.CheckBox3, !o.CheckBox3.Checked);
    return true;
  };
  ravo->Button2Click();
  EXPECT_FALSE(shown);
  EXPECT_TRUE(fs::exists(link));
  ravo->Button2Click();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(fs::exists(link));
}

#endif  // _WIN32

}  // namespace
}  // namespace ravo
