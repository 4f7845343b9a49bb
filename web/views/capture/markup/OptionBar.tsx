// The option bar of the chosen markup tool (row 2 of the toolbar layout) and
// the hint the text tool shows while it waits for a click (row 7).

import type { MouseEvent, ReactElement } from 'react';
import type { Bounds } from '../geometry';
import { opensUpward } from '../layout';
import { captureText } from '../texts';
import type { BarContext } from './barContext';
import { EraseBar, LineBar, PenBar, ShapeBar } from './DrawingBars';
import type { EditorSnapshot, MarkupEditor } from './editor';
import { CoverBar, StepBar, TextBar } from './LabelBars';
import type { Restyler } from './restyle';

export interface OptionBarProps {
  editor: MarkupEditor;
  restyler: Restyler;
  state: EditorSnapshot;
  left: number;
  top: number;
  /** The row's top in window coordinates and the menu bounds, for the upward rule. */
  windowTop: number;
  menuBounds: Bounds;
  recording: boolean;
}

export function OptionBar(props: OptionBarProps): ReactElement | null {
  const bar: BarContext = {
    editor: props.editor,
    restyler: props.restyler,
    state: props.state,
    recording: props.recording,
    up: (need) => opensUpward(props.windowTop, props.menuBounds, need),
  };
  const stop = (event: MouseEvent): void => event.stopPropagation();
  const content = (() => {
    switch (props.state.tool) {
      case 'rect':
        return <ShapeBar bar={bar} />;
      case 'pen':
        return <PenBar bar={bar} />;
      case 'erase':
        return <EraseBar bar={bar} />;
      case 'arrow':
        return <LineBar bar={bar} />;
      case 'step':
        return <StepBar bar={bar} />;
      case 'text':
        return <TextBar bar={bar} />;
      case 'cover':
        return <CoverBar bar={bar} />;
      default:
        return null;
    }
  })();
  if (!content) return null;
  return (
    <div className="colors" style={{ left: props.left, top: props.top }} onMouseDown={stop} onPointerDown={stop}>
      {content}
    </div>
  );
}

export function AimHint({ left, top }: { left: number; top: number }): ReactElement {
  return (
    <div className="hint-chip" role="note" style={{ left, top }}>
      {captureText('hint.aim')}
    </div>
  );
}
