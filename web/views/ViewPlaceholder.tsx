// Stands in for a view whose subsystem has not been built yet, naming the view
// and the window label so that a person looking at the window knows which it is.

import type { ReactElement } from 'react';
import { currentLabel } from '../runtime/bridge';
import './ViewPlaceholder.css';

interface ViewPlaceholderProps {
  view: string;
  mode?: string;
}

export function ViewPlaceholder({ view, mode }: ViewPlaceholderProps): ReactElement {
  const label = currentLabel();
  return (
    <section className="view-placeholder" data-view={view} data-mode={mode}>
      <strong>{view}</strong>
      {mode ? ` (${mode})` : null}
      <br />
      window &quot;{label}&quot; · not built yet
    </section>
  );
}
