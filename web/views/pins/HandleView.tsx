// Placeholder until the pins subsystem builds this view; it only names its window.

import type { ReactElement } from 'react';
import { useTransparentBackground } from '../../shell/useTransparentBackground';
import { ViewPlaceholder } from '../ViewPlaceholder';

export function HandleView(): ReactElement {
  useTransparentBackground();
  return <ViewPlaceholder view="HandleView" />;
}
