// Product analytics of one page: every event goes through `track`, which sends diagnostics to
// the diagnostics outbox, passes display and preparation steps through the volume stages and
// hands the rest, with the analytics context, to the SDK.
import type { StorageArea } from '../storage';
import type { AnalyticsContextSource } from './context';
import type { AnalyticsSdk, TrackOptions } from './sdk';
import {
  AssetPreparationSummaries,
  DiagnosticAggregator,
  DiagnosticBudget,
  type Envelope,
  FailureGate,
  FirstPetDisplayReporter,
  OperationSummaries,
  type Properties,
} from './volume';

const API_KEY = /^[0-9a-f]{32}$/;
const DISPLAY_STEPS: ReadonlySet<string> = new Set([
  'pet_display_checkpoint',
  'pet_display_attempt_finished',
  'skill_preparation_diagnostic',
]);

export interface DiagnosticsPort {
  init(): void;
  route(name: string, properties: Readonly<Properties>): boolean;
  setAccount(uid: string | null): void;
  flush(): Promise<void>;
}

export interface AnalyticsClientOptions {
  apiKey: string | undefined;
  loadSdk: () => Promise<AnalyticsSdk>;
  // The application's version ("plugin:app|version"); asked once, in the background.
  appVersion: () => Promise<unknown>;
  context: AnalyticsContextSource;
  diagnostics: DiagnosticsPort;
  area: StorageArea;
  now?: () => number;
  monotonicNow?: () => number;
  random?: () => number;
}

export interface HeartbeatSample {
  durationSeconds: number;
  statisticDate?: string | null;
  reason: string;
  sequence: number;
  usageSessionId: string;
  capturedAtMs: number;
  userId?: string | null;
}

export function createAppHeartbeatEventOptions(
  sample: Pick<HeartbeatSample, 'usageSessionId' | 'sequence' | 'capturedAtMs' | 'userId'>,
  currentUserId: string | undefined,
): TrackOptions {
  const userId = sample.userId ?? currentUserId;
  return {
    insert_id: `${sample.usageSessionId}:${sample.sequence}`,
    session_id: -1,
    time: sample.capturedAtMs,
    ...(userId !== undefined && userId !== null && userId !== '' && { user_id: userId }),
  };
}

function trackFailure(name: string, error: unknown): void {
  console.warn(`[analytics] track("${name}") failed:`, error);
}

export class AnalyticsClient {
  private sdk: AnalyticsSdk | null = null;
  private started = false;
  private readonly now: () => number;
  private readonly summaries: OperationSummaries;
  private readonly assets: AssetPreparationSummaries;
  private readonly gate: FailureGate;
  private readonly aggregator: DiagnosticAggregator;
  private readonly budget: DiagnosticBudget;
  private readonly firstDisplay: FirstPetDisplayReporter;

  constructor(private readonly options: AnalyticsClientOptions) {
    this.now = options.now ?? Date.now;
    const random = options.random ?? Math.random;
    this.summaries = new OperationSummaries(random);
    this.assets = new AssetPreparationSummaries(options.monotonicNow);
    this.gate = new FailureGate(this.now);
    this.budget = new DiagnosticBudget({
      area: options.area,
      now: this.now,
      send: (envelope) => this.deliver(envelope, '[analytics] diagnostic budget upload failed:'),
    });
    this.aggregator = new DiagnosticAggregator({
      now: this.now,
      random,
      send: (envelope) => this.budget.collect(envelope),
    });
    this.firstDisplay = new FirstPetDisplayReporter(options.area, {
      deviceId: () => this.sdk?.getDeviceId() ?? null,
      send: async (properties, insertId) => {
        const sdk = this.sdk;
        if (sdk === null) {
          return null;
        }
        const time = this.now();
        return sdk.track('first_pet_display_result', this.options.context.apply(properties, time), {
          insert_id: insertId,
        });
      },
    });
  }

  // Once per page: the diagnostics client, the version in the background, the context plugin
  // and the SDK. Without a key nothing starts and events are dropped.
  async init(): Promise<void> {
    if (this.started) {
      return;
    }
    this.started = true;
    this.options.diagnostics.init();
    const { apiKey } = this.options;
    if (apiKey === undefined || !API_KEY.test(apiKey)) {
      console.info('[analytics] no analytics key in this build: events are not sent');
      return;
    }
    void this.options.appVersion().then(
      (answer) => this.options.context.acceptVersion(answer),
      () => {},
    );
    try {
      const sdk = await this.options.loadSdk();
      await sdk.add(this.options.context.plugin(this.now));
      await sdk.init(apiKey);
      this.sdk = sdk;
    } catch (error) {
      console.error('[analytics] amplitude.init failed:', error);
    }
  }

