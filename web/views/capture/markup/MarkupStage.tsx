// The markup editor's part of the stage: the marks' layers, the option bar of
// the chosen tool and the text tool's aim hint, with the drop-down menu rules.

import { useCallback, type ReactElement } from 'react';
import type { Bounds, Point, Rect } from '../geometry';
import { MarkLayers } from './MarkLayers';
import { useCloseMenuOutside, useKeepMenusOnScreen } from './menus';
import { AimHint, OptionBar } from './OptionBar';
import type { MarkupController } from './useMarkupEditor';
import './markup.css';

export interface MarkupStageProps {
  markup: MarkupController;
  stage: HTMLDivElement | null;
  picture: HTMLCanvasElement | null;
  selection: Rect | null;
  stageSize: { width: number; height: number };
  /** Row 2 (the option bar) and row 7 (the aim hint), when placed. */
  optionsAt: Point | null;
  aimAt: Point | null;
  /** Window coordinates of the stage's corner, for the menu rules. */
  origin: Point;
  menuBounds: Bounds;
  recording: boolean;
  hidden: boolean;
}

export function MarkupStage(props: MarkupStageProps): ReactElement {
  const { markup } = props;
  const { state, editor } = markup;
  const close = useCallback(() => editor.setOpenMenu(null), [editor]);
  useCloseMenuOutside(state.openMenu !== null, close);
  useKeepMenusOnScreen(props.stage, props.menuBounds);
  return (
    <>
      <MarkLayers
        state={state}
        selection={props.selection}
        stage={props.stageSize}
        picture={props.picture}
        masks={markup.masks}
        fillPatches={props.hidden ? [] : markup.patches}
        filling={false}
        hidden={props.hidden}
        actions={markup.actions}
      />
      {props.optionsAt && state.tool ? (
        <OptionBar
          editor={editor}
          restyler={markup.restyler}
          state={state}
          left={props.optionsAt.x}
          top={props.optionsAt.y}
          windowTop={props.optionsAt.y + props.origin.y}
          menuBounds={props.menuBounds}
          recording={props.recording}
        />
      ) : null}
      {props.aimAt ? <AimHint left={props.aimAt.x} top={props.aimAt.y} /> : null}
    </>
  );
}
