// Sleep, wake and session locks from private message buses: a system bus where the test plays
// logind (or no one does), and a session bus where it plays the desktop's screen saver.

#include "private_bus.h"
#include "shell/qt_system_events.h"
#include "shell/session_bus_watch.h"
#include "support/log_capture.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorlan::shell {
namespace {

using platform::WindowEventCode;

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString kFreedesktopSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kFreedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// Runs the event loop until `done` holds or five seconds pass; answers `done()`.
template <class Done> bool spin_until(Done done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

void send_signal(QDBusConnection& from, const QString& path, const QString& interface,
                 const QString& member, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
  message.setArguments(arguments);
  ASSERT_TRUE(from.send(message));
}

// Logind on the private system bus: its manager tells the session by process id, only by the
// session id, or holds every question until it is told to answer; the session answers its
// LockedHint, or has none (as an older logind), and announces changes of it.
class FakeLogind final : public QDBusVirtualObject {
public:
  enum class Answers { ByProcess, OnlyBySessionId, Late };

  FakeLogind(QDBusConnection bus, Answers answers, std::optional<bool> hint = false)
      : locked_hint(hint), bus_(std::move(bus)), answers_(answers) {
    // The session's object lies under the manager's path.
    EXPECT_TRUE(bus_.registerVirtualObject(kLogin1Path, this, QDBusConnection::SubPath));
    EXPECT_TRUE(bus_.registerService(kLogin1));
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& call, const QDBusConnection& connection) override {
    if (call.path() == kSessionPath) {
      return answer_property(call, connection);
    }
    questions.push_back(call.member() + QLatin1Char(' ') + call.arguments().value(0).toString());
    if (answers_ == Answers::Late) {
      call.setDelayedReply(true);
      held_.push_back(call);
      return true;
    }
    const bool knows = call.member() == QLatin1String("GetSessionByPID")
                           ? answers_ == Answers::ByProcess
                           : call.arguments().value(0).toString() == QLatin1String("c7");
    connection.send(
        knows ? call.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath)))
              : call.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                      QStringLiteral("no session")));
    return true;
  }

  // Answers the questions held so far, late.
  void answer_held() {
    for (const QDBusMessage& call : held_) {
      bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
    }
    held_.clear();
  }

  void signal_manager(const QString& member, const QVariantList& arguments) {
    send_signal(bus_, kLogin1Path, kLogin1Manager, member, arguments);
  }
  // Lock and Unlock: a request to the session's locker, which may never answer.
  void signal_session(const QString& member) {
    send_signal(bus_, kSessionPath, kLogin1Session, member);
  }
  // The locker set or cleared the hint.
  void set_locked_hint(bool locked) {
    locked_hint = locked;
    send_signal(bus_, kSessionPath, kDBusProperties, QStringLiteral("PropertiesChanged"),
                {kLogin1Session, QVariantMap{{kLockedHint, locked}}, QStringList{}});
  }

  std::vector<QString> questions;
  int hint_readings = 0;
  std::optional<bool> locked_hint;

private:
  bool answer_property(const QDBusMessage& call, const QDBusConnection& connection) {
    const QVariantList args = call.arguments();
    if (call.interface() != kDBusProperties || call.member() != QLatin1String("Get") ||
        args.value(0).toString() != kLogin1Session || args.value(1).toString() != kLockedHint) {
      return false;
    }
    ++hint_readings;
    connection.send(locked_hint ? call.createReply(QVariant::fromValue(QDBusVariant(*locked_hint)))
                                : call.createErrorReply(
                                      QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                      QStringLiteral("no such property")));
    return true;
  }

  QDBusConnection bus_;
  Answers answers_;
  std::vector<QDBusMessage> held_;
};

class SessionBusWatchTest : public testing::Test {
protected:
  SessionBusWatchTest() { qunsetenv("XDG_SESSION_ID"); }

  void SetUp() override {
    ASSERT_TRUE(system_bus_.running());
    ASSERT_TRUE(session_bus_.running());
  }

  void start() {
    watch_ =
        std::make_unique<SessionBusWatch>(MessageBuses{watched_system_, watched_session_},
                                          [this](WindowEventCode code) { codes_.push_back(code); });
    watch_->start();
    test::settle(watched_session_);
    test::settle(watched_system_);
  }

  // The screen saver appears on the bus after the watch began.
  QDBusConnection& screen_saver() {
    if (!saver_) {
      saver_ = std::make_unique<QDBusConnection>(session_bus_.connect());
    }
    return *saver_;
  }

