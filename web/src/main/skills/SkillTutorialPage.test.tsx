// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import SkillTutorialPage from './SkillTutorialPage';

function deferred() {
  let resolve: (ok: boolean) => void = () => undefined;
  const promise = new Promise<boolean>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

describe('the skills page', () => {
  afterEach(cleanup);

  it('hands the pressed skill over with its button, one at a time, and says when it failed', async () => {
    const pending = deferred();
    const onHandOver = vi.fn(() => pending.promise);
    render(<SkillTutorialPage petName="Kumo" onHandOver={onHandOver} onBack={() => undefined} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Back',
      'Sit',
      'Beg',
      'High five',
      'Walk off',
      'Wand watch',
      'Snack watch',
    ]);
    const highFive = screen.getByRole('button', { name: 'High five' });
    fireEvent.click(highFive);
    expect(onHandOver).toHaveBeenCalledWith('high-five', highFive);
    expect(screen.getByRole('button', { name: 'Sit' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('status').textContent).toBe('Handing over…');
    await act(async () => pending.resolve(false));
    expect(screen.getByRole('status').textContent).toBe(
      'The pet could not take the tutorial. Try again.',
    );
    expect(screen.getByRole('button', { name: 'Sit' })).toHaveProperty('disabled', false);
  });
});
