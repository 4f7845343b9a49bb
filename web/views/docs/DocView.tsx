// The document window's view: the document the host keeps, shown as text. The body is only ever put
// into text nodes, never parsed as markup, whatever it holds.

import { memo, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { currentWindow, invoke, useHostEvent } from '../../runtime/bridge';
import type { DocRecord } from '../../runtime/commands';
import { useLanguage } from '../../runtime/language';
import { reportViewReady } from '../../runtime/viewReady';
import { docText } from './docTexts';
import { split_paragraphs } from './legal/legalText';
import { docStyles as s } from './docStyles';

const DOC_SOURCE_KEYS: Readonly<Record<string, string>> = {
  onboarding: 'source.onboarding',
  settings: 'source.settings',
};

export function sourceKey(from: string | undefined): string {
  return (from !== undefined && DOC_SOURCE_KEYS[from]) || 'source.settings';
}

async function readRecord(): Promise<DocRecord | null> {
  try {
    return (await invoke('doc_read')) ?? null;
  } catch {
    return null;
  }
}

/** Leaves the document: the host hides the window and brings its opener back; failing that, hide. */
export async function doc_go_back_page(): Promise<void> {
  try {
    await invoke('doc_back');
  } catch {
    await currentWindow.hide().catch(() => undefined);
  }
}

function Chevron(): ReactElement {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
      <path d="M7.5 2.5 4 6l3.5 3.5" fill="none" stroke="#3388ff" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

// The text put on the page with the document, more than a screenful, and the text added at each later
// step, in characters. The licences run to two megabytes: laid out at once, they kept the window blank
// for seconds, its Escape unheard meanwhile.
export const FIRST_RUN_CHARS = 6_000;
export const RUN_CHARS = 40_000;

/** The paragraphs in runs: the first of at least FIRST_RUN_CHARS characters, each later one of at least
 * RUN_CHARS (the last may be shorter); a paragraph is never cut. */
export function paragraph_runs(paragraphs: readonly string[]): string[][] {
  const runs: string[][] = [];
  let run: string[] = [];
  let size = 0;
  for (const paragraph of paragraphs) {
    run.push(paragraph);
    size += paragraph.length;
    if (size >= (runs.length === 0 ? FIRST_RUN_CHARS : RUN_CHARS)) {
      runs.push(run);
      run = [];
      size = 0;
    }
  }
  if (run.length > 0) runs.push(run);
  return runs;
}

/** How many of the `total` runs of `body` are on the page: the first at once, then one more after each
 * turn of the event loop, so the page paints and hears keys in between. */
function useRevealedRuns(body: string | null, total: number): number {
  const [revealed, setRevealed] = useState({ body, count: Math.min(total, 1) });
  useEffect(() => {
    let count = Math.min(total, 1);
    setRevealed({ body, count });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = (): void => {
      count += 1;
      setRevealed({ body, count });
      if (count < total) timer = setTimeout(step, 0);
    };
    if (count < total) timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }, [body, total]);
  // A new document starts again from its first run, not from the count of the one before.
  return revealed.body === body ? revealed.count : Math.min(total, 1);
}

// A run rendered once: the runs before it are not rendered again as each new one arrives.
const ParagraphRun = memo(function ParagraphRun({ paragraphs }: { paragraphs: readonly string[] }): ReactElement {
  return (
    <>
      {paragraphs.map((paragraph, index) => (
        <p key={index} style={s.paragraph}>
          {paragraph}
        </p>
      ))}
    </>
  );
});

function DocText({ record }: { record: DocRecord | null | undefined }): ReactElement {
  const body = record && record.ready && typeof record.body === 'string' && record.body !== '' ? record.body : null;
  const runs = useMemo(() => (body === null ? [] : paragraph_runs(split_paragraphs(body))), [body]);
  const count = useRevealedRuns(body, runs.length);
  if (record === undefined) return <p style={s.paragraph} className="doc-loading">{docText('loading')}</p>;
  if (!record || body === null) return <p style={s.paragraph}>{docText('notReady')}</p>;
  const version = record.version ?? docText('empty');
  const effective = record.effective ?? docText('empty');
  return (
    <>
      <h1 style={s.heading}>{record.title}</h1>
      <div style={s.meta}>{docText('meta', { version, effective })}</div>
      {runs.slice(0, count).map((run, index) => (
        <ParagraphRun key={index} paragraphs={run} />
      ))}
    </>
  );
}

function sameRecord(a: DocRecord | null | undefined, b: DocRecord | null): boolean {
  return a !== undefined && JSON.stringify(a) === JSON.stringify(b);
}

/** The record to show: undefined until it is first read (the window then shows its frame and a loading
 * line), null when there is none. Each "doc-open" reads it again; the same record read again changes
 * nothing on the page, so a key pressed as the text appeared (End) is not undone by a late reload.
 * After each read the page tells the host it shows what it should: the host shows a hidden window
 * then, not while it still holds the document of the last opening. */
function useDocRecord(): DocRecord | null | undefined {
  const [shown, setShown] = useState<{ record: DocRecord | null | undefined; read: number }>({
    record: undefined,
    read: 0,
  });
  const reads = useRef(0);
  const reload = (): void => {
    const read = ++reads.current;
    void readRecord().then((found) => {
      if (read !== reads.current) return;
      setShown((before) => ({ record: sameRecord(before.record, found) ? before.record : found, read }));
    });
  };
  useEffect(reload, []);
  useHostEvent('doc-open', reload);
  useEffect(() => {
    if (shown.read > 0) reportViewReady();
  }, [shown.read]);
  return shown.record;
}

export function DocView(): ReactElement {
  useLanguage();
  const record = useDocRecord();
  const area = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (area.current) area.current.scrollTop = 0;
  }, [record?.id, record?.body]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (event.key === 'Escape') void doc_go_back_page();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const back = (): void => void doc_go_back_page();
  const source = docText(sourceKey(record?.from));
  const drag = (event: MouseEvent): void => {
    if (event.button === 0 && event.target === event.currentTarget) void currentWindow.startDragging().catch(() => undefined);
  };
  return (
    <div style={s.view}>
      <header style={s.header} onMouseDown={drag}>
        <button type="button" className="doc-back" style={s.back} onClick={back}>
          <Chevron />
          {docText('back', { source })}
        </button>
        <div style={s.title} onMouseDown={drag}>
          {record?.title ?? ''}
        </div>
        <button type="button" className="doc-close" style={s.close} aria-label={docText('close')} onClick={back}>
          ×
        </button>
      </header>
      <div ref={area} style={s.text} className="doc-text">
        <DocText record={record} />
      </div>
    </div>
  );
}
