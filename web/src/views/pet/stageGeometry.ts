// The band above the stage, in points, that the native layout keeps for other content.
export const STAGE_TOP_BAND = 88;

export interface StageGeometry {
  readonly left: number;
  readonly top: number;
  readonly size: number;
}

// A square anchored at the bottom edge and centred horizontally below the band.
export function stageGeometry(width: number, height: number): StageGeometry {
  const size = Math.max(0, height - STAGE_TOP_BAND);
  return { left: (width - size) / 2, top: height - size, size };
}
