// The main toolbar shown beside a committed region: markup tools, undo and
// redo, the entries of text recognition, long capture and recording, and the
// pin, save, close and copy actions.

import type { MouseEvent, ReactElement } from 'react';
import { ToolIcon, type IconName } from './Icons';
import type { MarkupTool } from './modes/markup';
import type { OcrMode } from './textPanel/recognitionLogic';
import { captureText } from './texts';

export type { MarkupTool };

/** The recognition mode menu's name among the capture window's drop-down menus. */
export const ocrModeMenu = 'ocr-mode';
/** Pieces of the overlay whose page side lives in subsystems not in this build. */
export type OuterPiece = 'long' | 'record';

export const markupTools: readonly { tool: MarkupTool; text: string }[] = [
  { tool: 'rect', text: 'tool.rect' },
  { tool: 'pen', text: 'tool.pen' },
  { tool: 'arrow', text: 'tool.line' },
  { tool: 'step', text: 'tool.step' },
  { tool: 'text', text: 'tool.text' },
  { tool: 'cover', text: 'tool.mosaic' },
  { tool: 'erase', text: 'tool.eraser' },
];

export interface ToolbarProps {
  left: number;
  top: number;
  tool: MarkupTool | null;
  editorMode: boolean;
  docked: boolean;
  canUndo: boolean;
  canRedo: boolean;
  recognitionOpen: boolean;
  recognitionMode: OcrMode;
  /** The recognition mode menu opens upward (the toolbar sits low). */
  modeMenuUp: boolean;
  /** The recognition mode menu is the capture window's open menu. */
  modeMenuOpen: boolean;
  /** The mode menu's trigger: opens the menu, or closes it when open. */
  onModeMenu(): void;
  onRecognize(): void;
  onRecognitionMode(mode: OcrMode): void;
  onTool(tool: MarkupTool): void;
  onUndo(): void;
  onRedo(): void;
  onPiece(piece: OuterPiece): void;
  onPin(): void;
  onSave(): void;
  onClose(): void;
  onCopy(): void;
  onCollapse(): void;
}

interface ButtonProps {
  icon: IconName;
  label: string;
  title?: string;
  className?: string;
  pressed?: boolean;
  disabled?: boolean;
  onClick(): void;
}

export function ToolButton({ icon, label, title, className, pressed, disabled, onClick }: ButtonProps): ReactElement {
  const classes = [className, pressed ? 'on' : ''].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      className={classes || undefined}
      aria-label={label}
      title={title ?? label}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <ToolIcon name={icon} />
    </button>
  );
}

export function Gap(): ReactElement {
  return <span className="toolbar-gap" aria-hidden="true" />;
}

function recognitionTitle(open: boolean, editorMode: boolean, mode: OcrMode): string {
  if (open) return captureText('tool.recognize.close');
  return captureText(editorMode || mode === 'precise' ? 'tool.recognize.precise' : 'tool.recognize.quick');
}

/** The recognition mode menu beside the recognise button: Quick or Precise. */
interface ModeMenuProps {
  mode: OcrMode;
  up: boolean;
  open: boolean;
  onToggle(): void;
  onPick(mode: OcrMode): void;
}

function ModeMenu({ mode, up, open, onToggle, onPick }: ModeMenuProps): ReactElement {
  const options: { mode: OcrMode; name: string; hint: string }[] = [
    { mode: 'quick', name: 'ocr.mode.quick', hint: 'ocr.mode.quick.hint' },
    { mode: 'precise', name: 'ocr.mode.precise', hint: 'ocr.mode.precise.hint' },
  ];
  return (
    <span className="combo ocr-split">
      <button
        type="button"
        className="combo-trigger"
        aria-label={captureText('ocr.mode.label')}
        title={captureText('ocr.mode.label')}
        aria-expanded={open}
        onClick={onToggle}
      >
        <svg viewBox="0 0 8 16" aria-hidden="true" focusable="false">
          <path d="M2 7 L4 9 L6 7" />
        </svg>
      </button>
      {open ? (
        <div className={`combo-menu ocr-modes${up ? ' up' : ''}`} role="menu">
          {options.map((option) => (
            <button
              key={option.mode}
              type="button"
              role="menuitemradio"
              aria-checked={mode === option.mode}
              onClick={() => onPick(option.mode)}
            >
              <span className="check">{mode === option.mode ? '✓' : ''}</span>
              <span>
                <span className="name">{captureText(option.name)}</span>
                <span className="hint">{captureText(option.hint)}</span>
              </span>
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}

export function Toolbar(props: ToolbarProps): ReactElement {
  const stop = (event: MouseEvent): void => event.stopPropagation();
  return (
    <div className="toolbar" style={{ left: props.left, top: props.top }} onMouseDown={stop} onPointerDown={stop}>
      {markupTools.map(({ tool, text }) => (
        <ToolButton
          key={tool}
          icon={tool}
          label={captureText(text)}
          pressed={props.tool === tool}
          onClick={() => props.onTool(tool)}
        />
      ))}
      <Gap />
      <ToolButton icon="undo" label={captureText('tool.undo')} disabled={!props.canUndo} onClick={props.onUndo} />
      <ToolButton icon="redo" label={captureText('tool.redo')} disabled={!props.canRedo} onClick={props.onRedo} />
      <Gap />
      <ToolButton
        icon="recognize"
        label={captureText('tool.recognize')}
        title={recognitionTitle(props.recognitionOpen, props.editorMode, props.recognitionMode)}
        pressed={props.recognitionOpen}
        onClick={props.onRecognize}
      />
      {props.editorMode ? null : (
        <>
          <ModeMenu
            mode={props.recognitionMode}
            up={props.modeMenuUp}
            open={props.modeMenuOpen}
            onToggle={props.onModeMenu}
            onPick={props.onRecognitionMode}
          />
          <ToolButton icon="long" label={captureText('tool.long')} onClick={() => props.onPiece('long')} />
          <ToolButton icon="record" label={captureText('tool.record')} onClick={() => props.onPiece('record')} />
        </>
      )}
      <Gap />
      <ToolButton icon="pin" label={captureText('tool.pin')} onClick={props.onPin} />
      <ToolButton icon="save" label={captureText('tool.save')} onClick={props.onSave} />
      <ToolButton
        icon="close"
        label={captureText('tool.close')}
        title={captureText('tool.close.esc')}
        onClick={props.onClose}
      />
      <ToolButton
        icon="copy"
        label={captureText('tool.copy')}
        title={captureText('tool.copy.enter')}
        onClick={props.onCopy}
      />
      {props.docked ? (
        <ToolButton
          icon="collapse"
          className="collapse-tool"
          label={captureText('chrome.collapse')}
          onClick={props.onCollapse}
        />
      ) : null}
    </div>
  );
}
