// The adoption scene: the wall, the companions in their slots and a panel for the one pointed
// at or chosen.
import {
  type MouseEvent,
  type ReactNode,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
} from 'react';

import { packagedMediaUrl } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { type Companion, placeCompanions } from './catalog';
import CompanionPicture from './CompanionPicture';
import { portraitPlacement } from './portraitPlacement';
import { layerArtworkPath, sceneDrawing } from './sceneLayers';
import { lockedPanelPlacement, type Point, previewPanelPosition, slotStyle } from './sceneLayout';
import SceneLayerPicture from './SceneLayerPicture';
import { useSceneFit } from './useSceneFit';

export const SCENE_WALL_PATH = 'onboarding/scene.svg';
export const PREVIEW_HIDE_MS = 120;

export interface AdoptionSceneProps {
  companions: readonly Companion[];
  selectedId: string | null;
  // False while the live catalog is awaited: no panel is shown then.
  panelsAvailable: boolean;
  onSelect(id: string): void;
  onDeselect(): void;
  onBack(): void;
  renderPanel(companion: Companion, mode: 'preview' | 'locked', hover: PanelHover): ReactNode;
  // Hidden and inert while the path choice loads it in advance.
  hidden?: boolean;
  // The certificate is open over the scene: the pictures hold still.
  still?: boolean;
}

export interface PanelHover {
  enter(): void;
  leave(): void;
}

export default function AdoptionScene({
  companions,
  selectedId,
  panelsAvailable,
  onSelect,
  onDeselect,
  onBack,
  renderPanel,
  hidden = false,
  still = false,
}: AdoptionSceneProps) {
  const { LL } = useLocale();
  const texts = LL.onboarding.scene;
  const placed = placeCompanions(companions);
  const drawing = sceneDrawing(placed);
  const [previewId, setPreviewId] = useState<string | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const canvas = useRef<HTMLDivElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // The whole scene fits the window, so the last row is never cut off.
  const fit = useSceneFit(stage, placed.length > 0 && !hidden);
  const [pointer, setPointer] = useState<Point | null>(null);
  const [pointerPlace, setPointerPlace] = useState<Point | null>(null);

  const cancelHide = () => {
    if (hideTimer.current !== null) {
      clearTimeout(hideTimer.current);
      hideTimer.current = null;
    }
  };
  const hideSoon = () => {
    cancelHide();
    hideTimer.current = setTimeout(() => setPreviewId(null), PREVIEW_HIDE_MS);
  };
  useEffect(() => cancelHide, []);

  const show = (id: string) => {
    cancelHide();
    setPreviewId(id);
  };

  const selected = placed.find((companion) => companion.id === selectedId) ?? null;
  // The certificate will want the chosen companion's portrait placement: ask in advance.
  useEffect(() => {
    if (selected !== null && !hidden) {
      void portraitPlacement(selected);
    }
  }, [selected?.id, selected?.standingPoseUrl, hidden]);
  const previewed = placed.find((companion) => companion.id === previewId) ?? null;
  const panelCompanion = selected ?? previewed;
  const hover: PanelHover = { enter: cancelHide, leave: hideSoon };

  const trackPointer = (event: MouseEvent) => {
    const box = canvas.current?.getBoundingClientRect();
    if (box !== undefined) {
      setPointer({ x: event.clientX - box.left, y: event.clientY - box.top });
    }
  };

  // A preview follows the pointer; a locked panel, or one opened by keyboard, sits beside its
  // hotspot.
  const followsPointer = selected === null && previewed !== null && pointer !== null;
  useLayoutEffect(() => {
    if (!followsPointer || pointer === null || canvas.current === null || panel.current === null) {
      setPointerPlace(null);
      return;
    }
    const sceneBox = canvas.current.getBoundingClientRect();
    const panelBox = panel.current.getBoundingClientRect();
    setPointerPlace(previewPanelPosition(pointer, panelBox, sceneBox));
  }, [followsPointer, pointer?.x, pointer?.y, previewId]);

  const onSceneClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && selected !== null) {
      onDeselect();
    }
  };

  return (
    <section
      className="adoption-scene"
      aria-label={texts.title()}
      hidden={hidden}
      inert={hidden}
      aria-hidden={hidden || undefined}
      data-still={still}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && selected !== null) {
          onDeselect();
        }
      }}
    >
      <button type="button" className="onboarding-back" onClick={onBack}>
        {texts.back()}
      </button>
      <h1 className="onboarding-title">{texts.title()}</h1>
      <p className="onboarding-body">{texts.body()}</p>
      {placed.length === 0 ? (
        <div className="adoption-scene__empty">
          <h2>{texts.emptyTitle()}</h2>
          <p className="onboarding-lines">{texts.emptyBody()}</p>
        </div>
      ) : (
        <div className="adoption-scene__stage" ref={stage}>
          <div
            className="adoption-scene__canvas"
            ref={canvas}
            style={
              fit === null ? undefined : { width: `${fit.width}px`, height: `${fit.height}px` }
            }
            onClick={onSceneClick}
          >
            <img className="adoption-scene__wall" src={packagedMediaUrl(SCENE_WALL_PATH)} alt="" />
            {drawing.layers.map((layer) => (
              <SceneLayerPicture
                key={layer.id}
                src={packagedMediaUrl(layerArtworkPath(layer))}
                still={still}
              />
            ))}
            {placed.map((companion) => {
              const age = texts.ageYears({ age: companion.ageYears });
              const active = companion.id === selectedId || companion.id === previewId;
              return (
                <button
                  key={companion.id}
                  type="button"
                  className="adoption-scene__hotspot"
                  style={slotStyle(companion.sceneSlot)}
                  data-active={active}
                  aria-pressed={companion.id === selectedId}
                  aria-label={texts.hotspot({ name: companion.name, breed: companion.breed, age })}
                  onMouseEnter={(event) => {
                    trackPointer(event);
                    show(companion.id);
                  }}
                  onMouseMove={trackPointer}
                  onMouseLeave={hideSoon}
                  onFocus={() => {
                    setPointer(null);
                    show(companion.id);
                  }}
                  onBlur={hideSoon}
                  onClick={() => {
                    if (companion.id === selectedId) {
                      onDeselect();
                    } else {
                      onSelect(companion.id);
                    }
                  }}
                >
                  <span className="adoption-scene__glow" aria-hidden="true" />
                  {/* A companion no layer pictures stands in its hotspot. */}
                  {drawing.standing.has(companion.id) && (
                    <CompanionPicture companion={companion} className="adoption-scene__standing" />
                  )}
                  <span className="adoption-scene__name">{companion.name}</span>
                </button>
              );
            })}
            {panelsAvailable && panelCompanion !== null && (
              <div
                ref={panel}
                className="adoption-scene__panel"
                style={
                  followsPointer && pointerPlace !== null
                    ? { left: `${pointerPlace.x}px`, top: `${pointerPlace.y}px` }
                    : lockedPanelPlacement(panelCompanion.sceneSlot)
                }
              >
                {renderPanel(panelCompanion, selected !== null ? 'locked' : 'preview', hover)}
              </div>
            )}
          </div>
        </div>
      )}
    </section>
  );
}
