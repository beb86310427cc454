// Draws the companions' artwork and the adoption scene as small flat SVG files
// into the packaged media folder. Run it again after changing a look:
//   node backend/scripts/draw-companions.mjs
import { mkdir, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ADDED_COMPANIONS, COMPANIONS, companionArtworkPath, SCENE_ARTWORK_PATH } from '../lib/adoption/companions.mjs';
import { layerArtworkPath, SCENE_LAYERS, slotRect } from '../lib/adoption/scene-layers.mjs';

const MEDIA_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'resources', 'frontend-assets');
// The added companions are not packaged with the application: this service serves their media.
const SERVICE_MEDIA_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '..', 'assets', 'media', 'companions');
const INK = '#3b2f2a';

/**
 * How each companion looks, by name: fur, second colour, belly, eyes, ears and
 * the markings drawn over the fur.
 * @type {Record<string, {fur: string, mark?: string, belly?: string, eyes?: string, ears: 'point' | 'tall' | 'flop' | 'fold' | 'wide', marks: string[], face?: 'flat' | 'round'}>}
 */
const LOOKS = {
  Papi: { fur: '#f6ede2', mark: '#b5562b', ears: 'flop', marks: ['earColour', 'eyePatch', 'crownSpot'] },
  Bean: { fur: '#e9b97a', belly: '#f7dfb8', ears: 'tall', marks: ['muzzleLight'] },
  Mochi: { fur: '#f6efe4', mark: '#8a6e5a', eyes: '#5b9bd5', ears: 'point', marks: ['mask', 'pointEars', 'pointTail'] },
  Maple: { fur: '#e3a24a', mark: '#c9832e', belly: '#f3c983', ears: 'flop', marks: ['earColour'] },
  Biscuit: { fur: '#e8a65c', mark: '#c27433', belly: '#f6d6a8', eyes: '#c8792a', ears: 'point', face: 'flat', marks: ['stripes'] },
  Pepper: { fur: '#7a6a5c', mark: '#4a3d33', belly: '#f4eee6', eyes: '#b5782c', ears: 'point', marks: ['stripes', 'tufts'] },
  Finn: { fur: '#cfc6be', belly: '#ece6df', eyes: '#d08a2e', ears: 'point', face: 'round', marks: ['ruff'] },
  Poppy: { fur: '#e08a3c', belly: '#fdf7ef', ears: 'tall', marks: ['blaze', 'muzzleLight'] },
  Teddy: { fur: '#2e2a2a', mark: '#b9652e', belly: '#fbf8f2', ears: 'flop', marks: ['blaze', 'brows', 'cheeks'] },
  Skye: { fur: '#8c9aa8', belly: '#a9b5c0', eyes: '#4f8fcf', ears: 'point', marks: [] },
  Sunny: { fur: '#fbfaf6', belly: '#ffffff', ears: 'tall', marks: ['ruff', 'tongue'] },
  Milo: { fur: '#7b4b2a', belly: '#8d5c38', ears: 'flop', marks: ['tongue'] },
  Ivy: { fur: '#2b2830', eyes: '#e2b33c', ears: 'point', marks: [] },
  Miso: { fur: '#c9cdd2', mark: '#868c94', belly: '#e4e7ea', eyes: '#c9842f', ears: 'point', face: 'round', marks: ['stripes'] },
  Noodle: { fur: '#f1d6b4', mark: '#e2bb8c', ears: 'flop', marks: ['curls', 'earColour'] },
  Sandra: { fur: '#d9a05b', mark: '#6b4424', belly: '#f0d2a6', eyes: '#d4a017', ears: 'point', marks: ['spots'] },
  Clover: { fur: '#262427', belly: '#fbf8f2', ears: 'fold', marks: ['blaze', 'muzzleLight'] },
  Cosmo: { fur: '#b7a89a', belly: '#d6cabe', eyes: '#e0b23c', ears: 'wide', marks: [] },
  Honey: { fur: '#e2b86a', belly: '#f3dcaa', eyes: '#c77b2f', ears: 'point', face: 'round', marks: [] },
  Bagel: { fur: '#fdfcf8', mark: '#ebe5d9', belly: '#f1ede4', ears: 'tall', marks: ['curls', 'muzzleLight'] },
  Pip: { fur: '#e9dcc9', mark: '#9c7b5b', belly: '#f7efe3', eyes: '#6aa84f', ears: 'fold', face: 'round', marks: ['stripes'] },
};

