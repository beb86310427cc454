/*
 * Puts an icon, a menu and a slider entry in the desktop's tray with Qt objects, and passes clicks
 * and slider moves to the callbacks given to show(). The path is: create items, build a menu from
 * them, call load_icon(), then show(), which refuses a foreign menu or an empty icon. Items and
 * menus reach their Qt objects through QPointers, so a wrapper that outlives the tray finds null
 * instead of a dangling pointer. Text changes, menu edits and slider settings go through
 * on_main_thread().
 */
#include "shell/tray/qt_tray.h"

#include "app/tray/scale_slider.h"
#include "core/log.h"
#include "shell/tray/tray_icon.h"
#include "shell/tray/tray_slider.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidgetAction>
#include <algorithm>

namespace zorlan::shell {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Menus and actions belong to the main thread: changes from elsewhere are queued there, in the
// order they were made, and dropped with `context` if it goes first.
void on_main_thread(QObject* context, std::function<void()> change) {
  // A change made on the main thread runs inside the call, so it can overtake changes from other
  // threads that are still queued.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    change();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(change), Qt::QueuedConnection);
}

// Reads back the id that the create functions stored with setData(); an action without data gives
// an empty string.
std::string item_id(const QAction* action) {
  return action->data().toString().toStdString();
}

} // namespace

core::Status QtTrayMenuItem::set_text(std::string_view text) {
  if (action_.isNull()) {
    return core::err("the tray menu item no longer exists");
  }
  // The text is converted to an owned QString first, since the caller's view may be gone when a
  // queued change runs. Success means the change was accepted, not that the new text already
  // shows.
  on_main_thread(action_, [action = action_, text = to_qt(text)] {
    if (action) {
      action->setText(text);
    }
  });
  return {};
}

QtTrayMenu::QtTrayMenu(const std::vector<std::shared_ptr<QtTrayMenuItem>>& items)
    : menu_(new QMenu()) {
  for (const auto& item : items) {
    // addAction() does not take ownership: the action stays a child of the tray, and the menu only
    // lists it.
    menu_->addAction(item->action());
    items_.push_back(item);
  }
}

// The QMenu was made without a parent, so it is deleted here. Its actions survive, being children
// of the tray, and a null pointer is simply ignored.
QtTrayMenu::~QtTrayMenu() {
  delete menu_.data();
}

core::Status QtTrayMenu::insert(std::size_t position,
                                const std::shared_ptr<platform::TrayMenuItem>& item) {
  // The cast gives null for an empty item as well as for another implementation's, so both are
  // refused here.
  auto* qt_item = dynamic_cast<QtTrayMenuItem*>(item.get());
  if (qt_item == nullptr || qt_item->action() == nullptr) {
    return core::err("the item does not belong to this tray");
  }
  std::lock_guard lock(mutex_);
  if (std::find(items_.begin(), items_.end(), item) != items_.end()) {
    return core::err("the item is already in the menu");
  }
  // A position equal to the size appends: with three items, 3 is accepted and 4 is refused.
  if (position > items_.size()) {
    return core::err("the position is past the end of the menu");
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), item);
  // On the main thread this lambda runs while mutex_ is still held. Nothing in it may call
  // insert() or remove() on this menu, because std::mutex cannot be locked twice by one thread.
  on_main_thread(menu_, [menu = menu_, action = QPointer<QAction>(qt_item->action()), position] {
    if (menu && action) {
      const auto actions = menu->actions();
      const qsizetype at = static_cast<qsizetype>(position);
      // insertAction() puts the action before the given one, and a null one means the end. With
      // three actions, position 1 goes before actions[1], while position 3 has no action to go
      // before and is appended.
      menu->insertAction(at < actions.size() ? actions[at] : nullptr, action);
    }
  });
  return {};
}

core::Status QtTrayMenu::remove(const std::shared_ptr<platform::TrayMenuItem>& item) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(items_.begin(), items_.end(), item);
  if (found == items_.end()) {
    return core::err("the item is not in the menu");
  }
  items_.erase(found);
  // A static cast is enough: the constructor takes only this type and insert() checks for it, so
  // whatever was found in items_ is a QtTrayMenuItem.
  auto* qt_item = static_cast<QtTrayMenuItem*>(item.get());
  on_main_thread(menu_, [menu = menu_, action = QPointer<QAction>(qt_item->action())] {
    if (menu && action) {
      // Taking the action out does not delete it, so the same item can be inserted again later.
      menu->removeAction(action);
    }
  });
  return {};
}

QtTray::QtTray(QObject* parent) : QObject(parent) {}

QtTray::~QtTray() = default;

