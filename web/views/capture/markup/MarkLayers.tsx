// The marks on the stage, stacked in list order over the frozen picture, each
// wrapped in the mask of the erases that follow it; above them the previews
// of what is being drawn and the frames of the selected mark.

import { useMemo, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { growBox, pointsBox } from './boxes';
import { newBrushCover, newCoverRect, newHighlightBox, newLine, newShape, newStep, nextStepNumber } from './constructors';
import { CoverPreview } from './CoverPreview';
import { imageScale } from './convert';
import type { EditorSnapshot } from './editor';
import type { Patch } from './eraseFillState';
import { firstEraseAfter, type MaskCache } from './eraseMasks';
import type { HandleName } from './handles';
import { lineBounds, lineGeometry } from './lineGeometry';
import { LinePicture, PenStroke, penStrokeStyle } from './StrokePictures';
import { ShapeWidget } from './ShapeWidget';
import { StepBadge, StepCallout, StepMiniToolbar } from './StepWidgets';
import { TextNote, WatermarkLayer } from './TextWidgets';
import type { Box, PageMark, Point } from './types';

export interface LayerActions {
  handlePress(index: number, handle: HandleName, event: MouseEvent): void;
  stepPress(index: number, event: MouseEvent): void;
  textPress(index: number): void;
  typeText(index: number, text: string): void;
  finishText(): void;
  editCallout(index: number): void;
  typeCallout(index: number, text: string): void;
  leaveCallout(): void;
  stepNumber(index: number, delta: 1 | -1): void;
  stepDelete(index: number): void;
  stepCallout(index: number): void;
  stepArrow(index: number): void;
}

export interface MarkLayersProps {
  state: EditorSnapshot;
  selection: Box | null;
  stage: { width: number; height: number };
  picture: HTMLCanvasElement | null;
  masks: MaskCache;
  fillPatches: Patch[];
  filling: boolean;
  /** A finished recording is shown: nothing is drawn. */
  hidden: boolean;
  actions: LayerActions;
}

function Frame({ box, z }: { box: Box; z: number }): ReactElement {
  return <div className="pen-frame" style={{ left: box.x, top: box.y, width: box.width, height: box.height, zIndex: z }} />;
}

function interactiveShape(mark: PageMark, state: EditorSnapshot): boolean {
  if (mark.kind !== 'shape') return false;
  if (mark.marker) return state.tool === 'pen' && state.options.penKind === 'box';
  return state.tool === 'rect';
}

/** Image pixels per stage unit: the copy's sizes of some marks are whole pixels (copySizes.ts). */
function layersScale(props: MarkLayersProps): number {
  return imageScale(props.picture?.width ?? null, props.stage.width);
}

function markLayer(mark: PageMark, index: number, props: MarkLayersProps, earlier: readonly PageMark[]): ReactNode {
  const { state, actions } = props;
  const z = 2 + index;
  switch (mark.kind) {
    case 'step': {
      const live = state.tool === 'step';
      return (
        <>
          <StepBadge step={mark} scale={layersScale(props)} live={live} z={z} onPress={(event) => actions.stepPress(index, event)} />
          {mark.callout !== null ? (
            <StepCallout
              step={mark}
              index={index}
              z={z}
              editing={live && state.editingCallout === index}
              live={live}
              onEdit={() => actions.editCallout(index)}
              onType={(text) => actions.typeCallout(index, text)}
              onLeave={actions.leaveCallout}
            />
          ) : null}
        </>
      );
    }
    case 'text':
      return (
        <TextNote
          mark={mark}
          index={index}
          z={z}
          editing={state.editingText === index}
          pressable={state.tool === 'text'}
          onPress={() => actions.textPress(index)}
          onType={(text) => actions.typeText(index, text)}
          onFinish={actions.finishText}
        />
      );
    case 'pen':
      return <PenStroke points={mark.points} style={penStrokeStyle(mark, layersScale(props))} z={z} />;
    case 'line':
      return <LinePicture mark={mark} z={z} />;
    case 'watermark':
      return props.selection ? <WatermarkLayer mark={mark} selection={props.selection} stage={props.stage} z={z} /> : null;
    case 'cover':
      return <CoverPreview mark={mark} earlier={earlier} picture={props.picture} stage={props.stage} selection={props.selection} z={z} />;
    case 'shape': {
      const interactive = interactiveShape(mark, state);
      const selectedIndex = state.history.selected >= 0 && state.history.selected < state.history.marks.length ? state.history.selected : state.history.marks.length - 1;
      const active = interactive && selectedIndex === index && state.draft?.kind !== 'box';
      return (
        <ShapeWidget
          mark={mark}
          z={z}
          interactive={interactive}
          active={active}
          onHandle={(handle, event) => actions.handlePress(index, handle, event)}
        />
      );
    }
    default:
      return null;
  }
}

function DraftPreviews({ props }: { props: MarkLayersProps }): ReactElement | null {
  const { state, selection } = props;
  const marks = state.history.marks;
  const z = 2 + marks.length;
  const o = state.options;
  const draft = state.draft;
  const parts: ReactNode[] = [];
  if (state.line) {
    const points = state.line.hover ? [...state.line.points, state.line.hover] : state.line.points;
    parts.push(<LinePicture key="line" mark={newLine(points, o)} z={z} />);
    state.line.points.forEach((p, i) => parts.push(<span key={`pt${i}`} className="line-point" style={{ left: p.x, top: p.y, zIndex: z + 1 }} />));
  }
  if (state.stepPreview && state.tool === 'step' && draft?.kind !== 'step') {
    parts.push(<StepBadge key="step" step={{ ...newStep(state.stepPreview, marks, o), n: nextStepNumber(marks) }} scale={layersScale(props)} live={false} z={z} />);
  }
  if (draft?.kind === 'stroke') {
    if (draft.purpose === 'pen') parts.push(<PenStroke key="pen" points={draft.points} style={penStrokeStyle({ ...o, color: o.penKind === 'highlight' ? o.highlightColor : o.penColor, highlight: o.penKind === 'highlight', line: o.penLine }, layersScale(props))} z={z} />);
    if (draft.purpose === 'erase') parts.push(<PenStroke key="erase" points={draft.points} style={{ color: 'rgba(225, 90, 74, 0.28)', width: o.eraseSize }} z={z} />);
    if (draft.purpose === 'cover') parts.push(<CoverPreview key="cover" mark={newBrushCover(draft.points, o)} earlier={marks} picture={props.picture} stage={props.stage} selection={selection} z={z} />);
  }
  if (draft?.kind === 'box') {
    if (draft.purpose === 'cover') parts.push(<CoverPreview key="cover" mark={newCoverRect(draft.box, o)} earlier={marks} picture={props.picture} stage={props.stage} selection={selection} z={z} />);
    else if (draft.purpose === 'erase') parts.push(<div key="erase" className="erase-box" style={{ left: draft.box.x, top: draft.box.y, width: draft.box.width, height: draft.box.height, zIndex: z }} />);
    else {
      const mark = draft.purpose === 'marker' ? newHighlightBox(draft.box, o) : newShape(draft.box, draft.shape, o);
      parts.push(<ShapeWidget key="shape" mark={mark} z={z} interactive={false} active={false} />);
    }
  }
  if (state.tool === 'erase' && o.eraseShape === 'brush' && state.pointer && selection && insideSelection(state.pointer, selection)) {
    parts.push(<span key="ring" className="erase-ring" style={{ left: state.pointer.x, top: state.pointer.y, width: o.eraseSize, height: o.eraseSize, zIndex: z }} />);
  }
  return parts.length > 0 ? <>{parts}</> : null;
}

function insideSelection(p: Point, box: Box): boolean {
  return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

function SelectedFrames({ props }: { props: MarkLayersProps }): ReactElement | null {
  const { state, actions } = props;
  const marks = state.history.marks;
  const index = state.history.selected >= 0 && state.history.selected < marks.length ? state.history.selected : marks.length - 1;
  const selected = marks[index];
  // Above every mark and above the previews of the one being drawn (which use the next two layers).
  const z = 2 + marks.length + 2;
  const parts: ReactNode[] = [];
  if (selected?.kind === 'pen' && state.tool === 'pen' && state.options.penKind !== 'box') parts.push(<Frame key="pen" box={growBox(pointsBox(selected.points), 2)} z={z} />);
  if (selected?.kind === 'line' && state.tool === 'arrow' && !state.line) parts.push(<Frame key="line" box={growBox(lineBounds(lineGeometry(selected)), selected.stroke / 2 + 2)} z={z} />);
  const editing = state.editingStep;
  const step = editing === null ? undefined : marks[editing];
  if (state.tool === 'step' && editing !== null && step?.kind === 'step') {
    parts.push(
      <StepMiniToolbar
        key="mini"
        step={step}
        z={z}
        onIncrease={() => actions.stepNumber(editing, 1)}
        onDecrease={() => actions.stepNumber(editing, -1)}
        onDelete={() => actions.stepDelete(editing)}
        onCallout={() => actions.stepCallout(editing)}
        onArrow={() => actions.stepArrow(editing)}
      />,
    );
  }
  return parts.length > 0 ? <>{parts}</> : null;
}

export function MarkLayers(props: MarkLayersProps): ReactElement | null {
  const { state, stage, masks, selection } = props;
  const marks = state.history.marks;
  const following = useMemo(() => firstEraseAfter(marks), [marks]);
  if (props.hidden) return null;
  return (
    <div className="mark-layers">
      {selection && props.fillPatches.length > 0 ? (
        <div className="erase-fill-box" style={{ left: selection.x, top: selection.y, width: selection.width, height: selection.height }}>
          {props.fillPatches.map((patch) => (
            <div
              key={patch.url}
              className="erase-fill"
              style={{ left: patch.x - selection.x, top: patch.y - selection.y, width: patch.width, height: patch.height, backgroundImage: `url(${patch.url})` }}
            />
          ))}
        </div>
      ) : null}
      {marks.map((mark, index) => {
        const layer = markLayer(mark, index, props, marks.slice(0, index));
        const first = following[index]!;
        if (first < 0 || layer === null) return <LayerKey key={index}>{layer}</LayerKey>;
        const mask = masks.maskFor(marks, first, stage.width, stage.height, props.filling);
        return (
          <div
            key={index}
            className="erase-layer"
            style={mask ? { zIndex: 2 + index, maskImage: mask, WebkitMaskImage: mask, maskSize: '100% 100%', WebkitMaskSize: '100% 100%', maskRepeat: 'no-repeat', WebkitMaskRepeat: 'no-repeat' } : { zIndex: 2 + index }}
          >
            {layer}
          </div>
        );
      })}
      <SelectedFrames props={props} />
      <DraftPreviews props={props} />
    </div>
  );
}

function LayerKey({ children }: { children: ReactNode }): ReactElement {
  return <>{children}</>;
}
