// Reading what the hint and notice views hear from the host.

import type { NoticeUpdate } from '../../runtime/contract.gen';

/** A notice as the host stores and sends it. */
export type HostNotice = NoticeUpdate;

/** A hint payload or reply as the view keeps it: text, or null for anything else. */
export function readHint(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** A notice payload or reply as the view keeps it; anything malformed counts as no notice. */
export function readNotice(value: unknown): HostNotice | null {
  if (typeof value !== 'object' || value === null) return null;
  const { kind, message } = value as { kind?: unknown; message?: unknown };
  if (typeof kind !== 'string' || typeof message !== 'string') return null;
  return { kind, message };
}
