// The card's typeface, from the packaged media. Until the packaged media carry it, the face
// fails to load and the card falls back to the system's sans-serif.
import { packagedMediaUrl } from '../../frame/bridge';

export const CARD_FONT_FAMILY = 'Google Sans Flex Reminder';
export const CARD_FONT_PATH = 'assets/fonts/google-sans-flex-ask-variable.woff2';

let installed = false;

// Once per page; engines without the font loading interface keep the fallback.
export function installCardFont(): void {
  if (installed || typeof FontFace === 'undefined' || globalThis.document?.fonts === undefined) {
    return;
  }
  installed = true;
  const face = new FontFace(CARD_FONT_FAMILY, `url("${packagedMediaUrl(CARD_FONT_PATH)}")`, {
    weight: '100 1000',
    display: 'swap',
  });
  document.fonts.add(face);
  face.load().catch(() => {
    // Missing from the packaged media: the fallback stays.
  });
}
