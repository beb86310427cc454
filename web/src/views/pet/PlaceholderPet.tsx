import { useEffect } from 'react';

import { afterFrames } from '../../frame/media/afterFrames';
import { paletteFor } from './petPalette';
import { useIdleFrame } from './useIdleFrame';
import type { PetInteraction } from './usePetInteraction';

export type PlaceholderDrawStage = 'decoded' | 'presented';

export interface PlaceholderPetProps {
  readonly petId: string;
  // A dog gets floppy ears, a long muzzle and a short wagging tail; anything else is a cat.
  readonly species: 'cat' | 'dog';
  readonly label: string;
  // 'decoded' once mounted, 'presented' two animation frames later. Mount it with a key per
  // pet so each pet reports afresh.
  readonly onDrawn: (stage: PlaceholderDrawStage) => void;
  readonly interaction: PetInteraction;
}

// Our own small creature, drawn inline, until the pet's real media arrive. It fills a square
// stage (a 100 × 100 view box, sitting on the bottom edge); only its own shape takes pointers.
export function PlaceholderPet({
  petId,
  species,
  label,
  onDrawn,
  interaction,
}: PlaceholderPetProps) {
  const palette = paletteFor(petId);
  const dog = species === 'dog';
  const { eyesClosed, breathIn } = useIdleFrame();

  useEffect(() => {
    onDrawn('decoded');
    return afterFrames(2, () => onDrawn('presented'));
  }, [onDrawn]);

  // One discrete step up from the feet while breathing in.
  const bodyTransform = breathIn ? 'translate(50 95) scale(1.035) translate(-50 -95)' : undefined;
  const headTransform = breathIn ? 'translate(0 -1)' : undefined;

  return (
    <svg
      className="pet-control"
      viewBox="0 0 100 100"
      role="button"
      tabIndex={0}
      aria-label={label}
      data-pet-media="placeholder"
      data-species={species}
      data-eyes={eyesClosed ? 'closed' : 'open'}
      data-breath={breathIn ? 'in' : 'out'}
      {...interaction}
    >
      <g className="pet-shape">
        <path
          className="pet-tail"
          d={dog ? 'M69 80 C78 76 82 68 80 60' : 'M68 88 C86 88 92 72 84 60'}
          fill="none"
          stroke={palette.fur}
          strokeWidth={dog ? 7 : 6}
          strokeLinecap="round"
        />
        <g transform={bodyTransform}>
          <ellipse className="pet-body" cx={50} cy={76} rx={22} ry={19} fill={palette.fur} />
          {/* Shading stays inside the body's outline. */}
          <ellipse cx={50} cy={84} rx={18} ry={8} fill={palette.shade} />
          <ellipse cx={50} cy={79} rx={11} ry={11} fill={palette.belly} />
          <ellipse cx={41} cy={93} rx={6} ry={3.5} fill={palette.belly} />
          <ellipse cx={59} cy={93} rx={6} ry={3.5} fill={palette.belly} />
        </g>
        <g transform={headTransform}>
          {dog ? null : (
            <>
              <path d="M33 40 L31 17 L47 30 Z" fill={palette.fur} />
              <path d="M67 40 L69 17 L53 30 Z" fill={palette.fur} />
              <path d="M35 35 L34 23 L43 30 Z" fill={palette.earInner} />
              <path d="M65 35 L66 23 L57 30 Z" fill={palette.earInner} />
            </>
          )}
          <circle className="pet-head" cx={50} cy={46} r={20} fill={palette.fur} />
          {dog ? (
            <>
              {/* Floppy ears hang over the sides of the head. */}
              {[31, 69].map((cx) => (
                <ellipse
                  key={cx}
                  cx={cx}
                  cy={45}
                  rx={7}
                  ry={14}
                  transform={`rotate(${cx < 50 ? 18 : -18} ${cx} 45)`}
                  fill={palette.shade}
                />
              ))}
              <ellipse cx={50} cy={56} rx={12} ry={8.5} fill={palette.belly} />
            </>
          ) : (
            <ellipse cx={50} cy={54} rx={9} ry={6.5} fill={palette.belly} />
          )}
          <circle cx={38} cy={53} r={3} fill={palette.earInner} opacity={0.6} />
          <circle cx={62} cy={53} r={3} fill={palette.earInner} opacity={0.6} />
          {eyesClosed ? (
            <g fill="none" stroke={palette.eye} strokeWidth={1.6} strokeLinecap="round">
              <path d="M40 46 Q43 48.5 46 46" />
              <path d="M54 46 Q57 48.5 60 46" />
            </g>
          ) : (
            <g>
              <ellipse cx={43} cy={46} rx={2.6} ry={3.4} fill={palette.eye} />
              <ellipse cx={57} cy={46} rx={2.6} ry={3.4} fill={palette.eye} />
              <circle cx={43.9} cy={44.8} r={0.9} fill="#ffffff" />
              <circle cx={57.9} cy={44.8} r={0.9} fill="#ffffff" />
            </g>
          )}
          {dog ? (
            <ellipse cx={50} cy={52.5} rx={3.4} ry={2.4} fill={palette.eye} />
          ) : (
            <path d="M48.3 51.5 L51.7 51.5 L50 53.4 Z" fill={palette.eye} />
          )}
          <path
            d="M47 55 Q48.6 56.8 50 54.6 Q51.4 56.8 53 55"
            fill="none"
            stroke={palette.eye}
            strokeWidth={0.9}
            strokeLinecap="round"
          />
        </g>
      </g>
    </svg>
  );
}
