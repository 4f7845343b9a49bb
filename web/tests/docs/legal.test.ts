import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import {
  append_risk_notice,
  build_legal_documents,
  find_legal_entry,
  is_legal_available,
  LEGAL_LIST,
  LEGAL_SOURCES,
  type LegalSources,
} from '../../views/docs/legal/legalDocuments';
import { is_valid_date, parse_legal_text, split_paragraphs, split_regions } from '../../views/docs/legal/legalText';
import { read_review_records, REVIEW_RECORDS, review_matches } from '../../views/docs/legal/reviewRecords';
import { text_sha256_hex } from '../../views/docs/legal/sha256';

const TODAY = '2026-12-14';

describe('text_sha256_hex', () => {
  it.each(['', 'abc', 'a'.repeat(55), 'a'.repeat(56), 'a'.repeat(64), '用户协议\n\n1. 条款', 'x'.repeat(1000)])(
    'agrees with the reference digest for %#',
    (text) => {
      expect(text_sha256_hex(text)).toBe(createHash('sha256').update(text, 'utf8').digest('hex'));
    },
  );
});

describe('parse_legal_text', () => {
  it('reads the header up to the first blank line and trims the body', () => {
    const text = 'Document: A\r\nVersion : 1.0 \r\nno colon here\r\nUnknown: x\r\nContact: a:b\r\n  \r\n\r\nTitle\r\n\r\nBody  \r\n';
    expect(parse_legal_text(text)).toEqual({
      header: { document: 'A', version: '1.0', contact: 'a:b' },
      body: 'Title\n\nBody',
    });
  });

  it('gives an empty body to a text without a blank line', () => {
    expect(parse_legal_text('Document: A\nVersion: 1')).toEqual({ header: { document: 'A', version: '1' }, body: '' });
  });
});

describe('small rules', () => {
  it.each([
    ['US, AU', ['US', 'AU']],
    ['US；AU', ['US', 'AU']],
    ['US，AU;; ,NZ', ['US', 'AU', 'NZ']],
    ['', []],
  ])('split_regions(%j)', (text, codes) => expect(split_regions(text)).toEqual(codes));

  it.each([
    ['2028-10-28', true],
    ['2028-02-29', true],
    ['2027-02-29', false],
    ['2028-13-01', false],
    ['2028-1-01', false],
    [' 2028-10-28', false],
    [20281028, false],
  ])('is_valid_date(%j) is %s', (text, valid) => expect(is_valid_date(text)).toBe(valid));

  it.each([
    ['a\r\n\r\nb', ['a', 'b']],
    ['a\n\n\n\nb', ['a', 'b']],
    ['a  \t\nb\n\n  c  ', ['a\nb', 'c']],
    ['\n\n', []],
  ])('split_paragraphs(%j)', (body, parts) => expect(split_paragraphs(body)).toEqual(parts));

  it('appends the risk notice under its heading, and nothing for an empty notice', () => {
    expect(append_risk_notice('A', 'N')).toBe('A\n\n附录：风险告知\n\nN');
    expect(append_risk_notice('A', '')).toBe('A');
  });
});

function withChangedText(name: keyof LegalSources, change: (text: string) => string): LegalSources {
  return { ...LEGAL_SOURCES, [name]: { ...LEGAL_SOURCES[name], text: change(LEGAL_SOURCES[name].text) } };
}

function availability(today: string, sources: LegalSources = LEGAL_SOURCES, records = REVIEW_RECORDS) {
  const entries = build_legal_documents(today, sources, records);
  return Object.fromEntries(
    (['en', 'zh-CN'] as const).map((language) => [
      language,
      LEGAL_LIST.filter((document) => is_legal_available(find_legal_entry(entries, document, language), today)),
    ]),
  );
}