/** Darker shade of a #rrggbb colour for outlines and inner ears. @param {string} hex @param {number} by */
function shade(hex, by) {
  const channel = (i) => Math.max(0, Math.min(255, Math.round(parseInt(hex.slice(i, i + 2), 16) * (1 - by))));
  return `#${[1, 3, 5].map((i) => channel(i).toString(16).padStart(2, '0')).join('')}`;
}

/** @param {(typeof COMPANIONS)[number]} companion */
function drawCompanion(companion) {
  return svg(200, 240, `${companion.name} the ${companion.breed}`, companionParts(companion));
}

/** The companion's drawing on its 200 × 240 box. @param {(typeof COMPANIONS)[number]} companion */
function companionParts(companion) {
  const look = LOOKS[companion.name];
  if (look === undefined) throw new Error(`no look for ${companion.name}`);
  const cat = companion.species === 'cat';
  const line = shade(look.fur, 0.35);
  const belly = look.belly ?? look.fur;
  const mark = look.mark ?? shade(look.fur, 0.3);
  const has = (name) => look.marks.includes(name);
  const parts = [];
  parts.push(`<ellipse cx="100" cy="230" rx="58" ry="7" fill="${INK}" opacity=".12"/>`);
  // Tail first, so the body covers its root.
  const tail = cat ? 'M132 205C176 206 182 160 160 138' : 'M134 196C160 192 168 170 162 152';
  parts.push(`<path d="${tail}" fill="none" stroke="${line}" stroke-width="${cat ? 16 : 18}" stroke-linecap="round"/>`);
  parts.push(`<path d="${tail}" fill="none" stroke="${has('pointTail') ? mark : look.fur}" stroke-width="${cat ? 12 : 14}" stroke-linecap="round"/>`);
  parts.push(`<ellipse cx="100" cy="172" rx="${cat ? 44 : 46}" ry="52" fill="${look.fur}" stroke="${line}" stroke-width="2"/>`);
  if (belly !== look.fur || has('blaze')) parts.push(`<ellipse cx="100" cy="182" rx="24" ry="36" fill="${belly}"/>`);
  if (has('stripes')) {
    for (const y of [150, 168, 186]) parts.push(`<path d="M60 ${y}q8 -4 14 2M140 ${y}q-8 -4 -14 2" stroke="${mark}" stroke-width="5" fill="none" stroke-linecap="round"/>`);
  }
  if (has('spots')) {
    for (const [x, y] of [[68, 150], [130, 158], [74, 190], [128, 196], [112, 140]]) {
      parts.push(`<circle cx="${x}" cy="${y}" r="6" fill="none" stroke="${mark}" stroke-width="3"/>`);
    }
  }
  for (const x of [84, 116]) parts.push(`<ellipse cx="${x}" cy="221" rx="14" ry="9" fill="${has('blaze') || cat ? belly : look.fur}" stroke="${line}" stroke-width="2"/>`);
  parts.push(ears(look, cat, line, mark));
  const headRx = look.face === 'flat' ? 56 : look.face === 'round' ? 54 : cat ? 50 : 48;
  parts.push(`<ellipse cx="100" cy="80" rx="${headRx}" ry="${cat ? 44 : 46}" fill="${look.fur}" stroke="${line}" stroke-width="2"/>`);
  if (has('ruff')) parts.push(`<path d="M${100 - headRx + 2} 92l-8 10 12 2-6 12 14-4 2 12 10-10M${100 + headRx - 2} 92l8 10-12 2 6 12-14-4-2 12-10-10" fill="${look.fur}" stroke="${line}" stroke-width="2" stroke-linejoin="round"/>`);
  if (has('curls')) {
    for (const x of [76, 90, 104, 118]) parts.push(`<circle cx="${x + 3}" cy="42" r="9" fill="${mark}"/>`);
  }
  if (has('mask')) parts.push(`<ellipse cx="100" cy="86" rx="30" ry="24" fill="${mark}" opacity=".8"/>`);
  if (has('stripes')) parts.push(`<path d="M92 44v14M100 40v16M108 44v14" stroke="${mark}" stroke-width="4" stroke-linecap="round"/>`);
  if (has('crownSpot')) parts.push(`<circle cx="100" cy="46" r="7" fill="${mark}"/>`);
  if (has('eyePatch')) parts.push(`<ellipse cx="78" cy="72" rx="16" ry="14" fill="${mark}"/>`);
  if (has('blaze')) parts.push(`<path d="M94 40h12l6 50h-24z" fill="${belly}"/>`);
  if (has('brows')) parts.push(`<circle cx="82" cy="62" r="4" fill="${mark}"/><circle cx="118" cy="62" r="4" fill="${mark}"/>`);
  if (has('cheeks')) parts.push(`<circle cx="76" cy="100" r="9" fill="${mark}"/><circle cx="124" cy="100" r="9" fill="${mark}"/>`);
  if (!cat) parts.push(`<ellipse cx="100" cy="102" rx="24" ry="17" fill="${has('muzzleLight') || has('blaze') ? belly : shade(look.fur, -0.15)}"/>`);
  // Eyes: cats get coloured irises with slit pupils, dogs round dark eyes.
  for (const x of [80, 120]) {
    if (cat) {
      parts.push(`<ellipse cx="${x}" cy="78" rx="8" ry="10" fill="${look.eyes ?? '#d9a13c'}"/><ellipse cx="${x}" cy="78" rx="3" ry="8" fill="${INK}"/>`);
    } else {
      parts.push(`<circle cx="${x}" cy="76" r="7" fill="${INK}"/>`);
    }
    parts.push(`<circle cx="${x + 2}" cy="74" r="2.2" fill="#fff"/>`);
  }
  if (cat) {
    parts.push(`<path d="M95 92h10l-5 6z" fill="#e58f9a"/><path d="M100 98q-4 7-10 3M100 98q4 7 10 3" stroke="${INK}" stroke-width="2" fill="none" stroke-linecap="round"/>`);
    parts.push(`<path d="M62 92l-22-4M62 98l-22 4M138 92l22-4M138 98l22 4" stroke="${line}" stroke-width="1.5" stroke-linecap="round"/>`);
  } else {
    parts.push(`<ellipse cx="100" cy="94" rx="9" ry="6.5" fill="${INK}"/><path d="M100 100v6M100 106q-6 6-12 2M100 106q6 6 12 2" stroke="${INK}" stroke-width="2" fill="none" stroke-linecap="round"/>`);
    if (has('tongue')) parts.push(`<path d="M95 110h10v6a5 5 0 0 1-10 0z" fill="#e77d8a"/>`);
  }
  parts.push(`<circle cx="70" cy="94" r="5" fill="#f29fa8" opacity=".45"/><circle cx="130" cy="94" r="5" fill="#f29fa8" opacity=".45"/>`);
  return parts.join('');
}

