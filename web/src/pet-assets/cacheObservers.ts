// Who hears about the cache loop's operations. Every window has its own lists; an observer that
// throws is logged and the others still run.
import type { AssetKind, FailureCode, FailureStage, PetMutationResult } from './schemas';

export interface CacheOperation {
  accountUid: string | null;
  kind: AssetKind;
  operationId: string;
  petId: string;
  slot: string;
  version: number;
}

export interface CacheSuccess extends CacheOperation {
  result: PetMutationResult;
}

export interface CacheFailure {
  error: unknown;
  errorCode: FailureCode | null;
  failureStage: FailureStage | null;
  kind: AssetKind;
  operationId: string;
  slot: string;
  version: number;
  petId: string;
}

type Observer<T> = (event: T) => void;

function observerList<T>(failureLog: string) {
  const observers = new Set<Observer<T>>();
  return {
    add(observer: Observer<T>): () => void {
      // A function registered twice is still removed by its own registration only.
      const entry: Observer<T> = (event) => observer(event);
      observers.add(entry);
      return () => {
        observers.delete(entry);
      };
    },
    notify(event: T): void {
      for (const observer of [...observers]) {
        try {
          observer(event);
        } catch (error) {
          console.error(failureLog, error);
        }
      }
    },
  };
}

const started = observerList<CacheOperation>('[pets] asset-cache start observer failed:');
const succeeded = observerList<CacheSuccess>('[pets] asset-cache success observer failed:');
const failed = observerList<CacheFailure>('[pets] asset-cache failure observer failed:');
const settled = observerList<CacheOperation>('[pets] asset-cache settlement observer failed:');

export const onAssetCacheStart = started.add;
export const onAssetCacheSuccess = succeeded.add;
export const onAssetCacheFailure = failed.add;
export const onAssetCacheSettled = settled.add;

export const notifyCacheStart = started.notify;
export const notifyCacheSuccess = succeeded.notify;
export const notifyCacheFailure = failed.notify;
export const notifyCacheSettled = settled.notify;
