// The task editor on the real dialog: the test's thread runs it modally while
// a second thread drives it with messages and notes what it reads back; the
// notes are checked after the dialog has closed, on the test's thread.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Texts.h"
#include "platform/Text.h"
#include "engine/Tasks.h"
#include "platform/win32/Wide.h"
#include "support/ToolTips.h"
#include "support/Fixtures.h"
#include "support/RecordingView.h"
#include "support/Win32Processes.h"
#include "support/WindowCapture.h"
#include "ui/TaskEditor.h"

namespace ravo {
namespace {

using test::Capture;
using test::HintOf;
using test::WaitFor;

// The texts as the editor must show them, written out here (code page 950).
const std::string kOpen = Utf8ToCp950("開啟");
const std::string kPrint = Utf8ToCp950("列印");

// A visible dialog of the thread that `match` accepts.
HWND FindDialog(DWORD thread, const std::function<bool(HWND)>& match) {
  struct Search {
    const std::function<bool(HWND)>* match;
    HWND found = nullptr;
  } search{&match};
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window) && (*s->match)(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return WideToCp950(text);
}

RECT Bounds(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  return bounds;
}

HWND ComboEdit(HWND combo) {
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  GetComboBoxInfo(combo, &parts);
  return parts.hwndItem;
}

// Typing into a field, one character at a time.
void Type(HWND edit, const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(thread, &info);
  return info.hwndFocus;
}

// The message box the editor shows over itself.
HWND FindQuestion(DWORD thread, HWND editor, int milliseconds) {
  HWND box = nullptr;
  WaitFor(
      [&] {
        box = FindDialog(thread, [editor](HWND window) { return GetWindow(window, GW_OWNER) == editor; });
        return box != nullptr;
      },
      milliseconds);
  return box;
}

class TaskEditorTest : public test::EngineTest {
 protected:
  // Runs the editor on this thread while `script` drives it from another.  A
  // script that leaves the dialog open (a failure) has it closed afterwards.
  bool RunDriven(TTaskEditorValues& values, const TaskEditorContext& context,
                 const std::function<void(HWND editor)>& script) {
    thread = GetCurrentThreadId();
    std::thread driver([&] {
      HWND editor = nullptr;
      WaitFor([&] {
        editor = FindDialog(thread, [](HWND window) { return GetDlgItem(window, kTaskEdit2) != nullptr; });
        return editor != nullptr;
      });
      if (!editor) return;
      script(editor);
      if (!WaitFor([&] { return !IsWindow(editor); }, 5000)) PostMessageW(editor, WM_CLOSE, 0, 0);
    });
    const bool ok = RunTaskEditor(nullptr, values, context);
    driver.join();
    return ok;
  }
  std::string BatchFile() const {
    test::WriteFile(folder->Path() / "ip.bat", "@echo %1> \"%~dp0ip.txt\"\r\n");
    return "\"" + folder->Folder() + "ip.bat\" %IP";
  }
  // The first line the batch file wrote, once it has run.
  std::string BatchOutput(int milliseconds = 20000) const {
    std::string line;
    WaitFor(
        [&] {
          line = test::ReadFile(folder->Path() / "ip.txt");
          return line.find("\r\n") != std::string::npos;
        },
        milliseconds);
    return line.substr(0, line.find("\r\n"));
  }

  // Presses Browse and, in the open dialog, chooses the file (an empty path
  // cancels); waits until the dialog has gone.
  void Browse(HWND editor, const std::wstring& path) const {
    PostMessageW(GetDlgItem(editor, kTaskButton3), BM_CLICK, 0, 0);
    HWND chooser = nullptr;
    WaitFor([&] {
      chooser = FindDialog(thread, [&](HWND window) { return GetWindow(window, GW_OWNER) == editor; });
      return chooser != nullptr;
    }, 20000);
    if (!chooser) return;
    if (!path.empty()) {
      // The file name field of the open dialog.
      SetDlgItemTextW(chooser, 0x47C, path.c_str());
      SetDlgItemTextW(chooser, 0x480, path.c_str());
    }
    SendMessageW(GetDlgItem(chooser, path.empty() ? IDCANCEL : IDOK), BM_CLICK, 0, 0);
    WaitFor([&] { return !IsWindow(chooser); }, 10000);
  }

