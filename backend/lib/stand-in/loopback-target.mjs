/**
 * Where the stand-in providers may send the browser back to: the native
 * side's loopback listener, http://127.0.0.1:<port>/…, and nowhere else, so
 * the pages cannot be used to bounce a browser (and a credential) elsewhere.
 */

const LOOPBACK_PREFIX = 'http://127.0.0.1:';

/**
 * The redirect URI as a URL when it names the loopback listener, else undefined.
 * The text itself must begin with the prefix: the URL parser would otherwise
 * turn other spellings of other hosts into 127.0.0.1.
 * @param {string} text
 * @returns {URL | undefined}
 */
export function loopbackRedirect(text) {
  if (!text.startsWith(LOOPBACK_PREFIX)) return undefined;
  let url;
  try {
    url = new URL(text);
  } catch {
    return undefined;
  }
  const plain = url.protocol === 'http:' && url.hostname === '127.0.0.1' && url.port !== ''
    && url.username === '' && url.password === '' && url.hash === '';
  return plain ? url : undefined;
}

/**
 * The listener's callback URL for a `loopback_port` query value, or undefined
 * when the value is not a port number.
 * @param {unknown} port
 * @param {string} path
 */
export function loopbackCallback(port, path) {
  if (typeof port !== 'string' || !/^[1-9]\d{0,4}$/.test(port) || Number(port) > 65535) return undefined;
  return new URL(`${LOOPBACK_PREFIX}${port}${path}`);
}
