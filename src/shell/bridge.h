#pragma once

// The object each window's page reaches through the web channel. It knows its window's
// label, so the caller a command sees always comes from here, never from the page.

#include <QObject>
#include <QString>

namespace zorlan::shell {

class AppPage;
class ShellContext;

// The interface's call ids are short counters and command names are at most 64 characters;
// the relay in the page refuses longer ones before they reach the web channel.
inline constexpr qsizetype kMaxCallIdChars = 128;
inline constexpr qsizetype kMaxCommandNameChars = 64;

class Bridge final : public QObject {
  Q_OBJECT

public:
  Bridge(QString label, ShellContext& context, QObject* parent);

  const QString& window_label() const { return label_; }

  // The page whose calls this bridge answers. Until it is set, and whenever its top frame is
  // not the application's own page, every call is refused and nothing is delivered.
  void set_page(const AppPage* page) { page_ = page; }

  // Delivery from native code; safe from any thread.
  void deliver_event(const QString& event, const QString& payload_json, const QString& source);
  void deliver_channel_message(const QString& channel_id, quint64 index, const QString& json);
  void deliver_channel_end(const QString& channel_id, quint64 index);

public slots:
  // Answers once through answered(call_id, ...): the value's JSON, or the error value's JSON.
  void invoke(const QString& call_id, const QString& name, const QString& args_json);
  QString label() const { return label_; }

signals:
  void answered(const QString& call_id, bool ok, const QString& json);
  void eventDelivered(const QString& event, const QString& payload_json, const QString& source);
  void channelMessage(const QString& channel_id, double index, const QString& json);
  void channelEnd(const QString& channel_id, double index);

private:
  bool page_is_ours() const;

  QString label_;
  const AppPage* page_ = nullptr;
  ShellContext& context_;
};

} // namespace zorlan::shell
