// The page's start: window kind, start-up tasks, renderer diagnostics and the view to mount.
export { installContextMenuRule } from './contextMenu';
export { loadView, type ViewLoader, type ViewModule } from './loadView';
export { absentPageServices, type PageServices, type RuntimeEnvironment } from './pageServices';
export { usePetRendererLifecycle, usePetRendererParentDiagnostic } from './petRendererDiagnostics';
export { redactDiagnosticText } from './redactDiagnosticText';
export {
  type DiagnosticSignal,
  type RendererLifecycleDiagnostic,
  rendererLifecycleDiagnosticSchema,
  type RendererOperation,
} from './rendererDiagnosticRecord';
export {
  installRendererLifecycleDiagnostics,
  type ParentSnapshot,
  type RendererDiagnostics,
  rendererDiagnosticMatchesAccount,
  type RendererLifecycleObserver,
  rendererLifecycleObserver,
  type RendererMount,
  type RendererSnapshot,
} from './rendererDiagnostics';
export { type PageStart, startPage } from './startPage';
export {
  diagnosticsRouteOf,
  isMainWindowPage,
  isOverlayPage,
  readWindowFlags,
  runsAnalytics,
  type DiagnosticsRoute,
  type WindowFlags,
  type WindowKind,
  windowKindOf,
} from './windowKind';
