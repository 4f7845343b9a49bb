// The document window's view: the document the host keeps, shown as text. The body is only ever put
// into text nodes, never parsed as markup, whatever it holds.

import { useEffect, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { currentWindow, invoke, useHostEvent } from '../../runtime/bridge';
import type { DocRecord } from '../../runtime/commands';
import { useLanguage } from '../../runtime/language';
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

function DocText({ record }: { record: DocRecord | null }): ReactElement {
  if (!record || !record.ready || typeof record.body !== 'string' || record.body === '') {
    return <p style={s.paragraph}>{docText('notReady')}</p>;
  }
  const version = record.version ?? docText('empty');
  const effective = record.effective ?? docText('empty');
  return (
    <>
      <h1 style={s.heading}>{record.title}</h1>
      <div style={s.meta}>{docText('meta', { version, effective })}</div>
      {split_paragraphs(record.body).map((paragraph, index) => (
        <p key={index} style={s.paragraph}>
          {paragraph}
        </p>
      ))}
    </>
  );
}

function useDocRecord(): DocRecord | null {
  const [record, setRecord] = useState<DocRecord | null>(null);
  const reload = (): void => {
    void readRecord().then(setRecord);
  };
  useEffect(reload, []);
  useHostEvent('doc-open', reload);
  return record;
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
