// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { windowLocale } from '../frame/i18n';
import WelcomeStory, { LETTER_DELAY_MS, titleLetterCount } from './WelcomeStory';

function setUp() {
  const record = vi.fn();
  const onSayHello = vi.fn();
  const view = render(<WelcomeStory onSayHello={onSayHello} record={record} />);
  const video = view.container.querySelector('video');
  if (video === null) {
    throw new Error('no video');
  }
  return { record, onSayHello, video, view };
}

const sayHello = () => screen.queryByRole('button', { name: 'SAY HELLO!' });

describe('welcome story', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    windowLocale.applyLocaleFromSettings({ locale: 'en' });
  });

  it('plays the packaged story muted, inline and once', () => {
    const { video } = setUp();
    expect(video.getAttribute('src')).toBe('corvel-assets://localhost/onboarding/welcome-story.webm');
    expect(video.muted).toBe(true);
    expect(video.hasAttribute('playsinline')).toBe(true);
    expect(video.loop).toBe(false);
    expect(sayHello()).toBeNull();
  });

  it('falls back to a still poster and a focused SAY HELLO! when the video fails', () => {
    const { video, onSayHello } = setUp();
    fireEvent.error(video);
    expect(screen.getByTestId('welcome-poster')).toBeTruthy();
    expect(document.querySelector('video')).toBeNull();
    const button = sayHello();
    expect(document.activeElement).toBe(button);
    fireEvent.click(button as HTMLElement);
    expect(onSayHello).toHaveBeenCalledTimes(1);
  });

  it('records loading and completion once each and offers the button at the end', () => {
    const { video, record } = setUp();
    fireEvent.loadedData(video);
    fireEvent.loadedData(video);
    fireEvent.playing(video);
    fireEvent.ended(video);
    fireEvent.ended(video);
    expect(record.mock.calls).toEqual([
      ['onboarding_story_video_loaded'],
      ['onboarding_story_video_completed'],
    ]);
    expect(sayHello()).not.toBeNull();
  });

  it('offers the button after 4 s without the position advancing, counted from the last advance', () => {
    const { video } = setUp();
    act(() => vi.advanceTimersByTime(3_000));
    fireEvent.playing(video);
    act(() => vi.advanceTimersByTime(3_000));
    video.currentTime = 1;
    fireEvent.timeUpdate(video);
    act(() => vi.advanceTimersByTime(3_999));
    expect(sayHello()).toBeNull();
    fireEvent.timeUpdate(video); // the position did not move: no restart
    act(() => vi.advanceTimersByTime(1));
    expect(sayHello()).not.toBeNull();
  });

  it('builds the two-line title letter by letter once playing, then fades it', () => {
    const { video, view } = setUp();
    expect(screen.queryByRole('heading')).toBeNull();
    fireEvent.playing(video);
    const heading = screen.getByRole('heading');
    expect(heading.textContent).toBe("Looks like someone'smoving in");
    const letters = view.container.querySelectorAll<HTMLElement>('.welcome-story__letter');
    const count = titleLetterCount("Looks like someone's\nmoving in");
    expect(letters).toHaveLength(count);
    expect(letters[1]?.style.animationDelay).toBe(`${LETTER_DELAY_MS}ms`);
    const fadeAt = (count - 1) * LETTER_DELAY_MS + 250 + 1_500;
    act(() => vi.advanceTimersByTime(fadeAt - 1));
    expect(heading.dataset.fading).toBe('false');
    act(() => vi.advanceTimersByTime(1));
    expect(heading.dataset.fading).toBe('true');
  });

  it('takes its texts from the locale', () => {
    windowLocale.applyLocaleFromSettings({ locale: 'ja' });
    const { video } = setUp();
    fireEvent.error(video);
    expect(screen.getByRole('button', { name: 'あいさつしよう！' })).toBeTruthy();
  });
});
