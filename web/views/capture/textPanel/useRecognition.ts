// The text panel's state and flow: the language check, the recognition with
// its generation guard (late replies of an earlier start are ignored), the
// finished text, the copy actions and closing. The pieces on the stage render
// from what this hook holds; the mode store learns which rows they take.

import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../../runtime/bridge';
import { ignoreFailure } from '../hostCalls';
import { recognitionMode } from '../modes/recognition';
import type { ModeStore } from '../modes/store';
import { captureErrorText, captureText } from '../texts';
import {
  assembleText,
  languagesBlocked,
  mapOcrError,
  mergeLines,
  readLanguages,
  readLines,
  readStoredMode,
  storeMode,
  type OcrLanguages,
  type OcrLine,
  type OcrMode,
} from './recognitionLogic';
import './ocrTexts';

export type RecognitionPhase =
  | { phase: 'loading' }
  | { phase: 'done'; lines: OcrLine[] }
  | { phase: 'error'; message: string };

export interface Note {
  text: string;
  failed: boolean;
}

export interface RecognitionOptions {
  editor: boolean;
  modes: ModeStore;
  /** Closes the capture keeping the clipboard (the long-edit window in editor mode). */
  closeKeepingClipboard(): void;
  /** Later closes of the capture keep what was copied. */
  keepClipboard(): void;
  /** A markup tool is put down when recognition starts. */
  dropTool(): void;
  /** Closes the capture window's open drop-down menu (the mode menu among them). */
  closeMenu(): void;
}

export interface Recognition {
  phase: RecognitionPhase | null;
  mode: OcrMode;
  text: string;
  merged: boolean;
  zoomed: boolean;
  note: Note | null;
  languages: OcrLanguages | null;
  checking: boolean;
  cardOpen: boolean;
  start(mode: OcrMode): void;
  toggle(): void;
  close(): void;
  checkAgain(): void;
  setText(text: string): void;
  toggleMerge(): void;
  setZoomed(zoomed: boolean): void;
  setCardOpen(open: boolean): void;
  openSettings(): void;
  copyAndClose(text: string): void;
  copyAndStay(text: string): void;
  /** Escape: the enlarged view first, then recognition itself. */
  back(): void;
}