describe('the compiled legal documents', () => {
  it('are all reviewed and offered in both languages before the reviews expire', () => {
    const all = ['user-agreement', 'privacy-policy', 'third-party-licenses'];
    expect(availability(TODAY)).toEqual({ en: all, 'zh-CN': all });
    expect(availability('2028-10-28')).toEqual({ en: all, 'zh-CN': all });
  });

  it('offer only the licences once the reviews have expired', () => {
    expect(availability('2028-10-29')).toEqual({ en: ['third-party-licenses'], 'zh-CN': ['third-party-licenses'] });
  });

  it('are not offered before their effective date', () => {
    expect(availability('2026-11-01').en).toEqual(['user-agreement', 'third-party-licenses']);
  });

  it('stop being offered when one character of a reviewed body changes', () => {
    const changed = withChangedText('policyEn', (text) => text.replace('Tovenix Privacy Policy', 'Tovenix Privacy Po1icy'));
    expect(availability(TODAY, changed).en).toEqual(['user-agreement', 'third-party-licenses']);
  });

  it('offer the Chinese agreement only with a risk notice of the same release', () => {
    const stale = withChangedText('riskNoticeZh', (text) => text.replace('Version: 1.0.0', 'Version: 0.9.0'));
    expect(availability(TODAY, stale)['zh-CN']).toEqual(['privacy-policy', 'third-party-licenses']);
  });

  it('give the Chinese agreement its own body followed by the risk notice', () => {
    const entries = build_legal_documents(TODAY);
    const agreement = find_legal_entry(entries, 'user-agreement', 'zh-CN')!;
    const notice = parse_legal_text(LEGAL_SOURCES.riskNoticeZh.text).body;
    expect(agreement.body).toBe(`${parse_legal_text(LEGAL_SOURCES.agreementZh.text).body}\n\n附录：风险告知\n\n${notice}`);
    expect(find_legal_entry(entries, 'third-party-licenses', 'zh-CN')).toMatchObject({ body: null, bundled: true });
  });

  it('have the section structure their header promises', () => {
    const sections = (name: keyof LegalSources) =>
      parse_legal_text(LEGAL_SOURCES[name].text).body.split('\n').filter((line) => /^\d+\. \S/.test(line)).length;
    expect([sections('agreementEn'), sections('agreementZh'), sections('policyEn'), sections('policyZh'), sections('riskNoticeZh')])
      .toEqual([11, 11, 9, 9, 8]);
  });
});

describe('review records', () => {
  const text = parse_legal_text('Version: 1\nEffective: 2026-01-01\nLanguage: en\nRegions: US；AU\nContact: c\n\nBody');
  const record = {
    source_path: 'legal/X.txt',
    lang: 'en',
    version: '1',
    effective: '2026-01-01',
    contact: 'c',
    regions: ['US', 'AU'],
    body_sha256: text_sha256_hex('Body'),
    status: 'approved',
    reviewer: 'R',
    expires_at: '2027-01-01',
  };

  it.each([
    [{}, true],
    [{ status: 'draft' }, false],
    [{ reviewer: '  ' }, false],
    [{ regions: ['US'] }, false],
    [{ regions: ['AU', 'US'] }, false],
    [{ contact: null }, false],
    [{ lang: 'zh-CN' }, false],
    [{ expires_at: '2027-02-30' }, false],
    [{ expires_at: '2026-12-13' }, false],
  ])('with %j matches: %s', (change, matches) => {
    expect(review_matches({ ...record, ...change }, text, TODAY)).toBe(matches);
  });

  it('are read from an array or an object, skipping entries without a source path', () => {
    const entries = [record, { ...record, source_path: '' }, 7];
    expect([...read_review_records({ records: entries }).keys()]).toEqual(['legal/X.txt']);
    expect([...read_review_records({ records: { a: record } }).keys()]).toEqual(['legal/X.txt']);
    expect(read_review_records({ records: 'x' }).size).toBe(0);
    expect(read_review_records(null).size).toBe(0);
  });
});