core::Result<std::shared_ptr<platform::TrayMenuItem>> QtTray::create_item(std::string_view id,
                                                                          std::string_view text) {
  // The tray is the action's parent and frees it; the returned item only watches it. The id is
  // kept twice, in the item for id() and in the action for item_id().
  auto* action = new QAction(to_qt(text), this);
  action->setData(to_qt(id));
  return std::shared_ptr<platform::TrayMenuItem>(
      std::make_shared<QtTrayMenuItem>(std::string(id), action));
}

core::Result<std::shared_ptr<platform::TrayMenuItem>>
QtTray::create_slider_item(std::string_view id, std::string_view text) {
  auto* action = new QWidgetAction(this);
  action->setText(to_qt(text));
  action->setData(to_qt(id));
  auto* panel = new TraySliderPanel([this](double scale) {
    // A value before the tray is shown has nobody to take it.
    if (options_.on_slider_scale) {
      options_.on_slider_scale(scale);
    }
  });
  // The action takes ownership of the panel, so the panel goes with the action and the captured
  // tray pointer is not left with an unrelated owner.
  action->setDefaultWidget(panel);
  slider_ = panel;
  // configure_slider() may have stored a label and a percentage before there was a panel, so they
  // are applied now.
  refresh_slider();
  return std::shared_ptr<platform::TrayMenuItem>(
      std::make_shared<QtTrayMenuItem>(std::string(id), action));
}

core::Result<std::shared_ptr<platform::TrayMenu>>
QtTray::create_menu(const std::vector<std::shared_ptr<platform::TrayMenuItem>>& items) {
  std::vector<std::shared_ptr<QtTrayMenuItem>> qt_items;
  for (const auto& item : items) {
    auto qt_item = std::dynamic_pointer_cast<QtTrayMenuItem>(item);
    // One foreign or expired item fails the whole call before any menu is made.
    if (!qt_item || qt_item->action() == nullptr) {
      return core::err("a menu item does not belong to this tray");
    }
    qt_items.push_back(std::move(qt_item));
  }
  return std::shared_ptr<platform::TrayMenu>(std::make_shared<QtTrayMenu>(qt_items));
}

core::Status QtTray::load_icon() {
  const QImage image = paw_print_image();
  if (image.isNull()) {
    return core::err("the tray icon could not be drawn");
  }
  icon_ = QIcon(QPixmap::fromImage(image));
  return {};
}

core::Status QtTray::show(platform::TrayItemOptions given) {
  auto* menu = dynamic_cast<QtTrayMenu*>(given.menu.get());
  if (menu == nullptr || menu->menu() == nullptr) {
    return core::err("the menu does not belong to this tray");
  }
  if (icon_.isNull()) {
    return core::err("the tray icon is not loaded");
  }
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Many Linux desktops show no tray until one is started; Qt shows the icon once a tray
    // appears, so the application keeps running instead of failing at start.
    core::log_line("tray", "the desktop shows no tray yet; the tray icon appears when it does");
  }
  // The options are stored only after the checks, so a refused call leaves the earlier ones in
  // place. Moving them also keeps the menu alive: the raw `menu` pointer stays valid, and
  // QSystemTrayIcon does not own its context menu.
  options_ = std::move(given);
  tray_icon_ = new QSystemTrayIcon(icon_, this);
  tray_icon_->setObjectName(to_qt(options_.id));
  tray_icon_->setToolTip(to_qt(options_.tooltip));
  // The menu opens on a right click only; the desktop's tray does that itself.
  tray_icon_->setContextMenu(menu->menu());
  connect(tray_icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (options_.on_icon_event) {
              // Trigger is the plain click; double, middle and context clicks are all reported as
              // Other.
              options_.on_icon_event(reason == QSystemTrayIcon::Trigger
                                         ? platform::TrayIconEvent::LeftClick
                                         : platform::TrayIconEvent::Other);
            }
          });
  connect(menu->menu(), &QMenu::triggered, this, [this](QAction* action) {
    if (options_.on_menu_click) {
      options_.on_menu_click(item_id(action));
    }
  });
  tray_icon_->show();
  return {};
}

void QtTray::configure_slider(const platform::TraySliderTexts& texts, double scale) {
  // The label is copied into the lambda because `texts` may be gone when a queued change runs. The
  // scale is a fraction: 1.25 becomes 125 percent, and 2.5 becomes 250, which is then held to the
  // slider's maximum.
  on_main_thread(this, [this, label = texts.scale, scale] {
    scale_label_ = label;
    scale_percent_ =
        std::clamp(scale * 100.0, app::tray::kMinSliderPercent, app::tray::kMaxSliderPercent);
    refresh_slider();
  });
}

void QtTray::refresh_slider() {
  // Without a panel nothing is shown, but the stored values stay for the next one.
  if (slider_) {
    slider_->refresh(scale_label_, scale_percent_);
  }
}

} // namespace zorlan::shell
