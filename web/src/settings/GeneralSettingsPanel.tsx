// The General tab: campaign, launch at startup, language, feedback, community, display size,
// account, the practice reminder and the phone app.
import { useRef, useState } from 'react';

import type { LocaleCode } from '../frame/i18n';
import { useLocale } from '../frame/i18n';
import type { ShellSheetProps } from '../main/sheets';
import AccountCard from './AccountCard';
import CampaignBanner from './CampaignBanner';
import CompanionAppCard from './CompanionAppCard';
import { sendFeedback } from './feedbackMail';
import LanguagePicker from './LanguagePicker';
import ReminderPracticeCard from './ReminderPracticeCard';
import { settingsLinks } from './links';

export const DISPLAY_SIZE_MIN = 25;
export const DISPLAY_SIZE_MAX = 180;

// The display size in whole percent, and how far along its track it sits (0 to 100 %).
export function displaySize(petScale: number): { percent: number; fill: number } {
  const percent = Math.round(petScale * 100);
  const fill = ((percent - DISPLAY_SIZE_MIN) / (DISPLAY_SIZE_MAX - DISPLAY_SIZE_MIN)) * 100;
  return { percent, fill: Math.max(0, Math.min(100, fill)) };
}

export default function GeneralSettingsPanel(props: ShellSheetProps) {
  const { LL } = useLocale();
  const texts = LL.app.general;
  const links = settingsLinks();
  const { view, controls, track } = props;
  // The value the user moved to, until the stored scale catches up: each step is answered by the
  // native side, and a step taken before the last answer must start from where the user is.
  const [draftScale, setDraftScale] = useState<number | null>(null);
  const lastStep = useRef(0);
  const size = displaySize(draftScale ?? view.petScale);
  const uid = props.session?.uid ?? null;

  return (
    <div className="settings-panel">
      <CampaignBanner
        defaultCampaignPage={links.defaultCampaignPage}
        openLink={(url) => void props.openExternalLink(url)}
        track={track}
      />
      <div className="settings-card">
        <div className="settings-row">
          <span id="settings-launch-label" className="settings-row__label">
            {texts.launchAtStartup()}
          </span>
          <button
            type="button"
            role="switch"
            className="settings-switch"
            aria-labelledby="settings-launch-label"
            aria-checked={view.launchAtStartup}
            disabled={props.launchAtStartupPending}
            onClick={() => void controls.setLaunchAtStartup(!view.launchAtStartup)}
          />
        </div>
        <LanguagePicker
          locale={view.locale}
          save={(locale: LocaleCode) => controls.setLocale(locale)}
        />
        <div className="settings-row">
          <div className="settings-row__text">
            <span className="settings-row__label">{texts.feedbackTitle()}</span>
            <span className="settings-row__hint">{texts.feedbackBody()}</span>
          </div>
          <button
            type="button"
            className="settings-icon-button"
            aria-label={texts.feedbackTitle()}
            title={texts.feedbackTitle()}
            onClick={() =>
              void sendFeedback(links.supportEmail, uid, {
                title: texts.mailUnavailableTitle(),
                message: texts.mailUnavailable({ email: links.supportEmail }),
              })
            }
          >
            <span aria-hidden="true">✉</span>
          </button>
        </div>
        <div className="settings-row">
          <span className="settings-row__label">{texts.community()}</span>
          <button
            type="button"
            className="settings-icon-button"
            aria-label={texts.community()}
            title={texts.community()}
            onClick={() => {
              track('setting_referral_click', { destination: 'discord' });
              void props.openExternalLink(links.communityInvite);
            }}
          >
            <span aria-hidden="true">↗</span>
          </button>
        </div>
        <div className="settings-row settings-row--stacked">
          <label htmlFor="settings-display-size" className="settings-row__label">
            {texts.displaySize({ size: size.percent })}
          </label>
          <input
            id="settings-display-size"
            className="settings-range"
            type="range"
            min={DISPLAY_SIZE_MIN}
            max={DISPLAY_SIZE_MAX}
            step={5}
            value={size.percent}
            style={{ ['--fill' as string]: `${size.fill}%` }}
            // A failure shows the stored scale again and is left to the page's report of
            // unhandled rejections.
            onChange={(event) => {
              const scale = Number(event.target.value) / 100;
              const step = ++lastStep.current;
              const settled = () => {
                if (lastStep.current === step) {
                  setDraftScale(null);
                }
              };
              setDraftScale(scale);
              controls.setPetScale(scale).then(settled, (error: unknown) => {
                settled();
                throw error;
              });
            }}
          />
        </div>
      </div>
      <AccountCard
        session={props.session}
        authError={props.authError}
        onSignIn={props.onSignIn}
        onSignOut={() => void props.onSignOut()}
        onDelete={props.onDeleteAccount}
      />
      {props.reminderPractice != null && <ReminderPracticeCard practice={props.reminderPractice} />}
      <CompanionAppCard appUrl={links.companionApp} track={track} />
    </div>
  );
}
