// The rules an orchestration must keep beyond its shape. `orchestrationProblem` applies to
// every orchestration; `graphProblem` to releases of the second protocol, so that the pet can
// never get stuck in a state from which its period offers nothing to play.
import type { Species } from '../resource-config/schema';
import { clipStates } from './clips';
import {
  type Orchestration,
  orchestration as orchestrationSchema,
  type Period,
  type Phrase,
} from './schema';

// The clips are known and chain from the phrase's `from` to its `to`; pools name phrases that
// exist. Answers the first broken rule, or null.
export function orchestrationProblem(value: Orchestration): string | null {
  const ids = new Set(value.phrases.map((phrase) => phrase.id));
  for (const phrase of value.phrases) {
    const states = [];
    for (const stem of phrase.clips) {
      const clip = clipStates(stem);
      if (clip === null) {
        return `phrase ${phrase.id} plays unknown clip ${stem}`;
      }
      states.push(clip);
    }
    if (states[0].from !== phrase.from) {
      return `phrase ${phrase.id} does not start at its from state ${phrase.from}`;
    }
    if (states[states.length - 1].to !== phrase.to) {
      return `phrase ${phrase.id} does not end at its to state ${phrase.to}`;
    }
    for (let index = 1; index < states.length; index += 1) {
      if (states[index - 1].to !== states[index].from) {
        const [before, after] = [phrase.clips[index - 1], phrase.clips[index]];
        return `phrase ${phrase.id} clips ${before} and ${after} do not meet`;
      }
    }
  }
  for (const period of value.periods) {
    for (const entry of period.pool) {
      if (!ids.has(entry.phraseId)) {
        return `period ${period.id} names unknown phrase ${entry.phraseId}`;
      }
    }
  }
  return null;
}

// Assumes `orchestrationProblem` found nothing, so every pool entry resolves.
export function graphProblem(value: Orchestration): string | null {
  const byId = new Map(value.phrases.map((phrase) => [phrase.id, phrase]));
  const starts = new Set(value.phrases.map((phrase) => phrase.from));
  for (const phrase of value.phrases) {
    if (!starts.has(phrase.to)) {
      return `phrase ${phrase.id} is a dead end at ${phrase.to}`;
    }
  }
  const poolOf = (period: Period): Phrase[] =>
    period.pool.map((entry) => byId.get(entry.phraseId) as Phrase);
  const startsOf = (period: Period) => new Set(poolOf(period).map((phrase) => phrase.from));
  const { periods } = value;
  for (let index = 0; index < periods.length; index += 1) {
    const period = periods[index];
    const next = periods[(index + 1) % periods.length];
    const own = startsOf(period);
    const following = startsOf(next);
    for (const phrase of poolOf(period)) {
      const stranded = (where: string) =>
        `period ${period.id} phrase ${phrase.id} ends at ${phrase.to}, where ${where} has nothing to play`;
      if (!own.has(phrase.to)) {
        return stranded('its pool');
      }
      if (!following.has(phrase.to)) {
        return stranded(`period ${next.id}`);
      }
      if (period.id !== 'T6') {
        continue;
      }
      for (const other of periods) {
        if (other !== period && other !== next && !startsOf(other).has(phrase.to)) {
          return stranded(`period ${other.id}`);
        }
      }
    }
  }
  return null;
}

export type CheckedOrchestration =
  | { readonly ok: true; readonly orchestration: Orchestration }
  | { readonly ok: false; readonly problem: string };

// Shape, whole-record rules and species, in that order; the graph rules as well for a release
// of the second protocol.
export function checkOrchestration(
  species: Species,
  value: unknown,
  { graph }: { graph: boolean },
): CheckedOrchestration {
  const parsed = orchestrationSchema.safeParse(value);
  if (!parsed.success) {
    return { ok: false, problem: parsed.error.message };
  }
  const problem = orchestrationProblem(parsed.data) ?? (graph ? graphProblem(parsed.data) : null);
  if (problem !== null) {
    return { ok: false, problem };
  }
  if (parsed.data.species !== species) {
    return { ok: false, problem: `orchestration is for ${parsed.data.species}, not ${species}` };
  }
  return { ok: true, orchestration: parsed.data };
}
