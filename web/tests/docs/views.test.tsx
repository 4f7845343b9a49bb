import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../runtime/i18n';
import type { DocRecord } from '../../runtime/commands';
import { DocView, FIRST_RUN_CHARS, RUN_CHARS, paragraph_runs } from '../../views/docs/DocView';
import { LegalList } from '../../views/docs/LegalList';
import { setLegalClock } from '../../views/docs/legal/legalClock';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render, type Rendered } from '../support/render';

let shown: Rendered | undefined;
afterEach(() => {
  shown?.unmount();
  shown = undefined;
  removeBridge();
  act(() => applyLanguage('en'));
  setLegalClock(() => new Date());
});

const flush = (): Promise<void> => act(settle);

const record = (change: Partial<DocRecord> = {}): DocRecord => ({
  id: 'privacy-policy',
  from: 'onboarding',
  title: 'Privacy Policy',
  lang: 'en',
  region: 'US',
  version: '1.1.0',
  effective: null,
  ready: true,
  body: 'First\r\n\r\n\r\nSecond <b>bold</b>\n<img src=x onerror=alert(1)>',
  ...change,
});

async function showDoc(read: () => unknown, commands: Record<string, () => unknown> = {}) {
  const fake = createFakeBridge({ label: 'doc', commands: { doc_read: read, doc_back: () => null, ...commands } });
  fake.install();
  shown = render(<DocView />);
  await flush();
  return fake;
}

const texts = (selector: string) => [...shown!.container.querySelectorAll(selector)].map((node) => node.textContent);

describe('DocView', () => {
  it('shows the body as text paragraphs, never as markup', async () => {
    await showDoc(() => record());
    expect(texts('h1')).toEqual(['Privacy Policy']);
    expect(shown!.container.textContent).toContain('Version 1.1.0 · Effective —');
    expect(texts('.doc-text p')).toEqual(['First', 'Second <b>bold</b>\n<img src=x onerror=alert(1)>']);
    expect(shown!.container.querySelector('b, img')).toBeNull();
    expect(texts('.doc-back')).toEqual(['Back to Welcome Tour']);
  });

  it.each([
    ['no record', () => null],
    ['a failed read', () => Promise.reject('gone')],
    ['a ready record with an empty body', () => record({ body: '' })],
    ['a record that is not ready', () => record({ ready: false })],
  ])('shows the not-ready line for %s', async (_name, read) => {
    await showDoc(read);
    expect(texts('.doc-text p')).toEqual(['This document is not available yet.']);
  });

  it('reads the record again on "doc-open" and goes back on Escape', async () => {
    let current = record();
    const fake = await showDoc(() => current);
    current = record({ title: 'User Agreement', from: 'settings', body: 'Other' });
    act(() => fake.deliver('doc-open', null));
    await flush();
    expect(texts('h1')).toEqual(['User Agreement']);
    expect(texts('.doc-back')).toEqual(['Back to About']);
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    await flush();
    expect(fake.calls.map((call) => call.command).filter((name) => name !== 'view_ready')).toEqual([
      'doc_read',
      'doc_read',
      'doc_back',
    ]);
  });

  it('shows a loading line until the first read, and tells the host after each read that it shows it', async () => {
    let answer: (value: DocRecord) => void = () => undefined;
    const fake = await showDoc(() => new Promise((resolve) => (answer = resolve)), { view_ready: () => null });
    expect(texts('.doc-text p')).toEqual(['Loading…']);
    expect(fake.calls.map((call) => call.command)).toEqual(['doc_read']);
    act(() => answer(record()));
    await flush();
    expect(texts('h1')).toEqual(['Privacy Policy']);
    expect(fake.calls.map((call) => call.command)).toEqual(['doc_read', 'view_ready']);

    // The host keeps a hidden window hidden until the new document is on the page.
    act(() => fake.deliver('doc-open', null));
    act(() => answer(record({ title: 'User Agreement' })));
    await flush();
    expect(texts('h1')).toEqual(['User Agreement']);
    expect(fake.calls.map((call) => call.command)).toEqual(['doc_read', 'view_ready', 'doc_read', 'view_ready']);
  });

  // A "doc-open" that reaches a page which has already read the record (the window was made for it)
  // must not undo what the user did meanwhile: End pressed as the text appeared.
  it('keeps its scroll place when the record read again is the same', async () => {
    const fake = await showDoc(() => record({ body: 'A\n\nB\n\nC' }), { view_ready: () => null });
    const area = shown!.container.querySelector<HTMLElement>('.doc-text')!;
    area.scrollTop = 500;
    act(() => fake.deliver('doc-open', null));
    await flush();
    expect(area.scrollTop).toBe(500);
    expect(fake.calls.filter((call) => call.command === 'view_ready')).toHaveLength(2);
  });

  it('puts a long document on the page a screenful first, then the rest in steps', async () => {
    const body = Array.from({ length: 20000 }, (_, i) => `Paragraph ${i} of a licence text.`).join('\n\n');
    let answer: (value: DocRecord) => void = () => undefined;
    await showDoc(() => new Promise((resolve) => (answer = resolve)));
    // The later steps wait for the timers, which the test runs itself.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await act(async () => answer(record({ body })));
      const first = texts('.doc-text p');
      expect(first.join('').length).toBeGreaterThanOrEqual(FIRST_RUN_CHARS);
      expect(first.join('').length).toBeLessThan(FIRST_RUN_CHARS + 100);
      expect(first[0]).toBe('Paragraph 0 of a licence text.');
      act(() => void vi.advanceTimersToNextTimer());
      expect(shown!.container.querySelectorAll('.doc-text p').length).toBeGreaterThan(first.length);
      act(() => void vi.runAllTimers());
    } finally {
      vi.useRealTimers();
    }
    expect(shown!.container.querySelectorAll('.doc-text p')).toHaveLength(20000);
    expect(texts('.doc-text p').at(-1)).toBe('Paragraph 19999 of a licence text.');
  }, 30000);

  it('cuts runs between paragraphs only', () => {
    const big = 'x'.repeat(RUN_CHARS * 2);
    expect(paragraph_runs([])).toEqual([]);
    expect(paragraph_runs(['a', 'b'])).toEqual([['a', 'b']]);
    expect(paragraph_runs([big, 'a', big, 'b'])).toEqual([[big], ['a', big], ['b']]);
    const small = 'y'.repeat(FIRST_RUN_CHARS / 2);
    expect(paragraph_runs([small, small, small]).map((run) => run.length)).toEqual([2, 1]);
  });

  it('hides its own window when the host cannot go back', async () => {
    const fake = await showDoc(() => record(), { doc_back: () => Promise.reject('no') });
    const hide = vi.spyOn(fake.bridge, 'hide');
    act(() => (shown!.container.querySelector('.doc-close') as HTMLButtonElement).click());
    await flush();
    expect(hide).toHaveBeenCalledTimes(1);
  });
});

