// The skill menu's two native steps: the resize of the pet window when the menu opens or
// closes, and the finish once the page has drawn the menu at the new size. A failed finish is
// retried while the menu's snapshot lease is still held.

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

// Resolves once finished, or once the lease is gone (nothing left to finish); rejects with the
// last error after 1000 ms of failures.
export async function finishSkillMenuResize(
  bridge: MenuBridge,
  clock: MenuClock,
  open: boolean,
  snapshotGeneration: number,
  traceId: string,
): Promise<void> {
  const started = clock.now();
  for (;;) {
    try {
      await bridge.invoke('finish_pet_skill_menu_resize_transition', {
        open,
        snapshotGeneration,
        traceId,
      });
      return;
    } catch (error) {
      const active = await bridge.invoke<boolean>('is_pet_snapshot_lease_active', {
        owner: 'skill-menu',
        generation: snapshotGeneration,
      });
      if (active !== true) {
        return;
      }
      if (clock.now() - started + MENU_FINISH_RETRY_MS > MENU_FINISH_LIMIT_MS) {
        throw error;
      }
      await clock.wait(MENU_FINISH_RETRY_MS);
    }
  }
}
