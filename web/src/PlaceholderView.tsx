// Stands where the window's view will mount until the interface frame exists.
export function PlaceholderView() {
  return <div className="view" />;
}
