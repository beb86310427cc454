// The activity line of a turn in progress, in words for a person.
import { TURN_STATUSES } from '../api/records';
import type { TurnState } from '../conversation/turnState';

// Steps the service names after the turn's own status (or its web search) say nothing the
// phase line below does not, and their names are not words for a person.
const STATUS_STEPS: ReadonlySet<string> = new Set([...TURN_STATUSES, 'searching']);

export function activityOf(turn: TurnState): string {
  const step = turn.progress.at(-1);
  const named = step === undefined || STATUS_STEPS.has(step.name) ? '' : step.name;
  return turn.preview?.progress || named;
}
