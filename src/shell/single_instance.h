#pragma once

// One running instance per user: a later launch hands its arguments to the first one over a
// local socket and exits.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>

namespace zorlan::shell {

class SingleInstance final : public QObject {
  Q_OBJECT

public:
  using LaunchHandler = std::function<void(const QStringList& arguments)>;

  explicit SingleInstance(QObject* parent = nullptr);

  // True when another instance took the arguments: this process should exit.
  bool hand_over_to_running_instance(const QStringList& arguments);
  // Starts answering later launches.
  bool listen(LaunchHandler on_launch);
  // Stops answering, so that a new process can take over the name.
  void close() { server_.close(); }

  static QString server_name();

private:
  QLocalServer server_;
  LaunchHandler on_launch_;
};

} // namespace zorlan::shell
