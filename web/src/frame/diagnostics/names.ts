// The events that go to the diagnostics intake instead of the analytics service.

export const DIAGNOSTIC_NAMES = [
  'wellness_toggle_change',
  'wellness_frequency_change',
  'wellness_resources_ready',
  'wellness_scheduler_snapshot',
  'wellness_invitation_triggered',
  'wellness_invitation_requested',
  'wellness_invitation_failed',
  'wellness_bubble_view',
  'wellness_activity_failed',
  'media_playback_diagnostic',
  'pet_window_geometry_diagnostic',
  'renderer_lifecycle_diagnostic',
  'move_in_display_diagnostic',
  'move_in_resource_diagnostic',
  'skill_preparation_diagnostic',
  'skill_interaction_diagnostic',
  'skill_menu_diagnostic',
  'desktop_startup_checkpoint',
  'pet_display_checkpoint',
  'pet_asset_download_started',
  'pet_asset_cache_changed',
  'pet_asset_cache_failed',
  'pet_asset_preparation_progress',
  'pet_cache_persist_failed',
  'pet_asset_preparation_finished',
  'skill_preparation_finished',
  'pet_display_preparation_finished',
  'skill_tutorial_blocked_diagnostic',
] as const;

export type DiagnosticName = (typeof DIAGNOSTIC_NAMES)[number];

const NAMES: ReadonlySet<string> = new Set(DIAGNOSTIC_NAMES);

export const TUTORIAL_STATE_EVENT = 'skill_tutorial_state_changed';
export const TUTORIAL_BLOCKED = 'skill_tutorial_blocked_diagnostic';

// The diagnostic name a tracked event is recorded under, or null when it is not one. A
// tutorial state change is diagnostic only when it is a block.
export function diagnosticNameOf(
  name: string,
  properties: Readonly<Record<string, unknown>>,
): DiagnosticName | null {
  if (NAMES.has(name)) {
    return name as DiagnosticName;
  }
  if (name === TUTORIAL_STATE_EVENT && properties.transition === 'blocked') {
    return TUTORIAL_BLOCKED;
  }
  return null;
}

export function isDiagnosticName(name: string): name is DiagnosticName {
  return NAMES.has(name);
}
