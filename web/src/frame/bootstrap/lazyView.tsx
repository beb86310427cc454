import { type ComponentType, lazy, type LazyExoticComponent } from 'react';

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
// a short message with a reload action instead of staying blank.
export function lazyView(
  load: ViewLoader,
  reload: () => void = reloadPage,
): LazyExoticComponent<ComponentType> {
  return lazy(() =>
    load()
      .catch(() => load())
      .catch((error: unknown) => {
        console.error('[bootstrap] failed to load the window view', error);
        return { default: () => <ViewLoadFailed onReload={reload} /> };
      }),
  );
}
