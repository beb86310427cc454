// A switch for the end-to-end tests: a development build's native side, when told to, loads the
// pet page with this flag, and the page then stays as a page that never came up would (it draws
// nothing and reports nothing), so the main window's bootstrap recovery can be seen bringing it
// back. The flag leaves the address at once, so the page's reload comes up as usual.
import { buildSettings } from '../../frame/api/buildSettings';

export const STALL_FIRST_LOAD_FLAG = 'stall-first-load';
// The only build whose native side passes the flag.
const STALLING_CHANNEL = 'dev';

export interface PageAddress {
  readonly location: Pick<Location, 'pathname' | 'search' | 'hash'>;
  readonly history: Pick<History, 'state' | 'replaceState'>;
}

// Whether this load holds back; the flag is taken out of the address either way. The query's
// other items stay exactly as written ("?pet", not "?pet=").
export function takeFirstLoadStall(page: PageAddress, channel: string): boolean {
  const { pathname, search, hash } = page.location;
  const items = search.replace(/^\?/, '').split('&');
  const kept = items.filter((item) => item.split('=')[0] !== STALL_FIRST_LOAD_FLAG);
  if (kept.length === items.length) {
    return false;
  }
  const query = kept.filter((item) => item !== '').join('&');
  const address = `${pathname}${query === '' ? '' : `?${query}`}${hash}`;
  page.history.replaceState(page.history.state, '', address);
  return channel === STALLING_CHANNEL;
}

let decided: boolean | null = null;

// Decided once per page: the address no longer carries the flag after the first look.
export function firstLoadStalled(): boolean {
  if (decided === null) {
    decided = takeFirstLoadStall(window, buildSettings().channel);
    if (decided) {
      console.warn('[pet] this page load is held back by the stall test switch');
    }
  }
  return decided;
}