  bool logged(const std::string& text) const {
    for (const std::string& line : log_.lines()) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  test::LogCapture log_;
  test::PrivateBus system_bus_;
  test::PrivateBus session_bus_;
  QDBusConnection watched_system_ = system_bus_.connect();
  QDBusConnection watched_session_ = session_bus_.connect();
  std::unique_ptr<QDBusConnection> saver_;
  std::vector<WindowEventCode> codes_;
  std::unique_ptr<SessionBusWatch> watch_;
};

// Found by process id or by the session id: the session's LockedHint locks and unlocks once,
// however often it is announced, and the screen saver no longer counts beside it.
TEST_F(SessionBusWatchTest, TheLockedHintLocksAndUnlocksOnceWhereverTheSessionIsFound) {
  struct Case {
    FakeLogind::Answers answers;
    const char* session_id;
  };
  const Case cases[] = {{FakeLogind::Answers::ByProcess, nullptr},
                        {FakeLogind::Answers::OnlyBySessionId, "c7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answers));
    codes_.clear();
    if (c.session_id != nullptr) {
      qputenv("XDG_SESSION_ID", c.session_id);
    }
    QDBusConnection logind_bus = system_bus_.connect();
    FakeLogind logind(logind_bus, c.answers);
    start();
    ASSERT_TRUE(spin_until([&] { return watch_->follows_locked_hint(); }));
    EXPECT_EQ(watch_->login_session(), kSessionPath);
    EXPECT_EQ(logind.questions.front(),
              QStringLiteral("GetSessionByPID %1").arg(static_cast<quint32>(::getpid())));
    test::settle(watched_system_);

    logind.set_locked_hint(true);
    logind.set_locked_hint(true);
    send_signal(screen_saver(), kFreedesktopSaverPath, kFreedesktopSaver,
                QStringLiteral("ActiveChanged"), {false});
    logind.set_locked_hint(false);
    send_signal(screen_saver(), kFreedesktopSaverPath, kFreedesktopSaver,
                QStringLiteral("ActiveChanged"), {true});
    // The sleep after them shows that everything before it was read.
    logind.signal_manager(QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(spin_until([&] { return codes_.size() >= 3; }));
    EXPECT_EQ(codes_, (std::vector{WindowEventCode::SessionLocked, WindowEventCode::SessionUnlocked,
                                   WindowEventCode::WillSleep}));
    watch_.reset();
    qunsetenv("XDG_SESSION_ID");
    saver_.reset();
    logind_bus.unregisterService(kLogin1);
  }
}

// Logind's Lock asks a locker to lock; with no locker (or one that reports nothing) the session
// stays as it was, whether or not the login manager keeps a hint.
TEST_F(SessionBusWatchTest, ALockRequestWithoutTheLockedHintDoesNotLock) {
  for (const std::optional<bool> hint : {std::optional<bool>(false), std::optional<bool>()}) {
    SCOPED_TRACE(hint ? "hint false" : "no hint");
    codes_.clear();
    QDBusConnection logind_bus = system_bus_.connect();
    FakeLogind logind(logind_bus, FakeLogind::Answers::ByProcess, hint);
    start();
    ASSERT_TRUE(spin_until([&] { return logind.hint_readings == 1; }));
    test::settle(watched_system_);
    logind.signal_session(QStringLiteral("Lock"));
    logind.signal_manager(QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(spin_until([&] { return !codes_.empty(); }));
    EXPECT_EQ(codes_, std::vector{WindowEventCode::WillSleep});
    EXPECT_EQ(watch_->follows_locked_hint(), hint.has_value());
    watch_.reset();
    logind_bus.unregisterService(kLogin1);
  }
  EXPECT_TRUE(logged("[window-recovery] the login session has no LockedHint"));
}

// A session locked before we started is locked from the first reading of its hint.
TEST_F(SessionBusWatchTest, ASessionLockedAtStartIsLockedFromTheFirstReading) {
  QDBusConnection logind_bus = system_bus_.connect();
  FakeLogind logind(logind_bus, FakeLogind::Answers::ByProcess, true);
  start();
  ASSERT_TRUE(spin_until([&] { return !codes_.empty(); }));
  EXPECT_EQ(codes_, std::vector{WindowEventCode::SessionLocked});
  logind.set_locked_hint(false);
  ASSERT_TRUE(spin_until([&] { return codes_.size() >= 2; }));
  EXPECT_EQ(codes_.back(), WindowEventCode::SessionUnlocked);
}

TEST_F(SessionBusWatchTest, SleepAndWakeComeFromLogindsManager) {
  QDBusConnection logind_bus = system_bus_.connect();
  FakeLogind logind(logind_bus, FakeLogind::Answers::ByProcess);
  start();
  logind.signal_manager(QStringLiteral("PrepareForSleep"), {true});
  logind.signal_manager(QStringLiteral("PrepareForSleep"), {false});
  ASSERT_TRUE(spin_until([&] { return codes_.size() >= 2; }));
  EXPECT_EQ(codes_, (std::vector{WindowEventCode::WillSleep, WindowEventCode::DidWake}));
}

// Without logind on the system bus, each screen saver interface alone is enough.
TEST_F(SessionBusWatchTest, EitherScreenSaverInterfaceAloneLocksAndUnlocks) {
  start();
  ASSERT_TRUE(spin_until([&] { return logged("[window-recovery] no login session"); }));
  const std::pair<QString, QString> savers[] = {
      {kFreedesktopSaverPath, kFreedesktopSaver},
      {QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}};
  std::vector<WindowEventCode> expected;
  for (const auto& [path, interface] : savers) {
    SCOPED_TRACE(interface.toStdString());
    send_signal(screen_saver(), path, interface, QStringLiteral("ActiveChanged"), {true});
    send_signal(screen_saver(), path, interface, QStringLiteral("ActiveChanged"), {true});
    send_signal(screen_saver(), path, interface, QStringLiteral("ActiveChanged"), {false});
    expected.insert(expected.end(),
                    {WindowEventCode::SessionLocked, WindowEventCode::SessionUnlocked});
    ASSERT_TRUE(spin_until([&] { return codes_.size() >= expected.size(); }));
    EXPECT_EQ(codes_, expected);
  }
}

// A login manager that is slow to answer holds nothing up: the screen saver's locks and logind's
// sleep arrive while the session lookup is still waiting, and the late answer still counts: its
// session's hint (not locked) then decides over the screen saver's lock.
TEST_F(SessionBusWatchTest, ASlowLoginManagerHoldsNothingUp) {
  QDBusConnection logind_bus = system_bus_.connect();
  FakeLogind logind(logind_bus, FakeLogind::Answers::Late);
  start();
  ASSERT_TRUE(spin_until([&] { return !logind.questions.empty(); }));
  send_signal(screen_saver(), kFreedesktopSaverPath, kFreedesktopSaver,
              QStringLiteral("ActiveChanged"), {true});
  logind.signal_manager(QStringLiteral("PrepareForSleep"), {true});
  ASSERT_TRUE(spin_until([&] { return codes_.size() >= 2; }));
  EXPECT_EQ(logind.questions.size(), 1U);
  EXPECT_TRUE(watch_->login_session().isEmpty());
  std::sort(codes_.begin(), codes_.end());
  EXPECT_EQ(codes_, (std::vector{WindowEventCode::WillSleep, WindowEventCode::SessionLocked}));
  logind.answer_held();
  EXPECT_TRUE(spin_until([&] { return watch_->login_session() == kSessionPath; }));
  ASSERT_TRUE(spin_until([&] { return codes_.size() >= 3; }));
  EXPECT_EQ(codes_.back(), WindowEventCode::SessionUnlocked);
}

TEST(SessionBusWatch, WithoutBusesItSaysSoAndWatchesNothing) {
  test::LogCapture log;
  std::vector<WindowEventCode> codes;
  SessionBusWatch watch(MessageBuses{QDBusConnection(QStringLiteral("no-such-bus")),
                                     QDBusConnection(QStringLiteral("no-such-bus"))},
                        [&](WindowEventCode code) { codes.push_back(code); });
  watch.start();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[window-recovery] no system bus: sleep and wake are not observed, and session "
                "locks only through the screen saver",
                "[window-recovery] no session bus: the screen saver's locks are not observed"}));
  EXPECT_TRUE(codes.empty());
}

// The source hands the buses' codes to the window-event callback.
TEST_F(SessionBusWatchTest, TheSystemEventSourceDeliversTheBusesCodes) {
  std::vector<std::uint32_t> codes;
  QtSystemEventSource source(MessageBuses{watched_system_, watched_session_});
  source.start({[&](std::uint32_t code) { codes.push_back(code); }, nullptr});
  test::settle(watched_session_);
  send_signal(screen_saver(), kFreedesktopSaverPath, kFreedesktopSaver,
              QStringLiteral("ActiveChanged"), {true});
  ASSERT_TRUE(spin_until([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, std::vector<std::uint32_t>{4});
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The buses are what is tested; the source needs an application with screens, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
