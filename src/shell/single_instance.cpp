/*
 * Keeps one instance by way of a local socket whose name both sides get from server_name. A new
 * process first tries hand_over_to_running_instance; only when that returns false should it call
 * listen. The message is one line holding a JSON array of the arguments.
 */
#include "shell/single_instance.h"

#include "core/app_folders.h"
#include "core/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <unistd.h>

namespace zorlan::shell {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::server_name() {
  const QString id = QString::fromLatin1(core::kBundleIdentifier.data(),
                                         static_cast<qsizetype>(core::kBundleIdentifier.size()));
  // The user's runtime folder is private to them; without one, the socket goes to the
  // temporary folder with the uid in its name.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
    return QDir(runtime).filePath(id + QStringLiteral(".sock"));
  }
  return QStringLiteral("%1-%2").arg(id).arg(::getuid());
}

bool SingleInstance::hand_over_to_running_instance(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(server_name());
  // No connection within 500 ms counts as no running instance, and the caller carries on as the
  // first.
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    return false;
  }
  QJsonArray list;
  for (const QString& argument : arguments) {
    list.append(argument);
  }
  socket.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
  // The newline marks the end of the message. Compact JSON escapes newlines inside strings, so an
  // argument cannot end the line early.
  socket.write("\n");
  socket.waitForBytesWritten(kWriteTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kWriteTimeoutMs);
  }
  return true;
}

bool SingleInstance::listen(LaunchHandler on_launch) {
  on_launch_ = std::move(on_launch);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A server left by a crashed instance would block the name.
  QLocalServer::removeServer(server_name());
  if (!server_.listen(server_name())) {
    core::log_error("single-instance", "failed to listen for later launches",
                    server_.errorString().toStdString());
    return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Data may arrive in pieces; until the newline is there, wait for the next readyRead.
        if (!socket->canReadLine()) {
          return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(socket->readLine());
        QStringList arguments;
        // Input that is not a JSON array gives an empty list, and the handler still runs.
        for (const auto& value : document.array()) {
          arguments.append(value.toString());
        }
        on_launch_(arguments);
      });
    }
  });
  return true;
}

} // namespace zorlan::shell
