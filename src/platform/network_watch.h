#pragma once

// Watches this computer's network configuration: links, IPv4 and IPv6 addresses and routes
// (the kernel's route netlink socket) and the resolver configuration (DNS). Each batch of
// changes read together is one callback, on the thread "network-events".

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zorlan::platform {

class NetworkWatch {
public:
  // The resolver file and, when it is a link, the file it points to; both are watched through
  // their folders, since resolvers replace the file rather than write it.
  explicit NetworkWatch(std::filesystem::path resolver_file = "/etc/resolv.conf");
  ~NetworkWatch(); // stops and joins the thread
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // False when the netlink socket cannot be opened or the thread cannot start. A resolver
  // folder that cannot be watched leaves DNS changes unseen and is not a failure.
  bool start(std::function<void()> changed);
  bool running() const { return thread_.joinable(); }

private:
  void run();
  // Reads everything pending; true when any of it is a change.
  bool drain_netlink();
  bool drain_resolver();

  std::filesystem::path resolver_file_;
  std::vector<std::pair<int, std::string>> watched_; // inotify watch and the file name in it
  std::function<void()> changed_;
  int netlink_ = -1;
  int inotify_ = -1;
  int stop_ = -1; // an eventfd
  std::thread thread_;
};

// The process's one watcher: true when it runs (also when it already ran), false when setting
// it up failed. The first successful call's callback is the one that runs.
bool zorlan_register_network_events(std::function<void()> callback);

} // namespace zorlan::platform
