// Turns the steps of pet display attempts and skill preparations into the few events worth
// sending: the first occurrence of each failing checkpoint, sampled display summaries and
// skill preparation summaries.
import { BoundedMap } from '../../diagnostics/router/boundedMap';
import { type Properties, TABLE_CAPACITY } from './envelope';

export const DISPLAY_SUMMARY_RATE = 0.01;
const ADMISSION_PROGRESS = new Set([
  'started',
  'in_flight',
  'tutorial_visible',
  'local_ready',
  'already_validated',
]);

interface DisplayAttempt {
  stages: Set<string>;
  sentKinds: Set<string>;
  finished: boolean;
}

interface SkillPreparation {
  durations: Map<string, number>;
  firstFailingStage: string | null;
  finished: boolean;
}

export interface SkillSummary {
  event: 'skill_preparation_diagnostic' | 'skill_preparation_finished';
  properties: Properties;
}

export interface SkillStepResult {
  summary: SkillSummary | null;
  // The step shows the skill is ready: its open observations are over.
  closesObservations: boolean;
}

const key = (...parts: unknown[]) => JSON.stringify(parts);
const failedOrAborted = (status: unknown) => status === 'failed' || status === 'aborted';

export class OperationSummaries {
  private user: string | null | undefined;
  private readonly attempts = new BoundedMap<string, DisplayAttempt>(TABLE_CAPACITY);
  private readonly skillStates = new BoundedMap<string, string>(TABLE_CAPACITY);
  private readonly preparations = new BoundedMap<string, SkillPreparation>(TABLE_CAPACITY);

  constructor(private readonly random: () => number = Math.random) {}

  setUser(user: string | null): void {
    if (this.user !== undefined && user !== this.user) {
      this.attempts.clear();
      this.skillStates.clear();
      this.preparations.clear();
    }
    this.user = user;
  }

  private attempt(properties: Properties): DisplayAttempt {
    const id = key(properties.pet_id ?? null, properties.attempt_id ?? null);
    const attempt = this.attempts.get(id) ?? { stages: new Set(), sentKinds: new Set(), finished: false };
    this.attempts.set(id, attempt);
    return attempt;
  }

  // The checkpoint to send, or null.
  checkpoint(properties: Properties): Properties | null {
    const attempt = this.attempt(properties);
    if (typeof properties.stage === 'string') {
      attempt.stages.add(properties.stage);
    }
    if (properties.status === 'ok') {
      return null;
    }
    const kind = key(
      properties.stage ?? null,
      properties.reason_code ?? null,
      properties.media_error_code ?? null,
      properties.source_slot ?? null,
    );
    if (attempt.sentKinds.has(kind)) {
      return null;
    }
    attempt.sentKinds.add(kind);
    return { ...properties, sample_rate: 1 };
  }

  // The sampled "pet_display_preparation_finished" summary of a first result, or null.
  displayFinished(properties: Properties): Properties | null {
    const attempt = this.attempt(properties);
    if (attempt.finished) {
      return null;
    }
    attempt.finished = true;
    if (properties.outcome !== 'visible_expected' || this.random() >= DISPLAY_SUMMARY_RATE) {
      return null;
    }
    return {
      ...properties,
      sample_rate: DISPLAY_SUMMARY_RATE,
      checkpoint_stages: [...attempt.stages].join(','),
    };
  }

  skill(properties: Properties): SkillStepResult {
    const { stage, status } = properties;
    const closesObservations =
      (stage === 'snapshot' &&
        properties.learning_status !== 'failed' &&
        properties.resource_readiness === 'ready') ||
      (stage === 'admission' && (status === 'local_ready' || status === 'already_validated'));
    return { summary: this.skillSummary(properties), closesObservations };
  }

  private skillSummary(properties: Properties): SkillSummary | null {
    const { stage, status } = properties;
    const pet = properties.pet_id ?? null;
    const skill = properties.skill_id ?? null;
    if (stage === 'snapshot' || stage === 'admission') {
      const stateKey = key(pet, skill, properties.start_operation_id ?? null, stage);
      const state = key(status ?? null, properties.learning_status ?? null, properties.resource_readiness ?? null);
      const previous = this.skillStates.get(stateKey);
      this.skillStates.set(stateKey, state);
      if (previous === state) {
        return null;
      }
      const failing =
        stage === 'snapshot'
          ? properties.learning_status === 'failed' || properties.resource_readiness === 'failed'
          : !ADMISSION_PROGRESS.has(String(status));
      return failing ? this.summary('skill_preparation_diagnostic', properties, stage, null) : null;
    }
    if (typeof properties.attempt_id !== 'string') {
      return failedOrAborted(status) && typeof stage === 'string'
        ? this.summary('skill_preparation_diagnostic', properties, stage, null)
        : null;
    }
    const prepKey = key(pet, skill, properties.attempt_id);
    const preparation = this.preparations.get(prepKey) ?? {
      durations: new Map<string, number>(),
      firstFailingStage: null,
      finished: false,
    };
    this.preparations.set(prepKey, preparation);
    if (preparation.finished) {
      return null;
    }
    if (typeof stage === 'string') {
      if (typeof properties.duration_ms === 'number' && Number.isFinite(properties.duration_ms)) {
        preparation.durations.set(stage, properties.duration_ms);
      }
      if (failedOrAborted(status) && preparation.firstFailingStage === null) {
        preparation.firstFailingStage = stage;
      }
    }
    if (stage !== 'preparation' || status === 'started') {
      return null;
    }
    preparation.finished = true;
    return this.summary('skill_preparation_finished', properties, preparation.firstFailingStage, preparation);
  }

  private summary(
    event: SkillSummary['event'],
    properties: Properties,
    failureStage: string | null,
    preparation: SkillPreparation | null,
  ): SkillSummary {
    const duration = (stage: string) => preparation?.durations.get(stage) ?? null;
    return {
      event,
      properties: {
        ...properties,
        sample_rate: 1,
        failure_stage: failureStage,
        prewarm_duration_ms: duration('prewarm'),
        server_wait_duration_ms: duration('server_wait'),
        local_prepare_duration_ms: duration('local_prepare'),
      },
    };
  }
}
