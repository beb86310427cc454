import { randomUUID } from 'node:crypto';

/** The usage state of an account the control API has not changed. */
export const AVAILABLE_USAGE = Object.freeze({ version: 1, state: 'available', legacyDailyLimitActive: false });
export const DAILY_LIMIT = 20;

/**
 * What the stand-in keeps per account apart from turns: region, usage, agent availability,
 * search settings, ratings. The control API sets the first three for every account.
 */
export class AssistantSettings {
  /** @param {{now: () => number}} options */
  constructor({ now }) {
    this.now = now;
    this.reset();
  }

  reset() {
    this.regionAllowed = true;
    /** @type {Record<string, unknown>} */
    this.usage = { ...AVAILABLE_USAGE };
    this.agentAllowed = true;
    // The account state the main window's Ask gate reads: every account activated, not paused,
    // with "ask" and a ready personal-assistant profile, unless the control API says otherwise.
    this.accountActivated = true;
    this.accountPaused = false;
    this.askCapability = true;
    /** @type {Map<string, {noticeVersion: number, accepted: boolean}>} */
    this.acknowledgements = new Map();
    /** @type {Map<string, Record<string, unknown>[]>} account → likes and feedback, newest last */
    this.ratings = new Map();
  }

  /** The account state of GET /api/assistant/account. */
  accountState() {
    return {
      activated: this.accountActivated,
      paused: this.accountPaused,
      capabilities: this.askCapability ? ['ask'] : [],
      personalAssistantReady: true,
    };
  }

  /** The usage state an exhausted account reports. */
  exhaustedUsage() {
    const resetsAt = new Date(this.now() + 7 * 24 * 3600_000).toISOString();
    return { version: 1, state: 'exhausted', resetsAt, blockingRules: [{ quotaKey: 'agent.turns', period: 'week', resetsAt }] };
  }

  /** @param {string} uid */
  searchSettings(uid) {
    const acknowledged = this.acknowledgements.get(uid);
    return {
      automaticSearchEnabled: acknowledged?.accepted === true,
      webSearchAvailable: true,
      circuitOpen: false,
      activeProvider: 'gemini',
      dataRecipient: acknowledged === undefined ? { noticeVersion: 1, recipient: 'gemini', accepted: false } : null,
    };
  }

  /** @param {string} uid @param {Record<string, unknown>} fields */
  rate(uid, fields) {
    const rating = { id: randomUUID(), ...fields, createdAt: new Date(this.now()).toISOString() };
    const list = this.ratings.get(uid) ?? [];
    list.push(rating);
    this.ratings.set(uid, list);
    return rating;
  }
}
