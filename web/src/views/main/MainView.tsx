export default function MainView() {
  return <div className="view" data-view="main" />;
}
