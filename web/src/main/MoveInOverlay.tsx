// The move-in as the main window shows it: "Moving in" with the pet's name and progress while
// its videos are cached, then, when it failed, the recovery dialog with the failure and Retry.
import { useLocale } from '../frame/i18n';
import Modal from './Modal';
import type { MoveInPresentation } from './pets/moveInPresentation';
import { moveInOverlayOpen, moveInRecoveryOpen } from './pets/moveInPresentation';

export interface MoveInOverlayProps {
  presentation: MoveInPresentation | null;
  onRetry(): void;
  onDismiss(): void;
}

function MovingIn({ presentation, onDismiss }: Omit<MoveInOverlayProps, 'onRetry'>) {
  const { LL } = useLocale();
  const texts = LL.app.moveIn;
  const p = presentation as MoveInPresentation;
  const name = p.name.trim() === '' ? LL.app.shell.unnamedPet() : p.name;
  const stage = {
    download: texts.downloading(),
    process: texts.preparing(),
    publish: texts.publishing(),
  };
  const status = p.stage === null ? texts.gettingReady() : stage[p.stage];
  const progress = p.progress !== null && p.progress.total > 0 ? p.progress : null;
  const counted =
    progress === null ? '' : texts.progress({ ready: progress.ready, total: progress.total });
  return (
    <Modal
      labelledBy="move-in-title"
      describedBy="move-in-status"
      onEscape={onDismiss}
      className="shell-dialog move-in"
    >
      <p className="move-in__eyebrow">{texts.title()}</p>
      <h2 id="move-in-title" className="shell-dialog__title">
        {texts.arriving({ name })}
      </h2>
      <div
        className={`move-in__bar${progress === null ? ' move-in__bar--waiting' : ''}`}
        role="progressbar"
        aria-labelledby="move-in-title"
        aria-valuemin={progress === null ? undefined : 0}
        aria-valuemax={progress?.total}
        aria-valuenow={progress?.ready}
        aria-valuetext={progress === null ? status : counted}
      >
        <span
          className="move-in__fill"
          style={
            progress === null
              ? undefined
              : { width: `${(100 * progress.ready) / progress.total}%` }
          }
        />
      </div>
      <p id="move-in-status" className="shell-dialog__body move-in__status" aria-live="polite">
        <span className="shell-spinner" aria-hidden="true" />
        {status}
        {progress !== null && <span className="move-in__count">{counted}</span>}
      </p>
      <div className="shell-dialog__actions">
        <button type="button" className="shell-button" onClick={onDismiss}>
          {texts.hide()}
        </button>
      </div>
    </Modal>
  );
}

function Recovery({ presentation, onRetry, onDismiss }: MoveInOverlayProps) {
  const { LL } = useLocale();
  const texts = LL.app.moveIn;
  const p = presentation as MoveInPresentation;
  const name = p.name.trim() === '' ? LL.app.shell.unnamedPet() : p.name;
  const failure = p.failure ?? { source: 'timeout' as const, detail: null };
  const body = {
    asset_cache: texts.failedCache({ name }),
    timeout: texts.failedTimeout(),
    activation: texts.failedActivation({ name }),
  }[failure.source];
  return (
    <Modal
      role="alertdialog"
      labelledBy="move-in-recovery-title"
      describedBy="move-in-recovery-body"
      onEscape={onDismiss}
      className="shell-dialog move-in move-in--failed"
    >
      <h2 id="move-in-recovery-title" className="shell-dialog__title">
        {texts.failedTitle({ name })}
      </h2>
      <div id="move-in-recovery-body">
        <p className="shell-dialog__body">{body}</p>
        {failure.detail !== null && (
          <p className="move-in__detail">{texts.detail({ detail: failure.detail })}</p>
        )}
      </div>
      <div className="shell-dialog__actions">
        <button type="button" className="shell-button shell-button--primary" onClick={onRetry}>
          {texts.retry()}
        </button>
        <button type="button" className="shell-button" onClick={onDismiss}>
          {texts.later()}
        </button>
      </div>
    </Modal>
  );
}

export default function MoveInOverlay(props: MoveInOverlayProps) {
  if (moveInRecoveryOpen(props.presentation)) {
    return <Recovery {...props} />;
  }
  if (moveInOverlayOpen(props.presentation)) {
    return <MovingIn presentation={props.presentation} onDismiss={props.onDismiss} />;
  }
  return null;
}
