// The stay-online request: the home page of a site drawn at random, its
// answer thrown away.  The desktop window and the service each own one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/RavoGlobals.h"
#include "platform/HttpClient.h"

namespace ravo {

class TKeepAlive {
 public:
  explicit TKeepAlive(TRavoGlobals& engine);
  TKeepAlive(const TKeepAlive&) = delete;
  TKeepAlive& operator=(const TKeepAlive&) = delete;

  // Sends one request through the request routine (schedule applies); does
  // nothing while the previous one is open.
  void Send();

  HttpClient StayOnlineClient;
  std::vector<std::string> Sites;  // the built-in sites; tests put loopback ones here
  // Draws an index below the count, each with the same chance.
  std::function<std::size_t(std::size_t count)> Draw;
  // After the stream is freed, for every outcome.
  std::function<void()> OnDone;

 private:
  TRavoGlobals& engine_;
};

// An index below count from the program's random generator, without the bias
// of a plain remainder.
std::size_t RandomIndex(std::size_t count);

}  // namespace ravo
