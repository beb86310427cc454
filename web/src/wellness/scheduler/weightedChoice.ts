export interface WeightedEvent {
  readonly id: string;
  readonly weight: number;
}

// Keeps r strictly below 1 so the walk always ends inside the list.
const EPSILON = 1e-9;

// One event by weight, in configuration order; null with no event or a zero sum.
export function chooseEvent(events: readonly WeightedEvent[], random: () => number): string | null {
  const sum = events.reduce((total, event) => total + event.weight, 0);
  if (events.length === 0 || sum <= 0) return null;
  let r = Math.min(Math.max(random(), 0), 1 - EPSILON) * sum;
  for (const event of events) {
    r -= event.weight;
    if (r < 0) return event.id;
  }
  return events[events.length - 1]?.id ?? null;
}
