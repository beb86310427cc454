// One summary per pet asset preparation, from its progress steps or its failure.
import { BoundedMap } from '../../diagnostics/router/boundedMap';
import { type Properties, TABLE_CAPACITY } from './envelope';

interface Preparation {
  starts: Map<string, number>;
  durations: Map<string, number>;
  downloadStart: number | null;
  terminal: boolean;
}

export class AssetPreparationSummaries {
  private user: string | null | undefined;
  private readonly operations = new BoundedMap<string, Preparation>(TABLE_CAPACITY);

  // `monotonicNow` is the page's monotonic clock in milliseconds.
  constructor(private readonly monotonicNow: () => number = () => performance.now()) {}

  // The summary of a finished preparation, or null.
  collect(event: string, properties: Properties, user: string | null): Properties | null {
    if (this.user !== undefined && user !== this.user) {
      this.operations.clear();
    }
    this.user = user;
    const operationId = properties.operation_id;
    if (typeof operationId !== 'string' || operationId === '') {
      return null;
    }
    const preparation = this.operations.get(operationId) ?? {
      starts: new Map<string, number>(),
      durations: new Map<string, number>(),
      downloadStart: null,
      terminal: false,
    };
    this.operations.set(operationId, preparation);
    if (preparation.terminal) {
      return null;
    }
    const now = this.monotonicNow();
    const finishStage = (stage: unknown) => {
      if (typeof stage !== 'string' || preparation.durations.has(stage)) {
        return;
      }
      const start = preparation.starts.get(stage);
      if (start !== undefined) {
        preparation.durations.set(stage, now - start);
      }
    };
    if (event === 'pet_asset_cache_failed') {
      finishStage(properties.failure_stage);
      preparation.terminal = true;
      return this.summary(properties, preparation, 'failed', now);
    }
    const { stage, status } = properties;
    if (typeof stage !== 'string') {
      return null;
    }
    if (status === 'started') {
      if (!preparation.starts.has(stage)) {
        preparation.starts.set(stage, now);
        if (stage === 'download') {
          preparation.downloadStart = now;
        }
      }
      return null;
    }
    finishStage(stage);
    if (stage === 'publish' && status === 'succeeded') {
      preparation.terminal = true;
      return this.summary(properties, preparation, 'succeeded', now);
    }
    return null;
  }

  private summary(
    properties: Properties,
    preparation: Preparation,
    status: 'failed' | 'succeeded',
    now: number,
  ): Properties {
    const failed = status === 'failed';
    const duration = (stage: string) => preparation.durations.get(stage) ?? null;
    return {
      pet_id: properties.pet_id ?? null,
      operation_id: properties.operation_id,
      slot: properties.slot ?? null,
      version: typeof properties.version === 'number' ? properties.version : null,
      asset_kind: properties.asset_kind ?? null,
      status,
      sample_rate: 1,
      duration_ms: preparation.downloadStart === null ? null : now - preparation.downloadStart,
      download_duration_ms: duration('download'),
      process_duration_ms: duration('process'),
      publish_duration_ms: duration('publish'),
      failure_stage: failed ? (properties.failure_stage ?? null) : null,
      error_code: failed ? (properties.error_code ?? null) : null,
      http_status: typeof properties.http_status === 'number' ? properties.http_status : null,
    };
  }
}
