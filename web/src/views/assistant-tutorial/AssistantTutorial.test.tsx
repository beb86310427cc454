// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { preloadMedia } from '../../frame/media/preloadMedia';
import { AssistantTutorial } from './AssistantTutorial';
import {
  GET_TUTORIAL_COMMAND,
  TUTORIAL_ACTION_COMMAND,
  TUTORIAL_STATE_EVENT,
  type TutorialStep,
} from './snapshot';
import { tutorialSnapshot } from './snapshotFixture';
import { graphemes } from './typewriter';

const snapshot = (step: TutorialStep) => tutorialSnapshot(step, undefined, 1);

vi.mock('../../frame/media/preloadMedia', () => ({ preloadMedia: vi.fn() }));

const QUESTION = 'Make me a 5-day Copenhagen travel guide with seaside spots!';


let bridge: FakeBridge;
let reduced = false;

beforeEach(() => {
  vi.useFakeTimers();
  reduced = false;
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: reduced && query.includes('reduce'),
    addEventListener() {},
    removeEventListener() {},
  }));
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  bridge = createFakeBridge({ label: 'assistant-tutorial' });
  bridge.handle(TUTORIAL_ACTION_COMMAND, () => true);
  vi.mocked(preloadMedia).mockReset();
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function mountAt(step: TutorialStep) {
  bridge.handle(GET_TUTORIAL_COMMAND, () => snapshot(step));
  render(<AssistantTutorial />);
  await act(() => bridge.settle());
}

async function deliver(payload: unknown, source = 'native') {
  await act(async () => {
    bridge.deliver(TUTORIAL_STATE_EVENT, payload, source);
    await bridge.settle();
  });
}

function actions(): string[] {
  return bridge.callsTo(TUTORIAL_ACTION_COMMAND).map((args) => `${args.step}:${args.action}`);
}

function root(): HTMLElement {
  return document.querySelector('.assistant-tutorial') as HTMLElement;
}

describe('the snapshot intake', () => {
  it('shows the current run, takes the native steps and ignores another sender', async () => {
    await mountAt('summon');
    expect(root().dataset.step).toBe('summon');
    await deliver(snapshot('ask-input'), 'main');
    expect(root().dataset.step).toBe('summon');
    await deliver(snapshot('ask-input'));
    expect(root().dataset.step).toBe('ask-input');
    await deliver(snapshot('summon'));
    expect(root().dataset.step).toBe('ask-input');
  });
});

describe('preparing the media', () => {
  it.each([
    ['all three clips load', true, 'preparing:ready'],
    ['a clip fails', false, 'preparing:interrupted'],
  ])('%s: sends %s', async (_, loads, sent) => {
    vi.mocked(preloadMedia).mockImplementation(({ path }) =>
      loads || !path.includes('lower-left') ? Promise.resolve() : Promise.reject(new Error('x')),
    );
    await mountAt('preparing');
    await act(() => bridge.settle());
    expect(vi.mocked(preloadMedia).mock.calls.map(([request]) => request.path)).toEqual([
      '/d/05-sit-front.mov',
      '/d/01-front.mov',
      '/d/07-lower-left.mov',
    ]);
    expect(actions()).toEqual([sent]);
  });

  it('sends nothing when the run moved on first', async () => {
    let finish: () => void = () => {};
    vi.mocked(preloadMedia).mockImplementation(() => new Promise<void>((done) => (finish = done)));
    await mountAt('preparing');
    await deliver(snapshot('skipped'));
    finish();
    await act(() => bridge.settle());
    expect(actions()).toEqual([]);
  });
});