  isReady(): boolean {
    return this.sdk !== null;
  }

  deviceId(): string | null {
    const id = this.sdk?.getDeviceId();
    return typeof id === 'string' && id !== '' ? id : null;
  }

  userId(): string | null {
    const id = this.sdk?.getUserId();
    return typeof id === 'string' && id !== '' ? id : null;
  }

  track(name: string, input: Readonly<Properties> = {}): void {
    try {
      this.route(name, { ...input });
    } catch (error) {
      trackFailure(name, error);
    }
  }

  private withContext(properties: Properties): Properties {
    return this.options.context.apply(properties, this.now());
  }

  private envelope(event: string, properties: Properties): Envelope {
    return {
      event,
      properties: this.withContext(properties),
      userId: this.userId(),
      deviceId: this.sdk?.getDeviceId() ?? null,
      sessionId: this.sdk?.getSessionId() ?? null,
      time: this.now(),
    };
  }

  private route(name: string, properties: Properties): void {
    const { diagnostics } = this.options;
    if (name.startsWith('wellness_')) {
      diagnostics.route(name, this.withContext(properties));
      return;
    }
    if (name === 'pet_display_attempt_finished' && this.isReady()) {
      void this.firstDisplay.record(properties);
    }
    if (DISPLAY_STEPS.has(name)) {
      if (!this.isReady()) {
        return;
      }
      if (!this.summarise(name, properties)) {
        return;
      }
    }
    if (name === 'pet_asset_cache_failed' && properties.ffmpeg_failure !== undefined) {
      diagnostics.route(name, this.withContext({ ...properties }));
    }
    if (name === 'pet_asset_preparation_progress' || name === 'pet_asset_cache_failed') {
      if (this.isReady()) {
        try {
          const summary = this.assets.collect(name, properties, this.userId());
          if (summary !== null) {
            this.aggregator.collect(this.envelope('pet_asset_preparation_finished', summary));
          }
        } catch (error) {
          console.warn('[analytics] preparation summary failed:', error);
        }
      }
      return;
    }
    const withContext = this.withContext(properties);
    if (diagnostics.route(name, withContext)) {
      return;
    }
    const { uid: _uid, ...withoutUid } = withContext;
    const logged = name === 'sign_in_attempt_finished' ? withoutUid : withContext;
    console.info('[analytics] track', {
      event: name,
      properties: logged,
      delivery: this.isReady() ? 'dispatching' : 'skipped (Amplitude not initialized)',
    });
    if (!this.isReady()) {
      return;
    }
    try {
      if (name === 'skill_tutorial_state_changed') {
        this.aggregator.collect(this.envelope(name, withContext));
        return;
      }
      if (!this.gate.shouldUpload(name, withContext, this.userId())) {
        return;
      }
      this.send(name, withContext);
    } catch (error) {
      trackFailure(name, error);
    }
  }

  // The display and skill steps; false when the event stops here.
  private summarise(name: string, properties: Properties): boolean {
    this.summaries.setUser(this.userId());
    try {
      if (name === 'pet_display_checkpoint') {
        const sent = this.summaries.checkpoint(properties);
        if (sent !== null) {
          this.aggregator.collect(this.envelope(name, sent));
        }
        return false;
      }
      if (name === 'skill_preparation_diagnostic') {
        const { summary, closesObservations } = this.summaries.skill(properties);
        if (summary !== null) {
          this.aggregator.collect(this.envelope(summary.event, summary.properties));
        }
        if (closesObservations) {
          this.aggregator.finishRepeated(
            'skill_preparation_diagnostic',
            properties.pet_id ?? null,
            properties.skill_id ?? null,
            properties,
          );
        }
        return false;
      }
      if (properties.outcome === 'visible_expected') {
        this.aggregator.finishRepeated(
          'pet_display_checkpoint',
          properties.pet_id ?? null,
          undefined,
          properties,
        );
      }
      const summary = this.summaries.displayFinished(properties);
      if (summary !== null) {
        this.budget.collect(this.envelope('pet_display_preparation_finished', summary));
      }
    } catch (error) {
      console.warn('[analytics] operation summary failed:', error);
      return name === 'pet_display_attempt_finished';
    }
    return true;
  }

