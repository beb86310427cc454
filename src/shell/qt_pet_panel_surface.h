#pragma once

// The pet's panel and its snapshot cover as Qt windows on X11. The pet panel is a frameless,
// translucent, stays-on-top tool window the shell creates; the cover is a window of the same
// kind created here on first use, which lets every click through to what lies below it. Until
// attach() names the pet panel every query answers none or false and every command does
// nothing. On the GUI thread only.

#include "platform/pet_panel_surface.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <string_view>

class QWebEngineView;
class QWidget;

namespace zorlan::shell {

class CoverWindow;

class QtPetPanelSurface final : public platform::PetPanelSurface {
public:
  // Finds another top-level window by its label (lower_pet_below); null when there is none.
  using WindowLookup = std::function<QWidget*(std::string_view label)>;

  explicit QtPetPanelSurface(WindowLookup lookup);
  ~QtPetPanelSurface() override;
  QtPetPanelSurface(const QtPetPanelSurface&) = delete;
  QtPetPanelSurface& operator=(const QtPetPanelSurface&) = delete;

  // Names the pet panel and the view of its page.
  void attach(QWidget* pet, QWebEngineView* view);
  // The cover window, once created (tests look at it).
  QWidget* cover_window() const;

  std::optional<platform::PanelFrame> pet_frame() override;
  void set_pet_frame(const platform::PanelFrame& frame) override;
  double pet_alpha() override;
  void set_pet_alpha(double alpha) override;
  double pet_backing_scale() override;
  void refresh_pet() override;
  void raise_pet() override;
  void lower_pet_below(std::string_view reference) override;

  bool ensure_cover(const platform::PanelFrame& frame) override;
  bool has_cover() override;
  void raise_cover() override;
  std::optional<platform::PanelFrame> cover_frame() override;
  void set_cover_frame(const platform::PanelFrame& frame) override;
  void set_cover_alpha(double alpha) override;
  bool cover_visible() override;
  bool cover_on_active_workspace() override;

  std::optional<platform::PhysicalSize> capture_pet() override;
  void show_capture(const platform::PanelFrame& image_frame) override;
  std::optional<platform::RgbaImage> grab_pet() override;
  std::optional<platform::RgbaImage> grab_cover() override;
  bool pet_on_active_workspace() override;

private:
  QWidget* pet() const;
  // The cover stays directly above the pet whenever the pet is re-stacked.
  void keep_cover_above_pet();
  // Maps or unmaps the ordered-in cover as its alpha and the desktop's compositing allow.
  void update_cover_mapping();

  WindowLookup lookup_;
  QPointer<QWidget> pet_;
  QPointer<QWebEngineView> view_;
  QPointer<CoverWindow> cover_;
  QImage capture_;
  double cover_alpha_ = 1;
  // raise_cover() ordered the cover in; it may still be unmapped (see update_cover_mapping).
  bool cover_ordered_in_ = false;
};

} // namespace zorlan::shell
