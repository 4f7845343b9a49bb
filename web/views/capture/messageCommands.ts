// The host commands the hint and notice views call, added to the page's typed command map.

/** A notice as the host stores and sends it. */
export interface HostNotice {
  kind: string;
  message: string;
}

declare module '../../runtime/commands' {
  interface CommandMap {
    current_hint: { args: void; reply: string | null };
    current_notice: { args: void; reply: HostNotice | null };
    dismiss_notice: { args: void; reply: null };
    begin_capture: { args: void; reply: unknown };
    open_screen_settings: { args: void; reply: unknown };
  }
}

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
