// The campaign banner at the top of the general settings.
import { useEffect, useState } from 'react';

import { packagedMediaUrl } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { campaignTarget, loadCampaignBanner, type ShownBanner } from './campaignBanner';

export interface CampaignBannerProps {
  defaultCampaignPage: string;
  openLink(url: string): void;
  track(name: string, properties?: Record<string, unknown>): void;
}

// Two of the companions wave from the built-in banner.
const BUILT_IN_PICTURES = [
  'onboarding/companions/abe495c2-2a5f-4528-a2ef-6a1d7e242650.svg',
  'onboarding/companions/0440456d-7e77-4441-8afb-9d45a9bcc141.svg',
];

export default function CampaignBanner({ defaultCampaignPage, openLink, track }: CampaignBannerProps) {
  const { LL } = useLocale();
  const texts = LL.app.general;
  const [shown, setShown] = useState<ShownBanner>({ kind: 'unknown' });
  const [pictureUrl, setPictureUrl] = useState<string | null>(null);

  useEffect(() => {
    const abort = new AbortController();
    void loadCampaignBanner(setShown, abort.signal);
    return () => abort.abort();
  }, []);

  // The picture as a local object address, released when it changes or the tab closes.
  useEffect(() => {
    if (shown.kind !== 'server') {
      setPictureUrl(null);
      return undefined;
    }
    const url = URL.createObjectURL(shown.picture);
    setPictureUrl(url);
    return () => URL.revokeObjectURL(url);
  }, [shown]);

  if (shown.kind === 'unknown') {
    return <div className="settings-banner settings-banner--placeholder" aria-hidden="true" />;
  }
  if (shown.kind === 'server' && pictureUrl !== null) {
    const target = shown.targetUrl;
    return (
      <button
        type="button"
        className="settings-banner settings-banner--server"
        aria-label={texts.openCampaign()}
        onClick={() => {
          track('campaign_system_click');
          openLink(campaignTarget(target));
        }}
      >
        {/* A picture that does not decode gives way to the built-in banner. */}
        <img src={pictureUrl} alt="" onError={() => setShown({ kind: 'builtin' })} />
      </button>
    );
  }
  return (
    <button
      type="button"
      className="settings-banner settings-banner--builtin"
      aria-label={texts.campaignLabel()}
      onClick={() => {
        track('campaign_system_click');
        openLink(defaultCampaignPage);
      }}
    >
      <span className="settings-banner__text">
        {texts.campaignWin()} <strong>{texts.campaignSpot()}</strong>
      </span>
      <span className="settings-banner__pictures" aria-hidden="true">
        {BUILT_IN_PICTURES.map((path) => (
          <img key={path} src={packagedMediaUrl(path)} alt="" />
        ))}
      </span>
    </button>
  );
}