// Each layer breathes slowly and blinks now and then, a little out of step with the others.
const LAYER_STYLE =
  '<style>.breathe{transform-box:fill-box;transform-origin:50% 100%;animation:breathe 3.6s ease-in-out infinite}' +
  '@keyframes breathe{50%{transform:scale(1.025,.97)}}' +
  '.blink{transform-box:fill-box;transform-origin:50% 50%;animation:blink 5.2s infinite}' +
  '@keyframes blink{0%,94%,100%{transform:scaleY(1)}96%{transform:scaleY(.1)}}</style>';

/** An animated layer on the whole scene canvas: its slots' companions, each in its hotspot. @param {{id: string, slots: number[]}} layer */
function drawLayer(layer, index) {
  const parts = [LAYER_STYLE];
  for (const slot of layer.slots) {
    const rect = slotRect(slot);
    const companion = COMPANIONS.find((candidate) => candidate.sceneSlot === slot);
    // Scaled to fit the hotspot, standing on its bottom edge.
    const scale = Math.min(rect.width / 200, rect.height / 240);
    const x = rect.x + (rect.width - 200 * scale) / 2;
    const y = rect.y + rect.height - 240 * scale;
    const delay = `style="animation-delay:-${((index * 0.7) % 3.6).toFixed(1)}s"`;
    const body =
      companion === undefined
        ? // A slot without a built-in companion keeps a cushion ready.
          '<ellipse cx="100" cy="215" rx="80" ry="22" fill="#e9a6b4"/><ellipse cx="100" cy="208" rx="62" ry="14" fill="#f5c6cf"/>'
        : companionParts(companion).replace(/<(?:circle|ellipse) cx="\d+" cy="7[468]"[^>]*\/>/g, (eye) => `<g class="blink">${eye}</g>`);
    parts.push(`<g transform="translate(${x.toFixed(1)} ${y.toFixed(1)}) scale(${scale.toFixed(4)})"><g class="breathe" ${delay}>${body}</g></g>`);
  }
  return svg(1280, 832, '', parts.join(''));
}