  private send(name: string, properties: Properties): void {
    const sdk = this.sdk as AnalyticsSdk;
    let sending: Promise<number>;
    if (name === 'app_heartbeat') {
      sending = sdk.track(
        name,
        properties,
        createAppHeartbeatEventOptions(
          {
            usageSessionId: String(properties.usage_session_id),
            sequence: Number(properties.sequence),
            capturedAtMs: typeof properties.captured_at_ms === 'number' ? properties.captured_at_ms : this.now(),
            userId: typeof properties.user_id === 'string' ? properties.user_id : null,
          },
          sdk.getUserId(),
        ),
      );
    } else if (name === 'registration_completed') {
      const userId = String(properties.user_id);
      sending = sdk.track(name, properties, { user_id: userId, insert_id: `${name}:${userId}` });
    } else if (name === 'sign_in_attempt_finished') {
      const { uid, ...rest } = properties;
      sending = sdk.track(name, rest, {
        ...(typeof uid === 'string' && uid !== '' && { user_id: uid }),
        insert_id: `${name}:${String(properties.attempt_id)}`,
      });
    } else {
      sending = sdk.track(name, properties);
    }
    sending.catch((error: unknown) => trackFailure(name, error));
  }

  // The last step of the volume stages. Envelopes of diagnostic names end in the outbox.
  private deliver(envelope: Envelope, failureLog: string): void {
    if (this.options.diagnostics.route(envelope.event, envelope.properties)) {
      return;
    }
    const sdk = this.sdk;
    if (sdk === null) {
      return;
    }
    sdk
      .track(envelope.event, envelope.properties, {
        ...(envelope.userId !== null && { user_id: envelope.userId }),
        ...(envelope.deviceId !== null && { device_id: envelope.deviceId }),
        ...(envelope.sessionId !== null && { session_id: envelope.sessionId }),
        time: envelope.time,
      })
      .catch((error: unknown) => console.warn(failureLog, error));
  }

  trackFirstPetDisplay(result: Properties): void {
    if (this.isReady()) {
      void this.firstDisplay.record(result);
    }
  }

  // A native heartbeat sample or daily batch; true when the service took it.
  async trackNativeAppHeartbeatSample(sample: HeartbeatSample): Promise<boolean> {
    const properties = this.options.context.apply(
      {
        duration: sample.durationSeconds,
        ...(typeof sample.statisticDate === 'string' && { statistic_date: sample.statisticDate }),
        reason: sample.reason,
        sequence: sample.sequence,
        usage_session_id: sample.usageSessionId,
      },
      sample.capturedAtMs,
    );
    const sdk = this.sdk;
    console.info('[analytics] track', {
      event: 'app_heartbeat',
      properties,
      delivery: sdk !== null ? 'dispatching' : 'skipped (Amplitude not initialized)',
    });
    if (sdk === null) {
      return false;
    }
    try {
      const code = await sdk.track(
        'app_heartbeat',
        properties,
        // A batch's null user is a usage without one: it never goes out as today's user.
        createAppHeartbeatEventOptions(
          sample,
          sample.userId === null ? undefined : sdk.getUserId(),
        ),
      );
      return code >= 200 && code < 300;
    } catch (error) {
      trackFailure('app_heartbeat', error);
      return false;
    }
  }

  identify(uid: string | null): void {
    this.options.diagnostics.setAccount(uid);
    const sdk = this.sdk;
    if (sdk === null) {
      return;
    }
    this.aggregator.setAccount(uid);
    this.budget.flush();
    try {
      sdk.setUserId(uid ?? undefined);
    } catch (error) {
      console.warn(
        uid === null ? '[analytics] reset identity failed:' : '[analytics] setUserId failed:',
        error,
      );
    }
  }

  async flush(): Promise<void> {
    await this.options.diagnostics.flush();
    const sdk = this.sdk;
    if (sdk === null) {
      return;
    }
    try {
      this.aggregator.flush();
      this.budget.flush();
      await sdk.flush();
    } catch (error) {
      console.warn('[analytics] flush failed:', error);
    }
  }
}
