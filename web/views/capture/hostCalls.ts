// The capture view's fire-and-forget calls and the few readers of loosely
// shaped replies. Calls whose replies the view ignores still catch their
// failures here, so no rejected promise goes unhandled.

import { invoke } from '../../runtime/bridge';
import type { CaptureCaps } from '../../runtime/commands';

export function ignoreFailure(promise: Promise<unknown>): void {
  promise.catch(() => undefined);
}

/** One diagnostic line in the host's operations log; sent without waiting. */
export function recordStage(stage: string, detail: string): void {
  ignoreFailure(invoke('record_front_stage', { stage, detail }));
}

export interface Capabilities {
  excludesOverlay: boolean;
  continuousBackend: string;
}

export const defaultCapabilities: Capabilities = { excludesOverlay: true, continuousBackend: 'wgc' };

export function readCapabilities(reply: Partial<CaptureCaps> | null | undefined): Capabilities {
  return {
    excludesOverlay: reply?.excludes_overlay !== false,
    continuousBackend:
      typeof reply?.continuous_backend === 'string' ? reply.continuous_backend : defaultCapabilities.continuousBackend,
  };
}

export function capsDetail(reply: Partial<CaptureCaps> | null | undefined): string {
  return `exclude:${String(reply?.excludes_overlay)} backend:${String(reply?.continuous_backend)} ${String(
    reply?.capability,
  )}`;
}

export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/** The session is gone or not installed yet; such failures are never shown. */
export function isNothingCaptured(failure: unknown): boolean {
  return failureText(failure).includes('Nothing is captured');
}
