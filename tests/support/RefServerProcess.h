// Native tests and benchmarks only: the reference server run as a child process
// for the life of an object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ravo::test {

// The built reference server as a child process on an address of the test,
// stopped by SIGTERM when the object goes (and killed if it does not stop in
// time).  Its port file and log are "port" and "server.log" in the folder.
class RefServerProcess {
 public:
  RefServerProcess(const std::filesystem::path& folder, const std::string& address, std::vector<std::string> args,
                   const std::string& program = RAVO_REFSERVER_PATH) {
    portFile_ = (folder / "port").string();
    std::vector<std::string> all = {program, "--listen", address + ":0",
                                    "--port-file", portFile_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder / "server.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && pid_ > 0 && port_ == 0; ++i) {
      std::ifstream in(portFile_);
      std::stringstream text;
      text << in.rdbuf();
      if (!text.str().empty()) port_ = std::stoi(text.str());
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~RefServerProcess() { Stop(); }
  RefServerProcess(const RefServerProcess&) = delete;
  RefServerProcess& operator=(const RefServerProcess&) = delete;

  int Port() const { return port_; }
  const std::string& PortFile() const { return portFile_; }
  // Waits up to timeout for the process to end by itself; its exit status, or
  // -1 while it runs.
  int WaitExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitStatus_;
  }
  int Stop() {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, SIGTERM);
    if (WaitExit(std::chrono::seconds(5)) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return exitStatus_;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int exitStatus_ = -1;
  std::string portFile_;
};

}  // namespace ravo::test
