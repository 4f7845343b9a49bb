// Placeholder until the capture subsystem builds this view; it only names its
// window and whether it runs as the overlay or as the long-capture editor.

import type { ReactElement } from 'react';
import { ViewPlaceholder } from '../ViewPlaceholder';

interface CaptureViewProps {
  editor?: boolean;
}

export function CaptureView({ editor = false }: CaptureViewProps): ReactElement {
  return <ViewPlaceholder view="CaptureView" mode={editor ? 'editor' : 'overlay'} />;
}
