// The signed-in account's live catalog: loaded, cached per locale, and published only while the
// account and locale are still the current ones.
import type { TokenSource } from '../frame/api';
import type { AdoptionCatalog } from './catalog';
import { writeCachedCatalog } from './catalogCache';
import { fetchAdoptionCatalog } from './requests';

export interface AccountCatalogOptions {
  current(): { uid: string | null; locale: string };
  publish(catalog: AdoptionCatalog): void;
  tokens?: TokenSource;
}

export async function refreshAccountCatalog(
  uid: string,
  locale: string,
  options: AccountCatalogOptions,
): Promise<AdoptionCatalog> {
  console.info('[adoption] refresh-account-catalog:start', { uid, locale });
  const catalog = await fetchAdoptionCatalog({ uid, tokens: options.tokens }, locale);
  console.info('[adoption] refresh-account-catalog:done', {
    uid,
    locale,
    adopted: catalog.viewer.adoptedCompanionIds.length,
  });
  writeCachedCatalog(uid, locale, catalog);
  const now = options.current();
  if (now.uid === uid && now.locale === locale) {
    options.publish(catalog);
  }
  return catalog;
}
