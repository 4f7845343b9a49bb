// The "capture" namespace of page texts: what the capture view, its toolbar and loupe say, and the
// capture failures the host sends as messages. The markup editor, text recognition, long capture and
// recording register their own keys into the same namespace from their modules.

import {
  decodeMessage,
  namespaceText,
  registerTexts,
  type MessageParams,
  type PageMessage,
} from '../../runtime/i18n';

export const captureNamespace = 'capture';

export const captureTextsEn = {
  'tool.rect': 'Rectangle',
  'tool.pen': 'Pen',
  'tool.line': 'Line and arrow',
  'tool.step': 'Step',
  'tool.text': 'Text',
  'tool.mosaic': 'Mosaic',
  'tool.eraser': 'Eraser',
  'tool.undo': 'Undo',
  'tool.redo': 'Redo',
  'tool.recognize': 'Recognize text',
  'tool.recognize.quick': 'Recognize text (Quick)',
  'tool.recognize.precise': 'Recognize text (Precise)',
  'tool.recognize.close': 'Close text recognition',
  'tool.long': 'Long screenshot',
  'tool.record': 'Record',
  'tool.pin': 'Pin',
  'tool.save': 'Save',
  'tool.close': 'Close',
  'tool.close.esc': 'Close (Esc)',
  'tool.copy': 'Copy',
  'tool.copy.enter': 'Copy (Enter)',
  'chrome.collapse': 'Collapse toolbar',
  'chrome.expand': 'Show toolbar',
  'hint.copy': 'copy',
  'hint.copy.finish': 'copy and finish',
  'hint.close': 'close',
  'hint.cancel': 'cancel',
  'hint.pause': 'pause',
  'hint.stitch': 'stitch',
  'hint.scroll': 'Scroll',
  'hint.rightClick': 'Right-click',
  'hint.or': 'or',
  'hint.square': 'square or circle',
  'hint.finish.typing': 'finish typing',
  'hint.delete': 'delete',
  'hint.finish': 'finish',
  'hint.remove.point': 'remove last point',
  'hint.level.change': 'change level',
  'hint.level.lock': 'lock',
  'hint.snap': 'This app does not expose controls. Snapping to its window.',
  'hint.admin.title': 'This window runs as administrator',
  'hint.admin.body': 'Tovenix runs with normal permissions, so it cannot read this window. Tovenix will not ask for administrator rights.',
  'hint.admin.ok': 'OK',
  'hint.ax.title': 'Snap to buttons and panels',
  'hint.ax.body': 'Allow Tovenix in System Settings › Privacy & Security › Accessibility. Until then only whole windows snap.',
  'hint.ax.open': 'Open Settings',
  'hint.ax.never': 'Don\'t show again',
  'loupe.copied': 'Copied',
  'loupe.copy': 'C copy · Shift+C',
  'error.no.color': 'No color under the cursor yet.',
  'failure.area-too-small': 'Drag a larger area.',
  'failure.busy': 'Capture is busy. Try again.',
  'failure.no-display': 'No display is available.',
  'failure.frame-unreadable': 'The captured image could not be read.',
  'failure.out-of-bounds': 'The selection is outside the screen.',
  'failure.unsupported': 'Screen capture is not available on this platform yet.',
  'error.shown': 'The capture could not be shown.',
  'error.action': 'That step did not finish.',
  'error.annotate': 'The markup could not be applied.',
  'error.copy': 'Could not copy the capture.',
  'error.save': 'Could not save the capture.',
  'error.pin': 'Could not pin this picture.',
  'error.copyColor': 'Could not copy the color.',
} as const;

export type CaptureTextKey = keyof typeof captureTextsEn;

