/*
 * Sends stay-online requests to a randomly drawn site; the constructor installs RandomIndex as
 * Draw, and the completion frees the stream before OnDone.
 */
#include "network/KeepAlive.h"

#include <cstdlib>

#include "core/Constants.h"

namespace ravo {

std::size_t RandomIndex(std::size_t count) {
  // A zero count returns 0, avoiding a division by zero.
  if (count == 0) return 0;
  const auto range = static_cast<unsigned long>(RAND_MAX) + 1;
  // Draws at or above the largest multiple of count are redrawn: with range 32768 and count 3,
  // 32766 and 32767 repeat.
  const auto limit = range - range % count;
  unsigned long draw = 0;
  do {
    draw = static_cast<unsigned long>(std::rand());
  } while (draw >= limit);
  return draw % count;
}

TKeepAlive::TKeepAlive(TRavoGlobals& engine) : Draw(RandomIndex), engine_(engine) {
  for (const auto site : kKeepAliveSites) Sites.emplace_back(site);
  StayOnlineClient.Agent = std::string(kKeepAliveUserAgent);
  StayOnlineClient.Accept = std::string(kAccept);
  StayOnlineClient.NoCache = true;
  StayOnlineClient.OnRequestDone = [this](HttpClient&, HttpRequest, int) {
    StayOnlineClient.RcvdStream.reset();
    if (OnDone) OnDone();
  };
}

void TKeepAlive::Send() {
  if (StayOnlineClient.Busy() || Sites.empty()) return;
  // The remainder keeps a replaced Draw within the list.
  StayOnlineClient.URL = Sites[Draw(Sites.size()) % Sites.size()];
  StayOnlineClient.RcvdStream = std::make_unique<std::string>();
  engine_.StartRequest(StayOnlineClient, true);
}

}  // namespace ravo
