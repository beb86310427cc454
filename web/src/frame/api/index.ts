// The back-end client every feature request goes through.
export { apiFetch, type ApiFetchOptions } from './apiFetch';
export { authorizedFetch, type SendWithToken } from './authorizedFetch';
export {
  apiBaseUrl,
  BackendAddressError,
  backendOnLoopback,
  onLoopback,
  LOCAL_DEVELOPMENT_BASE_URL,
} from './baseUrl';
export { type BuildSettings, buildSettings } from './buildSettings';
export {
  addCapability,
  appendCapability,
  CAPABILITIES_HEADER,
  CLIENT_CAPABILITIES,
} from './capabilities';
export {
  createClientMetaHeaders,
  getClientMetaHeaders,
  type HeaderMap,
  platformOf,
} from './clientMetaHeaders';
export {
  type ConditionalFetchRequest,
  type ConditionalFetchResult,
  type DocumentBody,
  type DocumentCheck,
  fetchConditionalDocument,
  type RejectionReason,
} from './conditionalFetch';
export { ApiRequestError, AuthError, type AuthErrorCode, TokenRejectedError } from './errors';
export {
  getFirebaseIdToken,
  getFirebaseIdTokenForUid,
  type IdentityProvider,
  setIdentityProvider,
  signOutFirebase,
  signOutFirebaseIfUid,
} from './identity';
export { languageHeaders } from './languageHeaders';
export { readErrorMessage } from './readErrorMessage';
export {
  DEFAULT_REQUEST_TIMEOUT_MS,
  DOCUMENT_REQUEST_TIMEOUT_MS,
  PET_LIST_REQUEST_TIMEOUT_MS,
  type RequestDeadline,
  startRequestDeadline,
} from './requestDeadline';
export { accountTokenSource, sessionTokenSource, type TokenSource } from './tokenSources';
