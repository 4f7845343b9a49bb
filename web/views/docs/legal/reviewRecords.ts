// The review records of the legal texts: which version of each text was approved, by whom, until when,
// and the digest of the body that was approved. A text is offered only while a record matches it.

import type { LegalText } from './legalText';
import { is_valid_date, split_regions } from './legalText';
import { text_sha256_hex } from './sha256';
import reviewText from './review-records.json?raw';

export interface ReviewRecord {
  source_path: string;
  lang?: unknown;
  version?: unknown;
  effective?: unknown;
  contact?: unknown;
  regions?: unknown;
  body_sha256?: unknown;
  status?: unknown;
  reviewer?: unknown;
  reviewed_at?: unknown;
  expires_at?: unknown;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function asRecord(value: unknown): ReviewRecord | null {
  if (!isObject(value)) return null;
  const path = value.source_path;
  if (typeof path !== 'string' || path === '') return null;
  return value as unknown as ReviewRecord;
}

/** The records by source path. An array or an object of records is read; anything else gives none. */
export function read_review_records(document: unknown): Map<string, ReviewRecord> {
  const found = new Map<string, ReviewRecord>();
  if (!isObject(document)) return found;
  const records = document.records;
  const entries = Array.isArray(records) ? records : isObject(records) ? Object.values(records) : [];
  for (const entry of entries) {
    const record = asRecord(entry);
    if (record) found.set(record.source_path, record);
  }
  return found;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export const REVIEW_RECORDS: ReadonlyMap<string, ReviewRecord> = read_review_records(parseJson(reviewText));

// A header value as the record compares it: a missing or empty value is null.
function headerValue(value: string | undefined): string | null {
  return value === undefined || value === '' ? null : value;
}

function regionsMatch(recorded: unknown, header: string | undefined): boolean {
  if (!Array.isArray(recorded)) return false;
  const codes = split_regions(header);
  return recorded.length === codes.length && recorded.every((code, index) => String(code) === codes[index]);
}

/** Whether `record` approves `text` (its body as parsed) on the UTC day `today`. */
export function review_matches(record: ReviewRecord | undefined, text: LegalText, today: string): boolean {
  if (!record || record.status !== 'approved') return false;
  if (typeof record.reviewer !== 'string' || record.reviewer.trim() === '') return false;
  if (record.body_sha256 !== text_sha256_hex(text.body)) return false;
  if (record.lang !== (text.header.language ?? '')) return false;
  if (!regionsMatch(record.regions, text.header.regions)) return false;
  const { version, effective, contact } = text.header;
  if ((record.version ?? null) !== headerValue(version)) return false;
  if ((record.effective ?? null) !== headerValue(effective)) return false;
  if ((record.contact ?? null) !== headerValue(contact)) return false;
  // Dates in this one form compare correctly as text.
  return is_valid_date(record.expires_at) && record.expires_at >= today;
}

/** The risk notice may be appended to an agreement only when it belongs to the same release. */
export function risk_notice_matches(agreement: LegalText, notice: LegalText): boolean {
  if (notice.body === '') return false;
  const same = (a: string | undefined, b: string | undefined): boolean => a !== undefined && a !== '' && a === b;
  return (
    same(notice.header.version, agreement.header.version) &&
    same(notice.header.effective, agreement.header.effective) &&
    same(notice.header.language, agreement.header.language)
  );
}
