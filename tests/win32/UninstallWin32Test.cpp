// The uninstall command's platform pieces through the real system under Wine:
// message boxes with no owner, answered from another thread; the bounded send
// to a window that answers and to one whose thread has stopped taking
// messages; the batch file started hidden in its folder without waiting; the
// service test that needs no rights.  (tests/install/ runs the whole command.)
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/DesktopWindow.h"
#include "platform/MessageBox.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Dialogs.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

TEST(MessageBoxWin32, KindsAndAnswers) {
  const struct {
    const char* name;
    MessageIcon icon;
    MessageButtons buttons;
    int defaultButton;
    int press;
    MessageAnswer answer;
    bool yesNo;
    int defaultId;
  } cases[] = {
      {"warning", MessageIcon::Warning, MessageButtons::Ok, 1, IDOK, MessageAnswer::Ok, false, IDOK},
      {"question yes", MessageIcon::Question, MessageButtons::YesNo, 2, IDYES, MessageAnswer::Yes, true, IDNO},
      {"question no", MessageIcon::Question, MessageButtons::YesNo, 2, IDNO, MessageAnswer::No, true, IDNO},
      {"question, first default", MessageIcon::Question, MessageButtons::YesNo, 1, IDYES, MessageAnswer::Yes, true,
       IDYES},
      {"information", MessageIcon::Information, MessageButtons::Ok, 1, IDOK, MessageAnswer::Ok, false, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<test::MessageBoxSeen> seen;
    std::thread user([&] {
      seen = test::WaitForMessageBox(GetCurrentProcessId(), nullptr, 20000);
      if (seen) test::Press(seen->window, c.press);
    });
    // Code page 950 texts: the caption plain, the text with two characters.
    const MessageAnswer answer =
        ShowMessage("Varnel Ravo v2.1.5", "Text \xb4\xfa\xb8\xd5.", c.icon, c.buttons, c.defaultButton);
    user.join();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen->owner, nullptr);
    EXPECT_EQ(seen->caption, L"Varnel Ravo v2.1.5");
    EXPECT_EQ(seen->text, L"Text \u6e2c\u8a66.");
    EXPECT_EQ(seen->yes, c.yesNo);
    EXPECT_EQ(seen->no, c.yesNo);
    EXPECT_EQ(seen->ok, !c.yesNo);
    EXPECT_EQ(seen->defaultButton, c.defaultId);
  }
}

// A top-level window on a thread of its own.  WM_APP blocks the thread until
// Release(), so that it takes no messages meanwhile.
class ProbeWindow {
 public:
  ProbeWindow() {
    thread_ = std::thread([this] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* self = reinterpret_cast<ProbeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_APP) {
          self->handled_ += 1;
          WaitForSingleObject(self->release_, INFINITE);
          return 0;
        }
        if (self && message == WM_APP + 1) {
          self->handled_ += 1;
          return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
      };
      windowClass.lpszClassName = L"RavoSendProbe";
      RegisterClassW(&windowClass);
      window_ = CreateWindowW(L"RavoSendProbe", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      threadId_ = GetCurrentThreadId();
      ready_ = true;
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      DestroyWindow(window_);
    });
    test::WaitFor([&] { return ready_.load(); }, 10000);
  }
  ~ProbeWindow() {
    Release();
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(release_);
  }
  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;

  void Block() { PostMessageW(window_, WM_APP, 0, 0); }
  void Release() { SetEvent(release_); }
  int Handled() const { return handled_; }

 private:
  HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ready_{false};
  std::atomic<int> handled_{0};
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST(DesktopWindowWin32, BoundedSendGivesUpOnAWindowThatTakesNoMessages) {
  EXPECT_EQ(SendToDesktopWindowWithin("RavoSendProbe", "probe", WM_APP + 1, 0, 0, 1000), SendOutcome::NoWindow);
  ProbeWindow probe;
  EXPECT_EQ(SendToDesktopWindowWithin("RavoSendProbe", "probe", WM_APP + 1, 0, 0, 5000), SendOutcome::Handled);
  EXPECT_EQ(probe.Handled(), 1);
  EXPECT_EQ(SendToDesktopWindowWithin("RavoSendProbe", "other", WM_APP + 1, 0, 0, 1000), SendOutcome::NoWindow);

  probe.Block();
  ASSERT_TRUE(test::WaitFor([&] { return probe.Handled() == 2; }, 10000));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(SendToDesktopWindowWithin("RavoSendProbe", "probe", WM_APP + 1, 0, 0, 300), SendOutcome::NotAnswered);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_EQ(probe.Handled(), 2);
}

// The folder's name holds a blank and "%" signs, the batch is named Rem.bat
// (the interpreter's REM command), and it waits for a file that the test
// writes only after the start has returned.
TEST(ShellWin32, BatchFileRunsInItsFolderWithoutBeingWaitedFor) {
  test::ScratchFolder scratch("batch-start");
  const fs::path folder = scratch.Path() / "a b %PATH% 100%";
  fs::create_directories(folder);
  test::WriteFile(folder / "Rem.bat",
                  "@ECHO OFF\r\n"
                  ":WAIT\r\n"
                  "if not exist go.txt goto WAIT\r\n"
                  "cd > where.txt\r\n");
  const std::string folderText = WideToCp950((folder / "").wstring());
  ASSERT_TRUE(StartBatchFile(folderText, "Rem.bat"));
  test::WriteFile(folder / "go.txt", "");
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(folder / "where.txt") && fs::file_size(folder / "where.txt") > 0; }))
      << "the batch did not run";
  EXPECT_EQ(test::ReadFile(folder / "where.txt"), WideToCp950(folder.wstring()) + "\r\n");

  EXPECT_FALSE(StartBatchFile(WideToCp950((scratch.Path() / "missing" / "").wstring()), "Rem.bat"));
}

TEST(ShellWin32, NewFileReplacesTheOldOneWhole) {
  test::ScratchFolder scratch("new-file");
  const std::string path = WideToCp950((scratch.Path() / "Rem.bat").wstring());
  ASSERT_TRUE(WriteNewFile(path, "a much longer first text\r\n"));
  ASSERT_TRUE(WriteNewFile(path, "short\r\n"));
  EXPECT_EQ(test::ReadFile(scratch.Path() / "Rem.bat"), "short\r\n");
  EXPECT_TRUE(FolderExists(WideToCp950(scratch.Path().wstring())));
  EXPECT_FALSE(FolderExists(path));
  EXPECT_FALSE(WriteNewFile(WideToCp950((scratch.Path() / "missing" / "x.bat").wstring()), "x"));
}

// The test the uninstaller asks before anything else: whether the service is
// registered, with the least rights.
TEST(ServiceControlWin32, ServiceExistsFollowsTheRegistration) {
  const std::string name = "RavoExistsProbe";
  UninstallService(name);
  ASSERT_TRUE(test::WaitFor([&] { return !ServiceExists(name); }, 10000));
  ASSERT_TRUE(InstallService(name, L"\"" + test::FromLinux(RAVO_SERVICE_PROBE_PATH).wstring() + L"\""));
  EXPECT_TRUE(ServiceExists(name));
  EXPECT_TRUE(ServiceInstalled(name));
  EXPECT_TRUE(UninstallService(name));
  EXPECT_TRUE(test::WaitFor([&] { return !ServiceExists(name); }, 10000));
}

}  // namespace
}  // namespace ravo
