import { theme as antTheme, type ThemeConfig } from 'antd';

const FONT = 'var(--nv-font)';
const MONO = 'var(--nv-mono)';

/** The kit's theme for either mode; the page's first markup is drawn with the same. */
export function kitTheme(dark: boolean): ThemeConfig {
  const base = {
    colorPrimary: '#1677FF',
    fontFamily: FONT,
    fontFamilyCode: MONO,
    lineWidthFocus: 0,
  };
  if (!dark) return { algorithm: antTheme.defaultAlgorithm, token: base };
  return {
    algorithm: antTheme.darkAlgorithm,
    token: {
      ...base,
      colorBgElevated: '#171b24',
      colorBgContainer: '#171b24',
      colorBgLayout: '#0f131b',
      colorBorder: '#2b313d',
      colorBorderSecondary: '#20242e',
    },
  };
}
