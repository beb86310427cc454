#pragma once

// The tray on the desktop through Qt: a QSystemTrayIcon with a QMenu, whose pet-size item is a
// QWidgetAction showing the slider panel.

#include "platform/tray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace zorlan::shell {

class TraySliderPanel;

class QtTrayMenuItem final : public platform::TrayMenuItem {
public:
  QtTrayMenuItem(std::string id, QAction* action) : id_(std::move(id)), action_(action) {}
  const std::string& id() const override { return id_; }
  core::Status set_text(std::string_view text) override;
  QAction* action() const { return action_; }

private:
  std::string id_;
  QPointer<QAction> action_;
};

class QtTrayMenu final : public platform::TrayMenu {
public:
  explicit QtTrayMenu(const std::vector<std::shared_ptr<QtTrayMenuItem>>& items);
  ~QtTrayMenu() override;
  core::Status insert(std::size_t position,
                      const std::shared_ptr<platform::TrayMenuItem>& item) override;
  core::Status remove(const std::shared_ptr<platform::TrayMenuItem>& item) override;
  QMenu* menu() const { return menu_; }

private:
  // What the menu holds once the changes already accepted have reached it, so callers on any
  // thread get their answer at once.
  std::mutex mutex_;
  std::vector<std::shared_ptr<platform::TrayMenuItem>> items_;
  QPointer<QMenu> menu_;
};

class QtTray final : public QObject, public platform::Tray {
  Q_OBJECT

public:
  explicit QtTray(QObject* parent = nullptr);
  ~QtTray() override;

  core::Result<std::shared_ptr<platform::TrayMenuItem>> create_item(std::string_view id,
                                                                    std::string_view text) override;
  core::Result<std::shared_ptr<platform::TrayMenuItem>>
  create_slider_item(std::string_view id, std::string_view text) override;
  core::Result<std::shared_ptr<platform::TrayMenu>>
  create_menu(const std::vector<std::shared_ptr<platform::TrayMenuItem>>& items) override;
  core::Status load_icon() override;
  core::Status show(platform::TrayItemOptions given) override;
  void configure_slider(const platform::TraySliderTexts& texts, double scale) override;

private:
  void refresh_slider();

  QIcon icon_;
  QSystemTrayIcon* tray_icon_ = nullptr;
  platform::TrayItemOptions options_;
  // Main thread only.
  QPointer<TraySliderPanel> slider_;
  std::optional<std::string> scale_label_;
  double scale_percent_ = 100.0;
};

} // namespace zorlan::shell