  DWORD thread = 0;
};

struct Shot {
  std::string label, combo;
  RECT label4{}, edit2{}, button3{};
};

Shot Look(HWND editor) {
  return {Text(GetDlgItem(editor, kTaskLabel4)), Text(GetDlgItem(editor, kTaskComboBox1)),
          Bounds(GetDlgItem(editor, kTaskLabel4)), Bounds(GetDlgItem(editor, kTaskEdit2)),
          Bounds(GetDlgItem(editor, kTaskButton3))};
}

// A new task: "開啟" with its label; the label follows a chosen item and each
// typed character, the command field standing 5 pixels after the label and 5
// before the browse button; Enter and Esc press nothing; OK returns the fields.
TEST_F(TaskEditorTest, LabelFollowsTheVerbAndOkReturnsTheFields) {
  TTaskEditorValues values;
  values.name = "Task_1";
  std::vector<std::string> shell;
  TaskEditorContext context;
  context.currentAddress = [] { return std::string("10.0.0.5"); };
  context.shellExecute = [&](const std::string& verb, const std::string& file, const std::string& parameters) {
    shell.push_back(verb + "|" + file + "|" + parameters);
  };
  std::vector<Shot> shots;
  std::string name;
  bool serviceBoxEnabled = true, openAfterKeys = false;
  RECT client{};
  std::string title = "?";
  const bool ok = RunDriven(values, context, [&](HWND editor) {
    GetClientRect(editor, &client);
    title = Text(editor);
    name = Text(GetDlgItem(editor, kTaskEdit1));
    serviceBoxEnabled = IsWindowEnabled(GetDlgItem(editor, kTaskCheckBox1));
    shots.push_back(Look(editor));
    HWND combo = GetDlgItem(editor, kTaskComboBox1);
    HWND field = ComboEdit(combo);
    SendMessageW(field, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(field, WM_KEYDOWN, VK_DOWN, 0);
    shots.push_back(Look(editor));
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    Type(field, L"ed");
    shots.push_back(Look(editor));
    Type(field, L"it this");
    shots.push_back(Look(editor));
    Sleep(300);  // the dialog's thread paints it
    Capture::FromScreen(editor).Save(test::ScreenshotPath("task-editor-own-verb"));
    SetWindowTextW(GetDlgItem(editor, kTaskEdit2), L"notify.exe %IP -v");
    SendMessageW(GetDlgItem(editor, kTaskButton4), BM_CLICK, 0, 0);
    // Enter and Esc, through the dialog's own message loop.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      PostMessageW(GetDlgItem(editor, kTaskEdit1), WM_KEYDOWN, key, 0);
      PostMessageW(GetDlgItem(editor, kTaskEdit1), WM_KEYUP, key, 0);
    }
    Sleep(300);
    openAfterKeys = IsWindow(editor) && IsWindowVisible(editor);
    SendMessageW(GetDlgItem(editor, kTaskButton1), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(client.right, 353);
  EXPECT_EQ(client.bottom, 215);
  EXPECT_EQ(title, "");
  EXPECT_EQ(name, "Task_1");
  EXPECT_FALSE(serviceBoxEnabled);
  EXPECT_TRUE(openAfterKeys);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {kOpen, kOpen + ":"},
      {kPrint, kPrint + ":"},
      {"ed", "ed:"},
      {"edit this", "edit this:"}};
  ASSERT_EQ(shots.size(), expected.size());
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i].combo, expected[i].first) << i;
    EXPECT_EQ(shots[i].label, expected[i].second) << i;
    EXPECT_EQ(shots[i].edit2.left, shots[i].label4.right + 5) << i;
    EXPECT_EQ(shots[i].edit2.right, shots[i].button3.left - 5) << i;
    EXPECT_EQ(shots[i].edit2.top, shots[0].edit2.top) << i;
    if (i >= 2) {  // "開啟:" and "列印:" are equally wide
      EXPECT_NE(shots[i].label4.right, shots[i - 1].label4.right) << i;
    }
  }
  // The test button: a verb of one's own goes to the shell as it is.
  EXPECT_EQ(shell, std::vector<std::string>{"edit this|notify.exe|10.0.0.5 -v"});
  EXPECT_EQ(values.name, "Task_1");
  EXPECT_EQ(values.command, "notify.exe %IP -v");
  EXPECT_EQ(values.runHow, "edit this");
  EXPECT_FALSE(values.runAsService);
}

// An edited task shows its values, the service box checked without a
// question even where it cannot be changed; Cancel returns nothing.
TEST_F(TaskEditorTest, PresetTaskShowsItsValuesWithoutTheQuestionAndCancelKeepsThem) {
  TTaskEditorValues values{"print it", "\"C:\\a b\\report.txt\"", kPrint, true};
  const TTaskEditorValues before = values;
  TaskEditorContext context;
  Shot shot;
  std::string name, command;
  bool checked = false, enabled = true, question = true;
  std::vector<std::string> hints;
  const bool ok = RunDriven(values, context, [&](HWND editor) {
    shot = Look(editor);
    name = Text(GetDlgItem(editor, kTaskEdit1));
    command = Text(GetDlgItem(editor, kTaskEdit2));
    checked = SendMessageW(GetDlgItem(editor, kTaskCheckBox1), BM_GETCHECK, 0, 0) == BST_CHECKED;
    enabled = IsWindowEnabled(GetDlgItem(editor, kTaskCheckBox1));
    question = FindQuestion(thread, editor, 300) != nullptr;
    hints = {HintOf(thread, editor, GetDlgItem(editor, kTaskEdit1)),
             HintOf(thread, editor, GetDlgItem(editor, kTaskComboBox1)),
             HintOf(thread, editor, ComboEdit(GetDlgItem(editor, kTaskComboBox1)))};
    SetWindowTextW(GetDlgItem(editor, kTaskEdit1), L"changed");
    SendMessageW(GetDlgItem(editor, kTaskButton2), BM_CLICK, 0, 0);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(shot.combo, kPrint);
  EXPECT_EQ(shot.label, kPrint + ":");
  EXPECT_EQ(shot.edit2.left, shot.label4.right + 5);
  EXPECT_EQ(name, "print it");
  EXPECT_EQ(command, "\"C:\\a b\\report.txt\"");
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(question);
  const std::string runHowHint =
      Utf8ToCp950("這將會影響指令如何執行. \r\n您已經安裝不同程式可能允許您使用不同的數值.");
  EXPECT_EQ(hints, (std::vector<std::string>{Utf8ToCp950("這是為您自己的參考."), runHowHint, runHowHint}));
  EXPECT_EQ(values.name, before.name);
  EXPECT_EQ(values.command, before.command);
  EXPECT_EQ(values.runHow, before.runHow);
  EXPECT_TRUE(values.runAsService);
}

// Checking the service box asks; No unchecks it again, Yes keeps it;
// unchecking asks nothing.
TEST_F(TaskEditorTest, ServiceBoxAsksWhenTheUserChecksIt) {
  TTaskEditorValues values;
  TaskEditorContext context;
  context.serviceAllowed = true;
  std::string question;
  std::vector<bool> states;
  bool askedOnUncheck = true;
  const bool ok = RunDriven(values, context, [&](HWND editor) {
    HWND box = GetDlgItem(editor, kTaskCheckBox1);
    auto answer = [&](int button) {
      PostMessageW(box, BM_CLICK, 0, 0);
      HWND message = FindQuestion(thread, editor, 20000);
      if (!message) return;
      question = Text(GetDlgItem(message, 0xFFFF));
      SendMessageW(GetDlgItem(message, button), BM_CLICK, 0, 0);
      WaitFor([&] { return !IsWindow(message); }, 5000);
      states.push_back(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
    };
    answer(IDNO);
    answer(IDYES);
    PostMessageW(box, BM_CLICK, 0, 0);  // unchecks, without a question
    askedOnUncheck = FindQuestion(thread, editor, 500) != nullptr;
    states.push_back(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
    answer(IDYES);
    SendMessageW(GetDlgItem(editor, kTaskButton1), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(question,
            "Are you sure you want to enable this option?  Doing so can have undesired effects, such as a program "
            "being run as the system, with no way to shut down the program.");
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, true}));
  EXPECT_FALSE(askedOnUncheck);
  EXPECT_TRUE(values.runAsService);
}

// The test button: with an empty command it only moves the focus to the
// command field; with a batch file and %IP it runs the file through the
// system's shell with the address current at the time of the run (it
// changed while the editor was open).
TEST_F(TaskEditorTest, TestButtonRunsTheCommandWithTheAddress) {
  TTaskEditorValues values;
  TaskEditorContext context;
  std::string address = "10.0.0.4";
  context.currentAddress = [&] { return address; };
  const std::string command = BatchFile();
  bool focusOnName = false, focusOnCommand = false;
  std::string output;
  RunDriven(values, context, [&](HWND editor) {
    focusOnName = FocusOf(thread) == GetDlgItem(editor, kTaskEdit1);
    SendMessageW(GetDlgItem(editor, kTaskButton4), BM_CLICK, 0, 0);
    focusOnCommand = FocusOf(thread) == GetDlgItem(editor, kTaskEdit2);
    SetWindowTextW(GetDlgItem(editor, kTaskEdit2), Cp950ToWide(command).c_str());
    Sleep(300);  // the dialog's thread paints it
    Capture::FromScreen(editor).Save(test::ScreenshotPath("task-editor"));
    address = "10.0.0.5\r\n";  // a new address arrived (the dialog's thread reads it in the click)
    SendMessageW(GetDlgItem(editor, kTaskButton4), BM_CLICK, 0, 0);
    output = BatchOutput();
    SendMessageW(GetDlgItem(editor, kTaskButton2), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(focusOnName);
  EXPECT_TRUE(focusOnCommand);
  EXPECT_EQ(output, "10.0.0.5");
}

// A task saved from the editor with the default "開啟" is stored with that
// text and runs through the engine's task run on the real shell.  The task
// opens a document whose type knows only the verb "open" (a batch file would
// run whatever the verb): the shell is handed "open", not the word the list
// shows.
TEST_F(TaskEditorTest, TaskSavedWithTheDefaultVerbRuns) {
  BatchFile();
  const std::wstring classes = L"Software\\Classes\\";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (classes + L".ravotask").c_str(), nullptr, REG_SZ, L"RavoTestTask",
                            sizeof L"RavoTestTask"),
            ERROR_SUCCESS);
  const std::wstring open = L"\"" + Cp950ToWide(folder->Folder()) + L"ip.bat\" %*";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (classes + L"RavoTestTask\\shell\\open\\command").c_str(), nullptr,
                            REG_SZ, open.c_str(), static_cast<DWORD>((open.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  test::WriteFile(folder->Path() / "address.ravotask", "");
  const std::string command = "\"" + folder->Folder() + "address.ravotask\" %IP";

  TTaskEditorValues values;
  values.name = "Task_1";
  ASSERT_TRUE(RunDriven(values, {}, [&](HWND editor) {
    SetWindowTextW(GetDlgItem(editor, kTaskEdit2), Cp950ToWide(command).c_str());
    SendMessageW(GetDlgItem(editor, kTaskButton1), BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(values.runHow, kOpen);
  EXPECT_EQ(values.command, command);
  auto& registry = globals->Registry;
  registry.OpenKey(globals->KeyPath + "\\Tasks\\0", true);
  registry.WriteString("Name", values.name);
  registry.WriteString("Command", values.command);
  registry.WriteString("RunHow", values.runHow);
  registry.WriteBool("Checked", true);
  registry.WriteBool("RunAsService", values.runAsService);
  globals->OpenMainKey();
  test::RecordingView view;
  TRavo ravo(*engine, view);
  engine->CurrentAddress = "10.0.0.9";
  engine->RunTasks();
  EXPECT_EQ(BatchOutput(), "10.0.0.9");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"RavoTestTask").c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L".ravotask").c_str());
}

// Browse: the chosen file's quoted path replaces the command, parameters
// typed before included; a cancelled browse keeps the command.
TEST_F(TaskEditorTest, BrowseReplacesTheCommandWithTheQuotedPath) {
  test::WriteFile(folder->Path() / "tool.exe", "MZ");
  const std::wstring path = Cp950ToWide(folder->Folder()) + L"tool.exe";
  TTaskEditorValues values;
  std::vector<std::string> commands;
  RunDriven(values, {}, [&](HWND editor) {
    HWND edit2 = GetDlgItem(editor, kTaskEdit2);
    auto browse = [&](bool choose) {
      Browse(editor, choose ? path : std::wstring());
      commands.push_back(Text(edit2));
    };
    SetWindowTextW(edit2, L"\"old.exe\" -v %IP");
    browse(false);
    browse(true);
    SendMessageW(GetDlgItem(editor, kTaskButton2), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(commands, (std::vector<std::string>{"\"old.exe\" -v %IP", "\"" + WideToCp950(path) + "\""}));
}

// A file in a folder named outside code page 950 ("Tööls"): the command names
// it by its short path, which the task's run turns back into that very file,
// never by look-alikes ("T??ls", "Tools").  When neither can be written, the
// dialog says so and the command stays.
TEST_F(TaskEditorTest, BrowseOutsideTheCodePageTakesTheShortName) {
  const std::filesystem::path foreign = folder->Path() / L"T\u00f6\u00f6ls";
  std::filesystem::create_directories(foreign);
  test::WriteFile(foreign / "run.exe", "MZ");
  const std::wstring path = (foreign / "run.exe").wstring();
  TTaskEditorValues values;
  std::string command;
  RunDriven(values, {}, [&](HWND editor) {
    Browse(editor, path);
    command = Text(GetDlgItem(editor, kTaskEdit2));
    SendMessageW(GetDlgItem(editor, kTaskButton1), BM_CLICK, 0, 0);
  });
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(command.find('?'), std::string::npos) << command;
  EXPECT_EQ(command.front(), '"');
  EXPECT_EQ(command.back(), '"');
  const std::filesystem::path named(NativeFromText(command.substr(1, command.size() - 2)));
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(named, foreign / "run.exe", error)) << command;
  EXPECT_EQ(values.command, command);

  TaskEditorContext context;
  context.pathText = [](const std::filesystem::path&) { return std::optional<std::string>(); };
  std::wstring said;
  std::string kept;
  RunDriven(values, context, [&](HWND editor) {
    HWND edit2 = GetDlgItem(editor, kTaskEdit2);
    SetWindowTextW(edit2, L"\"old.exe\" %IP");
    PostMessageW(GetDlgItem(editor, kTaskButton3), BM_CLICK, 0, 0);
    HWND chooser = nullptr;
    WaitFor([&] {
      chooser = FindDialog(thread, [&](HWND window) { return GetWindow(window, GW_OWNER) == editor; });
      return chooser != nullptr;
    }, 20000);
    if (!chooser) return;
    SetDlgItemTextW(chooser, 0x47C, path.c_str());
    SetDlgItemTextW(chooser, 0x480, path.c_str());
    SendMessageW(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
    HWND box = nullptr;
    WaitFor([&] {
      box = FindDialog(thread, [&](HWND window) { return window != chooser && GetWindow(window, GW_OWNER) == editor; });
      return box != nullptr;
    }, 10000);
    if (!box) return;
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    said = text;
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    WaitFor([&] { return !IsWindow(box); }, 10000);
    kept = Text(edit2);
    SendMessageW(GetDlgItem(editor, kTaskButton2), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(WideToCp950(said), text::kTaskPathNotWritable);
  EXPECT_EQ(kept, "\"old.exe\" %IP");
}

}  // namespace
}  // namespace ravo
