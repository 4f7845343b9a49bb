// Placeholder until the docs subsystem builds this view; it only names its window.

import type { ReactElement } from 'react';
import { ViewPlaceholder } from '../ViewPlaceholder';

export function DocView(): ReactElement {
  return <ViewPlaceholder view="DocView" />;
}
