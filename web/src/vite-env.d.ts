/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_API_BASE_URL?: string;
  readonly VITE_BUILD_CHANNEL?: string;
  // The diagnostics intake; empty: chosen from the back end's address.
  readonly VITE_DIAGNOSTICS_BASE_URL?: string;
  // The assistant's device relay; when empty, the staging relay.
  readonly VITE_DEVICE_RELAY_URL?: string;
  readonly VITE_DEVICE_RELAY_STAGING_URL?: string;
  // Standard Base64 of the DER public key a plain (ws) loopback relay proves itself with.
  readonly VITE_DEVICE_RELAY_PROOF_KEY?: string;
  // No analytics key lives in the repository: without one, analytics is not started.
  readonly VITE_AMPLITUDE_API_KEY?: string;
  // Set by vite.config.ts: 12 hex digits of the commit, "-", the build's UTC time.
  readonly VITE_BUILD_ID?: string;
  // The identity service and the Google client of the native sign-in.
  readonly VITE_FIREBASE_API_KEY?: string;
  readonly VITE_FIREBASE_APP_ID?: string;
  readonly VITE_FIREBASE_AUTH_DOMAIN?: string;
  readonly VITE_FIREBASE_PROJECT_ID?: string;
  readonly VITE_FIREBASE_STORAGE_BUCKET?: string;
  readonly VITE_FIREBASE_AUTH_EMULATOR_URL?: string;
  readonly VITE_GOOGLE_OAUTH_CLIENT_ID?: string;
  readonly VITE_GOOGLE_OAUTH_CLIENT_SECRET?: string;
  // Where the settings screens send the user (deployment settings; see settings/links.ts).
  readonly VITE_SUPPORT_EMAIL?: string;
  readonly VITE_COMMUNITY_INVITE_URL?: string;
  readonly VITE_CAMPAIGN_PAGE_URL?: string;
  readonly VITE_DELETION_SURVEY_URL?: string;
  readonly VITE_COMPANION_APP_URL?: string;
  readonly VITE_PRODUCT_WEBSITE_URL?: string;
  readonly VITE_CONNECTOR_HOSTS?: string;
  // "ON" turns on reminder sync in the main window (a build for the local services does).
  readonly VITE_REMINDERS_ENABLED?: string;
}
