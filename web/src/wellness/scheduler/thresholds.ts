import type { WellnessConfig } from '../config/schema';

export type WellnessFrequency = 'less' | 'balanced' | 'more';

export interface Thresholds {
  readonly activeTimeoutMs: number;
  readonly continuousActiveMs: number;
  readonly fallbackMs: number;
}

// The frequency scales both activity thresholds; the idle time that ends activity stays fixed.
export function thresholdsFor(config: WellnessConfig, frequency: WellnessFrequency): Thresholds {
  const factor = config.frequencyMultipliers[frequency];
  const { scheduler } = config;
  return {
    activeTimeoutMs: scheduler.activeTimeoutSec * 1000,
    continuousActiveMs: scheduler.continuousActiveThresholdSec * 1000 * factor,
    fallbackMs: scheduler.fallbackThresholdSec * 1000 * factor,
  };
}
