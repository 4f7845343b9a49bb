// The tagged address of the application icon. The build emits the icon and
// fixes this address, so the page names the icon from the same build.

declare const __APP_ICON_URL__: string;

export const appIconUrl: string = __APP_ICON_URL__;
