// The user guide's text, in English and Simplified Chinese. It describes the program as it runs on a
// Linux X11 desktop: its default keys, its tray menu and what it cannot do there.

import type { Language } from '../../runtime/i18n';

export interface GuideSection {
  id: string;
  title: string;
  paragraphs: string[];
  steps?: string[];
}

export interface GuideContent {
  header: string;
  closeLabel: string;
  /** Shown above the sections where no notification area shows the tray: with the settings keys, and
   * without them when the settings shortcut is unbound. */
  noTray: string;
  noTrayUnbound: string;
  sections: GuideSection[];
}

const en: GuideContent = {
  header: 'Tovenix User Guide',
  closeLabel: 'Close User Guide',
  noTray:
    'This desktop shows no tray, so the Tovenix icon and its menu mentioned below are not there. Press {keys} to open Settings, which lists every shortcut; Quit Tovenix is on its About page.',
  noTrayUnbound:
    'This desktop shows no tray, so the Tovenix icon and its menu mentioned below are not there. Use the shortcuts; Quit Tovenix is on the About page of Settings.',
  sections: [
    {
      id: 'capture',
      title: 'Capture',
      paragraphs: [
        'Start a capture from the Tovenix menu in the tray of your panel (Capture), or press the capture shortcut, Alt+1 by default. The screen freezes and you choose what to keep. Tovenix needs an X11 session; it does not capture under Wayland.',
      ],
      steps: [
        'Drag to select an area, or click a highlighted window or element to take it whole.',
        'Hold Shift while dragging a rectangle or ellipse to make it a square or a circle.',
        'Scroll or press Tab to step through nested windows and elements under the pointer; press Shift to lock the one shown.',
        'Press Enter to copy the selection to the clipboard, or Esc to close the capture.',
      ],
    },
    {
      id: 'pin',
      title: 'Pin',
      paragraphs: [
        'A pin keeps a picture or text floating above your windows. Use Pin from Clipboard (Alt+W by default) in the tray menu, or the Pin button of the capture toolbar.',
        'Pins can be hidden, shown again and closed all at once from the tray menu.',
      ],
      steps: [
        'Drag a pin to move it; scroll over it to zoom.',
        'Hold Ctrl and scroll to change its opacity.',
        'Double-click inside a pin to return to 100 %; double-click near an edge to tuck it against the screen edge.',
        'Right-click a pin for its menu of actions.',
        'Ctrl+Shift+F4 takes the pin under the pointer out of click-through. When another program holds that key, the pin\'s small handle says so and always turns click-through off again.',
        'Esc closes the pin that has the focus.',
      ],
    },
    {
      id: 'mark-up',
      title: 'Mark up',
      paragraphs: [
        'After selecting an area, use the markup tools of the toolbar: rectangle, pen, line and arrow, step numbers, text, mosaic and eraser.',
        'Newer marks are drawn over older ones. Marks stay editable until you copy, save or pin the capture.',
      ],
      steps: [
        'Ctrl+Z undoes, Ctrl+Shift+Z or Ctrl+Y redoes, Backspace deletes the selected mark.',
        'Lines and arrows follow the pointer; hold Shift for steps of 45°.',
        'Right-click ends typing in a text mark. C copies the colour under the loupe, Shift+C changes its format.',
        'Enter copies the result, Esc closes the capture.',
      ],
    },
    {
      id: 'text-recognition',
      title: 'Text recognition',
      paragraphs: [
        'Text recognition reads the text in a selection on this computer with the Tesseract engine; nothing is uploaded.',
        'Quick mode answers at once; precise mode takes longer and does better on small or dense text.',
      ],
      steps: [
        'Select an area and choose Text recognition in the toolbar.',
        'Ctrl+C copies the selected text, Ctrl+A selects all of it.',
        'Ctrl+X copies all of the text and closes the capture.',
        'Esc steps back to the selection.',
      ],
    },
    {
      id: 'long-capture',
      title: 'Long capture',
      paragraphs: [
        'Long capture stitches a page together while it scrolls: select the part that scrolls and choose Long capture in the toolbar.',
      ],
      steps: [
        'Scroll the page yourself, or let auto scroll do it; the arrow keys scroll by small steps.',
        'Enter or Esc pauses auto scroll, and pressing it again resumes.',
        'When you are done, Enter copies the stitched picture and Esc cancels.',
      ],
    },
    {
      id: 'recording',
      title: 'Recording',
      paragraphs: [
        'Recording films the selected area, with system sound and the microphone if you want them; the file stays on this computer until you save it.',
        'When you stop, the take opens with trimming controls. Save writes it as MP4, GIF or WebM; Copy puts the file on the clipboard; Esc discards it.',
      ],
      steps: [
        'Pause, resume or retake from the recording toolbar.',
        'Type a second into a trim field to set the start or end exactly.',
        'Choose the format (MP4, GIF or WebM) before you save or copy.',
      ],
    },
    {
      id: 'settings-and-shortcuts',
      title: 'Settings and shortcuts',
      paragraphs: [
        'Open Settings… from the tray menu. Settings are kept in settings.conf in your configuration folder.',
      ],
      steps: [
        'System: language, clipboard format, launch at login and update checks.',
        'Shortcuts: click a shortcut and press the new keys; a combination another program holds is refused.',
        'Shortcut Reference lists the keys of every tool; About shows the version and the legal documents.',
        'The tray menu also restores the last pin, hides, shows or closes all pins, opens this guide and the welcome tour.',
        'Quit Tovenix in the tray menu ends the program and frees its shortcuts.',
      ],
    },
  ],
};

