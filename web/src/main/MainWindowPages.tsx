// The main window's three pages: exactly one is current; the others are hidden, inert and out
// of the accessibility tree. Skill tutorials draw into the scene host behind them.
import type { ReactNode } from 'react';

import type { MainWindowPage } from './screenChoice';

export interface MainWindowPagesProps {
  page: MainWindowPage;
  home: ReactNode;
  adoption: ReactNode | null;
  tutorial: ReactNode | null;
}

interface PageProps {
  name: string;
  current: boolean;
  children: ReactNode;
}

function Page({ name, current, children }: PageProps) {
  return (
    <section
      className={`main-window-page main-window-page--${name}`}
      hidden={!current}
      inert={!current}
      aria-hidden={current ? undefined : 'true'}
    >
      {children}
    </section>
  );
}

export default function MainWindowPages({ page, home, adoption, tutorial }: MainWindowPagesProps) {
  return (
    <div className="main-window-pages" data-current-page={page}>
      <div
        className="main-window-scene-host"
        data-scene-host=""
        hidden={page === 'adoption'}
        aria-hidden="true"
      />
      <Page name="home" current={page === 'home'}>
        {home}
      </Page>
      {tutorial !== null && (
        <Page name="tutorial" current={page === 'tutorial'}>
          {tutorial}
        </Page>
      )}
      {adoption !== null && (
        <Page name="adoption" current={page === 'adoption'}>
          {adoption}
        </Page>
      )}
    </div>
  );
}
