/*
 * Waits on a thread for network and resolver changes and calls one callback for them. start opens
 * the descriptors and launches run, which polls them, drains whichever is ready and reports if a
 * drain found a change. The destructor wakes the thread through the eventfd and joins it before
 * closing anything. The process-wide function at the end keeps one such watcher alive.
 */
#include "platform/network_watch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorlan::platform {
namespace {

namespace fs = std::filesystem;

void close_fd(int& fd) {
  // Resetting to -1 makes a second close do nothing, so the destructor can follow a failed start.
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

} // namespace

NetworkWatch::NetworkWatch(fs::path resolver_file) : resolver_file_(std::move(resolver_file)) {}

NetworkWatch::~NetworkWatch() {
  if (thread_.joinable()) {
    // A non-zero count makes the eventfd readable, which ends the poll in run.
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
  }
  close_fd(netlink_);
  close_fd(inotify_);
  close_fd(stop_);
}

bool NetworkWatch::start(std::function<void()> changed) {
  // The new callback is dropped here and the first one stays in use.
  if (running()) {
    return true;
  }
  netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (netlink_ < 0) {
    return false;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE;
  if (::bind(netlink_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close_fd(netlink_);
    return false;
  }
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_ < 0) {
    close_fd(netlink_);
    return false;
  }
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ >= 0) {
    std::vector<fs::path> files{resolver_file_};
    std::error_code ec;
    const fs::path target = fs::canonical(resolver_file_, ec);
    // The link and its target can sit in different folders, and a change in either one matters.
    if (!ec && target != resolver_file_) {
      files.push_back(target);
    }
    for (const fs::path& file : files) {
      // IN_MOVED_TO catches a new file renamed over the old one. Two files in the same folder get
      // the same watch number, so the name is stored with it.
      const int wd = ::inotify_add_watch(inotify_, file.parent_path().c_str(),
                                         IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
      if (wd >= 0) {
        watched_.emplace_back(wd, file.filename().string());
      }
    }
  }
  // Must be set, like watched_, before the thread starts, since run reads both without a lock.
  changed_ = std::move(changed);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    close_fd(netlink_);
    close_fd(inotify_);
    close_fd(stop_);
    return false;
  }
  return true;
}

bool NetworkWatch::drain_netlink() {
  bool any = false;
  std::array<char, 16384> buffer{};
  for (;;) {
    // The socket is non-blocking, so an empty queue ends the loop with an error return.
    const ssize_t got = ::recv(netlink_, buffer.data(), buffer.size(), 0);
    if (got < 0) {
      // ENOBUFS: the kernel dropped messages; something changed all the same.
      return any || errno == ENOBUFS;
    }
    if (got == 0) {
      return any;
    }
    // Walks the messages by hand: the kernel's macros are C casts.
    const auto length = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= length;) {
      nlmsghdr header{};
      std::memcpy(&header, buffer.data() + at, sizeof header);
      // A length shorter than a header would stall or misplace the walk, and one past the received
      // bytes would read beyond them.
      if (header.nlmsg_len < sizeof(nlmsghdr) || at + header.nlmsg_len > length) {
        break;
      }
      if (header.nlmsg_type != NLMSG_NOOP && header.nlmsg_type != NLMSG_DONE &&
          header.nlmsg_type != NLMSG_ERROR) {
        any = true;
      }
      // Messages start on 4-byte boundaries: a length of 45 advances by 48.
      at += (header.nlmsg_len + 3U) & ~std::size_t{3};
    }
  }
}

bool NetworkWatch::drain_resolver() {
  bool any = false;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer.data(), buffer.size());
    if (got <= 0) {
      return any;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // The name is padded with zero bytes that len includes, so it is read as a C string.
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      for (const auto& [wd, file] : watched_) {
        // The folder watch also reports unrelated files, which are filtered out here.
        if (wd == event->wd && name == file) {
          any = true;
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void NetworkWatch::run() {
  ::pthread_setname_np(::pthread_self(), "network-events");
  std::array<pollfd, 3> fds{{{stop_, POLLIN, 0}, {netlink_, POLLIN, 0}, {inotify_, POLLIN, 0}}};
  // Without inotify the third entry is left out of the poll.
  const nfds_t count = inotify_ >= 0 ? 3 : 2;
  for (;;) {
    if (::poll(fds.data(), count, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Checked first, so a stop request wins over pending changes.
    if (fds[0].revents != 0) {
      return;
    }
    bool changed = false;
    if (fds[1].revents != 0) {
      // The drain stands left of || so that it always runs; unread data would make the next poll
      // return at once.
      changed = drain_netlink() || changed;
    }
    if (count == 3 && fds[2].revents != 0) {
      changed = drain_resolver() || changed;
    }
    if (changed) {
      // Runs on this thread, so the destructor's join waits for it to return.
      changed_();
    }
  }
}

bool zorlan_register_network_events(std::function<void()> callback) {
  static std::mutex mutex;
  // Lives until the process ends, never joined: there is no unregistration.
  static NetworkWatch* watch = nullptr;
  std::lock_guard lock(mutex);
  if (watch != nullptr) {
    return true;
  }
  auto made = std::make_unique<NetworkWatch>();
  if (!made->start(std::move(callback))) {
    // The unsuccessful watcher is destroyed and the pointer stays null, so a later call can try
    // again.
    return false;
  }
  watch = made.release();
  return true;
}

} // namespace zorlan::platform
