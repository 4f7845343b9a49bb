// The option bars of the labelling tools: steps, texts and watermarks, covers.

import type { ReactElement } from 'react';
import { captureText } from '../texts';
import type { BarContext } from './barContext';
import { BarMenu, OptionMenu } from './BarMenu';
import { ColorGroup, ColorWheel, Gap, IconButton, RangeControl } from './Controls';
import { OptionColors } from './OptionColors';
import { palettes, valueLists } from './palettes';
import type { CoverMode, FontId, Place, TextMark, WatermarkMark } from './types';
import { normalizeBlur, normalizeBrush, normalizeMosaic, normalizeOpacity, normalizeShadowOffset, normalizeStepSize, normalizeTextSize } from './values';

export function StepBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  return (
    <>
      <OptionMenu bar={bar} option="stepFace" name="face" label={captureText('step.shape')} entries={valueLists.face} need={230} />
      <OptionMenu bar={bar} option="stepSeries" name="series" label={captureText('step.sequence')} entries={valueLists.series} need={230} />
      <RangeControl
        label={captureText('menu.size')}
        numberLabel={captureText('menu.size.px')}
        min={1}
        max={50}
        value={o.stepSize}
        onRange={(value) => editor.setOptions({ stepSize: value })}
        onNumber={(value) => editor.setOptions({ stepSize: normalizeStepSize(value) })}
        onWheel={(step) => editor.setOptions({ stepSize: Math.min(50, Math.max(1, o.stepSize + step)) })}
      />
      <Gap />
      <OptionColors bar={bar} option="shapeColor" colors={palettes.main} restyle={(color) => restyler.restyleStep({ color })} />
    </>
  );
}

/** The watermark the bar shows: the list's own when it has one. */
function shownWatermark(bar: BarContext): Pick<WatermarkMark, 'text' | 'size' | 'font' | 'opacity' | 'place'> {
  const mark = bar.state.history.marks.find((item): item is WatermarkMark => item.kind === 'watermark');
  const o = bar.state.options;
  return mark ?? { text: o.watermarkText, size: o.textSize, font: o.font, opacity: o.watermarkOpacity, place: o.place };
}

