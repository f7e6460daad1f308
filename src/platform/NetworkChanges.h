// Watches the system's network configuration: an address added to or taken
// from an adapter, or an interface coming up.  The handler runs on the loop's
// thread, from the loop, never from the system's own thread; one change of
// the network usually reports several times.
#pragma once

#include <functional>
#include <memory>

namespace ravo {

class NetworkChanges {
 public:
  explicit NetworkChanges(std::function<void()> changed);
  ~NetworkChanges();
  NetworkChanges(const NetworkChanges&) = delete;
  NetworkChanges& operator=(const NetworkChanges&) = delete;

  // False when the system refused to report changes (nothing will arrive).
  bool Watching() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravo
