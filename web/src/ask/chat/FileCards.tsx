// Cards for the files an answer links: a report opens in the report window, any other file is
// saved through the save panel.
import { useEffect, useRef, useState } from 'react';

import { useLocale } from '../../frame/i18n';
import type { ReportPreview } from '../files/fileActions';
import { useFileAccount, useFileActions } from '../files/fileActionsContext';
import { type FileLink, fileLinksOf } from '../files/fileLinks';

type CardState = 'idle' | 'busy' | 'saved' | 'cancelled' | 'failed';

function FileCard({ link }: { link: FileLink }) {
  const { LL } = useLocale();
  const actions = useFileActions();
  const account = useFileAccount();
  // Both fetching and opening act for the account: signed out, the card stays disabled.
  const unavailable = actions === null || account === null;
  const [report, setReport] = useState<ReportPreview | null | undefined>(undefined);
  const [state, setState] = useState<CardState>('idle');
  // Until the check answers, the card shows as a plain file; a press in that moment waits for it.
  const check = useRef<Promise<ReportPreview | null>>(Promise.resolve(null));

  useEffect(() => {
    let live = true;
    if (actions === null) {
      setReport(null);
      return;
    }
    check.current = actions.prefetchReport(link.path);
    void check.current.then((found) => live && setReport(found));
    return () => {
      live = false;
    };
  }, [actions, link.path]);

  const save = async () => {
    if (actions === null) {
      return;
    }
    setState('busy');
    if (report === undefined) {
      const found = await check.current.catch(() => null);
      if (found) {
        await open(found);
        return;
      }
    }
    try {
      const outcome = await actions.download(link.path);
      setState(outcome.status);
    } catch (error) {
      console.error('[ask] file download failed', error);
      setState('failed');
    }
  };
  const open = async (preview = report) => {
    if (actions === null || !preview) {
      return;
    }
    setState('busy');
    setState((await actions.openReport(link.path, preview)) ? 'idle' : 'failed');
  };

  if (report) {
    return (
      <div className="ask-card ask-report-card" data-state={state}>
        <p className="ask-card-title">{report.title}</p>
        {report.summary !== '' && <p className="ask-card-body">{report.summary}</p>}
        <div className="ask-card-actions">
          <button type="button" className="ask-primary-button" disabled={unavailable || state === 'busy'} onClick={() => void open()}>
            {LL.ask.files.openReport()}
          </button>
        </div>
        {state === 'failed' && <p className="ask-turn-error">{LL.ask.files.failed()}</p>}
      </div>
    );
  }
  return (
    <div className="ask-card ask-file-card" data-state={state}>
      <p className="ask-card-title">{link.label || LL.ask.files.file()}</p>
      <div className="ask-card-actions">
        <button type="button" className="ask-primary-button" disabled={unavailable || state === 'busy'} onClick={() => void save()}>
          {LL.ask.files.save()}
        </button>
      </div>
      {state === 'saved' && <p className="ask-card-outcome">{LL.ask.files.saved()}</p>}
      {state === 'failed' && <p className="ask-turn-error">{LL.ask.files.failed()}</p>}
    </div>
  );
}

export default function FileCards({ content }: { content: string }) {
  const links = fileLinksOf(content);
  if (links.length === 0) {
    return null;
  }
  return (
    <div className="ask-file-cards">
      {links.map((link) => (
        <FileCard key={link.path} link={link} />
      ))}
    </div>
  );
}
