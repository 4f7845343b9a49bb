// The page's entry. Module loading has already done the runtime's load steps:
// texts registered, language "en" marked, appearance painted from storage.

import './styles/base.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startAppearanceSync } from './runtime/appearance';
import { ViewRoot } from './shell/ViewRoot';

void startAppearanceSync();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <ViewRoot />
    </StrictMode>,
  );
}
