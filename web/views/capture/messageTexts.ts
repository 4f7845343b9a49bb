// The "hint" and "notice" namespaces of page texts: the toasts and notice dialogs the host raises
// outside the capture overlay, and the decoding of the host's messages for those two views.

import { decodeMessage, namespaceText, registerTexts, type PageMessage } from '../../runtime/i18n';

export const hintTextsEn = {
  'clipboard.empty': 'Clipboard has nothing to pin.',
  'clipboard.unreadable': 'Could not read the clipboard. Try again.',
  'shortcut.duplicate': 'Already used by {user}.',
  'shortcut.reserved.mac': 'The desktop keeps this combination.',
  'shortcut.reserved.win': 'The desktop keeps this combination.',
  'shortcut.register': 'Could not register this key.',
  'shortcut.not-saved': 'The shortcut was not saved. The previous one is still in use.',
  'pin.image-size': 'This clipboard image has no usable size.',
  'pin.exit-through': 'Could not bring the hidden pins back.',
  'pin.window': 'The pin window could not open.',
  'restore.empty': 'There is nothing to restore.',
  'prefs.reset': 'The settings file had a line Tovenix could not read. Back to the default: {setting}.',
} as const;

export const hintTextsZh: Record<keyof typeof hintTextsEn, string> = {
  'clipboard.empty': '剪贴板里没有可贴的内容。',
  'clipboard.unreadable': '没能读取剪贴板，请再试一次。',
  'shortcut.duplicate': '这个组合已经被「{user}」用着了。',
  'shortcut.reserved.mac': '这个组合由系统占用，换一组吧。',
  'shortcut.reserved.win': '这个组合由系统占用，换一组吧。',
  'shortcut.register': '这个组合没能装上，换一组试试。',
  'shortcut.not-saved': '快捷键没能保存，已经退回原来那一组。',
  'pin.image-size': '这张剪贴板图片没有可用的尺寸。',
  'pin.exit-through': '没能把贴图从隐藏状态里放回来。',
  'pin.window': '没能打开贴图窗口。',
  'restore.empty': '没有可以恢复的贴图。',
  'prefs.reset': '设置文件里有读不懂的行，已回到默认值：{setting}。',
};

export const noticeTextsEn = {
  'permission.title': 'Screen Recording is off',
  'permission.body':
    'Allow Tovenix in System Settings › Privacy & Security › Screen Recording, then try again — no reinstall needed. If you already allowed it, check that the list entry is this copy of Tovenix and not an older one.',
  'permission.openSettings': 'Open System Settings',
  'permission.retry': 'Try again',
  'allowed.title': 'Screen Recording is allowed',
  'allowed.body':
    'Tovenix already has permission, but this capture came back empty. Try again; if the screen was not blank, quit Tovenix and open it again first.',
  'secure.title': 'The screen is locked and cannot be read.',
  'secure.body': 'Nothing was captured.',
  'secure.ok': 'OK',
  'error.title': 'Capture did not start',
  'error.body': 'Something went wrong.',
  'error.window': 'Could not open the capture window.',
  'error.capture': 'The screen could not be captured.',
  'shortcut.register': 'The shortcut {label} could not be registered. You can still use Capture in the tray menu.',
  'rescued.title': 'A recording was kept',
  'rescued.body': 'The recording cut short last time was not saved. It is kept as {name} in this folder:',
  'rescued.open': 'Open folder',
  close: 'Close',
} as const;

export const noticeTextsZh: Record<keyof typeof noticeTextsEn, string> = {
  'permission.title': '屏幕录制未开启',
  'permission.body':
    '请先在系统设置 › 隐私与安全性 › 屏幕录制里允许 Tovenix，然后重试，不需要重新安装。之前已经开过的话，请确认列表里允许的是当前这份 Tovenix，而不是旧副本。',
  'permission.openSettings': '打开系统设置',
  'permission.retry': '重试',
  'allowed.title': '已允许屏幕录制',
  'allowed.body':
    '系统里已经允许 Tovenix 录制屏幕，但这次没有取到画面。可以先重试；如果屏幕当时不是全黑的，请先退出 Tovenix 再打开。',
  'secure.title': '屏幕已锁定，无法读取',
  'secure.body': '没有截到内容。解锁屏幕后可以再试一次。',
  'secure.ok': '好',
  'error.title': '截图未能开始',
  'error.body': '出了点问题。',
  'error.window': '没能打开截图窗口。',
  'error.capture': '这次没能截到屏幕。',
  'shortcut.register': '快捷键 {label} 没能装上，仍可以从托盘菜单用「截图」。',
  'rescued.title': '保留了一段录屏',
  'rescued.body': '上次中断的录屏没有保存，现已保留为 {name}，位于这个文件夹：',
  'rescued.open': '打开文件夹',
  close: '关闭',
};

registerTexts('hint', { en: hintTextsEn, 'zh-CN': hintTextsZh });
registerTexts('notice', { en: noticeTextsEn, 'zh-CN': noticeTextsZh });

export const hintText = namespaceText('hint');
export const noticeText = namespaceText('notice');

/** The toast's one line: the empty-clipboard text for no hint, a decoded message with its detail, or the text itself. */
export function hintLine(hint: string | null): string {
  if (hint === null || hint === '') return hintText('clipboard.empty');
  const decoded = decodeMessage(hint);
  if (!decoded) return hint;
  return decoded.detail === '' ? decoded.text : `${decoded.text} ${decoded.detail}`;
}

/** The body and detail of an error notice: a decoded message, or the general sentence over the raw text. */
export function noticeErrorMessage(message: string): PageMessage {
  return decodeMessage(message) ?? { text: noticeText('error.body'), detail: message };
}
