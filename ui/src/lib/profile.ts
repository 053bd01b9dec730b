// Service base URLs are build-time constants; VITE_NV_PROFILE picks the set.
const PROFILES = {
  dev: {
    api: 'https://api.norvane.localhost:18443',
    dashboard: 'http://dash.norvane.localhost:18080',
  },
  release: {
    api: 'https://api.norvane.com',
    dashboard: 'https://dash.norvane.com',
  },
} as const;

const name = import.meta.env.VITE_NV_PROFILE === 'release' ? 'release' : 'dev';

export const PROFILE: 'dev' | 'release' = name;
export const API_BASE_URL: string = PROFILES[name].api;
/** Dashboard base without trailing "/": what sign-in receives. */
export const DASHBOARD_BASE_URL: string = PROFILES[name].dashboard;
/** Dashboard base with trailing "/": what links are built from. */
export const DASHBOARD_BASE_URL_SLASH: string = `${PROFILES[name].dashboard}/`;

export const CODE_SUCCESS = 10000;
export const CODE_KEY_MISSING = 30001;
export const CODE_KEY_INVALID = 30005;
export const SESSION_EXPIRED_CODES: readonly number[] = [CODE_KEY_MISSING, CODE_KEY_INVALID];

export const DASH_PATH_PLAN = '/purchase/plan';
export const DASH_PATH_VERIFY = '/account/verify';
export const AUTH_VERIFIED = 1;
