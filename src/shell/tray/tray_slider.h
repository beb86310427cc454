#pragma once

// The pet-size item's view in the tray menu: a caption over a slider from 25 to 180 percent.

#include <QSlider>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace zorlan::shell {

// Draws its bar as one rounded track, filled up to the value with the highlight colour; the
// handle is the style's.
class TrayScaleSlider final : public QSlider {
  Q_OBJECT

public:
  explicit TrayScaleSlider(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TraySliderPanel final : public QWidget {
  Q_OBJECT

public:
  // `on_scale` hears each value the user chooses, as a fraction (0.25 to 1.8).
  explicit TraySliderPanel(std::function<void(double)> on_scale, QWidget* parent = nullptr);

  // Shows the stored caption stem and percentage (25 to 180) without reporting a change.
  void refresh(const std::optional<std::string>& scale_label, double percent);

  TrayScaleSlider& slider() { return *slider_; }

private:
  void slider_changed(int value);
  void show_caption(double percent);

  std::function<void(double)> on_scale_;
  std::optional<std::string> scale_label_;
  QLabel* caption_;
  TrayScaleSlider* slider_;
};

} // namespace zorlan::shell
