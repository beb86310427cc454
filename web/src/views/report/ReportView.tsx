export default function ReportView() {
  return <div className="view" data-view="report" />;
}
