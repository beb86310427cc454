// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge } from '../frame/bridge';
import { LINK_CHANNEL } from './linkMessages';
import ReportPage from './ReportPage';
import type { ReportServices } from './reportActions';

const stored = {
  title: 'Q1 report',
  fileName: 'q1.html',
  html: '<!DOCTYPE html><html><body><p>one</p></body></html>',
  sourcePath: `/api/assistant/v2/files/f/versions/v/download?sha256=${'a'.repeat(64)}`,
  accountId: 'u1',
};

function servicesWith(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>>) {
  const invoke = vi.fn((command: string, args: Record<string, unknown>) =>
    (answers[command] ?? (() => Promise.resolve(null)))(args),
  );
  const services: ReportServices = {
    invoke,
    shareLink: vi.fn().mockResolvedValue({ url: 'https://share.test/r/1' }),
    userActive: () => true,
  };
  return { services, invoke };
}

async function renderPage(services: ReportServices) {
  const view = render(<ReportPage services={services} />);
  await act(async () => {});
  return view;
}

afterEach(cleanup);

describe('ReportPage', () => {
  it('shows the report in a frame that may run scripts and nothing else', async () => {
    const { services } = servicesWith({ take_report_payload: () => Promise.resolve(stored) });
    const { container } = await renderPage(services);
    const frame = container.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(frame.getAttribute('src')).toBe('report-frame.html');
    expect(frame.title).toBe('Q1 report');
    expect(document.title).toBe('Q1 report');
    expect(container.querySelector('.report-share')).not.toBeNull();
  });

  it('offers no Share without a stored report, and says when there is no report', async () => {
    const local = { ...stored, sourcePath: null };
    const { services } = servicesWith({ take_report_payload: () => Promise.resolve(local) });
    const { container } = await renderPage(services);
    expect(container.querySelector('.report-share')).toBeNull();
    cleanup();
    const none = servicesWith({ take_report_payload: () => Promise.resolve(null) });
    const empty = await renderPage(none.services);
    expect(empty.container.querySelector('.report-empty')?.textContent).toBe('No report to show');
    expect(empty.container.querySelector<HTMLButtonElement>('.report-download')?.disabled).toBe(true);
  });

  it('Download shows ✓ once saved and stays idle when the user cancels', async () => {
    let answer: unknown = null;
    const { services, invoke } = servicesWith({
      take_report_payload: () => Promise.resolve(stored),
      save_assistant_download: () => Promise.resolve(answer),
    });
    const { container } = await renderPage(services);
    const button = container.querySelector<HTMLButtonElement>('.report-download')!;
    await act(async () => fireEvent.click(button));
    expect(button.textContent).toBe('⬇');
    expect(button.dataset.state).toBe('idle');
    expect(invoke).toHaveBeenCalledWith('save_assistant_download', {
      name: 'q1.html',
      dataBase64: btoa(stored.html),
    });
    answer = '/home/ann/q1.html';
    await act(async () => fireEvent.click(button));
    expect(button.textContent).toBe('✓');
    expect(button.title).toBe('Saved');
    expect(button.getAttribute('aria-label')).toBe('Download');
  });

  it('a failed share opens the panel with its details; Close returns to idle', async () => {
    const { services } = servicesWith({
      take_report_payload: () => Promise.resolve(stored),
      device_clipboard_write: () => Promise.reject(new Error('no clipboard')),
    });
    const { container } = await renderPage(services);
    const share = container.querySelector<HTMLButtonElement>('.report-share')!;
    await act(async () => fireEvent.click(share));
    expect(share.textContent).toBe('Share failed');
    expect(container.querySelector('.report-share-details')?.textContent).toBe(
      'stage: clipboard\nlink: https://share.test/r/1\ncause: Error: no clipboard',
    );
    const close = [...container.querySelectorAll('button')].find((button) => button.textContent === 'Close')!;
    await act(async () => fireEvent.click(close));
    expect(container.querySelector('.report-share-error')).toBeNull();
    expect(share.textContent).toBe('Share');
  });

  it('opens an address from its frame only after the user chose Open under it, one at a time', async () => {
    let finishOpen: () => void = () => {};
    const { services, invoke } = servicesWith({
      take_report_payload: () => Promise.resolve(stored),
      open_external_url: () => new Promise<void>((resolve) => (finishOpen = resolve)),
    });
    const { container } = await renderPage(services);
    const frame = container.querySelector('iframe')!;
    const open = (url: string, source: MessageEventSource | null) =>
      act(async () => {
        window.dispatchEvent(new MessageEvent('message', { data: { channel: LINK_CHANNEL, kind: 'open', url }, source }));
      });
    const opened = () => invoke.mock.calls.filter(([command]) => command === 'open_external_url');
    const bar = () => container.querySelector('.report-open-link');
    const choose = (label: string) =>
      act(async () => fireEvent.click([...bar()!.querySelectorAll('button')].find((b) => b.textContent === label)!));

    await open('https://elsewhere.test/', window);
    expect(bar()).toBeNull();
    // The frame asks: the page shows the real address and opens nothing yet.
    await open('https://first.test/', frame.contentWindow);
    expect(bar()?.querySelector('.report-open-link-address')?.textContent).toBe('https://first.test/');
    // While it waits, the frame cannot swap in another address.
    await open('https://second.test/', frame.contentWindow);
    expect(bar()?.querySelector('.report-open-link-address')?.textContent).toBe('https://first.test/');
    expect(opened()).toEqual([]);
    await choose('Cancel');
    expect(bar()).toBeNull();
    expect(opened()).toEqual([]);

    await open('https://third.test/', frame.contentWindow);
    await choose('Open');
    expect(opened()).toEqual([['open_external_url', { url: 'https://third.test/' }]]);
    await open('https://fourth.test/', frame.contentWindow);
    expect(bar()).toBeNull(); // the open still runs
    await act(async () => finishOpen());
    await act(async () => {
      window.dispatchEvent(
        new MessageEvent('message', {
          data: { channel: LINK_CHANNEL, kind: 'error', message: 'unsupported_link' },
          source: frame.contentWindow,
        }),
      );
    });
    expect(container.querySelector('.report-link-line')?.textContent).toBe(
      'This link has no valid destination or is unsupported in preview. Download the report to open it.',
    );
  });
});

describe('ReportPage and "report://open"', () => {
  it('reads the report again when the native side says a new one waits, and only then', async () => {
    const bridge = createFakeBridge({ label: 'report' });
    try {
      let current = stored;
      const { services, invoke } = servicesWith({ take_report_payload: () => Promise.resolve(current) });
      const { container } = await renderPage(services);
      await act(async () => {});
      current = { ...stored, title: 'Q2 report' };
      await act(async () => bridge.deliver('report://open', null, 'ask'));
      expect(container.querySelector('.report-title')?.textContent).toBe('Q1 report');
      await act(async () => bridge.deliver('report://open', null, 'native'));
      expect(container.querySelector('.report-title')?.textContent).toBe('Q2 report');
      expect(invoke.mock.calls.filter(([command]) => command === 'take_report_payload')).toHaveLength(2);
    } finally {
      bridge.uninstall();
    }
  });
});
