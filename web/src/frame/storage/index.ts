// The webview's storages and the one way every module reads and writes them.
export {
  type AccountCleanupSteps,
  cleanUpDeletedAccount,
  removeAccountKeys,
} from './accountCleanup';
export { accountKeyPatterns } from './accountKeys';
export {
  accountReportBounds,
  deleteAccountConversations,
  deleteAccountReports,
} from './askCacheCleanup';
export { type FlagText, readFlag, writeFlag } from './flags';
export { featureKeys, frameKeys, pageDatabases } from './keys';
export { type MigratingRead, readMigrating } from './migration';
export { readNumber, writeNumber } from './numbers';
export { deleteInPageDatabase, openPageDatabase, requestResult, transactionDone } from './pageDatabase';
export { type RecordReadOptions, readRecord, writeRecord } from './records';
export {
  createStorageArea,
  localArea,
  sessionArea,
  type StorageArea,
  type StorageAreaName,
} from './storageArea';