function errorMessage(text: string): string {
  const mapped = mapOcrError(text);
  return mapped ? captureText(mapped.key, mapped.params) : text;
}

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function useRecognition(options: RecognitionOptions): Recognition {
  const { editor, modes } = options;
  const [phase, setPhase] = useState<RecognitionPhase | null>(null);
  const [mode, setMode] = useState<OcrMode>(() => readStoredMode(pageStorage()));
  const [text, setTextState] = useState('');
  const [mergeBackup, setMergeBackup] = useState<string | null>(null);
  const [zoomed, setZoomed] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const [languages, setLanguages] = useState<OcrLanguages | null>(null);
  const [checking, setChecking] = useState(false);
  const [cardOpen, setCardOpen] = useState(false);
  const generation = useRef(0);
  const lastAssembled = useRef('');
  const noteTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const isOpen = useRef(false);
  /** A `recognize_text` of the current generation has not answered yet. */
  const reading = useRef(false);
  const current = (g: number): boolean => g === generation.current;

  const showNote = (shown: Note, ms: number): void => {
    if (noteTimer.current) clearTimeout(noteTimer.current);
    setNote(shown);
    noteTimer.current = setTimeout(() => setNote(null), ms);
  };
  useEffect(() => () => {
    if (noteTimer.current) clearTimeout(noteTimer.current);
  }, []);

  const openPhase = (next: RecognitionPhase | null): void => {
    isOpen.current = next !== null;
    setPhase(next);
  };

  const recognise = (g: number): void => {
    openPhase({ phase: 'loading' });
    reading.current = true;
    invoke('recognize_text').then(
      (reply) => {
        if (!current(g)) return;
        reading.current = false;
        const lines = readLines(reply);
        const assembled = assembleText(lines);
        lastAssembled.current = assembled;
        setTextState(assembled);
        openPhase({ phase: 'done', lines });
        invoke('process_ocr_text', { text: assembled }).then(
          (processed) => {
            if (current(g) && lastAssembled.current === assembled && typeof processed === 'string') setTextState(processed);
          },
          () => undefined,
        );
      },
      (failure: unknown) => {
        if (!current(g)) return;
        reading.current = false;
        openPhase({ phase: 'error', message: errorMessage(captureErrorText(failure)) });
      },
    );
  };

  const askLanguages = (g: number, then: (languages: OcrLanguages) => void): void => {
    setChecking(true);
    invoke('ocr_languages').then(
      (reply) => {
        if (!current(g)) return;
        setChecking(false);
        then(readLanguages(reply));
      },
      (failure: unknown) => {
        if (!current(g)) return;
        setChecking(false);
        setLanguages({ available: [], missing: [], error: captureErrorText(failure) });
        openPhase(null);
      },
    );
  };

  const start = (picked: OcrMode): void => {
    setMode(picked);
    storeMode(pageStorage(), picked);
    options.closeMenu();
    if (isOpen.current) return;  // switching modes keeps the result and swaps the views
    options.dropTool();
    setMergeBackup(null);
    setCardOpen(false);
    const g = ++generation.current;
    askLanguages(g, (found) => {
      setLanguages(found);
      if (languagesBlocked(found)) return;
      recognise(g);
    });
  };

  const close = (): void => {
    // What the host still reads for this recognition is of no use now: it stops, so that the next
    // recognition does not wait behind it.
    if (reading.current) ignoreFailure(invoke('cancel_text_recognition'));
    reading.current = false;
    generation.current += 1;
    window.getSelection()?.removeAllRanges();
    openPhase(null);
    setNote(null);
    setZoomed(false);
    setMergeBackup(null);
    setLanguages(null);
    setChecking(false);
    setCardOpen(false);
    options.closeMenu();
  };

  const checkAgain = (): void => {
    setCardOpen(false);
    const g = ++generation.current;
    askLanguages(g, (found) => {
      if (languagesBlocked(found)) {
        setLanguages(found);
        openPhase(null);
      } else if (found.missing.length === 0) {
        setLanguages(null);
        recognise(g);
      } else {
        setLanguages(found);
      }
    });
  };

  const copy = (copied: string, then: () => void): void => {
    if (copied === '') return;
    invoke('copy_ocr_text', { text: copied }).then(then, (failure: unknown) =>
      showNote({ text: captureText('ocr.copy.failed', { reason: captureErrorText(failure) }), failed: true }, 4000),
    );
  };

  const recognitionOpen = phase !== null;
  const noteShown = languages !== null;
  useEffect(() => {
    modes.write(recognitionMode, {
      open: recognitionOpen || noteShown,
      layer: recognitionOpen && !editor && mode === 'quick' && phase?.phase === 'done',
      note: noteShown,
      panel: (recognitionOpen && (editor || mode === 'precise')) || cardOpen,
    });
  }, [modes, recognitionOpen, noteShown, editor, mode, phase, cardOpen]);

  const effectiveMode: OcrMode = editor ? 'precise' : mode;
  return {
    phase,
    mode: effectiveMode,
    text,
    merged: mergeBackup !== null,
    zoomed,
    note,
    languages,
    checking,
    cardOpen,
    start,
    toggle: () => (isOpen.current || languages !== null ? close() : start(effectiveMode)),
    close,
    checkAgain,
    setText: (next) => {
      setTextState(next);
      setMergeBackup(null);
    },
    toggleMerge: () => {
      if (mergeBackup !== null) {
        setTextState(mergeBackup);
        setMergeBackup(null);
      } else {
        setMergeBackup(text);
        setTextState(mergeLines(text));
      }
    },
    setZoomed,
    setCardOpen,
    openSettings: () => void invoke('open_ocr_settings').catch(() => undefined),
    copyAndClose: (copied) => copy(copied, options.closeKeepingClipboard),
    copyAndStay: (copied) =>
      copy(copied, () => {
        options.keepClipboard();
        showNote({ text: captureText('ocr.copied'), failed: false }, 1500);
      }),
    back: () => (zoomed ? setZoomed(false) : close()),
  };
}
