/*
 * Runs a dbus-daemon as a child process, configured from a file in a temporary directory, and
 * takes the bus address from the first line it prints. Connections are made to that address and
 * remembered by name, so that they can be closed before the daemon is killed. A blocking round
 * trip lets a test wait until the bus has caught up with it.
 */
#include "private_bus.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

constexpr int kDaemonStartMs = 10000;

} // namespace

// A failure is recorded but doesn't stop the test. The address then stays empty, so callers check
// running() before they connect.
PrivateBus::PrivateBus() {
  const auto config = dir_ / "bus.conf";
  write_text(config,
             R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
                 dir_.path().string() +
                 R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
  // Given only a directory to listen in, the daemon picks the socket's name, so its address must
  // be printed. Without forking it stays our direct child, which kill() can reach.
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                 QStringLiteral("--print-address"), QStringLiteral("--nofork")});
  if (!daemon_.waitForStarted(kDaemonStartMs)) {
    ADD_FAILURE() << "dbus-daemon does not start (scripts/install-deps installs it)";
    return;
  }
  // Output may come in pieces, so this waits for a whole line. It gives up when a wait times out
  // or the daemon exits.
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kDaemonStartMs)) {
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address_.isEmpty()) {
    ADD_FAILURE() << "dbus-daemon printed no address: "
                  << daemon_.readAllStandardError().toStdString();
  }
}

PrivateBus::~PrivateBus() {
  for (const QString& name : connections_) {
    QDBusConnection::disconnectFromBus(name);
  }
  daemon_.kill();
  daemon_.waitForFinished();
}

QDBusConnection PrivateBus::connect() {
  // Qt's connection names are shared by the whole process, and a name already in use returns the
  // existing connection. Counting across all objects keeps two buses apart: the first connection
  // of one may be private-bus-1 and that of the other private-bus-2.
  static int count = 0;
  const QString name = QStringLiteral("private-bus-%1").arg(++count);
  connections_.push_back(name);
  QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
  EXPECT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
  return bus;
}

void settle(QDBusConnection& bus) {
  // The bus answers in order, so its answer to this comes after everything sent before it.
  const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace zorlan::test
