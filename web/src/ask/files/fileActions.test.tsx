// @vitest-environment jsdom
// An answer's file cards: the links found in it, the report read by the parser and kept per
// account, the report window's payload, and saving through the desktop's panel.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke } from '../../frame/bridge';
import { type AssistantFile, AssistantFileError, FILE_ERRORS } from '../api';
import FileCards from '../chat/FileCards';
import { createFileActions } from './fileActions';
import { FileAccountContext, FileActionsContext } from './fileActionsContext';
import { fileLinksOf } from './fileLinks';
import { ReportCache } from './reportCache';
import { reportFileName, summarizeReport } from './reportSummary';

const SHA = 'a'.repeat(64);
const REPORT = `/api/assistant/v2/files/f-1/versions/v-1/download?sha256=${SHA}`;
const NOTES = `/api/assistant/v2/files/f-2/versions/v-1/download?sha256=${SHA}`;
const REPORT_HTML = `<!doctype html><html><head><title>Tab title</title></head><body>
<script>window.__reportRan = true</script><img src="x" onerror="window.__reportRan = true">
<h1>Quarterly   summary</h1><p>Sales went up.</p></body></html>`;

const file = (displayName: string, mediaType: string, text: string): AssistantFile => ({
  fileRef: { fileId: 'f', versionId: 'v', sha256: SHA },
  displayName,
  mediaType,
  byteLength: text.length,
  bytes: new TextEncoder().encode(text),
});

let bridge: FakeBridge;
let account: string | null;

beforeEach(() => {
  bridge = createFakeBridge({ label: 'ask' });
  account = 'uid-a';
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  delete (window as { __reportRan?: boolean }).__reportRan;
});

function actions(fetch: (path: string) => Promise<AssistantFile>, reports = new ReportCache(() => new IDBFactory())) {
  return createFileActions({
    fetchDeps: { tokens: { getIdToken: async () => 't' }, headers: async () => ({}), account: () => account },
    saveDeps: { invoke: (command, args) => invoke(command, args), desktop: true },
    invoke: (command, args) => invoke(command, args),
    reports,
    fetch: vi.fn(async (path: string) => fetch(path)),
  });
}

describe('file links and report summaries', () => {
  it('finds each download link once and nothing else', () => {
    const content = `See [the report](${REPORT}), [again](${REPORT}), [notes](${NOTES}), [a page](https://example.com) and [odd](${REPORT}&x=1).`;
    expect(fileLinksOf(content)).toEqual([
      { label: 'the report', path: REPORT },
      { label: 'notes', path: NOTES },
    ]);
  });

  it('reads the heading and summary without running anything in the report', () => {
    expect(summarizeReport(REPORT_HTML, 'fallback')).toEqual({ title: 'Quarterly summary', summary: 'Sales went up.' });
    expect(summarizeReport('<p>No heading</p>', 'fallback').title).toBe('fallback');
    expect((window as { __reportRan?: boolean }).__reportRan).toBeUndefined();
  });

  it.each([
    ['report.html', 'report.html'],
    ['Report.HTM', 'Report.html'],
    ['notes', 'notes.html'],
    ['page.html.txt', 'page.html.txt.html'],
  ])('names the report window file %s → %s', (displayName, fileName) => {
    expect(reportFileName(displayName)).toBe(fileName);
  });
});

