import MainShell from '../../main/MainShell';

export default function MainView() {
  return (
    <div className="view" data-view="main">
      <MainShell />
    </div>
  );
}