async function showList(from: 'settings' | 'onboarding', openDoc: (args: Record<string, unknown>) => unknown) {
  const fake = createFakeBridge({ label: from, commands: { open_doc: openDoc } });
  fake.install();
  shown = render(<LegalList from={from} />);
  await flush();
  return fake;
}

const rows = () =>
  [...shown!.container.querySelectorAll('.about-legal-row, .ob-legal-row')].map(
    (row) => `${row.tagName === 'BUTTON' ? 'button' : 'text'}:${row.firstChild?.textContent}`,
  );

describe('LegalList', () => {
  it('opens the Chinese agreement with the risk notice appended, and the licences without a body', async () => {
    setLegalClock(() => new Date('2026-12-14T12:00:00Z'));
    act(() => applyLanguage('zh-CN'));
    const fake = await showList('settings', () => null);
    const buttons = shown!.container.querySelectorAll<HTMLButtonElement>('button.on');
    act(() => buttons[0]!.click());
    act(() => buttons[2]!.click());
    await flush();
    const [agreement, licences] = fake.calls.map((call) => call.args.request as Record<string, unknown>);
    expect(agreement).toMatchObject({ id: 'user-agreement', from: 'settings', title: '用户协议', lang: 'zh-CN', version: '1.0.0' });
    expect(agreement!.body).toContain('\n\n附录：风险告知\n\n风险告知');
    expect(licences).toEqual({
      id: 'third-party-licenses', from: 'settings', title: '第三方许可', lang: 'en',
      region: null, version: null, effective: null, body: null,
    });
  });

  it('shows the agreements as plain text once their reviews have expired', async () => {
    setLegalClock(() => new Date('2028-10-29T00:00:01Z'));
    await showList('onboarding', () => null);
    expect(rows()).toEqual(['text:User Agreement', 'text:Privacy Policy', 'button:Third-party licenses']);
  });

  it('shows only the answer to the latest click', async () => {
    setLegalClock(() => new Date('2026-12-14T12:00:00Z'));
    const answers: ((value: unknown) => void)[] = [];
    const failures: ((reason: unknown) => void)[] = [];
    await showList('onboarding', () => new Promise((resolve, reject) => (answers.push(resolve), failures.push(reject))));
    const buttons = shown!.container.querySelectorAll<HTMLButtonElement>('button.on');
    act(() => buttons[0]!.click());
    act(() => buttons[1]!.click());
    failures[1]!('document source window does not match the caller');
    await flush();
    failures[0]!('late');
    await flush();
    expect(texts('.ob-note')).toEqual(['Could not open the document window.document source window does not match the caller']);
    void answers;
  });
});
