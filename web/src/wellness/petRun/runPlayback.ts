// What the wellness run needs of the pet's playback layer; the pet view provides it
// (views/pet/playback), tests provide fakes.

export type SettledPose = 'standAlert' | 'sitFront';

// 'interrupted': the displays slept or the pet window was hidden while a single clip played.
export type ClipEnd = 'ended' | 'interrupted' | 'media-error' | 'not-painted' | 'source-changed';

export interface PlayingClip {
  readonly slot: string;
  // Whether a frame of the clip reached the screen after its start.
  readonly presented: Promise<boolean>;
  // How the clip stopped; a looping clip stops only on a media error or a change of source.
  readonly stopped: Promise<ClipEnd>;
  // Where the clip stood when it stopped, in seconds from its start.
  stoppedAt(): number;
}

// The stage, held by one experience at a time.
export interface RunExperience {
  // Cuts to the clip and loops it on the visible surface, settled in `pose` meanwhile.
  loop(slot: string, pose: SettledPose): Promise<PlayingClip>;
  // Settles at the next end of the looping clip's current loop; rejects on its media error.
  nextLoopEnd(): Promise<void>;
  // Mounts a fresh hidden surface, binds the clip, seeks to its start and holds its first frame.
  hold(slot: string): Promise<void>;
  // Shows the held surface in place of the visible one and plays its clip once.
  playHeld(): Promise<PlayingClip>;
  // Settles once clips can play on screen again (the displays awake, the pet window shown).
  whenPlayable(): Promise<void>;
  // Plays an interrupted clip on from where it stopped, on its own surface or on a fresh one.
  resume(clip: PlayingClip, fresh: boolean): Promise<PlayingClip>;
  settle(pose: SettledPose): void;
  pause(): void;
  // Gives the stage back to the pet's daily drawing.
  release(): void;
}

export interface RunPlayback {
  // Null while another experience holds the stage.
  acquire(owner: string): RunExperience | null;
}
