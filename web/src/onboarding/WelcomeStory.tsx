// The welcome story: a short muted video, the title built letter by letter, then "SAY HELLO!".
import { useEffect, useRef, useState } from 'react';

import { packagedMediaUrl } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { recordNothing, type RecordEvent } from './analytics';
import { useFittedTitle } from './titleFit';
import './onboarding.css';

export const WELCOME_VIDEO_PATH = 'onboarding/welcome-story.webm';
export const LETTER_DELAY_MS = 30;
export const STALL_MS = 4_000;
const TITLE_HOLD_MS = 250 + 1_500;

export interface WelcomeStoryProps {
  onSayHello(): void;
  record?: RecordEvent;
  videoSrc?: string;
}

export function titleLetterCount(title: string): number {
  return Array.from(title.replaceAll('\n', '')).length;
}

export default function WelcomeStory({
  onSayHello,
  record = recordNothing,
  videoSrc = packagedMediaUrl(WELCOME_VIDEO_PATH),
}: WelcomeStoryProps) {
  const { LL } = useLocale();
  const title = LL.onboarding.lookWhosHere();
  const [playing, setPlaying] = useState(false);
  const [titleFading, setTitleFading] = useState(false);
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  const stallTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fadeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastPosition = useRef(0);
  const recorded = useRef({ loaded: false, completed: false });
  const button = useRef<HTMLButtonElement>(null);
  const titleBox = useRef<HTMLHeadingElement>(null);
  useFittedTitle(titleBox, playing ? title : '');

  const restartStallTimer = () => {
    if (stallTimer.current !== null) {
      clearTimeout(stallTimer.current);
    }
    stallTimer.current = setTimeout(() => setReady(true), STALL_MS);
  };

  useEffect(() => {
    restartStallTimer();
    return () => {
      if (stallTimer.current !== null) {
        clearTimeout(stallTimer.current);
      }
      if (fadeTimer.current !== null) {
        clearTimeout(fadeTimer.current);
      }
    };
  }, []);

  useEffect(() => {
    if (ready) {
      if (stallTimer.current !== null) {
        clearTimeout(stallTimer.current);
      }
      // The only control on this screen: keyboard users land on it.
      button.current?.focus();
    }
  }, [ready]);

  const lines = title.split('\n');
  const letters = titleLetterCount(title);
  let index = 0;

  return (
    <section className="welcome-story" aria-label={lines.join(' ')} data-ready={ready}>
      {!failed && (
        <video
          className="welcome-story__video"
          src={videoSrc}
          muted
          autoPlay
          playsInline
          preload="auto"
          aria-hidden="true"
          onLoadedData={() => {
            if (!recorded.current.loaded) {
              recorded.current.loaded = true;
              record('onboarding_story_video_loaded');
            }
          }}
          onPlaying={() => {
            setPlaying(true);
            restartStallTimer();
            if (fadeTimer.current === null) {
              const lastDelay = Math.max(0, letters - 1) * LETTER_DELAY_MS;
              fadeTimer.current = setTimeout(() => setTitleFading(true), lastDelay + TITLE_HOLD_MS);
            }
          }}
          onTimeUpdate={(event) => {
            const position = event.currentTarget.currentTime;
            if (position > lastPosition.current) {
              lastPosition.current = position;
              restartStallTimer();
            }
          }}
          onEnded={() => {
            if (!recorded.current.completed) {
              recorded.current.completed = true;
              record('onboarding_story_video_completed');
            }
            setReady(true);
          }}
          onError={() => {
            setFailed(true);
            setReady(true);
          }}
        />
      )}
      {failed && <div className="welcome-story__poster" data-testid="welcome-poster" />}
      <div
        className="welcome-story__scrim"
        data-visible={playing || ready}
        data-deep={ready}
        aria-hidden="true"
      />
      {playing && (
        <h1 ref={titleBox} className="welcome-story__title" data-fading={titleFading}>
          {lines.map((line, lineIndex) => (
            <span className="welcome-story__line" key={lineIndex}>
              {Array.from(line).map((letter) => {
                const delay = index * LETTER_DELAY_MS;
                index += 1;
                return (
                  <span
                    key={index}
                    className="welcome-story__letter"
                    style={{ animationDelay: `${delay}ms` }}
                  >
                    {letter}
                  </span>
                );
              })}
            </span>
          ))}
        </h1>
      )}
      {ready && (
        <button ref={button} type="button" className="onboarding-button" onClick={onSayHello}>
          {LL.onboarding.letsGetStarted()}
        </button>
      )}
    </section>
  );
}
