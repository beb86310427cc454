// The last configuration received per species, shared by every window through local storage.
import {
  featureKeys,
  localArea,
  readRecord,
  type StorageArea,
  writeRecord,
} from '../../frame/storage';
import { type StoredResourceConfigs, storedResourceConfigs } from './schema';

export function loadStoredResourceConfigs(area: StorageArea = localArea): StoredResourceConfigs {
  return readRecord(area, featureKeys.activeResourceConfig, storedResourceConfigs) ?? {};
}

// Validated as a whole before it is written; a value that fails, or a write that fails, is
// dropped and the previous value stays.
export function saveStoredResourceConfigs(
  value: StoredResourceConfigs,
  area: StorageArea = localArea,
): boolean {
  if (!storedResourceConfigs.safeParse(value).success) {
    return false;
  }
  return writeRecord(area, featureKeys.activeResourceConfig, value);
}
