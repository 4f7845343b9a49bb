// A window that shows a settings, document, tour or guide page stays hidden until its page has rendered
// what it should show: mapped before, it would show an empty frame and hold the keyboard while the page
// loads. The page says so with `view_ready`; the host then shows the window.

import { inHost, invoke } from './bridge';

/** Tells the host that this window's page shows what it should; nothing outside the host. */
export function reportViewReady(): void {
  if (!inHost()) return;
  invoke('view_ready').catch(() => undefined);
}
