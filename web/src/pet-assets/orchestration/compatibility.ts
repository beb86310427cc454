// A first-protocol orchestration can only re-time the built-in phrases: the pet plays the
// built-in phrases under the fetched version's periods.
import type { Species } from '../resource-config/schema';
import { bundledOrchestration } from './bundled';
import { checkOrchestration } from './checks';
import type { Orchestration } from './schema';

export type Compatibility =
  | { readonly ok: true; readonly orchestration: Orchestration }
  | { readonly ok: false; readonly reason: string };

export function compatibleWithBundled(species: Species, fetched: Orchestration): Compatibility {
  if (fetched.species !== species) {
    return { ok: false, reason: 'species-mismatch' };
  }
  const bundled = bundledOrchestration(species);
  const known = new Set(bundled.phrases.map((phrase) => phrase.id));
  if (fetched.periods.some((period) => period.pool.some((entry) => !known.has(entry.phraseId)))) {
    return { ok: false, reason: 'missing-local-phrase-ids' };
  }
  const jitterOf = new Map(bundled.periods.map((period) => [period.id, period.jitterMinutes]));
  const merged = {
    ...bundled,
    version: fetched.version,
    periods: fetched.periods.map((period) => ({
      ...period,
      jitterMinutes: jitterOf.get(period.id) ?? 0,
    })),
  };
  const checked = checkOrchestration(species, merged, { graph: false });
  return checked.ok ? checked : { ok: false, reason: checked.problem };
}
