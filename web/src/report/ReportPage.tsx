// The report window's page: a toolbar (title, Share, Download) over the report, which runs in a
// sandboxed frame of its own and reaches out only through checked messages.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { useBridgeListeners } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { DOCUMENT_CHANNEL, LOCALE_CHANNEL, readLinkMessage } from './linkMessages';
import { prepareReportDocument } from './prepareDocument';
import { ConfirmLink } from './ConfirmLink';
import {
  desktopReportServices,
  type LinkOutcome,
  openConfirmedLink,
  type ReportServices,
  runLinkAction,
  saveBytes,
  shareReport,
} from './reportActions';
import { readReportPayload, type ReportPayload } from './reportPayload';
import './ReportPage.css';

type ShareState = 'idle' | 'busy' | 'done' | 'failed';
type DownloadState = 'idle' | 'busy' | 'done';
const SHARE_DONE_MS = 2000;
// For the operators reading the back end's logs about a failed share.
const LOG_SEARCH_TEXT = 'service:assistant-files route:/share incidentId:<incidentId>';

export default function ReportPage({ services = desktopReportServices }: { services?: ReportServices }) {
  const { LL } = useLocale();
  const [report, setReport] = useState<ReportPayload | null>(null);
  const [share, setShare] = useState<ShareState>('idle');
  const [details, setDetails] = useState<string | null>(null);
  const [detailsCopied, setDetailsCopied] = useState(false);
  const [download, setDownload] = useState<DownloadState>('idle');
  const [linkLine, setLinkLine] = useState<LinkOutcome>(null);
  // The address waiting for the user's Open; while one waits, the frame cannot swap it.
  const [confirming, setConfirming] = useState<string | null>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const linkBusy = useRef(false);
  const contentsLabel = LL.assistantUpdate.reportContents();

  const fetchReport = useCallback(() => {
    services.invoke('take_report_payload', {}).then(
      (answer) => {
        const next = readReportPayload(answer);
        if (next === null) {
          return;
        }
        setReport(next);
        setShare('idle');
        setDetails(null);
        setDownload('idle');
        setLinkLine(null);
        setConfirming(null);
        linkBusy.current = false;
        document.title = next.title;
      },
      (error: unknown) => console.warn('[report] the report could not be read', error),
    );
  }, [services]);

  useEffect(fetchReport, [fetchReport]);
  useBridgeListeners(
    'report',
    (scope) => {
      void scope.listen('report://open', (record) => {
        if (record.source === 'native') {
          fetchReport();
        }
      });
    },
    [fetchReport],
  );

  // Prepared once per document; the label follows later through the locale message.
  const html = report?.html;
  const prepared = useMemo(
    () => (html === undefined ? null : prepareReportDocument(html, contentsLabel)),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [html],
  );
  const documentSent = useRef(false);
  useEffect(() => {
    documentSent.current = false;
  }, [prepared]);

  const postLocale = useCallback(() => {
    frame.current?.contentWindow?.postMessage({ channel: LOCALE_CHANNEL, contentsLabel }, '*');
  }, [contentsLabel]);
  useEffect(postLocale, [postLocale]);

  const onFrameLoad = useCallback(() => {
    const target = frame.current?.contentWindow;
    if (target == null || prepared === null) {
      return;
    }
    if (!documentSent.current) {
      documentSent.current = true;
      target.postMessage({ channel: DOCUMENT_CHANNEL, html: prepared }, '*');
    }
    postLocale();
  }, [prepared, postLocale]);

  useEffect(() => {
    const receive = (event: MessageEvent) => {
      if (frame.current === null || event.source !== frame.current.contentWindow || linkBusy.current) {
        return;
      }
      const action = readLinkMessage(event.data);
      if (action === null) {
        return;
      }
      linkBusy.current = true;
      setLinkLine(null);
      void runLinkAction(services, action).then((step) => {
        if ('confirm' in step) {
          setConfirming(step.confirm); // busy until the user answers
          return;
        }
        linkBusy.current = false;
        setLinkLine(step.line);
      });
    };
    window.addEventListener('message', receive);
    return () => window.removeEventListener('message', receive);
  }, [services]);

  const answerLink = useCallback(
    (open: boolean) => {
      const url = confirming;
      setConfirming(null);
      if (url === null || !open) {
        linkBusy.current = false;
        return;
      }
      void openConfirmedLink(services, url).then((outcome) => {
        linkBusy.current = false;
        setLinkLine(outcome);
      });
    },
    [confirming, services],
  );

  const onShare = useCallback(() => {
    if (report?.sourcePath == null || report.accountId == null || share === 'busy') {
      return;
    }
    setShare('busy');
    setDetails(null);
    void shareReport(services, report.sourcePath, report.accountId).then((result) => {
      if (result.ok) {
        setShare('done');
        setTimeout(() => setShare((state) => (state === 'done' ? 'idle' : state)), SHARE_DONE_MS);
      } else {
        setShare('failed');
        setDetailsCopied(false);
        setDetails(result.details);
      }
    });
  }, [report, services, share]);

  const onDownload = useCallback(() => {
    if (report === null || download === 'busy') {
      return;
    }
    setDownload('busy');
    saveBytes(services, report.fileName, new TextEncoder().encode(report.html), 'text/html').then(
      (outcome) => setDownload(outcome.status === 'saved' ? 'done' : 'idle'),
      () => setDownload('idle'),
    );
  }, [report, services, download]);

  const copyDetails = useCallback(() => {
    if (details !== null) {
      void services
        .invoke('device_clipboard_write', { args: { text: details } })
        .then(() => setDetailsCopied(true), () => setDetailsCopied(false));
    }
  }, [details, services]);

  const closeDetails = useCallback(() => {
    setDetails(null);
    setShare('idle');
  }, []);

  const shareLabel = {
    idle: LL.assistantUpdate.reportShare(),
    busy: LL.assistantUpdate.reportSharing(),
    done: LL.assistantUpdate.reportCopied(),
    failed: LL.assistantUpdate.reportShareFailed(),
  }[share];
  const saved = download === 'done';

  return (
    <div className="report-page">
      {/* The window has the desktop's own title bar, so this bar is no drag region here. */}
      <header className="report-toolbar" data-drag-region="">
        <h1 className="report-title">{report?.title ?? ''}</h1>
        {report?.sourcePath != null && report.accountId != null ? (
          <button
            type="button"
            className="report-button report-share"
            data-state={share}
            title={LL.assistantUpdate.reportShareHint()}
            disabled={share === 'busy'}
            onClick={onShare}
          >
            {shareLabel}
          </button>
        ) : null}
        <button
          type="button"
          className="report-button report-download"
          data-state={download}
          aria-label={LL.assistantUpdate.reportDownload()}
          title={saved ? LL.assistantUpdate.reportSaved() : LL.assistantUpdate.reportDownload()}
          disabled={report === null || download === 'busy'}
          onClick={onDownload}
        >
          {saved ? '✓' : '⬇'}
        </button>
      </header>
      {details !== null ? (
        <section className="report-share-error" role="alert">
          <h2>{LL.assistantUpdate.reportShareErrorTitle()}</h2>
          <div className="report-share-error-actions">
            <button type="button" className="report-button" onClick={copyDetails}>
              {detailsCopied ? LL.assistantUpdate.reportDetailsCopied() : LL.assistantUpdate.reportCopyDetails()}
            </button>
            <button type="button" className="report-button" onClick={closeDetails}>
              {LL.assistantUpdate.reportClose()}
            </button>
          </div>
          <pre className="report-share-details">{details}</pre>
          <p className="report-logs-hint">{LL.assistantUpdate.reportLogsHint()}</p>
          <code className="report-logs-query">{LOG_SEARCH_TEXT}</code>
        </section>
      ) : null}
      {confirming !== null ? (
        <ConfirmLink
          url={confirming}
          onOpen={() => answerLink(true)}
          onCancel={() => answerLink(false)}
        />
      ) : null}
      {linkLine !== null ? (
        <p className="report-link-line" role="status">
          {linkLine === 'unsupported'
            ? LL.assistantUpdate.reportUnsupportedLink()
            : LL.assistantUpdate.reportLinkError()}
        </p>
      ) : null}
      {prepared !== null && report !== null ? (
        <iframe
          key={prepared}
          ref={frame}
          className="report-frame"
          title={report.title}
          src="report-frame.html"
          sandbox="allow-scripts"
          referrerPolicy="no-referrer"
          onLoad={onFrameLoad}
        />
      ) : (
        <p className="report-empty">{LL.assistantUpdate.reportEmpty()}</p>
      )}
    </div>
  );
}
