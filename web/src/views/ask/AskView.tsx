import AskApp from '../../ask/AskApp';

export default function AskView() {
  return (
    <div className="view" data-view="ask">
      <AskApp />
    </div>
  );
}
