// The stages that keep fine-grained display and preparation events from flooding analytics.
export { AssetPreparationSummaries } from './assetPreparationSummaries';
export { DiagnosticAggregator, widenedWindow } from './diagnosticAggregator';
export { DiagnosticBudget, isOrdinaryUpload, ORDINARY_DAILY_LIMIT } from './diagnosticBudget';
export { type Envelope, type EnvelopeSink, type Properties, VOLUME_POLICY } from './envelope';
export { FailureGate } from './failureGate';
export { FIRST_DISPLAY_EVENT, type FirstDisplaySender, FirstPetDisplayReporter } from './firstPetDisplayReporter';
export { OperationSummaries, type SkillStepResult } from './operationSummaries';