/** @param {(typeof LOOKS)[string]} look @param {boolean} cat @param {string} line @param {string} mark */
function ears(look, cat, line, mark) {
  const outer = look.marks.includes('pointEars') || look.marks.includes('earColour') ? mark : look.fur;
  const inner = '#f2b6ae';
  switch (look.ears) {
    case 'point': {
      const tufts = look.marks.includes('tufts') ? `<path d="M58 22l-4-10M142 22l4-10" stroke="${line}" stroke-width="3" stroke-linecap="round"/>` : '';
      return `<path d="M54 66L58 20 94 44zM146 66L142 20 106 44z" fill="${outer}" stroke="${line}" stroke-width="2" stroke-linejoin="round"/><path d="M62 56l2-24 18 14zM138 56l-2-24-18 14z" fill="${inner}"/>${tufts}`;
    }
    case 'wide':
      return `<path d="M58 70L34 18 90 42zM142 70L166 18 110 42z" fill="${outer}" stroke="${line}" stroke-width="2" stroke-linejoin="round"/><path d="M62 58l-14-28 30 16zM138 58l14-28-30 16z" fill="${inner}"/>`;
    case 'tall':
      return `<path d="M60 64L50 8 92 42zM140 64L150 8 108 42z" fill="${outer}" stroke="${line}" stroke-width="2" stroke-linejoin="round"/><path d="M64 52l-6-32 22 20zM136 52l6-32-22 20z" fill="${inner}"/>`;
    case 'fold':
      return `<path d="M58 60L66 22 92 42zM142 60L134 22 108 42z" fill="${outer}" stroke="${line}" stroke-width="2" stroke-linejoin="round"/><path d="M66 22l-8 18h14zM134 22l8 18h-14z" fill="${shade(outer, 0.2)}"/>`;
    default:
      return `<ellipse cx="54" cy="92" rx="16" ry="34" transform="rotate(18 54 92)" fill="${outer}" stroke="${line}" stroke-width="2"/><ellipse cx="146" cy="92" rx="16" ry="34" transform="rotate(-18 146 92)" fill="${outer}" stroke="${line}" stroke-width="2"/>`;
  }
}

