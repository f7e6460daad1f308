// Windows-build tests: processes of ravo.exe and the native reference update
// server (a Linux program, which Wine starts like any other), and waiting
// for what they leave behind.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/Fixtures.h"
#include "support/WinePaths.h"

namespace ravo::test {

class Process {
 public:
  // `commandLine` holds the program's own name first, as the system passes it.
  Process(const std::filesystem::path& exe, const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info_) != FALSE;
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  // True when the process ended within the time.
  bool Wait(DWORD milliseconds) { return WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// ravo.exe with its arguments, its path quoted.
inline std::wstring RavoCommandLine(const std::filesystem::path& exe, const std::wstring& arguments) {
  return L"\"" + exe.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
}

// Generous: a loaded machine runs Wine slowly.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 45000) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

inline std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs a Linux shell command from a script file (no quoting through the
// Windows command line) and waits up to 10 s for the shell; a program that it
// starts in the background goes on.
inline void RunLinuxShell(const std::string& script, const std::string& command) {
  WriteFile(FromLinux(script), command + "\n");
  Process shell(L"Z:\\bin\\sh", L"/bin/sh " + Utf8ToWide(script));
  shell.Wait(10000);
}

// With RAVO_SHOTS set to a Linux folder: the screen as it is now, saved there
// as NAME.png (for looking at the windows; `./dev shots`).  The shell goes on
// by itself, so the picture is awaited; a caller on a thread with windows
// passes its loop, which must keep running for the windows to reach the screen.
inline void Photograph(const std::string& name, const std::function<void()>& pump = {}) {
  const char* folder = std::getenv("RAVO_SHOTS");
  const char* frame = std::getenv("RAVO_WINE_FB");
  if (!folder || !*folder || !frame) return;
  auto settle = [&](int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
      if (pump) pump();
      Sleep(20);
    }
  };
  settle(300);  // let the last paint reach the frame buffer
  const std::string target = std::string(folder) + "/" + name + ".png";
  RunLinuxShell(std::string(folder) + "/command.sh", "python3 " + std::string(RAVO_SOURCE_DIR) + "/tools/screenshot.py " + frame +
                                                        "/Xvfb_screen0 " + target + ".part && mv " + target +
                                                        ".part " + target);
  for (int waited = 0; waited < 10000 && !std::filesystem::exists(FromLinux(target)); waited += 20) settle(20);
}

// The reference update server on a loopback address and port 8245 (or
// another port: the TLS tests keep 8245 for a listener that nothing must
// reach), with an accounts file and a record of requests in a Linux folder of the build.  It
// is started through the shell, which notes its process number, and stopped
// the same way (it also ends by itself after its lifetime).
class RefServer {
 public:
  RefServer(const std::string& name, const std::string& address, const std::string& accounts,
            const std::string& options, int port = 8245)
      : folder_(std::string(RAVO_BINARY_DIR) + "/e2e/" + name), address_(address) {
    std::filesystem::remove_all(FromLinux(folder_));
    std::filesystem::create_directories(FromLinux(folder_));
    WriteFile(FromLinux(folder_ + "/accounts.txt"), accounts);
    const std::string command = std::string(RAVO_REFSERVER_LINUX_PATH) + " --listen " + address + ":" +
                                std::to_string(port) + " --accounts " + folder_ + "/accounts.txt --record " + folder_ +
                                "/record.txt --port-file " + folder_ + "/port --lifetime 120 " + options + " 2>" +
                                folder_ + "/stderr.txt </dev/null >/dev/null & echo $! > " + folder_ + "/pid";
    Shell(command);
    // Done waiting once it listens, or once it has said why it cannot.
    WaitFor([&] {
      if (std::filesystem::exists(FromLinux(folder_ + "/port"))) return true;
      const std::string said = ReadFile(FromLinux(folder_ + "/stderr.txt"));
      return !said.empty() && said.find("listening") == std::string::npos;
    }, 10000);
    ready_ = std::filesystem::exists(FromLinux(folder_ + "/port"));
  }
  // Waits until the server has gone, so that the next test can listen on the
  // same address at once (a busy machine may take a while to end it).
  ~RefServer() {
    Shell("pid=$(cat " + folder_ + "/pid); kill $pid; for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; "
          "sleep 0.05; done");
  }
  RefServer(const RefServer&) = delete;
  RefServer& operator=(const RefServer&) = delete;

  // A server that did not start says where it wanted to listen and why it
  // could not (another test's server on that address, usually).
  ::testing::AssertionResult Ready() const {
    if (ready_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the reference server did not start listening on " << address_
                                         << ":8245: " << ReadFile(FromLinux(folder_ + "/stderr.txt"));
  }
  std::string Record() const { return ReadFile(FromLinux(folder_ + "/record.txt")); }
  // The request lines of the record ("GET /ip.php", ...), control requests left out.
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    const std::string record = Record();
    std::size_t at = 0;
    while (at < record.size()) {
      auto end = record.find('\n', at);
      if (end == std::string::npos) end = record.size();
      const std::string line = record.substr(at, end - at);
      if (!line.empty() && line[0] != ' ' && line.find("/__control") == std::string::npos) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
  // A control request through the shell (python's URL library).
  void Control(const std::string& query) {
    Shell("python3 -c \"import urllib.request; urllib.request.urlopen('http://" + address_ +
              ":8245/__control?" + query + "', timeout=5).read()\"");
  }

 private:
  void Shell(const std::string& command) const { RunLinuxShell(folder_ + "/command.sh", command); }

  std::string folder_;
  std::string address_;
  bool ready_ = false;
};

}  // namespace ravo::test
