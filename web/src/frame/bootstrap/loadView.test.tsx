// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { windowLocale } from '../i18n/locale';
import { loadView, type ViewModule } from './loadView';

const LOADED: ViewModule = { default: () => <p>the view</p> };

function loaderFailing(times: number) {
  let calls = 0;
  const load = vi.fn(async () => {
    calls += 1;
    if (calls <= times) {
      throw new TypeError('Failed to fetch dynamically imported module');
    }
    return LOADED;
  });
  return load;
}

async function show(load: () => Promise<ViewModule>, reload = vi.fn()) {
  const View = await loadView(load, reload);
  act(() => {
    render(<View />);
  });
  return reload;
}

describe('lazily loaded views', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    windowLocale.applyLocaleFromSettings({ locale: 'en' });
  });

  it.each([
    ['loads at once', 0, 1],
    ['is fetched once more after a failed load', 1, 2],
  ])('%s', async (_name, failures, calls) => {
    const load = loaderFailing(failures);
    await show(load);
    expect(screen.getByText('the view')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(calls);
  });

  it('after a second failure shows the error with a reload action', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = loaderFailing(2);
    const reload = await show(load);

    expect(screen.getByRole('alert').textContent).toContain(
      'This window could not be loaded.',
    );
    expect(load).toHaveBeenCalledTimes(2);
    expect(logged).toHaveBeenCalledWith(
      '[bootstrap] failed to load the window view',
      expect.any(TypeError),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(reload).toHaveBeenCalledTimes(1);

    act(() => windowLocale.applyLocaleFromSettings({ locale: 'ja' }));
    expect(screen.getByRole('button').textContent).toBe('再読み込み');
  });
});
