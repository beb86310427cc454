export default function ScreensaverView() {
  return <div className="view" data-view="screensaver" />;
}
