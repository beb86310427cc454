// The analytics context every event carries: which build, platform and page sent it.
import { buildSettings, RELEASE_CHANNEL } from '../api/buildSettings';
import { platformOf } from '../api/clientMetaHeaders';
import type { BeforePlugin, SdkEvent } from './sdk';

export const BUILD_VERSION = '3.1.1';
export const CONTEXT_PLUGIN = 'desktop-analytics-context';
const VERSION = /^\d+\.\d+\.\d+(?:[-+][A-Za-z0-9.-]+)?$/;

export interface AnalyticsContext {
  app_version: string;
  build_id: string;
  release_channel: string;
  app_platform: string;
  app_session_id: string;
}

export interface ContextSource {
  // The page's load time; events from before it cannot know this page's context.
  pageLoadedAt: number;
  sessionId: string;
  userAgent: string;
}

export class AnalyticsContextSource {
  private reportedVersion: string | null = null;

  constructor(private readonly source: ContextSource) {}

  // Takes the application's version once it answered with one that looks like a version.
  acceptVersion(answer: unknown): void {
    if (typeof answer === 'string' && VERSION.test(answer)) {
      this.reportedVersion = answer;
    }
  }

  at(time: number): AnalyticsContext {
    const platform = platformOf(this.source.userAgent);
    const app_platform = platform === 'darwin' ? 'macos' : (platform ?? 'unknown');
    if (time < this.source.pageLoadedAt) {
      return {
        app_version: 'unknown',
        build_id: 'unknown',
        release_channel: 'unknown',
        app_platform,
        app_session_id: 'unknown',
      };
    }
    const { buildId, channel } = buildSettings();
    return {
      app_version: this.reportedVersion ?? BUILD_VERSION,
      build_id: buildId,
      release_channel: channel === '' ? RELEASE_CHANNEL : channel,
      app_platform,
      app_session_id: this.source.sessionId,
    };
  }

  // The event's own properties win over the context.
  apply(properties: Readonly<Record<string, unknown>>, time: number): Record<string, unknown> {
    return { ...this.at(time), ...properties };
  }

  plugin(now: () => number): BeforePlugin {
    return {
      name: CONTEXT_PLUGIN,
      type: 'before',
      execute: async (event: SdkEvent) => {
        const properties = this.apply(event.event_properties ?? {}, event.time ?? now());
        const version =
          typeof event.app_version === 'string' && event.app_version !== ''
            ? event.app_version
            : properties.app_version;
        if (typeof version === 'string') {
          event.app_version = version;
          properties.app_version = version;
        }
        event.event_properties = properties;
        return event;
      },
    };
  }
}