describe('the question typewriter', () => {
  it('types one cluster every 30 ms, then sends "typed" once', async () => {
    await mountAt('ask-typing');
    const line = () => screen.getByRole('textbox').textContent;
    await act(() => vi.advanceTimersByTimeAsync(30 * 5));
    expect(line()).toBe(QUESTION.slice(0, 5));
    await act(() => vi.advanceTimersByTimeAsync(30 * QUESTION.length));
    expect(line()).toBe(QUESTION);
    await act(() => bridge.settle());
    expect(actions()).toEqual(['ask-typing:typed']);
  });

  it('under reduced motion shows the whole question after one tick and sends "typed"', async () => {
    reduced = true;
    await mountAt('ask-typing');
    await act(() => vi.advanceTimersByTimeAsync(30));
    expect(screen.getByRole('textbox').textContent).toBe(QUESTION);
    await act(() => bridge.settle());
    expect(actions()).toEqual(['ask-typing:typed']);
  });

  it('cuts text into whole clusters: emoji sequences and combining marks stay whole', () => {
    expect(graphemes('a👩‍👩‍👧é🇩🇰')).toEqual(['a', '👩‍👩‍👧', 'é', '🇩🇰']);
  });
});

describe('the answer', () => {
  it('shows the guide card in "next" only once the whole answer is out', async () => {
    await mountAt('next');
    expect(root().dataset.step).toBe('answer');
    expect(root().dataset.answerReady).toBe('false');
    expect(screen.queryByRole('button', { name: 'Open guide' })).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(30 * 200));
    expect(root().dataset.answerReady).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Open guide' }));
    await act(() => bridge.settle());
    expect(actions()).toEqual(['next:next']);
  });
});

describe('the keyboard', () => {
  it.each<[TutorialStep, string[]]>([
    ['preparing', ['preparing:escape']],
    ['ask-input', ['ask-input:escape']],
    ['complete', []],
  ])('Escape in %s sends %j', async (step, sent) => {
    vi.mocked(preloadMedia).mockReturnValue(new Promise(() => {}));
    await mountAt(step);
    fireEvent.keyDown(window, { key: 'Escape' });
    await act(() => bridge.settle());
    expect(actions()).toEqual(sent);
  });

  it('a held Enter sends "enter" once and composition sends nothing', async () => {
    await mountAt('ask-input');
    fireEvent.keyDown(window, { key: 'Enter', isComposing: true });
    fireEvent.keyDown(window, { key: 'Enter' });
    fireEvent.keyDown(window, { key: 'Enter', repeat: true });
    fireEvent.keyDown(window, { key: 'Enter', repeat: true });
    await act(() => bridge.settle());
    expect(actions()).toEqual(['ask-input:enter']);
  });
});

describe('the reminder chapter', () => {
  it('types the practice reminder into the practice field, and Enter or the return button sets it', async () => {
    const REMINDER = 'Remind me to take a stretch in 1 second.';
    reduced = true;
    await mountAt('reminder-typing');
    await act(() => vi.advanceTimersByTimeAsync(30));
    expect(screen.getByRole('textbox').textContent).toBe(REMINDER);
    expect(screen.getByText('Press Enter to set the reminder')).toBeTruthy();
    await deliver(snapshot('reminder-input'));
    const send = screen.getByRole('button', { name: 'Submit practice question' }) as HTMLButtonElement;
    expect(send.disabled).toBe(false);
    fireEvent.click(send);
    fireEvent.keyDown(window, { key: 'Enter' });
    await act(() => bridge.settle());
    expect(actions()).toEqual(['reminder-typing:typed', 'reminder-input:enter', 'reminder-input:enter']);
    // The card comes from the reminder window: the page keeps only its backdrop and heading.
    await deliver(snapshot('reminder'));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByRole('heading')).toBeTruthy();
  });
});

describe('Got it', () => {
  it('is sent once while in flight, and a failure offers the retry', async () => {
    await mountAt('complete');
    const held = bridge.hold(TUTORIAL_ACTION_COMMAND);
    const button = screen.getByRole('button', { name: 'Got it' });
    fireEvent.click(button);
    fireEvent.click(button);
    await act(() => bridge.settle());
    expect(held.waiting).toBe(1);
    expect(button.getAttribute('aria-busy')).toBe('true');
    await act(async () => {
      held.fail('Tutorial window missing');
      await bridge.settle();
    });
    expect(screen.getByRole('alert').textContent).toBe(
      'Couldn’t finish. Please click Got it to retry.',
    );
    expect((button as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(button);
    await act(() => bridge.settle());
    expect(held.waiting).toBe(1);
  });
});
