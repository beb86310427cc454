export default function ReminderView() {
  return <div className="view" data-view="reminder" />;
}
