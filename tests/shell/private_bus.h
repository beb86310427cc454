#pragma once

// A message bus of the test's own: a dbus-daemon with a minimal configuration (no services to
// start, everyone may own any name and send anything), stopped with the object.

#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <vector>

namespace zorlan::test {

class PrivateBus {
public:
  // Fails the current test when the daemon cannot be started.
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool running() const { return !address_.isEmpty(); }
  // A new connection to the bus, as another program (or another bus user) would make.
  QDBusConnection connect();

private:
  TempDir dir_;
  QProcess daemon_;
  QString address_;
  std::vector<QString> connections_;
};

// Returns once the bus has handled every message sent on `bus` before: a subscription made on
// it is in force afterwards.
void settle(QDBusConnection& bus);

} // namespace zorlan::test
