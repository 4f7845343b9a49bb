// The legal documents the page can offer, per language, and whether each may be offered today.

import { normalizeLanguage, type Language } from '../../../runtime/i18n';
import agreementEn from '../../../../legal/USER-AGREEMENT.txt?raw';
import agreementZh from '../../../../legal/USER-AGREEMENT.zh-CN.txt?raw';
import policyEn from '../../../../legal/PRIVACY-POLICY.txt?raw';
import policyZh from '../../../../legal/PRIVACY-POLICY.zh-CN.txt?raw';
import riskNoticeZh from '../../../../legal/RISK-NOTICE.zh-CN.txt?raw';
import { is_valid_date, parse_legal_text, type LegalText } from './legalText';
import { REVIEW_RECORDS, review_matches, risk_notice_matches, type ReviewRecord } from './reviewRecords';

export type LegalId = 'user-agreement' | 'privacy-policy' | 'risk-notice' | 'third-party-licenses';
export type LegalDocument = 'user-agreement' | 'privacy-policy' | 'third-party-licenses';

export interface LegalEntry {
  id: LegalId;
  lang: Language;
  region: string | null;
  version: string | null;
  effective: string | null;
  body: string | null;
  contact: string | null;
  bundled: boolean;
  reviewed: boolean;
}

export const LEGAL_LIST: readonly LegalDocument[] = ['user-agreement', 'privacy-policy', 'third-party-licenses'];

/** A text as compiled into the page, named by the source path its review record is kept under. */
export interface LegalSource {
  path: string;
  text: string;
}

export const LEGAL_SOURCES = {
  agreementEn: { path: 'legal/USER-AGREEMENT.txt', text: agreementEn },
  policyEn: { path: 'legal/PRIVACY-POLICY.txt', text: policyEn },
  agreementZh: { path: 'legal/USER-AGREEMENT.zh-CN.txt', text: agreementZh },
  policyZh: { path: 'legal/PRIVACY-POLICY.zh-CN.txt', text: policyZh },
  riskNoticeZh: { path: 'legal/RISK-NOTICE.zh-CN.txt', text: riskNoticeZh },
} satisfies Record<string, LegalSource>;

export type LegalSources = Record<keyof typeof LEGAL_SOURCES, LegalSource>;

export const RISK_NOTICE_HEADING = '附录：风险告知';

/** The agreement's body with the risk notice after it, when the notice has a body. */
export function append_risk_notice(agreementBody: string, noticeBody: string): string {
  if (noticeBody === '') return agreementBody;
  return `${agreementBody}\n\n${RISK_NOTICE_HEADING}\n\n${noticeBody}`;
}

const orNull = (value: string | undefined): string | null => (value === undefined || value === '' ? null : value);

function entryOf(id: LegalId, text: LegalText, body: string, reviewed: boolean): LegalEntry {
  const { header } = text;
  return {
    id,
    lang: normalizeLanguage(header.language),
    region: orNull(header.regions),
    version: orNull(header.version),
    effective: orNull(header.effective),
    body: orNull(body),
    contact: orNull(header.contact),
    bundled: false,
    reviewed,
  };
}

const thirdPartyEntry: LegalEntry = {
  id: 'third-party-licenses',
  lang: 'en',
  region: null,
  version: null,
  effective: null,
  body: null,
  contact: null,
  bundled: true,
  reviewed: false,
};

/** Every entry, its review decided on the UTC day `today`. */
export function build_legal_documents(
  today: string,
  sources: LegalSources = LEGAL_SOURCES,
  records: ReadonlyMap<string, ReviewRecord> = REVIEW_RECORDS,
): LegalEntry[] {
  const texts = Object.fromEntries(
    Object.entries(sources).map(([name, source]) => [name, parse_legal_text(source.text)]),
  ) as Record<keyof LegalSources, LegalText>;
  const reviewed = (name: keyof LegalSources): boolean =>
    review_matches(records.get(sources[name].path), texts[name], today);
  const agreementZh = texts.agreementZh;
  const notice = texts.riskNoticeZh;
  return [
    entryOf('user-agreement', texts.agreementEn, texts.agreementEn.body, reviewed('agreementEn')),
    entryOf('privacy-policy', texts.policyEn, texts.policyEn.body, reviewed('policyEn')),
    entryOf(
      'user-agreement',
      agreementZh,
      append_risk_notice(agreementZh.body, notice.body),
      reviewed('agreementZh') && risk_notice_matches(agreementZh, notice),
    ),
    entryOf('privacy-policy', texts.policyZh, texts.policyZh.body, reviewed('policyZh')),
    entryOf('risk-notice', notice, notice.body, reviewed('riskNoticeZh')),
    thirdPartyEntry,
  ];
}

/** The text of a document for a language: its own, else the bundled one, else none. */
export function find_legal_entry(
  entries: readonly LegalEntry[],
  document: LegalDocument,
  language: Language,
): LegalEntry | null {
  return (
    entries.find((entry) => entry.id === document && entry.lang === language) ??
    entries.find((entry) => entry.id === document && entry.bundled) ??
    null
  );
}

/** Whether a document may be offered on the UTC day `today`. */
export function is_legal_available(entry: LegalEntry | null, today: string): boolean {
  if (!entry) return false;
  if (entry.bundled) return true;
  if (entry.body === null || entry.contact === null || entry.region === null || entry.version === null) return false;
  if (!is_valid_date(entry.effective) || entry.effective > today) return false;
  return entry.reviewed;
}
