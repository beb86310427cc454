export default function AskView() {
  return <div className="view" data-view="ask" />;
}