describe('file actions', () => {
  it('prefetches a report once per account and opens it with the payload of the report window', async () => {
    const fetch = vi.fn(async () => file('q1.html', 'text/html', REPORT_HTML));
    const reports = new ReportCache(() => new IDBFactory());
    const files = actions(fetch, reports);
    const report = await files.prefetchReport(REPORT);
    expect(report).toMatchObject({ title: 'Quarterly summary', summary: 'Sales went up.', displayName: 'q1.html' });
    expect(await files.prefetchReport(REPORT)).toEqual(report);
    expect(fetch).toHaveBeenCalledTimes(1);
    // Another account fetches its own.
    account = 'uid-b';
    await files.prefetchReport(REPORT);
    expect(fetch).toHaveBeenCalledTimes(2);

    bridge.handle('open_report_window', () => null);
    expect(await files.openReport(REPORT, report!)).toBe(true);
    expect(bridge.callsTo('open_report_window')).toEqual([
      { payload: { title: 'Quarterly summary', fileName: 'q1.html', html: REPORT_HTML, sourcePath: REPORT, accountId: 'uid-b' } },
    ]);
  });

  it('is no report for another kind of file, and a failed prefetch is logged', async () => {
    expect(await actions(async () => file('notes.txt', 'text/plain', 'hi')).prefetchReport(NOTES)).toBeNull();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = actions(async () => {
      throw new AssistantFileError(FILE_ERRORS.verification);
    });
    expect(await failing.prefetchReport(REPORT)).toBeNull();
    expect(warn).toHaveBeenCalledWith('[report] prefetch failed', REPORT, FILE_ERRORS.verification);
  });

  it('saves through the save panel, "cancelled" when the panel answers null', async () => {
    const files = actions(async () => file('notes.txt', 'text/plain', 'hi'));
    bridge.handle('save_assistant_download', () => '/home/user/notes.txt');
    expect(await files.download(NOTES)).toEqual({ status: 'saved', path: '/home/user/notes.txt' });
    expect(bridge.callsTo('save_assistant_download')).toEqual([{ name: 'notes.txt', dataBase64: 'aGk=' }]);
    bridge.handle('save_assistant_download', () => null);
    expect(await files.download(NOTES)).toEqual({ status: 'cancelled' });
  });

  it('fails opening a report without a signed-in account', async () => {
    const files = actions(async () => file('q1.html', 'text/html', REPORT_HTML));
    account = null;
    expect(await files.prefetchReport(REPORT)).toBeNull();
    expect(await files.openReport(REPORT, { title: 't', summary: '', html: '', displayName: 'q1.html' })).toBe(false);
    expect(bridge.callsTo('open_report_window')).toEqual([]);
  });
});

// The cards as the Ask page shows them, for the signed-in account or none.
function cards(files: ReturnType<typeof actions>, content: string, signedIn: string | null = 'uid-a') {
  return (
    <FileActionsContext.Provider value={files}>
      <FileAccountContext.Provider value={signedIn}>
        <FileCards content={content} />
      </FileAccountContext.Provider>
    </FileActionsContext.Provider>
  );
}

describe('FileCards', () => {
  it('shows a report card that opens the report window, and a file card that saves', async () => {
    bridge.handle('open_report_window', () => null);
    bridge.handle('save_assistant_download', () => null);
    const files = actions(async (path) =>
      path === REPORT ? file('q1.html', 'text/html', REPORT_HTML) : file('notes.txt', 'text/plain', 'hi'),
    );
    render(cards(files, `[Report](${REPORT}) and [notes.txt](${NOTES})`));
    expect(await screen.findByText('Quarterly summary')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Open report' }));
      await bridge.settle();
    });
    expect(bridge.callsTo('open_report_window')).toHaveLength(1);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await bridge.settle();
    });
    expect(bridge.callsTo('save_assistant_download')).toEqual([{ name: 'notes.txt', dataBase64: 'aGk=' }]);
    // The report's markup never entered the page.
    expect(document.querySelector('script, img')).toBeNull();
  });

  it('a press on a card whose report check has not answered yet opens the report, not a save', async () => {
    bridge.handle('open_report_window', () => null);
    bridge.handle('save_assistant_download', () => null);
    let answer: (value: AssistantFile) => void = () => {};
    const pending = new Promise<AssistantFile>((resolve) => {
      answer = resolve;
    });
    const files = actions(async () => pending);
    render(cards(files, `[Report](${REPORT})`));
    // Shown as a plain file while the check runs.
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(async () => {
      answer(file('q1.html', 'text/html', REPORT_HTML));
      await bridge.settle();
    });
    await waitFor(() => expect(bridge.callsTo('open_report_window')).toHaveLength(1));
    expect(bridge.callsTo('save_assistant_download')).toEqual([]);
  });

  it('disables a report card and a file card once the account is signed out', async () => {
    bridge.handle('open_report_window', () => null);
    const files = actions(async (path) =>
      path === REPORT ? file('q1.html', 'text/html', REPORT_HTML) : file('notes.txt', 'text/plain', 'hi'),
    );
    const content = `[Report](${REPORT}) and [notes.txt](${NOTES})`;
    const { rerender } = render(cards(files, content));
    expect(await screen.findByText('Quarterly summary')).toBeTruthy();
    const open = screen.getByRole('button', { name: 'Open report' }) as HTMLButtonElement;
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect([open.disabled, save.disabled]).toEqual([false, false]);
    account = null;
    rerender(cards(files, content, null));
    expect([open.disabled, save.disabled]).toEqual([true, true]);
    fireEvent.click(open);
    await bridge.settle();
    expect(bridge.callsTo('open_report_window')).toEqual([]);
  });
});
