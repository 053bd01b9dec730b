import { inDesktopShell } from './bridge';
import { apiClient, type ServiceEnvelope } from './http';
import { CODE_SUCCESS } from './profile';
import type { UserRecord } from './types';

type Form = Record<string, unknown>;
type Query = Record<string, unknown>;

export const api = {
  userInfo: () => apiClient.get<UserRecord>('/user/userInfo'),
  dashChart: () => apiClient.get('/user/dashChart'),
  dashData: () => apiClient.get('/user/dashData'),
  checkIn: () => apiClient.get('/user/checkIn'),
  tunnelList: (query?: Query) => apiClient.get<unknown[]>('/user/tunnel/list', { params: query }),
  nodesAble: () => apiClient.get<unknown[]>('/user/node/able'),
  nodeView: () => apiClient.get('/user/tunnel/nodeView'),
  plans: () => apiClient.get('/user/planget'),
  giftCardLookup: (cardNumber: string) =>
    apiClient.get('/user/financial/giftCard', { params: { card_number: cardNumber } }),
  giftCardRedeem: (cardNumber: string) =>
    apiClient.post('/user/financial/giftCard', { data: { card_number: cardNumber } }),
  tunnelDetail: (tunnelId: string) => apiClient.get('/user/tunnel/detail', { params: { tunnel_id: tunnelId } }),
  tunnelTraffic: (tunId: string) => apiClient.get('/user/tunnel/trafficList', { params: { tun_id: tunId } }),
  tunnelConns: (tunId: string) => apiClient.get('/user/tunnel/conns', { params: { tun_id: tunId } }),
  createTunnel: (form: Form) => apiClient.post('/user/tunnel/add', { data: form }),
  updateTunnel: (form: Form) => apiClient.patch('/user/tunnel', { data: form }),
  deleteTunnel: (tid: string) => apiClient.delete('/user/tunnel/del', { params: { tid } }),
  syncTunnel: (tunId: string) => apiClient.get('/user/tunnel/sync', { params: { tun_id: tunId } }),
  migrateTunnel: (form: Form) => apiClient.post('/user/tunnel/trans', { data: form }),
  addPort: (form: Form) => apiClient.post('/user/tunnel/port/add', { data: form }),
  changePort: (form: Form) => apiClient.patch('/user/tunnel/port/patch', { data: form }),
  deletePort: (id: number | string) => apiClient.delete('/user/tunnel/port/del', { data: { id } }),
  domainList: () => apiClient.get<unknown[]>('/user/domain/list'),
  addDomain: (form: Form) => apiClient.post('/user/domain/add', { data: form, timeout: 30000 }),
  verifyDomain: (form: Form) => apiClient.post('/user/domain/verify', { data: form }),
  deleteDomain: (domainId: number | string) => apiClient.delete('/user/domain', { params: { domainId } }),
};

let userInfoInFlight: Promise<UserRecord | null> | null = null;

/** The user record; callers that arrive while a request runs share its answer. */
export function fetchUserInfo(): Promise<UserRecord | null> {
  if (!inDesktopShell) return Promise.resolve(null);
  if (!userInfoInFlight) {
    userInfoInFlight = api
      .userInfo()
      .then(
        (env: ServiceEnvelope<UserRecord>) => (env && env.code === CODE_SUCCESS ? (env.data ?? null) : null),
        () => null,
      )
      .finally(() => {
        userInfoInFlight = null;
      });
  }
  return userInfoInFlight;
}