function WatermarkControls({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const shown = shownWatermark(bar);
  return (
    <>
      <input
        className="watermark-input"
        placeholder={captureText('menu.watermark.placeholder')}
        aria-label={captureText('menu.watermark.text')}
        value={shown.text}
        onChange={(event) => {
          const text = event.target.value;
          editor.setOptions({ watermarkText: text });
          restyler.restyleWatermark({ text }, true, true);
        }}
      />
      <button type="button" className="word" onClick={() => restyler.appendDate(new Date())}>
        {captureText('menu.time')}
      </button>
      <Gap />
      <OptionColors bar={bar} option="watermarkColor" colors={palettes.watermark} restyle={(color) => restyler.restyleWatermark({ color }, true)} />
      <Gap />
      <BarMenu
        bar={bar}
        name="place"
        label={captureText('menu.position')}
        entries={valueLists.place}
        value={shown.place}
        need={290}
        onPick={(place: Place) => {
          editor.setOptions({ place });
          restyler.restyleWatermark({ place }, true);
        }}
      />
      <RangeControl
        label={captureText('menu.opacity')}
        numberLabel={captureText('menu.opacity.pct')}
        unit="%"
        min={1}
        max={100}
        value={shown.opacity}
        onRange={(value) => setOpacity(bar, value)}
        onNumber={(value) => setOpacity(bar, value)}
        onWheel={(step) => setOpacity(bar, shown.opacity + step)}
      />
    </>
  );
}

function setOpacity(bar: BarContext, value: unknown): void {
  const opacity = normalizeOpacity(value);
  bar.editor.setOptions({ watermarkOpacity: opacity });
  bar.restyler.restyleWatermark({ opacity }, true);
}

/** The text being edited or selected, whose shadow the bar shows; else the options. */
function shownText(bar: BarContext): Pick<TextMark, 'shadow' | 'shadowX' | 'shadowY'> {
  const { history, editingText, options } = bar.state;
  const index = editingText ?? (history.selected >= 0 && history.selected < history.marks.length ? history.selected : history.marks.length - 1);
  const mark = history.marks[index];
  return mark?.kind === 'text' ? mark : { shadow: options.textShadow, shadowX: options.shadowX, shadowY: options.shadowY };
}

function TextStyleControls({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const shown = shownText(bar);
  const toggle = (key: 'bold' | 'italic' | 'underline', letter: string, style: object): ReactElement => (
    <button
      type="button"
      className={o[key] ? 'word on' : 'word'}
      aria-pressed={o[key]}
      title={captureText(`menu.${key}`)}
      style={style}
      onClick={() => {
        editor.setOptions({ [key]: !o[key] });
        restyler.restyleText({ [key]: !o[key] });
      }}
    >
      {letter}
    </button>
  );
  const offset = (axis: 'x' | 'y'): ReactElement => {
    const key = axis === 'x' ? 'shadowX' : 'shadowY';
    const set = (value: unknown): void => {
      const n = normalizeShadowOffset(value);
      editor.setOptions({ [key]: n });
      restyler.restyleText({ [key]: n });
    };
    return (
      <RangeControl
        label={captureText(`menu.shadow.${axis}`)}
        numberLabel={captureText(`menu.shadow.${axis}.px`)}
        min={-24}
        max={24}
        value={shown[key]}
        disabled={!shown.shadow}
        onRange={set}
        onNumber={set}
        onWheel={(step) => set(shown[key] + step)}
      />
    );
  };
  return (
    <>
      <Gap />
      <OptionColors bar={bar} option="textColor" colors={palettes.text} restyle={(color) => restyler.restyleText({ color })} />
      <Gap />
      {toggle('bold', 'B', { fontWeight: 700 })}
      {toggle('italic', 'I', { fontStyle: 'italic' })}
      {toggle('underline', 'U', { textDecoration: 'underline' })}
      <ColorWheel
        color={o.textFill}
        palette={palettes.watermark}
        title={captureText('menu.fill')}
        onPick={(fill) => {
          editor.setOptions({ textFill: fill });
          restyler.restyleText({ fill });
        }}
      />
      <button
        type="button"
        className={o.textFill === null ? 'word on' : 'word'}
        aria-pressed={o.textFill === null}
        onClick={() => {
          editor.setOptions({ textFill: null });
          restyler.restyleText({ fill: null });
        }}
      >
        {captureText('menu.none')}
      </button>
      <button
        type="button"
        className={shown.shadow ? 'word on' : 'word'}
        aria-pressed={shown.shadow}
        title={captureText('menu.shadow')}
        onClick={() => {
          editor.setOptions({ textShadow: !shown.shadow });
          restyler.restyleText({ shadow: !shown.shadow });
        }}
      >
        S
      </button>
      {offset('x')}
      {offset('y')}
    </>
  );
}

export function TextBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const watermark = o.textKind === 'watermark';
  const shown = watermark ? shownWatermark(bar) : null;
  const restyle = (patch: { font?: FontId; size?: number }): void => {
    if (watermark) restyler.restyleWatermark(patch, true);
    else restyler.restyleText(patch);
  };
  const setSize = (value: unknown): void => {
    const size = normalizeTextSize(value);
    editor.setOptions({ textSize: size });
    restyle({ size });
  };
  const size = shown ? shown.size : o.textSize;
  return (
    <>
      <BarMenu
        bar={bar}
        pickCloses
        name="kind"
        label={captureText('menu.type')}
        entries={valueLists.kind}
        value={o.textKind}
        need={130}
        onPick={(kind) => restyler.chooseTextKind(kind)}
      />
      {watermark ? <WatermarkControls bar={bar} /> : null}
      <BarMenu
        bar={bar}
        name="font"
        label={captureText('menu.font')}
        entries={valueLists.font}
        value={shown ? shown.font : o.font}
        need={190}
        onPick={(font: FontId) => {
          editor.setOptions({ font });
          restyle({ font });
        }}
      />
      <RangeControl
        label={captureText('menu.text.size')}
        numberLabel={captureText('menu.text.size.px')}
        min={5}
        max={72}
        value={size}
        onRange={setSize}
        onNumber={setSize}
        onWheel={(step) => setSize(Math.min(72, Math.max(5, size + step)))}
      />
      {watermark ? null : <TextStyleControls bar={bar} />}
    </>
  );
}

/** The cover the rectangle form shows: the last mark when it is a rectangle cover. */
function shownCover(bar: BarContext): { mode: CoverMode; amount: number; color: string } {
  const { history, options: o } = bar.state;
  const last = history.marks[history.marks.length - 1];
  if (last?.kind === 'cover' && last.shape === 'rect') return { mode: last.mode, amount: last.amount, color: last.color };
  return { mode: o.coverMode, amount: o.coverMode === 'blur' ? o.blurRadius : o.mosaicBlock, color: o.shapeColor };
}

export function CoverBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const brush = o.coverShape === 'pen';
  const last = bar.state.history.marks[bar.state.history.marks.length - 1];
  const brushShown = last?.kind === 'cover' && last.shape === 'pen' ? { width: last.amount, grain: last.grain } : { width: o.brushCoverSize, grain: o.mosaicBlock };
  const shown = shownCover(bar);
  const setBrushWidth = (value: unknown): void => {
    const width = normalizeBrush(value);
    editor.setOptions({ brushCoverSize: width });
    restyler.restyleCover({ amount: width });
  };
  const setGrain = (value: unknown): void => {
    const grain = normalizeMosaic(value);
    editor.setOptions({ mosaicBlock: grain });
    restyler.restyleCover({ grain });
  };
  const setAmount = (value: unknown): void => {
    const amount = shown.mode === 'blur' ? normalizeBlur(value) : normalizeMosaic(value);
    editor.setOptions(shown.mode === 'blur' ? { blurRadius: amount } : { mosaicBlock: amount });
    restyler.restyleCover({ amount });
  };
  return (
    <>
      <IconButton icon="brush" label={captureText('shape.brush')} pressed={brush} onClick={() => editor.setOptions({ coverShape: 'pen' })} />
      <IconButton icon="rect" label={captureText('shape.rect')} pressed={!brush} onClick={() => editor.setOptions({ coverShape: 'rect' })} />
      <Gap />
      {brush ? (
        <>
          <RangeControl label={captureText('menu.width')} numberLabel={captureText('menu.width.px')} min={1} max={50} value={brushShown.width} onRange={setBrushWidth} onNumber={setBrushWidth} onWheel={(step) => setBrushWidth(brushShown.width + step)} />
          <RangeControl label={captureText('menu.mosaic.size')} numberLabel={captureText('menu.mosaic.size.px')} min={4} max={40} value={brushShown.grain} onRange={setGrain} onNumber={setGrain} onWheel={(step) => setGrain(brushShown.grain + step)} />
        </>
      ) : (
        <>
          <BarMenu
            bar={bar}
            name="cover"
            label={captureText('menu.type')}
            entries={valueLists.cover}
            value={shown.mode}
            need={170}
            onPick={(mode: CoverMode) => {
              editor.setOptions({ coverMode: mode });
              restyler.restyleCover({ mode, amount: mode === 'blur' ? o.blurRadius : o.mosaicBlock });
            }}
          />
          {shown.mode === 'solid' ? (
            <ColorGroup
              colors={palettes.main}
              selected={shown.color}
              onPick={(color) => {
                editor.setOptions({ shapeColor: color });
                restyler.restyleCover({ color, mode: 'solid' });
              }}
            />
          ) : (
            <RangeControl
              label={captureText(shown.mode === 'blur' ? 'menu.blur' : 'menu.grain')}
              numberLabel={captureText(shown.mode === 'blur' ? 'menu.blur' : 'menu.grain')}
              min={shown.mode === 'blur' ? 2 : 4}
              max={shown.mode === 'blur' ? 24 : 40}
              value={shown.amount}
              onRange={setAmount}
              onNumber={setAmount}
              onWheel={(step) => setAmount(shown.amount + step)}
            />
          )}
        </>
      )}
    </>
  );
}
