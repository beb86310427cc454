// Diagnostic events: recognised in every window, recorded and uploaded from the main window.
export {
  diagnosticOutbox,
  FLUSH_INTERVAL_MS,
  flushDiagnostics,
  getDiagnosticAccount,
  initDiagnosticClient,
  isDiagnosticReady,
  routeDiagnostic,
  setDiagnosticAccount,
} from './diagnosticClient';
export { DIAGNOSTIC_NAMES, type DiagnosticName, diagnosticNameOf } from './names';
export { createOutbox, type Outbox, type OutboxItem, retryDelayMs } from './outbox';
export { buildRecord, type DiagnosticRecord, isImportant, isValidRecord } from './record';
export { createIntakeTransport, diagnosticsBaseUrl, INTAKE_PATH, parseRetryAfter } from './transport';