export const captureTextsZh: Readonly<Record<CaptureTextKey, string>> = {
  'tool.rect': '矩形',
  'tool.pen': '画笔',
  'tool.line': '直线与箭头',
  'tool.step': '序号',
  'tool.text': '文字',
  'tool.mosaic': '打码',
  'tool.eraser': '橡皮擦',
  'tool.undo': '撤销',
  'tool.redo': '重做',
  'tool.recognize': '识别文字',
  'tool.recognize.quick': '识别文字（快捷）',
  'tool.recognize.precise': '识别文字（精准）',
  'tool.recognize.close': '关闭文字识别',
  'tool.long': '长截图',
  'tool.record': '录屏',
  'tool.pin': '贴图',
  'tool.save': '保存',
  'tool.close': '关闭',
  'tool.close.esc': '关闭（Esc）',
  'tool.copy': '复制',
  'tool.copy.enter': '复制（Enter）',
  'chrome.collapse': '收起工具栏',
  'chrome.expand': '展开工具栏',
  'hint.copy': '复制',
  'hint.copy.finish': '复制并结束',
  'hint.close': '关闭',
  'hint.cancel': '取消',
  'hint.pause': '暂停',
  'hint.stitch': '拼接',
  'hint.scroll': '滚轮',
  'hint.rightClick': '右键点击',
  'hint.or': '或',
  'hint.square': '画正方形或正圆',
  'hint.finish.typing': '结束输入',
  'hint.delete': '删除',
  'hint.finish': '结束',
  'hint.remove.point': '收起上一个点',
  'hint.level.change': '换层级',
  'hint.level.lock': '锁定',
  'hint.snap': '这个应用不开放控件，已改为吸附整个窗口。',
  'hint.admin.title': '这个窗口以管理员权限运行',
  'hint.admin.body': 'Tovenix 以普通权限运行，读不到这个窗口。Tovenix 不会申请管理员权限。',
  'hint.admin.ok': '知道了',
  'hint.ax.title': '吸附到按钮与面板',
  'hint.ax.body': '在系统设置 › 隐私与安全性 › 辅助功能里允许 Tovenix。在此之前只能吸附整个窗口。',
  'hint.ax.open': '打开设置',
  'hint.ax.never': '不再显示',
  'loupe.copied': '已复制',
  'loupe.copy': 'C 复制 · Shift+C 换写法',
  'error.no.color': '光标下还没有可取的颜色。',
  'failure.area-too-small': '请框选更大的区域。',
  'failure.busy': '截图正忙，请稍后重试。',
  'failure.no-display': '没有可用的显示器。',
  'failure.frame-unreadable': '未能读取截取的画面。',
  'failure.out-of-bounds': '选区超出屏幕范围。',
  'failure.unsupported': '当前平台暂不支持截图。',
  'error.shown': '截图没能显示出来。',
  'error.action': '这一步没有完成。',
  'error.annotate': '标注没能应用到截图上。',
  'error.copy': '没能复制这次截图。',
  'error.save': '没能保存这次截图。',
  'error.pin': '没能把这张图贴出来。',
  'error.copyColor': '没能复制这个颜色。',
};

registerTexts(captureNamespace, { en: captureTextsEn, 'zh-CN': captureTextsZh });

const translateCapture = namespaceText(captureNamespace);

/** The translation of "capture." + key. */
export function captureText(key: string, params?: MessageParams): string {
  return translateCapture(key, params);
}

/** The text of a failure: a rejected text as it is, an error's message, else the "shown" sentence. */
export function captureErrorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return captureText('error.shown');
}

/**
 * The stage error for a failed step: a host message decoded as it says, else the step's own sentence
 * with the host's text beneath it (left out when empty or the same sentence).
 */
export function captureErrorMessage(key: string, failure: unknown): PageMessage {
  const raw = captureErrorText(failure);
  const decoded = decodeMessage(raw);
  if (decoded) return decoded;
  const text = captureText(key);
  return { text, detail: raw !== '' && raw !== text ? raw : '' };
}

/** Whether the host refused because another program held the clipboard, which is worth one retry. */
export function isClipboardBusy(failure: unknown): boolean {
  return captureErrorText(failure).includes('The clipboard is busy');
}