/** A cosy room on the 1280 × 832 scene canvas: window, shelves, cat tree, sofa and rug. */
function drawScene() {
  const parts = [
    '<defs><linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f7e8d6"/><stop offset="1" stop-color="#f1dcc4"/></linearGradient>',
    '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#bfe0ef"/><stop offset="1" stop-color="#eaf5f2"/></linearGradient></defs>',
    '<rect width="1280" height="832" fill="url(#wall)"/>',
    '<rect y="600" width="1280" height="232" fill="#d8b48c"/><path d="M0 600h1280" stroke="#c29a70" stroke-width="6"/>',
    '<path d="M0 660h1280M0 730h1280M0 800h1280" stroke="#c9a57c" stroke-width="2"/>',
    // Window with a sill.
    '<rect x="150" y="90" width="300" height="260" rx="14" fill="#fffaf2"/><rect x="166" y="106" width="268" height="228" rx="8" fill="url(#sky)"/>',
    '<path d="M300 106v228M166 220h268" stroke="#fffaf2" stroke-width="10"/><circle cx="380" cy="150" r="22" fill="#fbe3a1"/>',
    '<path d="M166 300q60-40 120-10t148-20v64H166z" fill="#a9d3a0"/><rect x="136" y="344" width="328" height="18" rx="6" fill="#e9cfae"/>',
    // Shelves on the right wall.
    '<rect x="730" y="236" width="190" height="14" rx="5" fill="#b98a5e"/><rect x="980" y="330" width="200" height="14" rx="5" fill="#b98a5e"/>',
    '<rect x="1000" y="292" width="22" height="38" rx="4" fill="#8fb3c9"/><rect x="1026" y="300" width="18" height="30" rx="4" fill="#e6a17f"/><rect x="1048" y="286" width="24" height="44" rx="4" fill="#b7c98f"/>',
    // Cat tree.
    '<rect x="600" y="250" width="26" height="350" fill="#c8a27a"/><rect x="548" y="240" width="130" height="22" rx="10" fill="#9c7b62"/><rect x="560" y="420" width="110" height="20" rx="10" fill="#9c7b62"/><rect x="560" y="584" width="120" height="24" rx="8" fill="#9c7b62"/>',
    '<path d="M604 300h18M604 340h18M604 380h18M604 470h18M604 510h18M604 550h18" stroke="#b08a62" stroke-width="4"/>',
    // Sofa.
    '<rect x="780" y="470" width="420" height="150" rx="40" fill="#e59f7d"/><rect x="800" y="430" width="380" height="90" rx="34" fill="#eeb291"/>',
    '<rect x="760" y="500" width="60" height="120" rx="26" fill="#d98d69"/><rect x="1160" y="500" width="60" height="120" rx="26" fill="#d98d69"/>',
    '<rect x="800" y="618" width="16" height="24" rx="4" fill="#8a6246"/><rect x="1164" y="618" width="16" height="24" rx="4" fill="#8a6246"/>',
    // Rug, basket and plant.
    '<ellipse cx="420" cy="720" rx="300" ry="70" fill="#f0c9a6"/><ellipse cx="420" cy="720" rx="250" ry="52" fill="none" stroke="#e4ad84" stroke-width="6" stroke-dasharray="18 14"/>',
    '<ellipse cx="180" cy="640" rx="90" ry="34" fill="#c48a57"/><ellipse cx="180" cy="630" rx="72" ry="22" fill="#f3e2cc"/>',
    '<rect x="40" y="520" width="60" height="80" rx="10" fill="#d77c5e"/><path d="M70 520c-30-50-40-90-10-120 10 40 14 70 10 120zM70 520c20-60 50-80 70-90-10 50-30 80-70 90zM70 520c-40-30-60-40-60-70 30 10 50 30 60 70z" fill="#7fb27a"/>',
    // Picture frames.
    '<rect x="520" y="110" width="90" height="70" rx="6" fill="#fffaf2" stroke="#c29a70" stroke-width="6"/><path d="M534 166l20-26 16 18 10-12 16 20z" fill="#a9d3a0"/>',
    '<rect x="1010" y="130" width="120" height="90" rx="6" fill="#fffaf2" stroke="#c29a70" stroke-width="6"/><circle cx="1070" cy="175" r="22" fill="#f2b6ae"/>',
  ];
  return svg(1280, 832, 'A cosy room where the companions wait', parts.join(''));
}

/** @param {number} width @param {number} height @param {string} title @param {string} body */
function svg(width, height, title, body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img"><title>${title}</title>${body}</svg>\n`;
}

await mkdir(join(MEDIA_FOLDER, 'onboarding', 'companions'), { recursive: true });
for (const companion of COMPANIONS) {
  await writeFile(join(MEDIA_FOLDER, companionArtworkPath(companion.id)), drawCompanion(companion));
}
await writeFile(join(MEDIA_FOLDER, SCENE_ARTWORK_PATH), drawScene());
await mkdir(join(MEDIA_FOLDER, 'onboarding', 'layers'), { recursive: true });
for (const [index, layer] of SCENE_LAYERS.entries()) {
  await writeFile(join(MEDIA_FOLDER, layerArtworkPath(layer.id)), drawLayer(layer, index));
}
for (const companion of ADDED_COMPANIONS) {
  await mkdir(join(SERVICE_MEDIA_FOLDER, companion.id), { recursive: true });
  await writeFile(join(SERVICE_MEDIA_FOLDER, companion.id, 'artwork.svg'), drawCompanion(companion));
}
console.log(`drew ${COMPANIONS.length + ADDED_COMPANIONS.length} companions, the scene and ${SCENE_LAYERS.length} layers`);
