// What the page shows when it is opened outside the host, in an ordinary browser.

import type { ReactElement } from 'react';

export function BrowserPreview(): ReactElement {
  return (
    <main className="shell">
      <p className="mark">Tovenix</p>
      <h1>Tray app</h1>
      <p>Open Tovenix from its tray icon, then choose Capture. This page is only a browser preview.</p>
    </main>
  );
}
