// The pet window's skill diagnostics, sent to the main window, which records them: one record
// per step of a skill's playback and per step of the skill menu's resize. The stage names are
// ours; they only need to tell the steps apart when reading the records.
import { catalogSkillId, type NativeSkillId } from '../../../skills/skillIds';

export const INTERACTION_DIAGNOSTIC_EVENT = 'skills://interaction-diagnostic';
export const MENU_DIAGNOSTIC_EVENT = 'skills://menu-diagnostic';

// Where the skills of this window are started from.
export const SKILL_MENU_ENTRY = 'skill_menu';

export type InteractionStage = 'started' | 'blocked' | 'completed' | 'failed';
export type MenuStage =
  | 'native-requested'
  | 'native-failed'
  | 'native-resized'
  | 'finished'
  | 'finish-lease-inactive'
  | 'finish-failed';

export interface InteractionRecord {
  readonly stage: InteractionStage;
  readonly skill: NativeSkillId;
  readonly intentId: string;
  readonly petId: string | null;
  readonly reason?: string;
  // The skill in the way, and what it was doing, for a blocked start.
  readonly blocker?: { readonly experience: string; readonly phase: string };
  readonly unavailableDetail?: string;
}

export interface MenuRecord {
  readonly stage: MenuStage;
  readonly open: boolean;
  readonly traceId: string;
  readonly petId: string | null;
  readonly generation?: number | null;
  // The layout the page shows when the step happens.
  readonly presentation: 'default' | 'skill-menu';
  readonly reason?: string;
}

export interface DiagnosticsBridge {
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export interface SkillDiagnostics {
  interaction(record: InteractionRecord): void;
  menu(record: MenuRecord): void;
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Diagnostics are best effort: a failed delivery is dropped.
export function createSkillDiagnostics(
  bridge: DiagnosticsBridge,
  now: () => number,
): SkillDiagnostics {
  const send = (event: string, payload: Record<string, unknown>) => {
    bridge.emitTo('main', event, payload).catch(() => {});
  };
  return {
    interaction(record) {
      send(INTERACTION_DIAGNOSTIC_EVENT, {
        blocker_experience: record.blocker?.experience ?? null,
        blocker_phase: record.blocker?.phase ?? null,
        entry: SKILL_MENU_ENTRY,
        intent_id: record.intentId,
        occurred_at_ms: now(),
        pet_id: record.petId,
        reason: record.reason ?? null,
        skill: catalogSkillId(record.skill),
        stage: record.stage,
        unavailable_detail: record.unavailableDetail ?? null,
      });
    },
    menu(record) {
      send(MENU_DIAGNOSTIC_EVENT, {
        generation: record.generation ?? null,
        menu_mode: record.open ? 'open' : 'closed',
        occurred_at_ms: now(),
        pet_id: record.petId,
        presentation_phase: record.presentation,
        reason: record.reason ?? null,
        stage: record.stage,
        trace_id: record.traceId,
      });
    },
  };
}
