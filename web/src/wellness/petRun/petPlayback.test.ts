import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakePlaybackGate } from '../testing/fakePlaybackGate';
import { type FakeHost, fakeSurfaceHost } from '../testing/fakeSurfaces';
import { PetPlayback } from './petPlayback';

const WAVE = '39-idle-stand-alert-paw-wave';
const EXIT = '32-tr-stand-exit-right';
const WALK_IN = '29-tr-walk-in-sit-front';
const addresses = (revision: number) => (slot: string) =>
  slot === 'missing' ? null : `file:///pet/${slot}.mov?pet_asset_revision=${revision}`;

let host: FakeHost;

beforeEach(() => {
  vi.useFakeTimers();
  host = fakeSurfaceHost();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('pet playback', () => {
  it('admits one experience at a time, and another once it is released', async () => {
    const playback = new PetPlayback(host, addresses(1));
    const first = playback.acquire('run-1');
    expect(first).not.toBeNull();
    expect(playback.acquire('run-2')).toBeNull();
    first?.release();
    expect(playback.acquire('run-2')).not.toBeNull();
    // The released experience no longer drives the stage.
    expect(() => first?.hold(EXIT)).toThrow(/no longer held/);
  });

  it('loops the wave in the alert pose, reporting each loop end, and hides the daily drawing', async () => {
    const playback = new PetPlayback(host, addresses(1));
    const changes = vi.fn();
    playback.subscribe(changes);
    const experience = playback.acquire('run')!;
    await experience.loop(WAVE, 'standAlert');
    expect(playback.experienceShowing).toBe(true);
    expect(playback.settledPose).toBe('standAlert');
    const wave = host.mounted[0];
    expect(wave.src).toContain(WAVE);
    expect(wave.visible).toBe(true);

    const loopEnd = vi.fn();
    void experience.nextLoopEnd().then(loopEnd);
    wave.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(loopEnd).toHaveBeenCalledTimes(1);
    // It plays on from its start.
    expect(wave.playing).toBe(true);

    experience.release();
    expect(playback.experienceShowing).toBe(false);
    expect(changes).toHaveBeenCalled();
  });

  it('holds the next clip hidden on the other surface, then cuts to it and plays it once', async () => {
    const playback = new PetPlayback(host, addresses(1));
    const experience = playback.acquire('run')!;
    await experience.loop(WAVE, 'standAlert');
    await experience.hold(EXIT);
    const [wave, exit] = host.mounted;
    expect(exit.slot).not.toBe(wave.slot);
    expect(exit.visible).toBe(false);
    expect(wave.visible).toBe(true);

    const clip = await experience.playHeld();
    expect(clip.slot).toBe(EXIT);
    expect(await clip.presented).toBe(true);
    expect([wave.visible, exit.visible]).toEqual([false, true]);
    exit.end();
    expect(await clip.stopped).toBe('ended');
    // Nothing held any more.
    await expect(experience.playHeld()).rejects.toThrow(/No clip is held/);
  });

  it.each([
    ['a media error', 'media-error', (surface: { breakMedia(): void }) => surface.breakMedia()],
    ['no frame on screen', 'not-painted', () => undefined],
  ] as const)('reports %s as how the clip stopped', async (_, expected, act) => {
    host = fakeSurfaceHost({ presents: () => expected !== 'not-painted' });
    const playback = new PetPlayback(host, addresses(1));
    const experience = playback.acquire('run')!;
    await experience.hold(EXIT);
    const clip = await experience.playHeld();
    act(host.mounted[0]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(await clip.stopped).toBe(expected);
  });

  it('stops a single clip where it stands when it can no longer be seen, and resumes it from there', async () => {
    const gate = fakePlaybackGate();
    const playback = new PetPlayback(host, addresses(1), gate);
    const experience = playback.acquire('run')!;
    await experience.loop(WAVE, 'standAlert');
    await experience.hold(WALK_IN);
    const first = await experience.playHeld();
    const walking = host.mounted[1];
    walking.advance(1.25);
    gate.set(false);
    expect(await first.stopped).toBe('interrupted');
    expect(first.stoppedAt()).toBe(1.25);
    expect(walking.playing).toBe(false);

    let playable = false;
    void experience.whenPlayable().then(() => (playable = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(playable).toBe(false);
    gate.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(playable).toBe(true);

    // First on its own surface, sought to where it stopped.
    const second = await experience.resume(first, false);
    expect(host.mounted).toHaveLength(2);
    expect(walking.seeks.at(-1)).toBe(1.25);
    expect(walking.playing).toBe(true);
    walking.advance(0.5);
    gate.set(false);
    expect(await second.stopped).toBe('interrupted');
    gate.set(true);

    // Then on a fresh surface in the other slot, which takes the stage.
    const third = await experience.resume(second, true);
    const fresh = host.mounted[2];
    expect(fresh.src).toContain(WALK_IN);
    expect(fresh.slot).not.toBe(walking.slot);
    expect(fresh.seeks).toEqual([1.75]);
    expect([walking.visible, fresh.visible]).toEqual([false, true]);
    fresh.end();
    expect(await third.stopped).toBe('ended');
    // A clip that is no longer the one on the stage cannot be resumed.
    await expect(experience.resume(first, false)).rejects.toThrow(/no longer on the stage/);
  });

  it('lets a loop play on through an interruption, and stops at once a clip started unseen', async () => {
    const gate = fakePlaybackGate();
    const playback = new PetPlayback(host, addresses(1), gate);
    const experience = playback.acquire('run')!;
    const wave = await experience.loop(WAVE, 'standAlert');
    let waveEnd: string | null = null;
    void wave.stopped.then((end) => (waveEnd = end));
    gate.set(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(waveEnd).toBeNull();
    expect(host.mounted[0].playing).toBe(true);

    await experience.hold(EXIT);
    const exit = await experience.playHeld();
    expect(await exit.stopped).toBe('interrupted');
    expect(waveEnd).toBe('source-changed');
  });

  it('stops a visible clip whose address changed, and not one whose address stayed', async () => {
    const playback = new PetPlayback(host, addresses(1));
    const experience = playback.acquire('run')!;
    await experience.hold(EXIT);
    const clip = await experience.playHeld();
    const stopped = vi.fn();
    void clip.stopped.then(stopped);
    playback.setAddresses(addresses(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(stopped).not.toHaveBeenCalled();
    playback.setAddresses(addresses(2));
    await vi.advanceTimersByTimeAsync(0);
    expect(stopped).toHaveBeenCalledWith('source-changed');
  });

  it('fails a clip the pet has no file for, and a wave loop waiter when the wave breaks', async () => {
    const playback = new PetPlayback(host, addresses(1));
    const experience = playback.acquire('run')!;
    await expect(experience.hold('missing')).rejects.toThrow(/no cached clip for missing/);
    await experience.loop(WAVE, 'standAlert');
    const waiting = experience.nextLoopEnd();
    host.mounted[0].breakMedia();
    await expect(waiting).rejects.toThrow(/media-error/);
  });
});
