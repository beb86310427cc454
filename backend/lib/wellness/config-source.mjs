import { createHash } from 'node:crypto';

/** The configuration the service hands out until a test publishes another one. */
export const DEFAULT_WELLNESS_CONFIG = Object.freeze({
  schemaVersion: 1,
  enabled: true,
  scheduler: {
    firstBubbleDelaySec: 180,
    continuousActiveThresholdSec: 1800,
    fallbackThresholdSec: 7200,
    activeTimeoutSec: 600,
    blockedPeriodIds: ['T1', 'T3'],
  },
  frequencyMultipliers: { less: 1.5, balanced: 1, more: 0.7 },
  triggerWeights: { stretch: 40, 'drink-water': 40, 'co-breathe': 20 },
  events: {
    stretch: { enabled: true, bubbleDurationSec: 30 },
    'drink-water': { enabled: true, bubbleDurationSec: 30 },
    'co-breathe': { enabled: true, bubbleDurationSec: 30 },
  },
});

/**
 * The published wellness configuration and its strong validator. The body is
 * serialised once per publication so the ETag always matches the bytes sent.
 */
export class WellnessConfigSource {
  constructor() {
    this.reset();
  }

  reset() {
    this.publish(DEFAULT_WELLNESS_CONFIG, 1);
  }

  /**
   * The configuration is served as given: tests publish invalid ones on purpose
   * to see the client keep its last good configuration.
   * @param {unknown} config
   * @param {number} [version] the next version when absent
   */
  publish(config, version) {
    const next = version ?? (this.version ?? 0) + 1;
    this.version = next;
    this.body = JSON.stringify({ version: next, config });
    this.etag = `"${createHash('sha256').update(this.body).digest('base64url')}"`;
    return { version: next, etag: this.etag };
  }

  /**
   * Whether an If-None-Match header names the current body (a list and "*" included;
   * a weak form does not match a strong validator).
   * @param {string | undefined} header
   */
  matches(header) {
    if (header === undefined) return false;
    return header.split(',').some((tag) => {
      const trimmed = tag.trim();
      return trimmed === '*' || trimmed === this.etag;
    });
  }
}
