import ReportPage from '../../report/ReportPage';

export default function ReportView() {
  return (
    <div className="view" data-view="report">
      <ReportPage />
    </div>
  );
}
