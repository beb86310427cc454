// What an answer's file cards do: fetch a file with its checks, save it through the desktop's
// save panel, prefetch a report and open it in the report window.
import {
  type AssistantFile,
  fetchAssistantFile,
  type FileFetchDeps,
  saveAssistantBytes,
  type SaveDeps,
  type SaveOutcome,
} from '../api';
import { type CachedReport, ReportCache, reportKey } from './reportCache';
import { reportFileName, summarizeReport } from './reportSummary';

export type ReportPreview = Omit<CachedReport, 'key'>;

export interface FileActionDeps {
  fetchDeps: FileFetchDeps;
  saveDeps: SaveDeps;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  reports: ReportCache;
  fetch?: typeof fetchAssistantFile;
}

const isHtml = (file: Pick<AssistantFile, 'mediaType' | 'displayName'>) =>
  file.mediaType.startsWith('text/html') || /\.html?$/i.test(file.displayName);

export function createFileActions(deps: FileActionDeps) {
  const fetchFile = deps.fetch ?? fetchAssistantFile;
  return {
    async download(path: string): Promise<SaveOutcome> {
      const file = await fetchFile(path, deps.fetchDeps);
      return saveAssistantBytes(file.displayName, file.bytes, file.mediaType, deps.saveDeps);
    },

    // The report behind a link, from the account's cache or fetched now; null when the file is
    // no report. A failure is logged and answers null.
    async prefetchReport(path: string): Promise<ReportPreview | null> {
      const account = deps.fetchDeps.account();
      if (account === null) {
        return null;
      }
      const key = reportKey(account, path);
      const cached = await deps.reports.get(key);
      if (cached !== null) {
        const { key: _key, ...preview } = cached;
        return preview;
      }
      try {
        const file = await fetchFile(path, deps.fetchDeps);
        if (!isHtml(file)) {
          return null;
        }
        const html = new TextDecoder().decode(file.bytes);
        const preview: ReportPreview = { ...summarizeReport(html, file.displayName), html, displayName: file.displayName };
        await deps.reports.put({ key, ...preview });
        return preview;
      } catch (error) {
        console.warn('[report] prefetch failed', path, error instanceof Error ? error.message : String(error));
        return null;
      }
    },

    async openReport(path: string, report: ReportPreview): Promise<boolean> {
      const accountId = deps.fetchDeps.account();
      if (accountId === null) {
        return false;
      }
      try {
        await deps.invoke('open_report_window', {
          payload: { title: report.title, fileName: reportFileName(report.displayName), html: report.html, sourcePath: path, accountId },
        });
        return true;
      } catch (error) {
        console.error('[report] open failed', path, error);
        return false;
      }
    },
  };
}

export type FileActions = ReturnType<typeof createFileActions>;
