// The campaign banner of the settings screen and the Gmail connector's state per account.
// Both live in memory: tests set them through the control API.

export const CAMPAIGN_PICTURE = '3f9c2a1e-7b4d-4e8a-9c21-5d6e7f8a9b0c.png';
const PICTURE_NAME = /^[a-f0-9]{8}-(?:[a-f0-9]{4}-){3}[a-f0-9]{12}\.(?:png|gif)$/;

/** @typedef {{image_url: string, target_url: string}} Banner */

/** @type {Banner} */
export const DEFAULT_BANNER = {
  image_url: `https://cdn.corvelle.app/campaign/${CAMPAIGN_PICTURE}`,
  target_url: 'https://corvelle.app/campaign',
};

/**
 * Why a banner cannot be served, or null: both addresses https, the picture named as the
 * interface expects.
 * @param {Banner} banner
 */
export function bannerProblem(banner) {
  for (const [key, value] of Object.entries(banner)) {
    if (!value.trim().toLowerCase().startsWith('https://')) return `${key} must use https`;
  }
  const path = new URL(banner.image_url.trim()).pathname;
  const name = decodeURIComponent(path.slice(path.lastIndexOf('/') + 1));
  return PICTURE_NAME.test(name) ? null : 'image_url must name a UUID .png or .gif picture';
}

export class SettingsExtras {
  /** @type {Banner | null} */
  banner = DEFAULT_BANNER;
  /** @type {Map<string, boolean>} Gmail connected, per account uid */
  gmail = new Map();

  reset() {
    this.banner = DEFAULT_BANNER;
    this.gmail.clear();
  }
}
