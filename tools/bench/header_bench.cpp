// Benchmark: the processor time the HTTP client spends on an answer whose
// header of almost 64 KiB (in short lines) arrives one byte per read (a scripted connection,
// so every read really holds one byte), beside the same answer in reads of
// 16 KiB.
//   header_bench [repeats] (default 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "scripted/ScriptedSocket.h"

using namespace ravo;

namespace {

// Processor seconds of one request over the scripted connection.
double Request(const std::string& answer, std::size_t readSize, int& error) {
  scripted::Script script;
  for (std::size_t at = 0; at < answer.size(); at += readSize) script.reads.push_back(answer.substr(at, readSize));
  scripted::SetScript(script);
  HttpClient client;
  client.URL = "http://127.0.0.1:8245/ip.php";
  client.RcvdStream = std::make_unique<std::string>();
  bool done = false;
  client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int code) {
    error = code;
    done = true;
    sender.RcvdStream.reset();
  };
  const std::clock_t started = std::clock();
  client.GetASync();
  while (!done) {
    Loop::WaitForMessage(100);
    Loop::PumpOne();
  }
  return static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  // Many short header lines: every line break is a place where the end of the
  // header could begin.
  std::string answer = "HTTP/1.0 200 OK\r\n";
  while (answer.size() < 65000) answer += "X-A: b\r\n";
  answer += "\r\n10.0.0.5";
  for (const std::size_t readSize : {std::size_t{1}, std::size_t{16384}}) {
    double best = 1e9;
    int error = -1;
    for (int i = 0; i < repeats; ++i) best = std::min(best, Request(answer, readSize, error));
    std::printf("header %zu bytes in reads of %zu: processor %.1f ms (best of %d), error %d\n", answer.size(),
                readSize, best * 1000, repeats, error);
    if (error != 0) return 1;
  }
  return 0;
}
