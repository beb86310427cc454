// Addresses the settings screens send the user to. They are deployment settings, fixed when the
// interface is built; the defaults are this project's own placeholders.
import { httpsUrl } from '../frame/encoding/httpsUrl';

function setting(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

// A page the user is sent to from an offer: only an https address is taken.
function httpsSetting(value: string | undefined, fallback: string): string {
  const chosen = setting(value, fallback);
  return httpsUrl(chosen) === null ? fallback : chosen;
}

export interface SettingsLinks {
  supportEmail: string;
  communityInvite: string;
  defaultCampaignPage: string;
  deletionSurvey: string;
  // The phone companion app's page, drawn as the QR code of its card.
  companionApp: string;
  // Where an update that cannot install itself is downloaded by hand.
  productWebsite: string;
  // The connector service's connect, app and back-end hosts: the only hosts a Gmail connect
  // link may point at.
  connectorHosts: readonly string[];
}

export function settingsLinks(): SettingsLinks {
  const env = import.meta.env;
  return {
    supportEmail: setting(env.VITE_SUPPORT_EMAIL, 'support@corvelle.app'),
    communityInvite: setting(env.VITE_COMMUNITY_INVITE_URL, 'https://discord.gg/corvelle'),
    defaultCampaignPage: setting(
      env.VITE_CAMPAIGN_PAGE_URL,
      'https://corvelle.app/campaign-standalone.html',
    ),
    deletionSurvey: setting(env.VITE_DELETION_SURVEY_URL, 'https://forms.corvelle.app/leaving'),
    companionApp: setting(env.VITE_COMPANION_APP_URL, 'https://corvelle.app/corvel'),
    productWebsite: httpsSetting(env.VITE_PRODUCT_WEBSITE_URL, 'https://corvelle.app/download'),
    connectorHosts: setting(
      env.VITE_CONNECTOR_HOSTS,
      'connect.connector.corvelle.app,app.connector.corvelle.app,backend.connector.corvelle.app',
    )
      .split(',')
      .map((host) => host.trim().toLowerCase())
      .filter((host) => host !== ''),
  };
}
