// The skill menu's two native steps: the resize of the pet window when the menu opens or
// closes, and the finish once the page has drawn the menu at the new size. A failed finish is
// retried while the menu's snapshot lease is still held. Each step goes to the skill menu
// diagnostics.
import { errorText, type SkillDiagnostics } from './skillDiagnostics';

export interface MenuBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
}

export interface MenuClock {
  now(): number;
  wait(ms: number): Promise<void>;
}

export const MENU_FINISH_RETRY_MS = 50;
export const MENU_FINISH_LIMIT_MS = 1000;

// The snapshot generation the native side answers (null: no lease was taken).
export async function setSkillMenuOpen(
  bridge: MenuBridge,
  open: boolean,
  traceId: string,
): Promise<number | null> {
  const generation = await bridge.invoke<unknown>('set_pet_skill_menu_open', { open, traceId });
  return typeof generation === 'number' && Number.isSafeInteger(generation) && generation >= 0
    ? generation
    : null;
}

export type MenuFinish = 'finished' | 'lease-inactive';

// Resolves once finished, or once the lease is gone (nothing left to finish); rejects with the
// last error after 1000 ms of failures.
export async function finishSkillMenuResize(
  bridge: MenuBridge,
  clock: MenuClock,
  open: boolean,
  snapshotGeneration: number,
  traceId: string,
): Promise<MenuFinish> {
  const started = clock.now();
  for (;;) {
    try {
      await bridge.invoke('finish_pet_skill_menu_resize_transition', {
        open,
        snapshotGeneration,
        traceId,
      });
      return 'finished';
    } catch (error) {
      const active = await bridge.invoke<boolean>('is_pet_snapshot_lease_active', {
        owner: 'skill-menu',
        generation: snapshotGeneration,
      });
      if (active !== true) {
        return 'lease-inactive';
      }
      if (clock.now() - started + MENU_FINISH_RETRY_MS > MENU_FINISH_LIMIT_MS) {
        throw error;
      }
      await clock.wait(MENU_FINISH_RETRY_MS);
    }
  }
}

export interface MenuSteps {
  readonly bridge: MenuBridge;
  readonly diagnostics: SkillDiagnostics;
  readonly petId: string | null;
}

// Until the page draws the new layout it still shows the old one.
const shownBefore = (open: boolean) => (open ? 'default' : 'skill-menu');
const shownAfter = (open: boolean) => (open ? 'skill-menu' : 'default');

export async function requestSkillMenu(
  steps: MenuSteps,
  open: boolean,
  traceId: string,
): Promise<number | null> {
  const base = { open, traceId, petId: steps.petId, presentation: shownBefore(open) } as const;
  steps.diagnostics.menu({ ...base, stage: 'native-requested' });
  try {
    const generation = await setSkillMenuOpen(steps.bridge, open, traceId);
    steps.diagnostics.menu({ ...base, stage: 'native-resized', generation });
    return generation;
  } catch (error) {
    steps.diagnostics.menu({ ...base, stage: 'native-failed', reason: errorText(error) });
    throw error;
  }
}

export async function finishDrawnSkillMenu(
  steps: MenuSteps,
  clock: MenuClock,
  open: boolean,
  generation: number,
  traceId: string,
): Promise<void> {
  const base = { open, traceId, generation, petId: steps.petId, presentation: shownAfter(open) } as const;
  try {
    const finish = await finishSkillMenuResize(steps.bridge, clock, open, generation, traceId);
    steps.diagnostics.menu({
      ...base,
      stage: finish === 'finished' ? 'finished' : 'finish-lease-inactive',
    });
  } catch (error) {
    steps.diagnostics.menu({ ...base, stage: 'finish-failed', reason: errorText(error) });
    throw error;
  }
}
