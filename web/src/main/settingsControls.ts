// What the settings screens' controls do to the settings: each calls its command and applies
// the answer, with the failure rule each control has.
import { invoke, type InvokeArgs } from '../frame/bridge';
import { analyticsFrequency } from '../wellness/scheduler/analytics';
import { type PetMutationResult, petMutationResultSchema } from './petMutation';
import { normalizeSettingsView, type WellnessFrequency } from './settingsView';

export interface WellnessPreferences {
  enabled: boolean;
  frequency: WellnessFrequency;
}

export interface SettingsControlSteps {
  apply(result: PetMutationResult): void;
  // The wellness switch and frequency the sheet last saw in the settings.
  rememberedWellness(): WellnessPreferences;
  setLaunchAtStartupPending(pending: boolean): void;
  setWellnessSavePending(pending: boolean): void;
  track(name: string, properties?: Record<string, unknown>): void;
  call?(command: string, args: InvokeArgs): Promise<unknown>;
}

export interface SettingsControls {
  // A failure reaches the page's report of unhandled rejections.
  setPetScale(scale: number): Promise<void>;
  // A failure is logged; the view keeps its value.
  setLaunchAtStartup(enabled: boolean): Promise<void>;
  // A failure goes back to the language picker, which shows it.
  setLocale(locale: string): Promise<void>;
  changeWellness(change: Partial<WellnessPreferences>): Promise<void>;
}

export function createSettingsControls(steps: SettingsControlSteps): SettingsControls {
  const call = steps.call ?? ((command: string, args: InvokeArgs) => invoke(command, args));
  const callAndApply = async (command: string, args: InvokeArgs) => {
    const result = petMutationResultSchema.parse(await call(command, args));
    steps.apply(result);
    return result;
  };
  // A flag of our own: two clicks in one frame both see React's pending state as false.
  let wellnessSaving = false;

  return {
    setPetScale: async (scale) => {
      await callAndApply('set_pet_scale', { scale });
    },

    async setLaunchAtStartup(enabled) {
      steps.setLaunchAtStartupPending(true);
      try {
        await callAndApply('set_launch_at_startup', { enabled });
      } catch (error) {
        console.error('[settings] failed to change launch at startup', error);
      } finally {
        steps.setLaunchAtStartupPending(false);
      }
    },

    setLocale: async (locale) => {
      await callAndApply('set_locale', { locale });
    },

    async changeWellness(change) {
      if (wellnessSaving) {
        return;
      }
      const before = steps.rememberedWellness();
      const next: WellnessPreferences = { ...before, ...change };
      if (next.enabled === before.enabled && next.frequency === before.frequency) {
        return;
      }
      wellnessSaving = true;
      steps.setWellnessSavePending(true);
      try {
        const result = await callAndApply('set_wellness_preferences', { ...next });
        // What was stored, not what was asked: the native side normalizes the frequency.
        const stored = normalizeSettingsView(result.settings);
        if (stored.wellnessEnabled !== before.enabled) {
          steps.track('wellness_toggle_change', {
            action: stored.wellnessEnabled ? 'turn_on' : 'turn_off',
          });
        }
        if (stored.wellnessFrequency !== before.frequency) {
          steps.track('wellness_frequency_change', {
            frequency: analyticsFrequency(stored.wellnessFrequency),
          });
        }
      } catch (error) {
        console.error('[wellness] failed to save preferences', error);
      } finally {
        wellnessSaving = false;
        steps.setWellnessSavePending(false);
      }
    },
  };
}
