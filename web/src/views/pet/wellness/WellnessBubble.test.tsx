// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';

import { windowLocale } from '../../../frame/i18n/locale';
import WellnessBubble from './WellnessBubble';

afterEach(cleanup);

describe('the invitation bubble', () => {
  it.each([
    ['en', 'stretch', "Let's stretch!", 'bubble-stretch.svg'],
    ['en', 'drink-water', 'Water time!', 'bubble-drink.svg'],
    ['ja', 'co-breathe', 'いっしょに深呼吸？', 'bubble-breathe.svg'],
    ['ko', 'stretch', '스트레칭해요!', 'bubble-stretch.svg'],
  ])('in %s shows the %s picture and words', (locale, eventId, text, image) => {
    onTestFinished(() => windowLocale.applyLocaleFromSettings({ locale: 'en' }));
    act(() => windowLocale.applyLocaleFromSettings({ locale }));
    const view = render(<WellnessBubble bubble={{ phase: 'visible', eventId }} onJoin={() => {}} />);
    expect(screen.getByRole('button').textContent).toBe(text);
    expect(view.container.querySelector('img')?.getAttribute('src')).toContain(`assets/wellness/${image}`);
  });

  it('joins on a click while visible, and takes none while leaving', () => {
    const onJoin = vi.fn();
    const view = render(<WellnessBubble bubble={{ phase: 'visible', eventId: 'stretch' }} onJoin={onJoin} />);
    fireEvent.click(screen.getByRole('button', { name: "Join the break: Let's stretch!" }));
    expect(onJoin).toHaveBeenCalledTimes(1);
    view.rerender(<WellnessBubble bubble={{ phase: 'exiting', eventId: 'stretch' }} onJoin={onJoin} />);
    fireEvent.click(screen.getByRole('button'));
    expect(onJoin).toHaveBeenCalledTimes(1);
    view.rerender(<WellnessBubble bubble={{ phase: 'hidden', eventId: null }} onJoin={onJoin} />);
    expect(screen.queryByRole('button')).toBeNull();
  });
});
