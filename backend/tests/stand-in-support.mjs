/** The targets of a page's links, as a browser reads them (entities decoded). @param {string} html */
export function linksOf(html) {
  return [...html.matchAll(/<a\b[^>]*\shref="([^"]*)"/g)].map(([, href]) => decodeEntities(href));
}

/** @param {string} text */
function decodeEntities(text) {
  const named = /** @type {Record<string, string>} */ ({ amp: '&', lt: '<', gt: '>', quot: '"' });
  return text.replace(/&(amp|lt|gt|quot|#(\d+));/g, (_, name, code) => (code ? String.fromCodePoint(Number(code)) : named[name]));
}
