// Linux: a route netlink socket in the groups of address changes and link
// changes, watched by the poll() loop.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/NetworkChanges.h"
#include "platform/posix/PollLoop.h"

namespace ravo {

struct NetworkChanges::State {
  std::function<void()> changed;
  int fd = -1;
  pollloop::EntryId watch = 0;
  // The last flags seen of each interface: "coming up" is a change of them.
  std::map<int, unsigned> linkFlags;
  // Our own request for the list of links: its answers only fill linkFlags.
  unsigned portId = 0;
  unsigned dumpSequence = 0;

  // True when the messages in the buffer report a change that counts.
  bool Counts(const char* buffer, std::size_t size) {
    bool counts = false;
    auto length = static_cast<unsigned>(size);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      switch (header->nlmsg_type) {
        case RTM_NEWADDR:
        case RTM_DELADDR:
          counts = true;
          break;
        case RTM_NEWLINK: {
          if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) break;
          const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
          constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
          const auto known = linkFlags.find(info->ifi_index);
          const bool wasUp = known != linkFlags.end() && (known->second & kUp) == kUp;
          const bool ownList = header->nlmsg_pid == portId && header->nlmsg_seq == dumpSequence;
          if ((info->ifi_flags & kUp) == kUp && !wasUp && !ownList) counts = true;
          linkFlags[info->ifi_index] = info->ifi_flags;
          break;
        }
        case RTM_DELLINK:
          if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
            linkFlags.erase(static_cast<const ifinfomsg*>(NLMSG_DATA(header))->ifi_index);
          }
          break;
        default:
          break;
      }
    }
    return counts;
  }

  void Readable() {
    bool counts = false;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        counts = Counts(buffer, static_cast<std::size_t>(got)) || counts;
        continue;
      }
      // ENOBUFS: the kernel dropped messages because we were slow, so
      // something changed that we did not see.
      if (got < 0 && errno == ENOBUFS) counts = true;
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    if (counts && changed) changed();
  }
};

NetworkChanges::NetworkChanges(std::function<void()> changed) : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_LINK;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return;
  }
  state_->fd = fd;
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) state_->portId = address.nl_pid;
  // The links as they are now, so that a link that is up already does not
  // count as coming up at its next report.
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = state_->dumpSequence = static_cast<unsigned>(getpid()) ^ 0x52415600u;
  request.body.rtgen_family = AF_UNSPEC;
  send(fd, &request, sizeof request, 0);
  State* state = state_.get();
  state_->watch = pollloop::AddWatch(fd, POLLIN, [state](short) { state->Readable(); });
}

NetworkChanges::~NetworkChanges() {
  if (state_->watch != 0) pollloop::RemoveWatch(state_->watch);
  if (state_->fd >= 0) close(state_->fd);
}

bool NetworkChanges::Watching() const { return state_->fd >= 0; }

}  // namespace ravo