const zh: GuideContent = {
  header: 'Tovenix 使用说明',
  closeLabel: '关闭使用说明',
  noTray: '这个桌面没有托盘，下文提到的 Tovenix 图标和菜单都看不到。按 {keys} 打开设置，里面列出了全部快捷键；“退出 Tovenix”在它的“关于”页里。',
  noTrayUnbound: '这个桌面没有托盘，下文提到的 Tovenix 图标和菜单都看不到。请使用快捷键；“退出 Tovenix”在设置的“关于”页里。',
  sections: [
    {
      id: 'capture',
      title: '截图',
      paragraphs: [
        '在面板托盘的 Tovenix 菜单中选择“截图”，或按截图快捷键（默认 Alt+1）开始截图。屏幕会冻结，由你选择要保留的部分。Tovenix 需要 X11 会话，不支持在 Wayland 下截图。',
      ],
      steps: [
        '拖动鼠标框选区域，或点击高亮的窗口或界面元素整体截取。',
        '拖动矩形或椭圆时按住 Shift，可得到正方形或圆形。',
        '滚动鼠标或按 Tab 在指针下层层嵌套的窗口和元素之间切换；按 Shift 锁定当前显示的那一个。',
        '按 Enter 把选区复制到剪贴板，按 Esc 关闭截图。',
      ],
    },
    {
      id: 'pin',
      title: '贴图',
      paragraphs: [
        '贴图让图片或文字浮在所有窗口上方。在托盘菜单中选择“从剪贴板贴图”（默认 Alt+W），或点击截图工具栏上的“贴图”按钮。',
        '托盘菜单可以一次隐藏、重新显示或关闭全部贴图。',
      ],
      steps: [
        '拖动贴图可以移动它；在贴图上滚动鼠标可以缩放。',
        '按住 Ctrl 滚动鼠标可以调整不透明度。',
        '在贴图内部双击回到 100%；在边缘附近双击可把它收到屏幕边缘。',
        '右键点击贴图打开它的操作菜单。',
        'Ctrl+Shift+F4 让指针下的贴图退出点击穿透。若其他程序占用了这个键，贴图旁的小把手会提示，并且总能关闭点击穿透。',
        '按 Esc 关闭当前获得焦点的贴图。',
      ],
    },
    {
      id: 'mark-up',
      title: '标注',
      paragraphs: [
        '选好区域后，可以使用工具栏中的标注工具：矩形、画笔、直线与箭头、序号、文字、打码和橡皮擦。',
        '新的标注画在旧的标注之上。在复制、保存或贴图之前，标注都可以修改。',
      ],
      steps: [
        'Ctrl+Z 撤销，Ctrl+Shift+Z 或 Ctrl+Y 重做，Backspace 删除选中的标注。',
        '直线和箭头跟随指针；按住 Shift 以 45° 为步长。',
        '右键结束文字输入。C 复制放大镜下的颜色，Shift+C 切换颜色格式。',
        'Enter 复制结果，Esc 关闭截图。',
      ],
    },
    {
      id: 'text-recognition',
      title: '文字识别',
      paragraphs: [
        '文字识别在这台电脑上用 Tesseract 引擎读取选区中的文字，不会上传任何内容。',
        '快速模式立即给出结果；精确模式耗时更长，对小字和密集的文字效果更好。',
      ],
      steps: [
        '选好区域后，在工具栏中选择“文字识别”。',
        'Ctrl+C 复制选中的文字，Ctrl+A 全选。',
        'Ctrl+X 复制全部文字并关闭截图。',
        'Esc 返回选区。',
        '只能识别已安装的识别语言（如英文和简体中文）。',
      ],
    },
    {
      id: 'long-capture',
      title: '长截图',
      paragraphs: ['长截图在页面滚动时把它拼接成一张图：选中会滚动的部分，然后在工具栏中选择“长截图”。'],
      steps: [
        '自己滚动页面，或让自动滚动来完成；方向键可以小步滚动。',
        'Enter 或 Esc 暂停自动滚动，再按一次继续。',
        '完成后，Enter 复制拼接好的图片，Esc 取消。',
      ],
    },
    {
      id: 'recording',
      title: '录屏',
      paragraphs: [
        '录屏会录下选中的区域，可以同时录制系统声音和麦克风；在你保存之前，文件只保存在这台电脑上。',
        '停止录制后会打开带剪辑控件的成片。“保存”写出文件，“复制”把文件放到剪贴板，Esc 放弃这段录制。',
      ],
      steps: [
        '在录屏工具栏上暂停、继续或重录。',
        '在剪辑框中输入秒数，可以精确设置起点或终点。',
        '保存或复制之前选择格式。',
        '可用的格式有 MP4、GIF 和 WebM。',
        '录制声音需要 PulseAudio（或 PipeWire 的 PulseAudio 兼容服务）提供输出设备和麦克风；系统拒绝时录屏将没有声音。',
      ],
    },
    {
      id: 'settings-and-shortcuts',
      title: '设置与快捷键',
      paragraphs: ['从托盘菜单打开“设置…”。设置保存在配置文件夹中的 settings.conf 里。'],
      steps: [
        '系统：语言、剪贴板格式、开机启动和更新检查。',
        '快捷键：点击某个快捷键后按下新的按键；已被其他程序占用的组合会被拒绝。',
        '快捷键参考列出每个工具的按键；“关于”显示版本和法律文档。',
        '托盘菜单还可以恢复上一张贴图，隐藏、显示或关闭全部贴图，打开本说明和欢迎引导。',
        '托盘菜单中的“退出 Tovenix”会结束程序并释放快捷键。',
        '权限：读取屏幕依赖 X11 会话，录音依赖 PulseAudio；桌面或系统拒绝时相关功能无法使用。',
        '临时文件：录制中的文件和导出副本放在私有临时文件夹中，保存或放弃后会被删除。',
      ],
    },
  ],
};

export const GUIDE_CONTENT: Readonly<Record<Language, GuideContent>> = { en, 'zh-CN': zh };

export function guideContentFor(language: string): GuideContent {
  return language === 'zh-CN' ? zh : en;
}

/**
 * The section to mark in the rail: the last one whose top is at or above the line `limit` (the text
 * area's top plus its top padding and 4 px), else the first.
 */
export function active_section(tops: readonly { id: string; top: number }[], limit: number): string | undefined {
  let active = tops[0]?.id;
  for (const { id, top } of tops) if (top <= limit) active = id;
  return active;
}
