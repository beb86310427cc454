import { isIP } from 'node:net';

/**
 * The address to listen on for a --host value, or an error when the host is not
 * a loopback address: the service holds account data and test controls, so it
 * must never be reachable from another machine.
 * @param {string} host
 * @returns {string}
 */
export function loopbackAddress(host) {
  const value = host.trim();
  if (value.toLowerCase() === 'localhost') return '127.0.0.1';
  const address = value.replace(/^\[(.*)\]$/, '$1');
  const family = isIP(address);
  if (family === 4 && address.split('.')[0] === '127') return address;
  // The URL parser writes IPv6 addresses in their shortest form, so every
  // spelling of the loopback address comes out as [::1].
  if (family === 6 && new URL(`http://[${address}]/`).hostname === '[::1]') return '::1';
  throw new Error(
    `refusing to listen on "${host}": only loopback addresses (127.0.0.1, ::1, localhost) are allowed`,
  );
}
