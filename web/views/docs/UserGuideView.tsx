// Placeholder until the docs subsystem builds this view; it only names its window.

import type { ReactElement } from 'react';
import { ViewPlaceholder } from '../ViewPlaceholder';

export function UserGuideView(): ReactElement {
  return <ViewPlaceholder view="UserGuideView" />;
}
