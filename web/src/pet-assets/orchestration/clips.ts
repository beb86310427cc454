// The video stems an orchestration may play, each with the pose state it starts and ends in.
// Idle clips start and end in the same state; transition clips move between two.
export interface ClipStates {
  readonly from: string;
  readonly to: string;
}

const idle = (state: string): ClipStates => ({ from: state, to: state });
const move = (from: string, to: string): ClipStates => ({ from, to });

export const CLIP_STATES: Readonly<Record<string, ClipStates>> = {
  '01-idle-curled-deep-sleep': idle('curled'),
  '02-idle-curled-dream-twitch': idle('curled'),
  '03-idle-belly-up-bask': idle('belly-up'),
  '04-idle-belly-up-paw-curl': idle('belly-up'),
  '05-idle-sphinx-blink': idle('sphinx'),
  '06-idle-sphinx-groom-paw': idle('sphinx'),
  '07-idle-sphinx-look-around': idle('sphinx'),
  '08-idle-loaf-content': idle('loaf'),
  '09-idle-sit-eat-bowl': idle('sit'),
  '10-idle-stretch-yawn': idle('stretch'),
  '11-idle-crouch-wiggle': idle('crouch'),
  '12-tr-curled-to-sphinx': move('curled', 'sphinx'),
  '13-tr-sphinx-to-curled': move('sphinx', 'curled'),
  '14-tr-belly-up-to-sphinx': move('belly-up', 'sphinx'),
  '15-tr-sphinx-to-belly-up': move('sphinx', 'belly-up'),
  '16-tr-sphinx-to-loaf': move('sphinx', 'loaf'),
  '17-tr-loaf-to-sphinx': move('loaf', 'sphinx'),
  '18-tr-sphinx-to-sit': move('sphinx', 'sit'),
  '19-tr-sit-to-sphinx': move('sit', 'sphinx'),
  '20-tr-sit-to-stand': move('sit', 'stand'),
  '21-tr-stand-to-sit': move('stand', 'sit'),
  '22-tr-loaf-to-stretch': move('loaf', 'stretch'),
  '23-tr-stretch-to-stand': move('stretch', 'stand'),
  '24-tr-stand-to-crouch': move('stand', 'crouch'),
  '25-tr-crouch-to-stand': move('crouch', 'stand'),
};

export function clipStates(stem: string): ClipStates | null {
  return Object.hasOwn(CLIP_STATES, stem) ? CLIP_STATES[stem] : null;
}
