import type { ComponentType } from 'react';

import { useLocale } from '../i18n/locale';

export type ViewModule = { default: ComponentType };
export type ViewLoader = () => Promise<ViewModule>;

function reloadPage(): void {
  window.location.reload();
}

export function ViewLoadFailed({ onReload }: { onReload: () => void }) {
  const { LL } = useLocale();
  return (
    <div className="view view-load-failed" role="alert">
      <p>{LL.ui.viewLoad.failed()}</p>
      <button type="button" onClick={onReload}>
        {LL.ui.viewLoad.reload()}
      </button>
    </div>
  );
}

// A view whose script fails to load is fetched once more; if that fails too the window shows
// a short message with a reload action instead of staying blank. Never rejects.
export function loadView(load: ViewLoader, reload: () => void = reloadPage): Promise<ComponentType> {
  return load()
    .catch(() => load())
    .then(
      (module) => module.default,
      (error: unknown) => {
        console.error('[bootstrap] failed to load the window view', error);
        return function FailedView() {
          return <ViewLoadFailed onReload={reload} />;
        };
      },
    );
}
