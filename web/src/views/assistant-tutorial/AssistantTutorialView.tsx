import { AssistantTutorial } from './AssistantTutorial';

export default function AssistantTutorialView() {
  return (
    <div className="view" data-view="assistant-tutorial">
      <AssistantTutorial />
    </div>
  );
}
