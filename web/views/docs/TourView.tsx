// The welcome tour: four pages with their pictures and demos, a footer to move between them, and the
// user guide card and legal list on the last page.

import { Fragment, useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { currentWindow, inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { reportViewReady } from '../../runtime/viewReady';
import { useMissingTray, type MissingTray } from './useMissingTray';
import { isMac } from '../../runtime/keys';
import { useLanguage } from '../../runtime/language';
import { DemoPlayer, prefersReducedMotion } from './DemoPlayer';
import { DEMO_DURATIONS } from './demoPlayer';
import { LegalList } from './LegalList';
import { BookIcon } from './TourIcons';
import { tourText } from './tourTexts';
import { MenuDemo, ShortcutDemo, TourIntroVisual } from './TourVisuals';
import { exit_tour, recordTourState, useCaptureKeys } from './useTourHost';
import './docs.css';

const LAST_PAGE = 3;

function KeyCaps({ keys }: { keys: readonly string[] }): ReactElement {
  return (
    <>
      {keys.map((key, index) => (
        <Fragment key={index}>
          {index > 0 && ' + '}
          <span className="ob-key">{key}</span>
        </Fragment>
      ))}
    </>
  );
}

function GuideCard({ buttonRef, onOpen }: { buttonRef: RefObject<HTMLButtonElement>; onOpen: () => void }): ReactElement {
  return (
    <div className="ob-card">
      <span className="ob-card-icon"><BookIcon /></span>
      <div className="ob-card-text">
        <strong>{tourText('page4.card.title')}</strong>
        <span>{tourText('page4.card.body')}</span>
      </div>
      <button type="button" ref={buttonRef} className="ob-primary" onClick={onOpen}>
        {tourText('page4.card.button')}
      </button>
    </div>
  );
}

// After the guide was opened from the last page, the guide button takes the focus back when the tour
// window does, unless the user had put it somewhere else.
function useGuideReturn(): [RefObject<HTMLButtonElement>, () => void] {
  const button = useRef<HTMLButtonElement>(null);
  const opened = useRef(false);
  useEffect(() => {
    if (!inHost()) return undefined;
    let stop: (() => void) | undefined;
    let active = true;
    void currentWindow
      .onFocusChanged((focused) => {
        if (!focused || !opened.current) return;
        opened.current = false;
        const now = document.activeElement;
        if (now === null || now === document.body || now === button.current) button.current?.focus();
      })
      .then((unlisten) => (active ? (stop = unlisten) : unlisten()), () => undefined);
    return () => {
      active = false;
      stop?.();
    };
  }, []);
  const open = (): void => {
    if (!inHost()) return;
    invoke('open_user_guide').then(
      () => (opened.current = true),
      () => undefined,
    );
  };
  return [button, open];
}

interface PageProps {
  page: number;
  keys: readonly string[];
  reducedMotion: boolean;
  guide: [RefObject<HTMLButtonElement>, () => void];
  missingTray: MissingTray | null;
}

/** The third page's lead and note: the tray's menu, or the way in where no tray shows it. */
function menuPageTexts(missing: MissingTray | null): { lead: string; note: string } {
  if (!missing) return { lead: tourText('page3.lead'), note: tourText('page3.note') };
  const lead =
    missing.settingsKeys === null
      ? tourText('page3.noTray.unbound')
      : tourText('page3.noTray.lead', { keys: missing.settingsKeys });
  return { lead, note: tourText('page3.noTray.note') };
}

function TourPage({ page, keys, reducedMotion, guide, missingTray }: PageProps): ReactElement {
  if (page === 0) {
    return (
      <>
        <h1 className="ob-title">{tourText('page1.title')}</h1>
        <p className="ob-lead">{tourText('page1.lead')}</p>
        <TourIntroVisual />
        <p className="ob-note">{tourText('page1.note')}</p>
      </>
    );
  }
  if (page === 1) {
    return (
      <>
        <h1 className="ob-title">{tourText('page2.title')}</h1>
        <p className="ob-lead">
          {tourText('page2.lead.prefix')}
          <KeyCaps keys={keys} />
          {tourText('page2.lead.suffix')}
        </p>
        <DemoPlayer duration={DEMO_DURATIONS.shortcut} reducedMotion={reducedMotion}>
          {(frame) => <ShortcutDemo frame={frame} keys={keys} />}
        </DemoPlayer>
        <p className="ob-note">{tourText('page2.note')}</p>
      </>
    );
  }
  if (page === 2) {
    const texts = menuPageTexts(missingTray);
    return (
      <>
        <h1 className="ob-title">{tourText(isMac ? 'page3.title.mac' : 'page3.title.win')}</h1>
        <p className="ob-lead">{texts.lead}</p>
        <DemoPlayer duration={DEMO_DURATIONS.menu} reducedMotion={reducedMotion}>
          {(frame) => <MenuDemo frame={frame} />}
        </DemoPlayer>
        <p className="ob-note">{texts.note}</p>
      </>
    );
  }
  return (
    <>
      <h1 className="ob-title">{tourText('page4.title')}</h1>
      <p className="ob-lead">{tourText('page4.lead')}</p>
      <GuideCard buttonRef={guide[0]} onOpen={guide[1]} />
      <LegalList from="onboarding" />
    </>
  );
}

function TourFooter({ page, setPage, exit }: { page: number; setPage: (page: number) => void; exit: () => void }): ReactElement {
  return (
    <footer className="ob-footer">
      <div className="ob-foot-left">
        {page > 0 && (
          <button type="button" className="ob-text" onClick={() => setPage(page - 1)}>
            {tourText('foot.back')}
          </button>
        )}
      </div>
      <div className="ob-dots" aria-hidden="true">
        {[0, 1, 2, 3].map((index) => (
          <span key={index} className={`ob-dot${index === page ? ' on' : ''}`} />
        ))}
      </div>
      <div className="ob-foot-right">
        {page < LAST_PAGE ? (
          <>
            <button type="button" className="ob-text" onClick={exit}>
              {tourText('foot.skip')}
            </button>
            <button type="button" className="ob-primary" onClick={() => setPage(page + 1)}>
              {tourText('foot.next')}
            </button>
          </>
        ) : (
          <button type="button" className="ob-primary" onClick={exit}>
            {tourText('foot.start')}
          </button>
        )}
      </div>
    </footer>
  );
}

export function TourView(): ReactElement {
  const language = useLanguage();
  const [page, setPage] = useState(0);
  const keys = useCaptureKeys();
  const guide = useGuideReturn();
  const missingTray = useMissingTray();
  const [reducedMotion] = useState(prefersReducedMotion);
  const pageRef = useRef(page);
  pageRef.current = page;

  useEffect(() => {
    void recordTourState('page', page);
  }, [page]);
  // Ready once the first page is on the screen: at the first render, and again after each reset, as the
  // host shows a hidden tour only then (it would first show the page it was left on).
  const [resets, setResets] = useState(0);
  useHostEvent('tour-reset', () => {
    setPage(0);
    setResets((n) => n + 1);
  });
  useEffect(reportViewReady, [resets]);
  const exit = (): void => void exit_tour(pageRef.current);
  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (event.key === 'Escape') void exit_tour(pageRef.current);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className={`ob-view${language === 'zh-CN' ? ' ob-zh' : ''}${reducedMotion ? ' ob-still' : ''}`}>
      <main className="ob-content" key={page}>
        <TourPage page={page} keys={keys} reducedMotion={reducedMotion} guide={guide} missingTray={missingTray} />
      </main>
      <TourFooter page={page} setPage={setPage} exit={exit} />
    </div>
  );
}
