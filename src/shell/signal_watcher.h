#pragma once

// Turns SIGTERM and SIGINT into exit requests on the main thread.

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace zorlan::shell {

class SignalWatcher final : public QObject {
  Q_OBJECT

public:
  explicit SignalWatcher(std::function<void()> on_exit_request, QObject* parent = nullptr);

private:
  std::function<void()> on_exit_request_;
  QSocketNotifier* notifier_ = nullptr;
};

} // namespace zorlan::shell
